#pragma once

// The benchmark library's own main, with a check that may refuse the run before it starts and a
// summary printed after it.

#include <benchmark/benchmark.h>
#include <functional>

namespace veltrane {

inline int run_benchmarks(int argc, char** argv, const std::function<bool()>& may_run,
                          const std::function<void()>& summary) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv) || !may_run()) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    summary();
    return 0;
}

} // namespace veltrane
