// The choice of how the web views draw: in software exactly when no GPU render node is there,
// and never against what the environment already says.

#include "shell/web_view_drawing.hpp"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace veltrane {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSwitch = "WEBKIT_DISABLE_DMABUF_RENDERER";

class WebViewDrawingTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* value = std::getenv(kSwitch)) {
            saved = value;
        }
        unsetenv(kSwitch);
        folder = fs::temp_directory_path() /
                 ("veltrane-dri-" + std::to_string(getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
    }
    void TearDown() override {
        fs::remove_all(folder);
        if (saved) {
            setenv(kSwitch, saved->c_str(), 1);
        } else {
            unsetenv(kSwitch);
        }
    }
    void make_devices(const std::vector<std::string>& names) {
        fs::create_directories(folder);
        for (const std::string& name : names) {
            std::ofstream(folder / name).put('\0');
        }
    }
    static std::optional<std::string> switch_value() {
        const char* value = std::getenv(kSwitch);
        return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    }

    fs::path folder;
    std::optional<std::string> saved;
};

TEST_F(WebViewDrawingTest, DrawsInSoftwareOnlyWithoutARenderNode) {
    struct Case {
        const char* what;
        std::optional<std::vector<std::string>> devices; // none: no folder at all
        bool gpu;
    };
    const Case cases[] = {
        {"no device folder", std::nullopt, false},
        {"an empty device folder", std::vector<std::string>{}, false},
        {"a display card without render node", std::vector<std::string>{"card0"}, false},
        {"a render node", std::vector<std::string>{"card0", "renderD128"}, true},
        {"a second render node only", std::vector<std::string>{"renderD129"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder);
        unsetenv(kSwitch);
        if (c.devices) {
            make_devices(*c.devices);
        }
        EXPECT_EQ(has_render_node(folder), c.gpu);
        EXPECT_EQ(draw_in_software_without_gpu(folder), !c.gpu);
        EXPECT_EQ(switch_value(), c.gpu ? std::nullopt : std::optional<std::string>("1"));
    }
}

TEST_F(WebViewDrawingTest, KeepsWebKitsOwnDrawingWhenKeysGoThroughXim) {
    const char* module = std::getenv("GTK_IM_MODULE");
    const std::optional<std::string> saved_module =
        module != nullptr ? std::optional<std::string>(module) : std::nullopt;
    for (const auto& [value, software] : {std::pair{"xim", false}, std::pair{"ibus", true},
                                          std::pair{"gtk-im-context-simple", true}}) {
        SCOPED_TRACE(value);
        unsetenv(kSwitch);
        setenv("GTK_IM_MODULE", value, 1);
        EXPECT_EQ(draw_in_software_without_gpu(folder), software);
        EXPECT_EQ(switch_value(), software ? std::optional<std::string>("1") : std::nullopt);
    }
    if (saved_module) {
        setenv("GTK_IM_MODULE", saved_module->c_str(), 1);
    } else {
        unsetenv("GTK_IM_MODULE");
    }
}

TEST_F(WebViewDrawingTest, LeavesAChoiceOfTheEnvironmentAsItIs) {
    for (const char* value : {"0", "", "1"}) {
        SCOPED_TRACE(value);
        setenv(kSwitch, value, 1);
        EXPECT_FALSE(draw_in_software_without_gpu(folder));
        EXPECT_EQ(switch_value(), std::optional<std::string>(value));
    }
}

} // namespace
} // namespace veltrane
