/*
 * Prints the normal console report while storing one real time in seconds per benchmark, then ends
 * with a table that divides each figure by its reference. ReportRuns() fills the map as results
 * come in and Finalize() reads it, so the ratios are worked out only after the runs are over.
 */
#include "ratioreporter.h"

#include <cstdio>

void RatioReporter::ReportRuns(const std::vector<Run> &runs)
{
    ConsoleReporter::ReportRuns(runs);
    // Keys are the function name, a slash and the arguments, as in "paintFrame/2", and a Ratio
    // must name its benchmarks in that form. Assignment lets a median replace the single
    // repetitions stored before it.
    for (const Run &run : runs) {
        // The median when repeated, else the one run; a run that failed
        // measured nothing.
        if (!run.error_occurred && (run.aggregate_name.empty() || run.aggregate_name == "median"))
            m_seconds[run.run_name.function_name + "/" + run.run_name.args]
                = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
    }
}

void RatioReporter::Finalize()
{
    ConsoleReporter::Finalize();
    std::printf("\n%-26s %-22s %10s %12s %12s %6s\n", "figure", "reference", "ratio", "figure ms", "reference ms",
                "goal");
    for (const Ratio &ratio : m_ratios) {
        const auto figure = m_seconds.find(ratio.figure);
        const auto reference = m_seconds.find(ratio.reference);
        // A reference of zero counts as not measured too, which keeps the division below defined.
        if (figure == m_seconds.end() || reference == m_seconds.end() || reference->second <= 0) {
            std::printf("%-26s %-22s %10s\n", ratio.figure.c_str(), ratio.reference.c_str(), "not measured");
            continue;
        }
        const double value = figure->second / reference->second;
        std::printf("%-26s %-22s %9.2fx %12.3f %12.3f", ratio.figure.c_str(), ratio.reference.c_str(), value,
                    figure->second * 1e3, reference->second * 1e3);
        if (ratio.goal > 0)
            std::printf(" %5.1fx %s", ratio.goal, value <= ratio.goal ? "met" : "MISSED");
        std::printf("\n");
    }
    std::fflush(stdout);
}
