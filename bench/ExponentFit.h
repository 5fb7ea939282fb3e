// Benchmarks whose cost must stay linear (or n log n) in the data a person or
// a file can grow report the exponent of that growth: the slope of a
// least-squares line through log(time) over log(N), for each benchmark that
// sets its N with SetComplexityN. 1 is linear, 2 quadratic; n log n reads a
// little above 1. A program that wants the line defines its main with
// TK_BENCHMARK_MAIN_WITH_EXPONENTS().

#pragma once

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

namespace bench {

class ExponentReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.complexity_n <= 0 || run.iterations <= 0)
                continue;
            points_[run.run_name.function_name].emplace_back(double(run.complexity_n),
                                                             run.real_accumulated_time / double(run.iterations));
        }
    }

    void Finalize() override {
        for (const auto& [name, points] : points_) {
            double lowest = points.front().first, highest = lowest;
            double sx = 0, sy = 0, sxx = 0, sxy = 0;
            for (const auto& [n, seconds] : points) {
                lowest = std::min(lowest, n);
                highest = std::max(highest, n);
                const double x = std::log(n), y = std::log(std::max(seconds, 1e-12));
                sx += x;
                sy += y;
                sxx += x * x;
                sxy += x * y;
            }
            const double count = double(points.size());
            const double spread = count * sxx - sx * sx;
            if (points.size() < 2 || spread <= 0) continue;
            const double exponent = (count * sxy - sx * sy) / spread;
            std::fprintf(stdout, "%s: cost grows as N^%.2f over N = %.0f to %.0f\n", name.c_str(), exponent, lowest,
                         highest);
        }
        std::fflush(stdout);
        ConsoleReporter::Finalize();
    }

private:
    std::map<std::string, std::vector<std::pair<double, double>>> points_;
};

inline int runWithExponents(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    ExponentReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench

#define TK_BENCHMARK_MAIN_WITH_EXPONENTS() \
    int main(int argc, char** argv) { return bench::runWithExponents(argc, argv); }
