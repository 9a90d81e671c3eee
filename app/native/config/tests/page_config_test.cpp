// The page table as the generator writes it from a small build output, and the serving rules:
// lookup fallbacks, content types and the policy header with its hash sources.

#include "app_config.hpp"
#include "page_serving.hpp"
#include "policy_hash.hpp"

#include <fstream>
#include <glib.h>
#include <gtest/gtest.h>
#include <sstream>

namespace veltrane {
const EmbeddedPages& fixture_pages();
}

namespace veltrane {
namespace {

std::string read_fixture(const std::string& relative) {
    std::ifstream in(std::string(VELTRANE_TEST_DATA_DIR) + "/dist" + relative, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

using test_policy::sha256_source;

std::string text(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

const std::string kBase = base_content_security_policy();

TEST(PagePolicy, HasTheEightDirectivesInOrder) {
    EXPECT_EQ(kBase, "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self'; "
                     "connect-src ipc: http://ipc.localhost; object-src 'none'; "
                     "base-uri 'none'; form-action 'none'");
}

TEST(PagePolicy, HashSourcesJoinTheirDirectiveOnly) {
    const std::vector<CspHash> hashes{{HashKind::Script, "'sha256-a'"},
                                      {HashKind::Style, "'sha256-s'"},
                                      {HashKind::Script, "'sha256-b'"}};
    EXPECT_EQ(policy_with_hashes(kBase, hashes),
              "default-src 'self'; script-src 'self' 'sha256-a' 'sha256-b'; style-src 'self' "
              "'sha256-s'; img-src 'self'; connect-src ipc: http://ipc.localhost; "
              "object-src 'none'; base-uri 'none'; form-action 'none'");
    EXPECT_EQ(policy_with_hashes(kBase, {}), kBase);
}

TEST(PageTable, HoldsEveryFileOfTheBuildOutputByExactPath) {
    const PageProvider pages(fixture_pages());
    const auto all = pages.list();
    std::vector<std::string> paths;
    for (const auto& [path, bytes] : all) {
        paths.push_back(path);
        EXPECT_EQ(text(bytes), read_fixture(path)) << path;
    }
    EXPECT_EQ(paths, (std::vector<std::string>{"/assets/app.js", "/assets/help.js",
                                               "/assets/style.css", "/guide/index.html",
                                               "/help.html", "/index.html", "/theme-boot.js"}));
    EXPECT_FALSE(pages.lookup("/INDEX.HTML"));
    EXPECT_FALSE(pages.lookup("index.html"));
    EXPECT_FALSE(pages.lookup("/assets"));
}

TEST(PageTable, ScriptHashesCoverEveryScriptInPathOrderPlusThePagesInlineScripts) {
    const PageProvider pages(fixture_pages());
    std::vector<std::string> scripts{test_policy::kAppScriptSource, test_policy::kHelpScriptSource,
                                     test_policy::kThemeBootSource};
    std::vector<std::string> help;
    for (const auto& hash : pages.hashes_for("/help.html")) {
        EXPECT_EQ(hash.kind, HashKind::Script);
        help.push_back(std::string(hash.source));
    }
    EXPECT_EQ(help, scripts);
    std::vector<std::string> index;
    for (const auto& hash : pages.hashes_for("/index.html")) {
        index.push_back(std::string(hash.source));
    }
    scripts.push_back(test_policy::kInlineScriptSource);
    EXPECT_EQ(index, scripts);
}

// The page build's sources are worked out by sha256_source; it must agree with digests made
// outside the program.
TEST(PolicyHashSource, AgreesWithDigestsWorkedOutElsewhere) {
    EXPECT_EQ(sha256_source(read_fixture("/assets/app.js")), test_policy::kAppScriptSource);
    EXPECT_EQ(sha256_source(read_fixture("/assets/help.js")), test_policy::kHelpScriptSource);
    EXPECT_EQ(sha256_source(read_fixture("/theme-boot.js")), test_policy::kThemeBootSource);
    EXPECT_EQ(sha256_source("document.title = \"inline\";"), test_policy::kInlineScriptSource);
    EXPECT_EQ(sha256_source(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
}

TEST(PageTable, DataThatDoesNotDecompressCountsAsAbsent) {
    static const unsigned char garbage[] = {0xff, 0x00, 0x13, 0x37};
    static const EmbeddedFile files[] = {{"/index.html", garbage}};
    const EmbeddedPages broken{files, {}, {}};
    const PageProvider pages(broken);
    EXPECT_FALSE(pages.lookup("/index.html"));
    EXPECT_TRUE(pages.list().empty());
    EXPECT_FALSE(serve_page_request(pages, kBase, "/"));
}

struct ServingCase {
    const char* request;
    const char* served;
    const char* content_type;
};

TEST(PageServing, FallsBackToTheMainPageAndTypesEveryFile) {
    const PageProvider pages(fixture_pages());
    const ServingCase cases[] = {
        {"", "/index.html", "text/html"},
        {"/", "/index.html", "text/html"},
        {"/index.html", "/index.html", "text/html"},
        {"/help", "/help.html", "text/html"},
        {"/help/", "/help.html", "text/html"},
        {"help.html", "/help.html", "text/html"},
        {"/guide", "/guide/index.html", "text/html"},
        {"/assets/app.js", "/assets/app.js", "text/javascript"},
        {"/assets/%61pp.js", "/assets/app.js", "text/javascript"},
        {"/assets/style.css", "/assets/style.css", "text/css"},
        {"/assets/missing.js", "/index.html", "text/html"},
        {"/Help.html", "/index.html", "text/html"},
        {"/bad%zzescape", "/index.html", "text/html"},
        {"/assets", "/index.html", "text/html"},
    };
    for (const auto& c : cases) {
        const auto served = serve_page_request(pages, kBase, c.request);
        ASSERT_TRUE(served) << c.request;
        EXPECT_EQ(served->path, c.served) << c.request;
        EXPECT_EQ(served->content_type, c.content_type) << c.request;
        EXPECT_EQ(text(served->body), read_fixture(c.served)) << c.request;
        EXPECT_EQ(served->content_security_policy.has_value(),
                  std::string(c.content_type) == "text/html")
            << c.request;
    }
}

TEST(PageServing, PagesCarryThePolicyWithTheirOwnHashes) {
    const PageProvider pages(fixture_pages());
    const auto help = serve_page_request(pages, kBase, "/help.html");
    const auto index = serve_page_request(pages, kBase, "/nowhere");
    ASSERT_TRUE(help && index);
    EXPECT_EQ(*help->content_security_policy,
              policy_with_hashes(kBase, pages.hashes_for("/help.html")));
    EXPECT_EQ(*index->content_security_policy,
              policy_with_hashes(kBase, pages.hashes_for("/index.html")));
    EXPECT_NE(*help->content_security_policy, *index->content_security_policy);
}

TEST(AppContext, DeclaresTheMainWindowAndTheIdentity) {
    const AppContext context = build_app_context(fixture_pages());
    EXPECT_EQ(context.package.product_name, "Veltrane");
    EXPECT_EQ(context.package.version, "0.2.1");
    EXPECT_EQ(context.package.package_name, "veltrane-app");
    EXPECT_EQ(context.application_id, "org.veltrane.Veltrane");
    ASSERT_EQ(context.windows.size(), 1u);
    const DeclaredWindow& main = context.windows[0];
    EXPECT_EQ(main.label, "main");
    EXPECT_EQ(main.page, "index.html");
    EXPECT_EQ(main.title, "Veltrane");
    EXPECT_EQ(std::make_pair(main.width, main.height), std::make_pair(1360, 880));
    EXPECT_EQ(std::make_pair(main.min_width, main.min_height), std::make_pair(720, 480));
    EXPECT_TRUE(main.centred && main.kept_on_screen && main.resizable && main.decorated);
    EXPECT_EQ(context.security.content_security_policy, kBase);
    EXPECT_TRUE(context.pages.lookup("/index.html"));
}

TEST(AppContext, DefaultIconIsARoundedSlateSquareWithOneRedCell) {
    const WindowIcon icon = default_window_icon();
    ASSERT_EQ(icon.rgba.size(), 4096u);
    const auto pixel = [&](int x, int y) {
        const unsigned char* p = &icon.rgba[(y * 32 + x) * 4];
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    for (const auto& corner : {pixel(0, 0), pixel(31, 0), pixel(0, 31), pixel(31, 31)}) {
        EXPECT_EQ(corner[3], 0);
    }
    EXPECT_EQ(pixel(16, 1), (std::vector<int>{46, 64, 83, 255}));
    EXPECT_EQ(pixel(22, 15), (std::vector<int>{214, 58, 58, 255})); // middle row, right cell
    EXPECT_EQ(pixel(8, 7), (std::vector<int>{255, 255, 255, 255}));
    EXPECT_EQ(pixel(15, 7), (std::vector<int>{154, 182, 196, 255}));
    // The bottom row narrows to the point: its outer cells lose their lower outer corners.
    EXPECT_EQ(pixel(6, 24), (std::vector<int>{46, 64, 83, 255}));
    EXPECT_EQ(pixel(16, 24)[3], 255);
}

} // namespace
} // namespace veltrane
