#pragma once
// How the book divides into four age groups, with the chart's bar geometry.

#include <array>
#include <cstdint>
#include <string>

inline constexpr int kAgeGroups = 4;
inline constexpr int kChartBaseLine = 240;  // the bars stand on this line
inline constexpr int kChartFullHeight = 200;  // the height of a bar of 100 %

struct AgeGroupShare {
    uint64_t count = 0;
    int percent = 0;       // whole percent of the book, truncated
    int height = 1;        // bar height in pixels, at least 1
    int top = kChartBaseLine - 1;
    std::string label;     // the percentage as shown, "33%"
};

struct AgeDistribution {
    std::array<AgeGroupShare, kAgeGroups> groups;
};

// 0 for ages below 16 (negative ones too), 1 for 16 to 24, 2 for 25 to 39, 3 for 40 on.
int ageGroupOf(int32_t age) noexcept;

// Shares and geometry from the counts of the four groups.
AgeDistribution distributionOf(const std::array<uint64_t, kAgeGroups>& counts);

// Reads the book and counts it. An empty or unreadable book gives four 0% groups.
AgeDistribution ageDistribution();
