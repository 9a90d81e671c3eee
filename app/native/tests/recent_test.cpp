/*
 * Tests the commands that read, extend and shrink the list of recently opened files in a JSON
 * settings file, along with the path of that file and the Open Recent menu built from the list. A
 * test typically puts exact bytes at the harness's settings path, calls a command by name with
 * JSON arguments, then compares the answer or error text, the bytes left on disk and the
 * operations the menu recorded. The size tests share one rule: reading refuses a file whose
 * rewrite with ten of the longest paths would pass 1048576 bytes, and padded, largest_rewrite and
 * kPadAtTheBound build files that sit exactly on that edge. Expected files are spelt out in full,
 * so a change of indentation, key order or escaping fails here.
 */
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

// Makes the parent folders first, because a harness starts without a settings folder. The stream
// is a temporary, closed at the end of its statement, so a command called next sees the whole
// content. Binary mode keeps the bytes exact, which the tests on NULs, line breaks and broken
// UTF-8 need.
void write_file(const std::string& path, std::string_view content) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// Pushes the paths one by one so that one path, or none, still gives an array. Nested braces
// passed straight to the library can turn into an object when the inner lists are pairs that begin
// with a string.
nlohmann::json paths(std::initializer_list<const char*> list) {
    nlohmann::json array = nlohmann::json::array();
    for (const char* path : list) {
        array.push_back(path);
    }
    return array;
}

// Points the settings at `below` inside a file that stands where a folder should: the file's path.
std::string settings_inside_a_file(Harness& harness, const std::string& below,
                                   std::string_view content) {
    const std::string blocker = harness.config.file("blocker");
    write_file(blocker, content);
    // The text is joined as it is, so `below` must begin with a slash: "/settings.json" gives a
    // path whose parent is the regular file "blocker". The blocker's path is returned so that a
    // test can build the expected message and check that the file kept its content.
    harness.state.settings.path = blocker + below;
    return blocker;
}

// A settings file with eleven entries, "/p/0.ach" to "/p/9.ach" and then `eleventh`, one more than
// the list may hold. The last one has to be missing from the answer.
std::string ten_then(const char* eleventh) {
    nlohmann::json recent = nlohmann::json::array();
    for (int i = 0; i < 10; ++i) {
        recent.push_back("/p/" + std::to_string(i) + ".ach");
    }
    recent.push_back(eleventh);
    return nlohmann::json{{"recent", recent}}.dump();
}

// An empty store falls back to the user's configuration folder, and a path set in the store wins
// over it. The folder name and kApplicationId are both compared with the literal text, so changing
// the identifier, which would leave existing settings behind in the old folder, fails here.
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
    // The folder is checked as well as the file: a read must leave no trace, and only an update
    // may create the folder.
    EXPECT_FALSE(
        std::filesystem::exists(std::filesystem::path(harness.settings_file()).parent_path()));
}

// Both members are raw JSON text. The answer is compared as a string, so its compact form and its
// escaping count too, not only its value.
struct ListCase {
    std::string file;
    std::string answer;
};

TEST(RecentFiles, ListRuleOnWhatTheFileHolds) {
    // A "recent" that is absent or is no array reads as an empty list, and elements that are not
    // strings are skipped; neither is an error. Only text that breaks the grammar or a limit makes
    // a command fail.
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
        // Escapes are decoded; a number too large for any machine type is skipped as any other.
        {R"({"recent":[1E400,"\u00e9\/\ud83d\ude00\"\t",123456789012345678901234567890]})",
         "[\"\xC3\xA9/\xF0\x9F\x98\x80\\\"\\t\"]"},
        // Of a key written twice the last member counts, also when it is spelt with an escape.
        {R"({"recent":["/a"],"recent":["/b"]})", R"(["/b"])"},
        {R"({"recent":["/a"],"rec\u0065nt":"none"})", "[]"},
        {"\xEF\xBB\xBF{\"recent\":[\"/a\"]}", R"(["/a"])"}, // after a byte-order mark
    };
    for (const ListCase& c : cases) {
        Harness harness;
        write_file(harness.settings_file(), c.file);
        EXPECT_EQ(harness.call("recent_files", "{}")->json(), c.answer) << c.file;
        EXPECT_EQ(read_file(harness.settings_file()), c.file); // never written
    }
}

// The number stands after "/f3" and must not use up one of the ten places. If the first ten
// elements were taken before the strings were picked out, the last path would be "/f8" instead of
// "/f9".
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
    // The object around the arrays is a level too, so a depth of 1023 gives 1024 levels, the
    // deepest that is accepted, and 1024 gives one too many.
    return R"({"recent":["/a"],"x":)" + std::string(depth, '[') + std::string(inner) +
           std::string(depth, ']') + "}";
}

// An empty after_path leaves only the file's path and the colon to be matched, for a case where
// the wording after them is not fixed.
struct BadFileCase {
    std::string content;
    std::string after_path; // what the message says after "<path>: "
};

// A compact file of `members` short members, {"m0":0,"m1":0,...}: written back, each grows by
// its indentation, the space after the colon and the line break.
std::string short_members(std::size_t members) {
    // With 88000 members the compact text is 956891 bytes, within the limit for a file as read.
    // Four more bytes for each member add 352000 and take the rewrite past 1048576. With 40000
    // members the rewrite stays near 589000 bytes, which leaves room for ten longest paths.
    std::string text = "{";
    for (std::size_t i = 0; i < members; ++i) {
        text += (i == 0 ? "\"m" : ",\"m") + std::to_string(i) + "\":0";
    }
    return text + "}";
}

// 1048576 bytes. It limits both the file as it is read and the largest rewrite an update could
// make of it; each limit has its own message.
constexpr std::size_t kBound = std::size_t{1} << 20;
// The longest path the system opens, 4095 bytes, of one character that the file holds as a
// six-byte escape ("\u0001" and the like).
std::string longest_path(char control) {
    // PATH_MAX counts the closing NUL, so the longest usable path has one character less: 4095
    // where PATH_MAX is 4096. Escaped at six bytes each, they take 24570 bytes in the file.
    return std::string(PATH_MAX - 1, control);
}

// {"pad":"x...x"}, and the size of its largest rewrite: with ten of the longest paths remembered.
std::string padded(std::size_t pad) {
    return R"({"pad":")" + std::string(pad, 'x') + "\"}";
}
// Builds the text in the layout the commands write and measures it, so the layout here must follow
// theirs. Each path takes 24576 bytes with its indentation and quotes, nine of them need a comma
// and a line break more, and the rest of the text is 35 bytes: 245813 in all for an empty pad.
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
// 1048576 - 245813 = 802763 where PATH_MAX is 4096. An "x" in the pad takes one byte both before
// and after a rewrite, so one "x" more passes the bound by exactly one byte.
const std::size_t kPadAtTheBound = kBound - largest_rewrite(0);

// A file that cannot be read must also stop the two updates. If they took it for an empty list and
// wrote, they would replace settings that the user could still repair by hand.
TEST(RecentFiles, UnreadableSettingsFailEveryCommandAndStayUnchanged) {
    const std::string too_deep = "not valid JSON: arrays and objects nest deeper than 1024 levels";
    const std::string too_big =
        "the settings file would exceed the limit of 1048576 bytes when rewritten";
    // Checks the arithmetic behind the cases before they rely on it: unless the pad adds to the
    // rewrite byte for byte, the cases one byte apart would not test the edge.
    ASSERT_EQ(largest_rewrite(kPadAtTheBound), kBound);
    // The cases run from a wrong top level through faults of grammar and encoding to limits of
    // depth and size. For the size cases the file itself is within 1048576 bytes and only its
    // possible rewrite is not, so they do not meet the message for an oversized file.
    const std::vector<BadFileCase> cases = {
        {"[]", "the settings file must be a JSON object"},
        {"\"recent\"", "the settings file must be a JSON object"},
        {"{\"recent\": [", "not valid JSON: "},
        {"", "not valid JSON: "},
        {"{\"a\":1} {}", "not valid JSON: "},
        // Each rule of the grammar, and what looks like JSON to a lenient reader.
        {R"({"x":01})", "not valid JSON: "},
        {R"({"x":-})", "not valid JSON: "},
        {R"({"x":1.})", "not valid JSON: "},
        {R"({"x":.5})", "not valid JSON: "},
        {R"({"x":1e})", "not valid JSON: "},
        {R"({"x":+1})", "not valid JSON: "},
        {R"({"x":NaN})", "not valid JSON: "},
        {R"({"x":tru})", "not valid JSON: "},
        {R"({"x":"\q"})", "not valid JSON: "},
        {R"({"x":"\u12G4"})", "not valid JSON: "},
        {R"({"x":"\ud800"})", "not valid JSON: "},
        {R"({"x":"\ud800\u0041"})", "not valid JSON: "},
        {R"({"x":"\udc00"})", "not valid JSON: "},
        {"{\"x\":\"a\tb\"}", "not valid JSON: "},
        {R"({"x":"open})", "not valid JSON: "},
        {R"({"x":1,})", "not valid JSON: "},
        {R"({"x":[1,]})", "not valid JSON: "},
        {R"({'x':1})", "not valid JSON: "},
        {R"({"x" 1})", "not valid JSON: "},
        {R"({x:1})", "not valid JSON: "},
        {"{\"x\":1}\v", "not valid JSON: "},
        {std::string("{\"x\":1}\0", 8), "not valid JSON: "},
        {"{\"recent\":[\"\xFF\"]}", ""},
        {"{\"recent\":[\"\xED\xA0\x80\"]}", "the file is not valid UTF-8 text"}, // a surrogate
        {"{\"recent\":[\"\xC0\xAF\"]}", "the file is not valid UTF-8 text"},     // overlong
        // The object counts as the first level; its 1024th array is the 1025th.
        {nested_arrays(1024), too_deep},
        {repeated(R"({"a":)", 1025) + "1" + std::string(1025, '}'), too_deep},
        {"{\n\"x\":\n" + std::string(1024, '[') + std::string(1024, ']') + "}", too_deep},
        {nested_arrays(200000), too_deep},
        {short_members(88000), too_big},
        {padded(kPadAtTheBound + 1), too_big},
        // Room for one longest path, not for the ten that updates can bring one by one.
        {padded(kPadAtTheBound + 9 * (repeated("\\u0001", PATH_MAX - 1).size() + 8)), too_big},
    };
    for (const BadFileCase& c : cases) {
        for (const char* command : {"recent_files", "remember_recent", "forget_recent"}) {
            // Some contents run to a megabyte, so only the first 80 bytes go into the trace.
            SCOPED_TRACE(std::string(command) + " on " + c.content.substr(0, 80));
            Harness harness;
            write_file(harness.settings_file(), c.content);
            // One argument serves all three commands, though recent_files needs none.
            auto answer = harness.call(command, R"({"path":"/n.ach"})");
            EXPECT_THAT(answer->error(), StartsWith(harness.settings_file() + ": " + c.after_path));
            EXPECT_EQ(read_file(harness.settings_file()), c.content);
            // The menu must not change either: it would otherwise show a list that the file does
            // not hold.
            EXPECT_TRUE(harness.menu.operations.empty());
        }
    }
}

// The counterpart of BadFileCase: contents near the limits that must be accepted. If reading let
// through a file that an update could not write back, the user would see a list that can no longer
// be changed.
struct UpdatableCase {
    const char* name;
    std::string content;
    const char* list; // what recent_files answers
};

// Whatever reads takes an update with a longest path, and reads again after it.
TEST(RecentFiles, SettingsThatReadTakeEveryUpdate) {
    // Laying out the nested members afresh would break some of these. At two spaces a level, each
    // of the 60001 zeros inside eleven arrays would take 24 spaces and a line break, about 1.5
    // million bytes in all, where the text as it stands takes some 120000.
    const std::vector<UpdatableCase> cases = {
        {"an ordinary file", R"({"recent":["/a","/b"],"zoom":2})", R"(["/a","/b"])"},
        {"600 levels", nested_arrays(599), R"(["/a"])"},
        // Members other than "recent" are written back as they were, so their nesting and their
        // many short elements take no more room.
        {"1023 levels", nested_arrays(1023), R"(["/a"])"},
        {"many elements deep down", nested_arrays(11, repeated("0,", 60000) + "0"), R"(["/a"])"},
        {"many short numbers", nested_arrays(1, repeated("1e14,", 60000) + "1"), R"(["/a"])"},
        {"many short members", short_members(40000), "[]"},
        {"just under the bound once rewritten", padded(kPadAtTheBound - 1), "[]"},
        {"at the bound once rewritten", padded(kPadAtTheBound), "[]"},
    };
    // Every character of this path is a control character without a short escape, so the path
    // takes the most room that a remembered one can.
    const std::string path = longest_path('\x1F');
    for (const UpdatableCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Holds the starting file to the limit for reading, so that a failure below can only
        // concern the rewrite.
        ASSERT_LE(c.content.size(), kBound);
        Harness harness;
        write_file(harness.settings_file(), c.content);
        EXPECT_EQ(harness.call("recent_files", "{}")->json(), c.list);

        // The expected list comes from the case itself with the new path in front. No case starts
        // with more than two entries, so nothing drops off the end.
        nlohmann::json longest_first = nlohmann::json::parse(c.list);
        longest_first.insert(longest_first.begin(), path);
        auto remembered = harness.call("remember_recent", nlohmann::json{{"path", path}});
        EXPECT_EQ(remembered->json(), longest_first.dump()) << remembered->error();
        EXPECT_LE(read_file(harness.settings_file()).size(), kBound);
        EXPECT_EQ(harness.call("recent_files", "{}")->json(), longest_first.dump());

        auto forgotten = harness.call("forget_recent", nlohmann::json{{"path", path}});
        // Forgetting the path must bring back exactly the list of the start, which shows that the
        // first update lost no entry.
        EXPECT_EQ(forgotten->json(), c.list) << forgotten->error();
        // One operation for each of the two updates; the reads in between leave the menu alone.
        EXPECT_EQ(harness.menu.operations.size(), 2u);
    }
}

// In each case the pad is chosen so that the tenth entry brings the file to 1048576 bytes. Every
// step before it must already have left room for the entries still to come.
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
    // 24570 bytes with a PATH_MAX of 4096. The held entry has 32768 plain characters, 8198 more
    // than that, and its pad is shorter by the same amount, so both cases end at the same size.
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
        // Ten rounds for an empty list and nine with a held entry, which moves back one place each
        // time and ends up last. A different character in each round keeps the paths unequal; an
        // equal path would only move to the front and the list would stop growing. The eleven
        // characters are enough, and at() throws should they run out.
        for (std::size_t i = 0; list.size() < 10; ++i) {
            const char control = controls.at(i);
            const std::string path = longest_path(control);
            auto remembered = harness.call("remember_recent", nlohmann::json{{"path", path}});
            // Stops at the first refusal, since later rounds build on this one. The message is cut
            // to 200 bytes because an error may carry a very long text.
            ASSERT_TRUE(remembered->ok())
                << "path " << int(control) << ": " << remembered->error().substr(0, 200);
            list.insert(list.begin(), path);
            list.resize(std::min<std::size_t>(list.size(), 10));
            EXPECT_EQ(harness.call("recent_files", "{}")->json(), nlohmann::json(list).dump())
                << "after path " << int(control);
        }
        // Reaching the bound exactly shows that the read's estimate is tight: smaller, and an
        // update could overflow; larger, and usable files would be refused.
        EXPECT_EQ(read_file(harness.settings_file()).size(), kBound);

        Harness over;
        const std::string one_more =
            R"({"pad":")" + std::string(c.pad + 1, 'x') + R"(","recent":)" + recent + "}";
        write_file(over.settings_file(), one_more);
        EXPECT_THAT(over.call("recent_files", "{}")->error(),
                    HasSubstr("would exceed the limit of 1048576 bytes when rewritten"));
    }
}

// The stray comma stands in the second line of the file. The test fixes the line number but only
// the presence of a column.
TEST(RecentFiles, BrokenJsonNamesLineAndColumn) {
    Harness harness;
    write_file(harness.settings_file(), "{\n  \"recent\": [,]\n}");
    auto answer = harness.call("recent_files", "{}");
    EXPECT_THAT(answer->error(), HasSubstr("line 2"));
    EXPECT_THAT(answer->error(), HasSubstr("column"));
}

// The folder is created at the settings path itself. Unlike a missing file this is an error, since
// taking it for an empty list would hide why nothing can be saved.
TEST(RecentFiles, AFolderInPlaceOfTheFileIsAnIoError) {
    Harness harness;
    std::filesystem::create_directories(harness.settings_file());
    auto answer = harness.call("recent_files", "{}");
    EXPECT_EQ(answer->error(), harness.settings_file() + ": Is a directory");
}

// A path that runs through a regular file cannot lead to a settings file, so the read treats it
// like a missing one. Only an update reports it, when it fails to make the folder.
TEST(RecentFiles, AFileStandingForAFolderReadsAsNoFile) {
    Harness harness;
    settings_inside_a_file(harness, "/settings.json", "x");
    EXPECT_EQ(harness.call("recent_files", "{}")->json(), "[]");
}

// Opening a FIFO for reading normally blocks until a writer comes, and the two devices never reach
// an end. The kind of file has to be found out before any content is read.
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
                // The link points at the device, so the check must judge what the link leads to.
                // Refusing links as such would break settings that are kept elsewhere and linked.
                std::filesystem::create_symlink(std::string("/dev/") + kind, file);
            }
            ::alarm(20); // opening the FIFO must not wait for a writer
            // If the call hangs, the alarm's signal ends the whole test program after 20 seconds
            // instead of letting it wait for ever. The alarm is cancelled right after the call so
            // that it cannot strike a later test.
            auto answer = harness.call(command, R"({"path":"/n.ach"})");
            ::alarm(0);
            EXPECT_EQ(answer->error(), file + ": not a regular file");
            EXPECT_TRUE(harness.menu.operations.empty());
        }
    }
}

TEST(RecentFiles, AnOversizedSettingsFileIsRefusedAndKept) {
    Harness harness;
    // The pad alone fills the limit and the ten bytes around it pass it. This is the limit on the
    // file as it stands, with a message of its own, not the one on its rewrite.
    const std::string big = "{\"pad\":\"" + std::string(1 << 20, 'x') + "\"}";
    write_file(harness.settings_file(), big);
    for (const char* command : {"recent_files", "remember_recent"}) {
        auto answer = harness.call(command, R"({"path":"/n.ach"})");
        EXPECT_EQ(answer->error(),
                  harness.settings_file() + ": the file exceeds the limit of 1048576 bytes");
    }
    // Compared as a plain truth value, so a failure does not print two texts of a megabyte each.
    EXPECT_TRUE(read_file(harness.settings_file()) == big);
}

TEST(RecentFiles, BracketsInStringsDoNotNest) {
    Harness harness;
    // The 4000 brackets are far beyond the 1024 levels allowed, so counting them inside a string
    // would refuse the file. The escaped quote in the middle catches a scan that takes it for the
    // end of the string.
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
    // The 4096 characters take 24576 bytes escaped, six more than a longest path. This write alone
    // would come to about 827000 bytes, but with nine longest paths to follow the file could reach
    // the bound plus six, so it is refused now.
    const std::string too_long(PATH_MAX, '\x01'); // a byte longer than any path remembered
    auto written = write_recent(harness.settings_file(), {too_long});
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error(),
              harness.settings_file() +
                  ": the settings file would exceed the limit of 1048576 bytes when rewritten");
    EXPECT_EQ(read_file(harness.settings_file()), start);
    // A path one character shorter fits exactly, which shows that the refusal came from the length
    // and not from the padded file.
    EXPECT_TRUE(write_recent(harness.settings_file(), {longest_path('\x02')}).has_value());
    EXPECT_TRUE(harness.call("recent_files", "{}")->ok());
}

struct LongPathCase {
    std::size_t length;
    bool settings_file; // else there is none yet
    bool remembered;
};

// Such a path is passed over without an error: the answer is the list as it was, the file is
// neither changed nor created, and the menu is not touched. The path of 1100000 characters would
// not even fit into a settings file, yet it must not bring up the size message.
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
        // The slash counts towards the length, so the path has exactly c.length characters.
        const std::string path = "/" + std::string(c.length - 1, 'p');
        auto answer = harness.call("remember_recent", nlohmann::json{{"path", path}});
        const nlohmann::json old_list = c.settings_file ? paths({"/a"}) : paths({});
        if (c.remembered) {
            EXPECT_EQ(answer->json(), nlohmann::json({path, "/a"}).dump());
            EXPECT_THAT(harness.menu.operations, ElementsAre("recent"));
            continue;
        }
        EXPECT_EQ(answer->json(), old_list.dump());
        // Without a settings file there must be none afterwards: a path that is passed over does
        // not cause an empty list to be written.
        EXPECT_EQ(std::filesystem::exists(harness.settings_file()), c.settings_file);
        if (c.settings_file) {
            EXPECT_EQ(read_file(harness.settings_file()), before);
        }
        EXPECT_TRUE(harness.menu.operations.empty());
        EXPECT_EQ(harness.call("recent_files", "{}")->json(), old_list.dump());
    }
}

// Replacing the link with a new file would leave the linked file out of date and cut the
// connection. The write has to reach the file behind the link, keep its "zoom" member and leave
// the link in place.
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

struct SlashedLinkCase {
    const char* what;
    bool relative;    // the link names dotfiles/settings.json from its own folder, else by its path
    std::string tail; // after that name in the link
    bool held;        // the file exists, holding "/old.ach" and zoom
};

// The kernel refuses such a link ("Not a directory"); the read takes the file the write replaces,
// so that the list and the other members survive every update.
TEST(RememberRecent, ASettingsLinkEndingInASlashIsReadWhereItIsWritten) {
    const std::vector<SlashedLinkCase> cases = {
        {"absolute, ending in a slash", false, "/", true},
        {"absolute, ending in a dot", false, "/.", true},
        {"absolute, ending in slashes and dots", false, "//./", true},
        {"relative, ending in a slash", true, "/", true},
        {"to a file yet to be made", false, "/", false},
    };
    for (const SlashedLinkCase& c : cases) {
        SCOPED_TRACE(c.what);
        Harness harness;
        const std::string real = harness.config.file("dotfiles/settings.json");
        std::filesystem::create_directories(std::filesystem::path(real).parent_path());
        // The relative form works because the settings folder and "dotfiles" lie side by side in
        // the harness's folder: a link is resolved from the folder that holds it.
        const std::string link_content = (c.relative ? "../dotfiles/settings.json" : real) + c.tail;
        std::filesystem::create_directories(
            std::filesystem::path(harness.settings_file()).parent_path());
        std::filesystem::create_symlink(link_content, harness.settings_file());
        if (c.held) {
            write_file(real, R"({"zoom":2,"recent":["/old.ach"]})");
            EXPECT_EQ(harness.call("recent_files", "{}")->json(), R"(["/old.ach"])");
        } else {
            // With no target yet, the first update has to create the file at the name without its
            // tail. From there on the case runs like the others, except that there is no "zoom" to
            // keep.
            EXPECT_EQ(harness.call("remember_recent", R"({"path":"/old.ach"})")->json(),
                      R"(["/old.ach"])");
        }

        auto answer = harness.call("remember_recent", R"({"path":"/x.ach"})");
        EXPECT_EQ(answer->json(), R"(["/x.ach","/old.ach"])") << answer->error();
        EXPECT_EQ(read_file(real), std::string("{\n  \"recent\": [\n    \"/x.ach\",\n    "
                                               "\"/old.ach\"\n  ]") +
                                       (c.held ? ",\n  \"zoom\": 2\n}" : "\n}"));
        EXPECT_EQ(harness.call("recent_files", "{}")->json(), R"(["/x.ach","/old.ach"])");
        // The link must keep its text to the last character, tail included; a tidied link would be
        // a change to something the user made.
        EXPECT_EQ(std::filesystem::read_symlink(harness.settings_file()), link_content);
        EXPECT_EQ(harness.call("forget_recent", R"({"path":"/x.ach"})")->json(), R"(["/old.ach"])");
    }
}

TEST(RememberRecent, FirstCallCreatesTheFolderAndAFiveLineFile) {
    Harness harness;
    auto answer = harness.call("remember_recent", R"({"path":"C:\\a.ach"})");
    EXPECT_EQ(answer->json(), R"(["C:\\a.ach"])");
    EXPECT_EQ(read_file(harness.settings_file()),
              "{\n  \"recent\": [\n    \"C:\\\\a.ach\"\n  ]\n}");
    // The label is the part after the last separator, and a backslash counts as one here, while
    // the identifier carries the whole path. The last value is true for an entry that can be
    // chosen.
    EXPECT_THAT(harness.menu.open_recent,
                ElementsAre(MenuEntry{"open-recent:C:\\a.ach", "a.ach", true}));
}

// The list before, the path that is remembered and the list expected in the answer as well as in
// the file.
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
    // Paths are compared as bytes: "/a/X.ach" and "/a/./x.ach" are new entries beside "/a/x.ach".
    // Every equal entry goes before the path is put in front, so "/a", "/b", "/a" becomes "/a",
    // "/b". With ten entries "/new" pushes out "/p9", but remembering "/p9" itself only moves it
    // and nothing is lost.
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

// Only the members of the outermost object are sorted, by bytes, so the capital in "Alpha" puts it
// first; inside it "b" stays before "a". A "recent" that is no list is replaced by the new one.
TEST(RememberRecent, OtherMembersKeepTheirValuesAndMembersAreWrittenInKeyOrder) {
    Harness harness;
    write_file(harness.settings_file(),
               R"({"zoom": 1.25, "recent": "not a list", "Alpha": {"b": [true, null], "a": {}},)"
               R"( "big": 12345678901234567890, "neg": -7, "empty": []})");
    harness.call("remember_recent", R"({"path":"/x.ach"})");
    EXPECT_EQ(read_file(harness.settings_file()), R"({
  "Alpha": {"b": [true, null], "a": {}},
  "big": 12345678901234567890,
  "empty": [],
  "neg": -7,
  "recent": [
    "/x.ach"
  ],
  "zoom": 1.25
})");
}

// Many of these values would change if they were parsed and printed again: 1E400 fits no double,
// "1e5" and "-12.50E+03" would be spelt differently, and a key given twice would lose a member.
struct KeptMemberCase {
    const char* name;
    std::string value; // the member's value as the file writes it
};

// Every update writes each member but "recent" as the file held it, character for character,
// and what it writes reads again.
TEST(RememberRecent, OtherMembersKeepTheirTextThroughEveryUpdate) {
    const std::vector<KeptMemberCase> cases = {
        {"an integer of 30 digits", "123456789012345678901234567890"},
        {"a number beyond any double", "1E400"},
        {"a number below any double", "-1e-400"},
        {"negative zero", "-0"},
        {"a fraction of zero", "1.0"},
        {"an exponent", "1e5"},
        {"a fraction with an exponent", "0.1e-7"},
        {"a signed exponent", "-12.50E+03"},
        {"escapes", R"("caf\u00e9 \/ \ud83d\ude00 \" \\ \b\f\n\r\t \u0000")"},
        {"non-ASCII as it is", "\"\xC3\xA9\xE2\x80\xA8\""},
        {"literals", "[true,false,null]"},
        {"nested, with whitespace between the tokens",
         "{ \"b\" :\t[ 1 ,\r\n {\"c\":[]} ] ,\n    \"a\" : { } }"},
        {"a key given twice in a nested object", R"({"k":1,"k":2})"},
        {"an empty string", R"("")"},
    };
    for (const KeptMemberCase& c : cases) {
        SCOPED_TRACE(c.name);
        Harness harness;
        // The odd spacing around the members is there to be dropped, while the spacing inside the
        // value must stay. Reading leaves the file as it is; the first update lays out the outer
        // object afresh.
        const std::string start = "{ \"recent\" : [ ] ,\n\"x\"\t:\t" + c.value + " }";
        write_file(harness.settings_file(), start);
        EXPECT_EQ(harness.call("recent_files", "{}")->json(), "[]");
        EXPECT_EQ(read_file(harness.settings_file()), start);

        auto remembered = harness.call("remember_recent", R"({"path":"/a.ach"})");
        EXPECT_EQ(remembered->json(), R"(["/a.ach"])") << remembered->error();
        EXPECT_EQ(read_file(harness.settings_file()),
                  "{\n  \"recent\": [\n    \"/a.ach\"\n  ],\n  \"x\": " + c.value + "\n}");
        EXPECT_EQ(harness.call("recent_files", "{}")->json(), R"(["/a.ach"])");

        auto forgotten = harness.call("forget_recent", R"({"path":"/a.ach"})");
        EXPECT_EQ(forgotten->json(), "[]") << forgotten->error();
        EXPECT_EQ(read_file(harness.settings_file()),
                  "{\n  \"recent\": [],\n  \"x\": " + c.value + "\n}");
        EXPECT_EQ(harness.call("recent_files", "{}")->json(), "[]");
    }
}

// Keys keep their text and are ordered by what they spell; of a key given twice the last member
// is kept, and a file without "recent" gets it in its place.
TEST(RememberRecent, KeysKeepTheirTextAndOrderByTheirCharacters) {
    Harness harness;
    write_file(harness.settings_file(),
               R"({"\u007a":1E400,"x":1,"\u0061\/":[],"x":2,"rec\u0065nt":[1,"/old"],"s":0})");
    EXPECT_EQ(harness.call("remember_recent", R"({"path":"/new"})")->json(), R"(["/new","/old"])");
    EXPECT_EQ(read_file(harness.settings_file()), R"({
  "\u0061\/": [],
  "recent": [
    "/new",
    "/old"
  ],
  "s": 0,
  "x": 2,
  "\u007a": 1E400
})");
}

// A raw NUL is valid UTF-8 but no character a JSON string may hold unescaped.
TEST(RecentFiles, ARawNulInAStringIsAJsonFault) {
    // The NUL is added as a character of its own, because a literal turned into a string would end
    // there. It is the 15th byte: the bracket is the 12th, the opening quote the 13th and "a" the
    // 14th, which gives the column in the message.
    const std::string content = std::string("{\"recent\": [\"a") + '\0' + "b\"]}";
    for (const char* command : {"recent_files", "remember_recent", "forget_recent"}) {
        SCOPED_TRACE(command);
        Harness harness;
        write_file(harness.settings_file(), content);
        EXPECT_EQ(harness.call(command, R"({"path":"/n.ach"})")->error(),
                  harness.settings_file() +
                      ": not valid JSON: parse error at line 1, column 15: invalid string: "
                      "control character U+0000 must be escaped");
        EXPECT_EQ(read_file(harness.settings_file()), content);
    }
    // Written as an escape the same character is allowed, and the answer escapes it again instead
    // of cutting the path short.
    Harness escaped;
    write_file(escaped.settings_file(), R"({"recent": ["a\u0000b"]})");
    EXPECT_EQ(escaped.call("recent_files", "{}")->json(), R"(["a\u0000b"])");
}

TEST(RememberRecent, NonAsciiIsWrittenAsUtf8AndControlsEscaped) {
    Harness harness;
    harness.call("remember_recent", nlohmann::json{{"path", "/M\xC3\xBCnchen/a\"b\\c\n\x01.ach"}});
    EXPECT_EQ(read_file(harness.settings_file()),
              "{\n  \"recent\": [\n    \"/M\xC3\xBCnchen/a\\\"b\\\\c\\n\\u0001.ach\"\n  ]\n}");
}

// The file is written first and the menu updated after it. The caller gets the menu's error, but
// the path is already saved, so an error here does not mean that nothing was remembered.
TEST(RememberRecent, MenuFailureComesAfterTheFileWasWritten) {
    Harness harness;
    harness.menu.fail_recent = true;
    auto answer = harness.call("remember_recent", R"({"path":"/x.ach"})");
    EXPECT_EQ(answer->error(), "the Open Recent submenu is gone");
    EXPECT_EQ(nlohmann::json::parse(read_file(harness.settings_file()))["recent"],
              paths({"/x.ach"}));
}

// Without menu handles the menu step is left out and is no error; the file and the answer do not
// depend on it.
TEST(RememberRecent, WithoutMenuBarStillWritesAndAnswers) {
    Harness harness;
    harness.state.menu_handles.reset();
    EXPECT_EQ(harness.call("remember_recent", R"({"path":"/x.ach"})")->json(), R"(["/x.ach"])");
    EXPECT_TRUE(harness.menu.operations.empty());
}

TEST(RememberRecent, FolderThatCannotBeCreatedNamesTheFolder) {
    Harness harness;
    // The missing level is "sub", so the message names that folder, the one that could not be
    // made, and not the settings file.
    const std::string blocker =
        settings_inside_a_file(harness, "/sub/settings.json", "a file, not a folder");
    // A file where a folder should be: nothing to read, and the folder cannot be made.
    EXPECT_EQ(harness.call("recent_files", "{}")->json(), "[]");
    auto answer = harness.call("remember_recent", R"({"path":"/x.ach"})");
    EXPECT_EQ(answer->error(), blocker + "/sub: Not a directory");
    EXPECT_EQ(read_file(blocker), "a file, not a folder");
    EXPECT_TRUE(harness.menu.operations.empty());

    // Root is not held back by permission bits, so the refusal can only be seen as another user.
    // Mode 0500 lets the folder be entered but nothing be created in it.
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

// Forgetting takes out both "/a" entries and keeps "/A", since letters of different case are
// different bytes. The path "/zzz" is not in the list, yet the file is still written, as its
// change from compact to indented text shows, and the menu is rebuilt.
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

// An empty list is written as "[]" on one line and not removed from the file. The menu then shows
// a single entry that cannot be chosen, where the submenu would otherwise be empty.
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
