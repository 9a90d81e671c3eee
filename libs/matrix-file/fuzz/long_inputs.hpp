#pragma once

// Which long inputs a fuzz run ran. Past the 16 KiB in which the decoder stages its output lie
// paths that only long inputs reach; the run script reads the line printed as the run ends and
// fails unless more distinct inputs past that length ran than the seeds hold, so that mutation is
// seen to go there.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string_view>

namespace fuzz_support {

inline constexpr std::size_t kLongInput = 16384;

class LongInputs {
public:
    ~LongInputs() {
        std::fprintf(stderr, "distinct inputs run past %zu bytes: %zu%s, the longest %zu bytes\n",
                     kLongInput, count_, count_ == seen_.size() ? " or more" : "", longest_);
    }

    void note(std::string_view input) {
        longest_ = std::max(longest_, input.size());
        if (input.size() <= kLongInput || count_ == seen_.size()) {
            return;
        }
        // A fixed table: allocating here would look like a leak to libFuzzer's malloc counts.
        const std::size_t hash = std::hash<std::string_view>{}(input);
        const auto end = seen_.begin() + static_cast<std::ptrdiff_t>(count_);
        if (std::find(seen_.begin(), end, hash) == end) {
            seen_[count_++] = hash;
        }
    }

private:
    std::array<std::size_t, 1024> seen_{};
    std::size_t count_ = 0;
    std::size_t longest_ = 0;
};

// Called with every input the fuzz target runs.
inline void note_input(const std::uint8_t* data, std::size_t size) {
    static LongInputs inputs; // printed as the process exits, after libFuzzer's final stats
    inputs.note(std::string_view(reinterpret_cast<const char*>(data), size));
}

} // namespace fuzz_support
