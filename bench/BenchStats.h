#pragma once

// What the benchmarks share: the number of rounds, and the times of one measurement over
// the rounds, summed up as median and spread so that one slow round on a busy machine
// neither decides nor hides a result.

#include <QtGlobal>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace BenchStats {

// LUMVIO_BENCH_ROUNDS when set, else the benchmark's own default.
inline int Rounds(int fallback)
{
    bool ok = false;
    const int rounds = qEnvironmentVariableIntValue("LUMVIO_BENCH_ROUNDS", &ok);
    return ok && rounds > 0 ? rounds : fallback;
}

class Samples {
public:
    void Add(double value) { m_aValues.push_back(value); }
    bool Empty() const { return m_aValues.empty(); }

    double Median() const
    {
        if (m_aValues.empty())
            return 0;
        std::vector<double> sorted = m_aValues;
        std::sort(sorted.begin(), sorted.end());
        const size_t middle = sorted.size() / 2;
        return sorted.size() % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
    }
    double Min() const
    {
        return m_aValues.empty() ? 0 : *std::min_element(m_aValues.begin(), m_aValues.end());
    }
    double Max() const
    {
        return m_aValues.empty() ? 0 : *std::max_element(m_aValues.begin(), m_aValues.end());
    }

    // "median 1.234 s (1.200 to 1.300 over 5 rounds)"
    void Print(const char* unit, int decimals) const
    {
        std::printf("median %.*f %s (%.*f to %.*f over %zu rounds)", decimals, Median(), unit,
            decimals, Min(), decimals, Max(), m_aValues.size());
    }

private:
    std::vector<double> m_aValues;
};

// A figure of ours against the same figure of the peer: both medians with their spread
// and the range of the rounds' own ratios, then the "ratio:" line of the medians.
inline void Report(const char* name, const char* peer, const Samples& ours, const Samples& theirs,
    const Samples& ratios, const char* unit = "s", int decimals = 3)
{
    std::printf("%s: ours ", name);
    ours.Print(unit, decimals);
    std::printf("; %s ", peer);
    theirs.Print(unit, decimals);
    std::printf("; round ratios %.2f to %.2f\n", ratios.Min(), ratios.Max());
    std::printf(
        "ratio: %s %.2f\n", name, theirs.Median() > 0 ? ours.Median() / theirs.Median() : 0.0);
}

} // namespace BenchStats
