#include "commands/app_identity.hpp"
#include "commands/recent.hpp"
#include "fake_desktop.hpp"
#include "file_helpers.hpp"

#include <climits>
#include <fstream>
#include <glib.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace veltrane {
namespace {

using ::testing::ElementsAre;
using testing::Harness;
using ::testing::HasSubstr;
using ::testing::StartsWith;

using test_files::read_file;

void write_file(const std::string& path, std::string_view content) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

nlohmann::json paths(std::initializer_list<const char*> list) {
    nlohmann::json array = nlohmann::json::array();
    for (const char* path : list) {
        array.push_back(path);
    }
    return array;
}

std::string ten_then(const char* eleventh) {
    nlohmann::json recent = nlohmann::json::array();
    for (int i = 0; i < 10; ++i) {
        recent.push_back("/p/" + std::to_string(i) + ".ach");
    }
    recent.push_back(eleventh);
    return nlohmann::json{{"recent", recent}}.dump();
}

TEST(SettingsPath, DefaultsToTheUserConfigurationFolderAndHonoursTheStore) {
    SettingsStore store;
    auto path = settings_path(store);
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, std::string(g_get_user_config_dir()) + "/org.veltrane.Veltrane/settings.json");
    EXPECT_EQ(kApplicationId, "org.veltrane.Veltrane");
    store.path = "/elsewhere/s.json";
    EXPECT_EQ(*settings_path(store), "/elsewhere/s.json");
}

TEST(RecentFiles, MissingFileIsAnEmptyListAndCreatesNothing) {
    Harness harness;
    EXPECT_EQ(harness.call("recent_files", "{}")->json(), "[]");
    EXPECT_FALSE(
        std::filesystem::exists(std::filesystem::path(harness.settings_file()).parent_path()));
}

struct ListCase {
    std::string file;
    std::string answer;
};

TEST(RecentFiles, ListRuleOnWhatTheFileHolds) {
    const std::vector<ListCase> cases = {
        {R"({"recent":["/a.ach","/b.achz"]})", R"(["/a.ach","/b.achz"])"},
        {R"({"zoom":2})", "[]"},
        {R"({"recent":"/a.ach"})", "[]"},
        {R"({"recent":{"0":"/a.ach"}})", "[]"},
        {R"({"recent":null})", "[]"},
        {R"({"recent":[1,"/a.ach",null,["/x"],"/b.ach"]})", R"(["/a.ach","/b.ach"])"},
        {ten_then("/p/10.ach"),
         R"(["/p/0.ach","/p/1.ach","/p/2.ach","/p/3.ach","/p/4.ach","/p/5.ach","/p/6.ach",)"
         R"("/p/7.ach","/p/8.ach","/p/9.ach"])"},
        {"{\"recent\":[\"C:\\\\x\\\\\xC3\x9C.ach\"]}", "[\"C:\\\\x\\\\\xC3\x9C.ach\"]"},
    };
    for (const ListCase& c : cases) {
        Harness harness;
        write_file(harness.settings_file(), c.file);
        EXPECT_EQ(harness.call("recent_files", "{}")->json(), c.answer) << c.file;
        EXPECT_EQ(read_file(harness.settings_file()), c.file); // never written
    }
}

TEST(RecentFiles, TwelveStringsWithANumberAmongThemGiveTheFirstTenStrings) {
    Harness harness;
    nlohmann::json recent = nlohmann::json::array();
    for (int i = 0; i < 12; ++i) {
        recent.push_back("/f" + std::to_string(i));
        if (i == 3) {
            recent.push_back(42);
        }
    }
    write_file(harness.settings_file(), nlohmann::json{{"recent", recent}}.dump());
    auto answer = nlohmann::json::parse(harness.call("recent_files", "{}")->json());
    ASSERT_EQ(answer.size(), 10u);
    EXPECT_EQ(answer.front(), "/f0");
    EXPECT_EQ(answer.back(), "/f9");
}

std::string repeated(std::string_view piece, std::size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) {
        text.append(piece);
    }
    return text;
}

// `depth` arrays inside each other under the member "x", with `inner` in the innermost.
std::string nested_arrays(std::size_t depth, std::string_view inner = "") {
    return R"({"recent":["/a"],"x":)" + std::string(depth, '[') + std::string(inner) +
           std::string(depth, ']') + "}";
}

struct BadFileCase {
    std::string content;
    std::string after_path; // what the message says after "<path>: "
};

// A compact file of `members` short members, {"m0":0,"m1":0,...}: written back, each grows by
// its indentation, the space after the colon and the line break.
std::string short_members(std::size_t members) {
    std::string text = "{";
    for (std::size_t i = 0; i < members; ++i) {
        text += (i == 0 ? "\"m" : ",\"m") + std::to_string(i) + "\":0";
    }
    return text + "}";
}

constexpr std::size_t kBound = std::size_t{1} << 20;
// The longest path the system opens, 4095 bytes, of one character that the file holds as a
// six-byte escape ("\u0001" and the like).
std::string longest_path(char control) {
    return std::string(PATH_MAX - 1, control);
}

// {"pad":"x...x"}, and the size of its largest rewrite: with ten of the longest paths remembered.
std::string padded(std::size_t pad) {
    return R"({"pad":")" + std::string(pad, 'x') + "\"}";
}
std::size_t largest_rewrite(std::size_t pad) {
    std::string paths;
    for (int i = 0; i < 10; ++i) {
        paths +=
            std::string(i == 0 ? "" : ",\n") + "    \"" + repeated("\\u0001", PATH_MAX - 1) + "\"";
    }
    return ("{\n  \"pad\": \"" + std::string(pad, 'x') + "\",\n  \"recent\": [\n" + paths +
            "\n  ]\n}")
        .size();
}
const std::size_t kPadAtTheBound = kBound - largest_rewrite(0);

TEST(RecentFiles, UnreadableSettingsFailEveryCommandAndStayUnchanged) {
    const std::string too_deep = "not valid JSON: arrays and objects nest deeper than 1024 levels";
    const std::string too_big =
        "the settings file would exceed the limit of 1048576 bytes when rewritten";
    ASSERT_EQ(largest_rewrite(kPadAtTheBound), kBound);
    const std::vector<BadFileCase> cases = {
        {"[]", "the settings file must be a JSON object"},
        {"\"recent\"", "the settings file must be a JSON object"},
        {"{\"recent\": [", "not valid JSON: "},
        {"", "not valid JSON: "},
        {"{\"a\":1} {}", "not valid JSON: "},
        {"{\"recent\":[\"\xFF\"]}", ""},
        // The object counts as the first level; its 1024th array is the 1025th.
        {nested_arrays(1024), too_deep},
        {repeated(R"({"a":)", 1025) + "1" + std::string(1025, '}'), too_deep},
        {"{\n\"x\":\n" + std::string(1024, '[') + std::string(1024, ']') + "}", too_deep},
        {nested_arrays(200000), too_deep},
        // Within the nesting bound, but each level indents the lines inside it by two more spaces.
        {nested_arrays(1023), too_big},
        {nested_arrays(800), too_big},
        {nested_arrays(11, repeated("0,", 60000) + "0"), too_big},
        {nested_arrays(1, repeated("1e14,", 60000) + "1"), too_big}, // numbers written in full
        {short_members(88000), too_big},
        {padded(kPadAtTheBound + 1), too_big},
        // Room for one longest path, not for the ten that updates can bring one by one.
        {padded(kPadAtTheBound + 9 * (repeated("\\u0001", PATH_MAX - 1).size() + 8)), too_big},
    };
    for (const BadFileCase& c : cases) {
        for (const char* command : {"recent_files", "remember_recent", "forget_recent"}) {
            SCOPED_TRACE(std::string(command) + " on " + c.content.substr(0, 80));
            Harness harness;
            write_file(harness.settings_file(), c.content);
            auto answer = harness.call(command, R"({"path":"/n.ach"})");
            EXPECT_THAT(answer->error(), StartsWith(harness.settings_file() + ": " + c.after_path));
            EXPECT_EQ(read_file(harness.settings_file()), c.content);
            EXPECT_TRUE(harness.menu.operations.empty());
        }
    }
}

struct UpdatableCase {
    const char* name;
    std::string content;
    const char* list; // what recent_files answers
};

// Whatever reads takes an update with a longest path, and reads again after it.
TEST(RecentFiles, SettingsThatReadTakeEveryUpdate) {
    const std::vector<UpdatableCase> cases = {
        {"an ordinary file", R"({"recent":["/a","/b"],"zoom":2})", R"(["/a","/b"])"},
        {"600 levels", nested_arrays(599), R"(["/a"])"},
        {"many short members", short_members(40000), "[]"},
        {"just under the bound once rewritten", padded(kPadAtTheBound - 1), "[]"},
        {"at the bound once rewritten", padded(kPadAtTheBound), "[]"},
    };
    const std::string path = longest_path('\x1F');
    for (const UpdatableCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_LE(c.content.size(), kBound);
        Harness harness;
        write_file(harness.settings_file(), c.content);
        EXPECT_EQ(harness.call("recent_files", "{}")->json(), c.list);

        nlohmann::json longest_first = nlohmann::json::parse(c.list);
        longest_first.insert(longest_first.begin(), path);
        auto remembered = harness.call("remember_recent", nlohmann::json{{"path", path}});
        EXPECT_EQ(remembered->json(), longest_first.dump()) << remembered->error();
        EXPECT_LE(read_file(harness.settings_file()).size(), kBound);
        EXPECT_EQ(harness.call("recent_files", "{}")->json(), longest_first.dump());

        auto forgotten = harness.call("forget_recent", nlohmann::json{{"path", path}});
        EXPECT_EQ(forgotten->json(), c.list) << forgotten->error();
        EXPECT_EQ(harness.menu.operations.size(), 2u);
    }
}

struct GrowingCase {
    const char* name;
    std::string held; // one entry the file holds already, or none
    std::size_t pad;  // with this pad, ten updates fill the bound exactly
};

// Each update adds a path: the list grows path by path to ten of the longest, each a character of
// its own, and the file reads after every write. At the last it holds exactly the bound; with one
// byte more of padding it is refused when it is read, before any update.
TEST(RecentFiles, SettingsGrownPathByPathToTheBoundReadAfterEveryWrite) {
    // A held entry that takes more room than any path remembered stays while nine paths come.
    const std::string long_entry(8 * PATH_MAX, 'h');
    const std::size_t escaped = repeated("\\u0001", PATH_MAX - 1).size();
    const std::vector<GrowingCase> cases = {
        {"an empty list", "", kPadAtTheBound},
        {"a held entry longer than any remembered path", long_entry,
         kPadAtTheBound - (long_entry.size() - escaped)},
    };
    for (const GrowingCase& c : cases) {
        SCOPED_TRACE(c.name);
        Harness harness;
        const std::string recent = c.held.empty() ? "[]" : "[\"" + c.held + "\"]";
        const std::string start =
            R"({"pad":")" + std::string(c.pad, 'x') + R"(","recent":)" + recent + "}";
        write_file(harness.settings_file(), start);
        ASSERT_TRUE(harness.call("recent_files", "{}")->ok());
        std::vector<std::string> list;
        if (!c.held.empty()) {
            list.push_back(c.held);
        }
        // Control characters that the file holds as "\u00XX"; \b, \t, \n, \f and \r take two bytes.
        const std::string controls = "\x01\x02\x03\x04\x05\x06\x07\x0B\x0E\x0F\x10";
        for (std::size_t i = 0; list.size() < 10; ++i) {
            const char control = controls.at(i);
            const std::string path = longest_path(control);
            auto remembered = harness.call("remember_recent", nlohmann::json{{"path", path}});
            ASSERT_TRUE(remembered->ok())
                << "path " << int(control) << ": " << remembered->error().substr(0, 200);
            list.insert(list.begin(), path);
            list.resize(std::min<std::size_t>(list.size(), 10));
            EXPECT_EQ(harness.call("recent_files", "{}")->json(), nlohmann::json(list).dump())
                << "after path " << int(control);
        }
        EXPECT_EQ(read_file(harness.settings_file()).size(), kBound);

        Harness over;
        const std::string one_more =
            R"({"pad":")" + std::string(c.pad + 1, 'x') + R"(","recent":)" + recent + "}";
        write_file(over.settings_file(), one_more);
        EXPECT_THAT(over.call("recent_files", "{}")->error(),
                    HasSubstr("would exceed the limit of 1048576 bytes when rewritten"));
    }
}

TEST(RecentFiles, BrokenJsonNamesLineAndColumn) {
    Harness harness;
    write_file(harness.settings_file(), "{\n  \"recent\": [,]\n}");
    auto answer = harness.call("recent_files", "{}");
    EXPECT_THAT(answer->error(), HasSubstr("line 2"));
    EXPECT_THAT(answer->error(), HasSubstr("column"));
}

TEST(RecentFiles, AFolderInPlaceOfTheFileIsAnIoError) {
    Harness harness;
    std::filesystem::create_directories(harness.settings_file());
    auto answer = harness.call("recent_files", "{}");
    EXPECT_EQ(answer->error(), harness.settings_file() + ": Is a directory");
}

TEST(RecentFiles, AFileStandingForAFolderReadsAsNoFile) {
    Harness harness;
    const std::string blocker = harness.config.file("blocker");
    write_file(blocker, "x");
    harness.state.settings.path = blocker + "/settings.json";
    EXPECT_EQ(harness.call("recent_files", "{}")->json(), "[]");
}

TEST(RecentFiles, WhatIsNotARegularFileIsRefusedWithoutWaitingOrReadingOnAndOn) {
    for (const char* kind : {"fifo", "zero", "urandom"}) {
        for (const char* command : {"recent_files", "remember_recent", "forget_recent"}) {
            SCOPED_TRACE(std::string(command) + " on " + kind);
            Harness harness;
            const std::string file = harness.settings_file();
            std::filesystem::create_directories(std::filesystem::path(file).parent_path());
            if (std::string(kind) == "fifo") {
                ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
            } else {
                std::filesystem::create_symlink(std::string("/dev/") + kind, file);
            }
            ::alarm(20); // opening the FIFO must not wait for a writer
            auto answer = harness.call(command, R"({"path":"/n.ach"})");
            ::alarm(0);
            EXPECT_EQ(answer->error(), file + ": not a regular file");
            EXPECT_TRUE(harness.menu.operations.empty());
        }
    }
}

TEST(RecentFiles, AnOversizedSettingsFileIsRefusedAndKept) {
    Harness harness;
    const std::string big = "{\"pad\":\"" + std::string(1 << 20, 'x') + "\"}";
    write_file(harness.settings_file(), big);
    for (const char* command : {"recent_files", "remember_recent"}) {
        auto answer = harness.call(command, R"({"path":"/n.ach"})");
        EXPECT_EQ(answer->error(),
                  harness.settings_file() + ": the file exceeds the limit of 1048576 bytes");
    }
    EXPECT_TRUE(read_file(harness.settings_file()) == big);
}

TEST(RecentFiles, BracketsInStringsDoNotNest) {
    Harness harness;
    const std::string brackets = "/a" + std::string(2000, '[') + "\\\"" + std::string(2000, '{');
    write_file(harness.settings_file(), R"({"recent":[")" + brackets + R"("]})");
    EXPECT_EQ(harness.call("recent_files", "{}")->json(), R"([")" + brackets + R"("])");
}

// The commands make no list that the read leaves no room for; one given directly, which the next
// read would refuse, is refused with the read's message and the file is left as it was.
TEST(WriteRecent, AListThatTheNextReadWouldRefuseIsNotWritten) {
    Harness harness;
    const std::string start = padded(kPadAtTheBound);
    write_file(harness.settings_file(), start);
    const std::string too_long(PATH_MAX, '\x01'); // a byte longer than any path remembered
    auto written = write_recent(harness.settings_file(), {too_long});
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error(),
              harness.settings_file() +
                  ": the settings file would exceed the limit of 1048576 bytes when rewritten");
    EXPECT_EQ(read_file(harness.settings_file()), start);
    EXPECT_TRUE(write_recent(harness.settings_file(), {longest_path('\x02')}).has_value());
    EXPECT_TRUE(harness.call("recent_files", "{}")->ok());
}

struct LongPathCase {
    std::size_t length;
    bool settings_file; // else there is none yet
    bool remembered;
};

TEST(RememberRecent, APathTheSystemCannotOpenIsNotRemembered) {
    const std::vector<LongPathCase> cases = {
        {PATH_MAX - 1, true, true},
        {PATH_MAX, true, false},
        {PATH_MAX, false, false},
        {1100000, true, false},
    };
    for (const LongPathCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + (c.settings_file ? " with" : " without"));
        Harness harness;
        const std::string before = R"({"recent":["/a"]})";
        if (c.settings_file) {
            write_file(harness.settings_file(), before);
        }
        const std::string path = "/" + std::string(c.length - 1, 'p');
        auto answer = harness.call("remember_recent", nlohmann::json{{"path", path}});
        const nlohmann::json old_list = c.settings_file ? paths({"/a"}) : paths({});
        if (c.remembered) {
            EXPECT_EQ(answer->json(), nlohmann::json({path, "/a"}).dump());
            EXPECT_THAT(harness.menu.operations, ElementsAre("recent"));
            continue;
        }
        EXPECT_EQ(answer->json(), old_list.dump());
        EXPECT_EQ(std::filesystem::exists(harness.settings_file()), c.settings_file);
        if (c.settings_file) {
            EXPECT_EQ(read_file(harness.settings_file()), before);
        }
        EXPECT_TRUE(harness.menu.operations.empty());
        EXPECT_EQ(harness.call("recent_files", "{}")->json(), old_list.dump());
    }
}

TEST(RememberRecent, ASettingsLinkIsWrittenThroughAndStays) {
    Harness harness;
    const std::string real = harness.config.file("dotfiles/settings.json");
    write_file(real, R"({"zoom":2})");
    std::filesystem::create_directories(
        std::filesystem::path(harness.settings_file()).parent_path());
    std::filesystem::create_symlink(real, harness.settings_file());
    auto answer = harness.call("remember_recent", R"({"path":"/x.ach"})");
    EXPECT_EQ(answer->json(), R"(["/x.ach"])");
    EXPECT_TRUE(std::filesystem::is_symlink(harness.settings_file()));
    EXPECT_EQ(read_file(real), "{\n  \"recent\": [\n    \"/x.ach\"\n  ],\n  \"zoom\": 2\n}");
}

TEST(RememberRecent, FirstCallCreatesTheFolderAndAFiveLineFile) {
    Harness harness;
    auto answer = harness.call("remember_recent", R"({"path":"C:\\a.ach"})");
    EXPECT_EQ(answer->json(), R"(["C:\\a.ach"])");
    EXPECT_EQ(read_file(harness.settings_file()),
              "{\n  \"recent\": [\n    \"C:\\\\a.ach\"\n  ]\n}");
    EXPECT_THAT(harness.menu.open_recent,
                ElementsAre(MenuEntry{"open-recent:C:\\a.ach", "a.ach", true}));
}

struct RememberCase {
    nlohmann::json before;
    const char* path;
    nlohmann::json after;
};

TEST(RememberRecent, MovesToTheFrontKeepsTenAndComparesBytes) {
    nlohmann::json ten = nlohmann::json::array();
    for (int i = 0; i < 10; ++i) {
        ten.push_back("/p" + std::to_string(i));
    }
    nlohmann::json ten_after = ten;
    ten_after.erase(ten_after.end() - 1);
    ten_after.insert(ten_after.begin(), "/new");
    const std::vector<RememberCase> cases = {
        {paths({"/a", "/b", "/c"}), "/b", paths({"/b", "/a", "/c"})},
        {paths({"/a", "/b", "/a"}), "/a", paths({"/a", "/b"})},
        {paths({"/a/x.ach"}), "/a/X.ach", paths({"/a/X.ach", "/a/x.ach"})},
        {paths({"/a/x.ach"}), "/a/./x.ach", paths({"/a/./x.ach", "/a/x.ach"})},
        {ten, "/new", ten_after},
        {ten, "/p9",
         [&] {
             nlohmann::json moved = ten;
             moved.erase(moved.end() - 1);
             moved.insert(moved.begin(), "/p9");
             return moved;
         }()},
    };
    for (const RememberCase& c : cases) {
        SCOPED_TRACE(c.before.dump() + " + " + c.path);
        Harness harness;
        write_file(harness.settings_file(), nlohmann::json{{"recent", c.before}}.dump());
        auto answer = harness.call("remember_recent", nlohmann::json{{"path", c.path}});
        EXPECT_EQ(answer->json(), c.after.dump());
        EXPECT_EQ(nlohmann::json::parse(read_file(harness.settings_file()))["recent"], c.after);
        EXPECT_EQ(harness.menu.open_recent.size(), c.after.size());
    }
}

TEST(RememberRecent, OtherMembersKeepTheirValuesAndMembersAreWrittenInKeyOrder) {
    Harness harness;
    write_file(harness.settings_file(),
               R"({"zoom": 1.25, "recent": "not a list", "Alpha": {"b": [true, null], "a": {}},)"
               R"( "big": 12345678901234567890, "neg": -7, "empty": []})");
    harness.call("remember_recent", R"({"path":"/x.ach"})");
    EXPECT_EQ(read_file(harness.settings_file()), R"({
  "Alpha": {
    "a": {},
    "b": [
      true,
      null
    ]
  },
  "big": 12345678901234567890,
  "empty": [],
  "neg": -7,
  "recent": [
    "/x.ach"
  ],
  "zoom": 1.25
})");
}

TEST(RememberRecent, NonAsciiIsWrittenAsUtf8AndControlsEscaped) {
    Harness harness;
    harness.call("remember_recent", nlohmann::json{{"path", "/M\xC3\xBCnchen/a\"b\\c\n\x01.ach"}});
    EXPECT_EQ(read_file(harness.settings_file()),
              "{\n  \"recent\": [\n    \"/M\xC3\xBCnchen/a\\\"b\\\\c\\n\\u0001.ach\"\n  ]\n}");
}

TEST(RememberRecent, MenuFailureComesAfterTheFileWasWritten) {
    Harness harness;
    harness.menu.fail_recent = true;
    auto answer = harness.call("remember_recent", R"({"path":"/x.ach"})");
    EXPECT_EQ(answer->error(), "the Open Recent submenu is gone");
    EXPECT_EQ(nlohmann::json::parse(read_file(harness.settings_file()))["recent"],
              paths({"/x.ach"}));
}

TEST(RememberRecent, WithoutMenuBarStillWritesAndAnswers) {
    Harness harness;
    harness.state.menu_handles.reset();
    EXPECT_EQ(harness.call("remember_recent", R"({"path":"/x.ach"})")->json(), R"(["/x.ach"])");
    EXPECT_TRUE(harness.menu.operations.empty());
}

TEST(RememberRecent, FolderThatCannotBeCreatedNamesTheFolder) {
    Harness harness;
    const std::string blocker = harness.config.file("blocker");
    write_file(blocker, "a file, not a folder");
    harness.state.settings.path = blocker + "/sub/settings.json";
    // A file where a folder should be: nothing to read, and the folder cannot be made.
    EXPECT_EQ(harness.call("recent_files", "{}")->json(), "[]");
    auto answer = harness.call("remember_recent", R"({"path":"/x.ach"})");
    EXPECT_EQ(answer->error(), blocker + "/sub: Not a directory");
    EXPECT_EQ(read_file(blocker), "a file, not a folder");
    EXPECT_TRUE(harness.menu.operations.empty());

    if (::geteuid() != 0) {
        Harness locked;
        const std::string parent = locked.config.file("locked");
        std::filesystem::create_directories(parent);
        ::chmod(parent.c_str(), 0500);
        locked.state.settings.path = parent + "/inner/settings.json";
        auto refused = locked.call("remember_recent", R"({"path":"/x.ach"})");
        EXPECT_EQ(refused->error(), parent + "/inner: Permission denied");
        ::chmod(parent.c_str(), 0700);
    }
}

TEST(ForgetRecent, RemovesEveryEqualEntryAndWritesEvenWhenNothingChanged) {
    Harness harness;
    write_file(harness.settings_file(), R"({"recent":["/a","/b","/a","/A"],"x":1})");
    EXPECT_EQ(harness.call("forget_recent", R"({"path":"/a"})")->json(), R"(["/b","/A"])");
    EXPECT_EQ(read_file(harness.settings_file()),
              "{\n  \"recent\": [\n    \"/b\",\n    \"/A\"\n  ],\n  \"x\": 1\n}");
    EXPECT_THAT(harness.menu.open_recent, ElementsAre(MenuEntry{"open-recent:/b", "b", true},
                                                      MenuEntry{"open-recent:/A", "A", true}));

    Harness untouched;
    write_file(untouched.settings_file(), R"({"recent":["/b"]})");
    EXPECT_EQ(untouched.call("forget_recent", R"({"path":"/zzz"})")->json(), R"(["/b"])");
    EXPECT_EQ(read_file(untouched.settings_file()), "{\n  \"recent\": [\n    \"/b\"\n  ]\n}");
    EXPECT_THAT(untouched.menu.operations, ElementsAre("recent"));
}

TEST(ForgetRecent, LastEntryLeavesThePlaceholder) {
    Harness harness;
    harness.call("remember_recent", R"({"path":"/only.ach"})");
    EXPECT_EQ(harness.call("forget_recent", R"({"path":"/only.ach"})")->json(), "[]");
    EXPECT_EQ(read_file(harness.settings_file()), "{\n  \"recent\": []\n}");
    EXPECT_THAT(harness.menu.open_recent,
                ElementsAre(MenuEntry{"no-recent", "No recent files", false}));
}

} // namespace
} // namespace veltrane
