#include "AgeDistribution.h"

#include "runtime/SysUtils.h"
#include "store/NoteFile.h"

#include <algorithm>

int ageGroupOf(int32_t age) noexcept
{
    // Sums of comparisons, not branches: the ages of a book come in no order a branch
    // predictor could learn, and counting a million of them is the chart's whole cost.
    return (age >= 16) + (age >= 25) + (age >= 40);
}

AgeDistribution distributionOf(const std::array<uint64_t, kAgeGroups>& counts)
{
    uint64_t total = 0;
    for (uint64_t count : counts) total += count;
    AgeDistribution distribution;
    for (int i = 0; i < kAgeGroups; ++i) {
        AgeGroupShare& group = distribution.groups[i];
        group.count = counts[i];
        // Exact integer share, truncated. A book has fewer than 2^63 / 80 records, so
        // count * 100 stays below 2^64.
        group.percent = total == 0 ? 0 : static_cast<int>(counts[i] * 100 / total);
        group.height = std::max(1, 2 * group.percent);
        group.top = kChartBaseLine - group.height;
        group.label = IntToStr(group.percent) + "%";
    }
    return distribution;
}

AgeDistribution ageDistribution()
{
    std::array<uint64_t, kAgeGroups> counts{};
    forEachRecord([&](const NoteRecord& record) { ++counts[ageGroupOf(record.vozr)]; });
    return distributionOf(counts);
}
