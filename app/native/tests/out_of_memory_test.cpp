// Running out of memory in a command: the command answers its error and the program goes on.
// The allocation functions of this test program can be told to fail once, which works under the
// sanitizers too; without AddressSanitizer (which reserves terabytes of address space) a real
// address-space limit is also tried, in a child process.

#include "../../../libs/matrix-file/tests/random_project.hpp"
#include "commands/command_result.hpp"
#include "commands/json_form.hpp"
#include "commands/project_files.hpp"
#include "fake_desktop.hpp"
#include "file_helpers.hpp"
#include "veltrane/writer.hpp"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <new>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// -1: never fail. Otherwise the number of allocations that still succeed before one fails.
std::atomic<long> g_allocations_left{-1};
// An allocation of at least this many bytes fails once (0: none).
std::atomic<std::size_t> g_fail_size{0};
std::atomic<long> g_allocations{0};

void* allocate(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    const long left = g_allocations_left.load(std::memory_order_relaxed);
    if (left == 0) {
        g_allocations_left.store(-1);
        throw std::bad_alloc();
    }
    if (left > 0) {
        g_allocations_left.store(left - 1, std::memory_order_relaxed);
    }
    const std::size_t fail_size = g_fail_size.load(std::memory_order_relaxed);
    if (fail_size != 0 && size >= fail_size) {
        g_fail_size.store(0);
        throw std::bad_alloc();
    }
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
        return block;
    }
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}

namespace veltrane {
namespace {

using testing::Harness;

// A project of several matrices with kept elements, attributes and long texts, saved as the
// program saves it.
std::string random_project_file(const testing::TempFolder& folder) {
    Project project;
    for (unsigned seed = 1; seed <= 6; ++seed) {
        test_support::RandomProjectBuilder builder(seed);
        Project part = builder.project();
        for (Matrix& matrix : part.matrices) {
            project.matrices.push_back(std::move(matrix));
        }
        project.extra.push_back(builder.kept_chain(20));
    }
    const std::string path = folder.file("random.ach");
    test_files::write_file(path, encode_utf16be(write_project_xml(project, true)).value());
    return path;
}

// `rows` short evidence rows in one matrix of two hypotheses, as UTF-16 with a byte-order mark.
// Rows of two ratings and `notes` characters of notes, in as few matrices as the limits allow.
std::string short_rows_file(const testing::TempFolder& folder, std::size_t rows,
                            std::size_t notes = 0) {
    const std::size_t per_matrix = kProjectFileLimits.counts.rows;
    const std::string row =
        "<EVIDENCE><NOTES>" + std::string(notes, 'n') + "</NOTES><VALUES>C,I</VALUES></EVIDENCE>\n";
    std::string xml = "<ACH-MATRICES>";
    for (std::size_t r = 0; r < rows; ++r) {
        if (r % per_matrix == 0) {
            xml += (r == 0 ? "" : "</MATRIX>");
            xml += "<MATRIX><HYPOTHESIS/><HYPOTHESIS/>\n";
        }
        xml += row;
    }
    xml += rows == 0 ? "</ACH-MATRICES>" : "</MATRIX></ACH-MATRICES>";
    const std::string path = folder.file("rows.ach");
    test_files::write_file(path, encode_utf16be(xml).value());
    return path;
}

std::shared_ptr<testing::Answer> load(Harness& harness, const std::string& path) {
    return harness.call("load_project", nlohmann::json{{"path", path}});
}

// A command whose allocations, from the dispatcher on, fail at number `failing` (-1: none); the
// count of its allocations goes to `count`.
std::shared_ptr<testing::Answer> call_failing_at(Harness& harness, const char* command,
                                                 const nlohmann::json& payload, long failing,
                                                 long* count = nullptr) {
    auto answer = std::make_shared<testing::Answer>();
    Responder respond = [answer](CommandResult result) {
        ++answer->count;
        answer->result = std::move(result);
    };
    g_allocations = 0;
    g_allocations_left = failing;
    dispatch_command(harness.app, command, payload, std::move(respond));
    g_allocations_left = -1;
    if (count != nullptr) {
        *count = g_allocations.load();
    }
    return answer;
}

// Every allocation of a load in turn (a sample of them, the first and last ones all) fails once:
// the call is answered with the out-of-memory error, and the next load gives the full answer.
TEST(OutOfMemory, AFailedAllocationAnywhereInALoadIsItsErrorAndTheNextLoadWorks) {
    testing::TempFolder folder;
    const std::string path = random_project_file(folder);
    Harness harness;
    const nlohmann::json payload{{"path", path}};

    long count = 0;
    const auto full = call_failing_at(harness, "load_project", payload, -1, &count);
    ASSERT_TRUE(full->ok()) << full->error();
    ASSERT_GT(count, 1000);

    std::vector<long> points;
    for (long k = 0; k < count; ++k) {
        if (k < 60 || k >= count - 60 || k % (count / 150) == 0) {
            points.push_back(k);
        }
    }
    for (long k : points) {
        const auto failed = call_failing_at(harness, "load_project", payload, k);
        ASSERT_EQ(failed->count, 1) << "allocation " << k;
        ASSERT_FALSE(failed->ok()) << "allocation " << k << " of " << count;
        EXPECT_EQ(failed->error(), kOutOfMemoryText) << "allocation " << k;

        const auto again = call_failing_at(harness, "load_project", payload, -1);
        ASSERT_TRUE(again->ok()) << again->error();
        EXPECT_EQ(again->json(), full->json());
    }
}

// The largest allocation of a load of many rows is its answer's text; failing it gives the error.
TEST(OutOfMemory, TheAnswerThatDoesNotFitIsTheError) {
    testing::TempFolder folder;
    const std::string path = short_rows_file(folder, 20000);
    Harness harness;
    const auto full = load(harness, path);
    ASSERT_TRUE(full->ok()) << full->error();

    g_fail_size = full->json().size();
    const auto failed = load(harness, path);
    EXPECT_EQ(g_fail_size.load(), 0u) << "no allocation was as large as the answer";
    g_fail_size = 0;
    ASSERT_EQ(failed->count, 1);
    EXPECT_EQ(failed->error(), kOutOfMemoryText);
    EXPECT_TRUE(harness.call("new_project", "{}")->ok());
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

// Whether memory that nothing refers to any more was found (and reported); the leak checker
// comes with AddressSanitizer.
bool leaks_found() {
#if defined(__SANITIZE_ADDRESS__)
    return __lsan_do_recoverable_leak_check() != 0;
#else
    return false;
#endif
}

// Every allocation of a compressed save in turn fails once: the save answers (with the error when
// it did not finish) and leaves nothing allocated behind it, the compressor's state included; the
// next save works.
TEST(OutOfMemory, AFailedAllocationInACompressedSaveLeavesNoMemoryBehind) {
    if (!kAddressSanitizer) {
        GTEST_SKIP() << "the leak checker comes with AddressSanitizer";
    }
    testing::TempFolder folder;
    Harness harness;
    const nlohmann::json payload{
        {"path", folder.file("saved.achz")},
        {"project", nlohmann::json::parse(
                        serialize_project(test_support::RandomProjectBuilder(3).project()).text())},
        {"emitMarker", true}};

    long count = 0;
    ASSERT_TRUE(call_failing_at(harness, "save_project", payload, -1, &count)->ok());
    ASSERT_FALSE(leaks_found());
    for (long k = 0; k < count; ++k) {
        const auto failed = call_failing_at(harness, "save_project", payload, k);
        ASSERT_EQ(failed->count, 1) << "allocation " << k;
        // The last few allocations come after the file is stored and do not undo the save.
        if (!failed->ok()) {
            EXPECT_EQ(failed->error(), kOutOfMemoryText) << "allocation " << k << " of " << count;
        }
    }
    EXPECT_FALSE(leaks_found());
    EXPECT_TRUE(call_failing_at(harness, "save_project", payload, -1)->ok());
}

long virtual_size_kb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmSize:")) {
            return std::atol(line.c_str() + 7);
        }
    }
    return -1;
}

// A real limit on the address space: the load of a file needing far more than is left fails with
// the error; the process lives and opens a small file after it.
TEST(OutOfMemory, UnderAnAddressSpaceLimitTheLoadFailsAndTheProgramGoesOn) {
    if (kAddressSanitizer) {
        GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit would leave";
    }
    testing::TempFolder folder;
    // As many rows as a project may hold, about 70 MB.
    const std::string big = short_rows_file(folder, kProjectFileLimits.counts.total_rows, 300);
    const std::string small = random_project_file(folder);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Harness harness;
        const long limit_kb = virtual_size_kb() + 48 * 1024;
        const rlimit limit{static_cast<rlim_t>(limit_kb) * 1024, RLIM_INFINITY};
        if (limit_kb <= 0 || ::setrlimit(RLIMIT_AS, &limit) != 0) {
            ::_exit(3);
        }
        const auto failed = load(harness, big);
        if (failed->count != 1 || failed->ok() || failed->error() != kOutOfMemoryText) {
            ::_exit(4);
        }
        const auto opened = load(harness, small);
        ::_exit(opened->ok() ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: no limit; 4: the big load; 5: the small load";
}

} // namespace
} // namespace veltrane
