// Which way each input method module hands keys on; a module nobody knows is followed in nothing.

#include "shell/input_method_route.hpp"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace veltrane {
namespace {

TEST(InputMethodRouteTest, EachModuleHasTheRouteItsKeysTake) {
    const std::vector<std::pair<std::string, InputMethodRoute>> cases = {
        {"gtk-im-context-simple", InputMethodRoute::Direct},
        {"gtk-im-context-none", InputMethodRoute::Direct},
        {"wayland", InputMethodRoute::Direct},
        {"ibus", InputMethodRoute::Marked},
        {"fcitx", InputMethodRoute::Marked},
        {"fcitx5", InputMethodRoute::Marked},
        {"xim", InputMethodRoute::Forwarding},
        {"uim", InputMethodRoute::Unknown},
        {"", InputMethodRoute::Unknown},
        {"IBUS", InputMethodRoute::Unknown},
    };
    for (const auto& [module, route] : cases) {
        EXPECT_EQ(input_method_route(module), route) << module;
    }
}

} // namespace
} // namespace veltrane
