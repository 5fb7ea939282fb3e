#pragma once
// The growth exponent of a benchmark's cost: the slope of log(time) over
// log(N) by least squares, over the runs of each benchmark family that set a
// complexity N. Printed after the console report, beside Google Benchmark's
// own Big-O fit, e.g. "exponent BM_Layout: 1.03 (N 1000..100000)".
//
// A benchmark program's main() runs its benchmarks through
// bench::runReportingExponents(argc, argv).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bench {

// The least-squares slope of log(y) over log(x); 0 with fewer than two
// distinct x.
inline double fittedExponent(const std::vector<std::pair<double, double>>& points) {
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (auto [x, y] : points) {
        if (x <= 0 || y <= 0) continue;
        const double lx = std::log(x), ly = std::log(y);
        n += 1;
        sx += lx;
        sy += ly;
        sxx += lx * lx;
        sxy += lx * ly;
    }
    const double d = n * sxx - sx * sx;
    return n < 2 || d == 0 ? 0 : (n * sxy - sx * sy) / d;
}

class ExponentReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration || run.complexity_n <= 0) continue;
            auto& family = families_[run.run_name.function_name];
            family.emplace_back(double(run.complexity_n), run.GetAdjustedRealTime());
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const auto& [name, points] : families_) {
            double lo = points.front().first, hi = lo;
            for (auto [x, y] : points) {
                lo = std::min(lo, x);
                hi = std::max(hi, x);
            }
            std::printf("exponent %s: %.2f (N %.0f..%.0f, %zu sizes)\n", name.c_str(), fittedExponent(points), lo, hi,
                        points.size());
        }
        std::fflush(stdout);
    }

private:
    std::map<std::string, std::vector<std::pair<double, double>>> families_;
};

// Runs the program's benchmarks (those its arguments select) with the
// exponents reported; answers main's exit status (1 for arguments it does
// not know).
inline int runReportingExponents(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    ExponentReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench
