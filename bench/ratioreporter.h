#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

// Shows each run as Google Benchmark does, then each figure as a ratio
// against its reference measured in the same run.
class RatioReporter final : public benchmark::ConsoleReporter
{
public:
    struct Ratio
    {
        std::string figure;
        std::string reference;
        double goal; // the ratio the figure should stay under; 0 for none
    };
    explicit RatioReporter(std::vector<Ratio> ratios)
        : m_ratios(std::move(ratios))
    {
    }

    void ReportRuns(const std::vector<Run> &runs) override;
    void Finalize() override;

private:
    std::vector<Ratio> m_ratios;
    std::map<std::string, double> m_seconds;
};
