/*
 * Checks the path operations on two levels: first the plain functions that normalise, join,
 * resolve and take apart a path, then run_path_operation, which gets an operation's name, a JSON
 * payload and an application identifier. Most tests walk a table of inputs and expected results,
 * so a new rule usually means a new row. The paths are handled as text and need not exist on disk.
 * Two tests depend on the process instead: one reads its current folder, the other sets
 * environment variables that stay set for whatever runs after it in the same process.
 */
#include "commands/path_operations.hpp"

#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

namespace veltrane {
namespace {

// The written answer, compared as JSON text.
std::string written(const nlohmann::ordered_json& value) {
    // Ordered JSON keeps its keys in insertion order, so comparing the text also fixes the order
    // of keys. A string keeps its quotes: the answer a/c is compared as "a/c" with the quotes
    // included.
    return value.dump();
}

TEST(PathOperations, NormaliseResolvesDotsLexically) {
    // A trailing slash survives ("a/b/" stays "a/b/", "./" stays "./"), while a trailing dot
    // disappears ("a/./b/." gives "a/b"). In "a/../../b" the first ".." cancels "a", the second
    // finds nothing left to cancel and is kept, which gives "../b". An empty path becomes "." and
    // not an empty text.
    const std::pair<const char*, const char*> cases[] = {
        {"", "."},
        {".", "."},
        {"./", "./"},
        {"a/b/../c", "a/c"},
        {"a//b///c", "a/b/c"},
        {"a/./b/.", "a/b"},
        {"a/b/", "a/b/"},
        {"a/..", "."},
        {"a/../", "./"},
        // A relative path keeps what climbs above it; the root has nothing above it.
        {"../a", "../a"},
        {"a/../../b", "../b"},
        {"../../a/..", "../.."},
        {"/..", "/"},
        {"/../a/../../b", "/b"},
        {"/", "/"},
        {"//", "/"},
        {"/a/b/../../..", "/"},
        {"/x/Übung 1.achz", "/x/Übung 1.achz"},
    };
    for (const auto& [path, normal] : cases) {
        // The quotes in the failure text make the empty path visible.
        EXPECT_EQ(normalize_path(path), normal) << "'" << path << "'";
    }
}

// Joining and resolving differ once a later part is absolute. Joining keeps "/b" below what came
// before, so "a/", "/b", "c/" gives "a/b/c/"; resolving starts again at "/b" and also drops the
// closing slash, which gives "/b/c".
TEST(PathOperations, JoinAndResolve) {
    struct Case {
        std::vector<std::string> parts;
        const char* joined;
        const char* resolved; // against the folder /work/sub
    };
    // An empty part counts for nothing in either operation, and an empty list gives "." or the
    // folder itself. For "a", "../.." resolving walks /work/sub/a, then /work/sub, then /work;
    // climbing further than the root stays at "/".
    const Case cases[] = {
        {{}, ".", "/work/sub"},
        {{""}, ".", "/work/sub"},
        {{"a", "b"}, "a/b", "/work/sub/a/b"},
        {{"a/", "/b", "c/"}, "a/b/c/", "/b/c"},
        {{"a", "", "b"}, "a/b", "/work/sub/a/b"},
        {{"..", "report.ach"}, "../report.ach", "/work/report.ach"},
        {{"/tmp/x", "../y"}, "/tmp/y", "/tmp/y"},
        {{"a", "../.."}, "..", "/work"},
        {{"/"}, "/", "/"},
        {{"../../../.."}, "../../../..", "/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(join_paths(c.parts), c.joined) << testing::PrintToString(c.parts);
        EXPECT_EQ(resolve_paths("/work/sub", c.parts), c.resolved)
            << testing::PrintToString(c.parts);
    }
}

TEST(PathOperations, FolderFileNameAndExtension) {
    struct Case {
        const char* path;
        const char* folder; // nullptr: fails
        // A null pointer means failure for the name and the extension too, which is not the same
        // as an empty text: "report." has an empty extension, while ".achz" has none because its
        // only dot is the first character.
        const char* name;
        const char* extension;
    };
    // The three answers fail independently of each other: "a/.." still has the folder "a" but no
    // file name. A closing slash or "/." is ignored, so "a/b/." is taken apart like "a/b".
    const Case cases[] = {
        {"/path/to/file.html", "/path/to", "file.html", "html"},
        {"/path/to/somedir/", "/path/to", "somedir", nullptr},
        {"path/to/app.conf", "path/to", "app.conf", "conf"},
        {"report.ach.bak", ".", "report.ach.bak", "bak"},
        {"report.", ".", "report.", ""},
        {".achz", ".", ".achz", nullptr},
        {"/a", "/", "a", nullptr},
        {"a//b", "a", "b", nullptr},
        {"a/b/.", "a", "b", nullptr},
        {"/.", nullptr, nullptr, nullptr},
        {"a/..", "a", nullptr, nullptr},
        {"/", nullptr, nullptr, nullptr},
        {"///", nullptr, nullptr, nullptr},
        {"", nullptr, nullptr, nullptr},
        {"/my.folder/report", "/my.folder", "report", nullptr},
    };
    for (const auto& c : cases) {
        const auto folder = path_folder(c.path);
        const auto name = path_file_name(c.path, std::nullopt);
        const auto extension = path_extension(c.path);
        // These three have to be ASSERTs: the lines below read the value or the error according to
        // what the table expects, which is valid only if the result really is in that state.
        ASSERT_EQ(folder.has_value(), c.folder != nullptr) << c.path;
        ASSERT_EQ(name.has_value(), c.name != nullptr) << c.path;
        ASSERT_EQ(extension.has_value(), c.extension != nullptr) << c.path;
        if (c.folder != nullptr) {
            EXPECT_EQ(*folder, c.folder) << c.path;
        } else {
            EXPECT_NE(folder.error().find("has no parent folder"), std::string::npos);
        }
        if (c.name != nullptr) {
            EXPECT_EQ(*name, c.name) << c.path;
        }
        if (c.extension != nullptr) {
            EXPECT_EQ(*extension, c.extension) << c.path;
        }
    }
}

// The suffix is cut off as plain text and need not be an extension: "achz" without its dot leaves
// "report.", and ".ach" leaves "report.achz" whole because the name does not end with it.
TEST(PathOperations, FileNameWithoutASuffix) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"/a/report.achz", ".achz", "report"},
        {"/a/report.achz", "achz", "report."},
        {"/a/report.achz", ".ach", "report.achz"},
        // A name that is only the suffix stays whole.
        {"/a/.achz", ".achz", ".achz"},
        {"/a/report.achz", "", "report.achz"},
    };
    for (const auto& [path, suffix, name] : cases) {
        EXPECT_EQ(path_file_name(path, suffix).value(), name) << path << " " << suffix;
    }
}

// The operations as the page calls them: named arguments in, a JSON answer or a text out.
TEST(PathOperations, CalledWithTheirNamedArguments) {
    using Json = nlohmann::json;
    struct Case {
        const char* operation;
        // The JSON library turns a braced list into an object when each element is a pair that
        // starts with a string, and otherwise into an array. So {{"path", "/a"}} is an object,
        // while {"/x", "y"} is an array of two texts.
        Json payload;
        nlohmann::ordered_json answer; // null with `fails` set: an error text
        const char* fails = nullptr;   // a part of the error text
    };
    // The failing rows fall into two groups: paths for which there is no answer, such as the
    // parent of "/", and payloads with a missing argument, a wrong type or a number out of range.
    // A null "ext" counts as absent, but a number there is an error.
    const Case cases[] = {
        {"path:normalize", {{"path", "a/./b/../c"}}, "a/c"},
        {"path:join", {{"paths", {"a", "b", "../c.ach"}}}, "a/c.ach"},
        {"path:resolve", {{"paths", {"/x", "y"}}}, "/x/y"},
        {"path:dirname", {{"path", "/a/b.ach"}}, "/a"},
        {"path:extname", {{"path", "/a/b.ACHZ"}}, "ACHZ"},
        {"path:basename", {{"path", "/a/b.ach"}}, "b.ach"},
        {"path:basename", {{"path", "/a/b.ach"}, {"ext", ".ach"}}, "b"},
        {"path:basename", {{"path", "/a/b.ach"}, {"ext", nullptr}}, "b.ach"},
        {"path:is_absolute", {{"path", "/a"}}, true},
        {"path:is_absolute", {{"path", "a"}}, false},
        {"path:is_absolute", {{"path", ""}}, false},
        {"path:dirname", {{"path", "/"}}, nullptr, "has no parent folder"},
        {"path:extname", {{"path", "/a/b"}}, nullptr, "has no extension"},
        {"path:basename", {{"path", ".."}}, nullptr, "has no file name"},
        {"path:normalize", Json::object(), nullptr, "path"},
        {"path:normalize", {{"path", 3}}, nullptr, "invalid type: number 3, expected a string"},
        {"path:join", {{"paths", "a"}}, nullptr, "expected a sequence"},
        {"path:join", {{"paths", {"a", 1}}}, nullptr, "expected a string"},
        {"path:basename", {{"path", "a"}, {"ext", 1}}, nullptr, "ext"},
        {"path:resolve_directory", {{"directory", 0}}, nullptr, "a folder number from 1 to 23"},
        {"path:resolve_directory", {{"directory", 24}}, nullptr, "a folder number from 1 to 23"},
        {"path:resolve_directory", {{"directory", "Home"}}, nullptr, "a folder number"},
        {"path:resolve_directory", {{"directory", 11}}, nullptr, "no resource folder"},
        {"path:no_such", Json::object(), nullptr, "not supported"},
    };
    for (const auto& c : cases) {
        const CommandResult result = run_path_operation(c.operation, c.payload, "org.test.App");
        if (c.fails == nullptr) {
            ASSERT_TRUE(result) << c.operation << " " << c.payload << ": " << result.error();
            EXPECT_EQ(result->dump(), written(c.answer)) << c.operation << " " << c.payload;
        } else {
            // The answer is printed if a call that should fail succeeds, since there is no error
            // text to show then.
            ASSERT_FALSE(result) << c.operation << " " << c.payload << " gave " << result->dump();
            EXPECT_NE(result.error().find(c.fails), std::string::npos)
                << c.operation << ": " << result.error();
        }
    }
}

TEST(PathOperations, ResolveUsesTheCurrentFolder) {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // "x" and ".." cancel each other, so just "y.ach" remains below the current folder. The
    // identifier is empty because this operation gets along without one.
    const auto resolved = run_path_operation("path:resolve", {{"paths", {"x", "..", "y.ach"}}}, "");
    ASSERT_TRUE(resolved);
    // Normalising the expected path matters if the test runs in the root: "/" and "/y.ach" make
    // "//y.ach", which has to become "/y.ach".
    EXPECT_EQ(resolved->dump(), written(normalize_path(std::string(cwd) + "/y.ach")));
}

// The user's folders as GLib finds them from the environment. GLib reads it once per process,
// so every folder is checked in one test against one environment.
TEST(PathOperations, WellKnownFoldersFollowTheUsersEnvironment) {
    // The final 1 overwrites a value that is already set, so the answers do not depend on the
    // machine. The invented folders are all different, which shows from an answer which variable
    // it came from.
    setenv("HOME", "/home/ana", 1);
    setenv("XDG_CONFIG_HOME", "/cfg", 1);
    setenv("XDG_DATA_HOME", "/data", 1);
    setenv("XDG_CACHE_HOME", "/cache", 1);
    setenv("XDG_RUNTIME_DIR", "/run/user/7", 1);
    setenv("TMPDIR", "/scratch", 1);
    // Removed so that a value from the surrounding session cannot reach the answers below.
    unsetenv("XDG_BIN_HOME");
    // The identifier passed as the last argument ends up in the answers for 13 to 17, and in none
    // of the others.
    const std::pair<int, const char*> cases[] = {
        {2, "/cache"},
        {3, "/cfg"},
        {4, "/data"},
        {5, "/data"},
        {12, "/scratch"},
        {13, "/cfg/org.test.App"},
        {14, "/data/org.test.App"},
        {15, "/data/org.test.App"},
        {16, "/cache/org.test.App"},
        {17, "/cfg/org.test.App/logs"},
        {19, "/bin"},
        {20, "/data/fonts"},
        {21, "/home/ana"},
        {22, "/run/user/7"},
    };
    for (const auto& [number, folder] : cases) {
        const auto answer =
            run_path_operation("path:resolve_directory", {{"directory", number}}, "org.test.App");
        ASSERT_TRUE(answer) << number << ": " << answer.error();
        EXPECT_EQ(answer->dump(), written(folder)) << number;
    }
    // A path is joined under the folder, never in its place.
    const std::pair<const char*, const char*> under[] = {
        {"settings.json", "/cfg/org.test.App/settings.json"},
        {"/x/../settings.json", "/cfg/org.test.App/settings.json"},
        {"", "/cfg/org.test.App"},
    };
    for (const auto& [path, joined] : under) {
        // Because "/x/../settings.json" is absolute, resolving would drop the folder; joining
        // gives /cfg/org.test.App/settings.json. An empty path adds no closing slash.
        const auto answer = run_path_operation("path:resolve_directory",
                                               {{"directory", 13}, {"path", path}}, "org.test.App");
        ASSERT_TRUE(answer) << path;
        EXPECT_EQ(answer->dump(), written(joined)) << path;
    }
}

} // namespace
} // namespace veltrane
