/*
 * Pins down how ages fall into four groups and how the group counts turn into the figures a bar
 * chart needs: percentage, height, top and label. The grouping and the percentages are checked on
 * plain numbers first. The last test then goes the whole way, writing a book file in a temporary
 * folder and comparing what ageDistribution() makes of it.
 */
#include "Bytes.h"
#include "TempDir.h"
#include "notebook/AgeDistribution.h"
#include "store/NoteFile.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Expected {
    // In these expectations a bar is two units high per percent but at least 1, and top + height
    // is 240: 33% gives 66 and 174, 0% gives 1 and 239.
    std::array<int, 4> percent, height, top;
    std::array<const char*, 4> label;
};

void expectDistribution(const AgeDistribution& d, const Expected& e)
{
    for (int i = 0; i < kAgeGroups; ++i) {
        SCOPED_TRACE("group " + std::to_string(i + 1));
        EXPECT_EQ(d.groups[i].percent, e.percent[i]);
        EXPECT_EQ(d.groups[i].height, e.height[i]);
        EXPECT_EQ(d.groups[i].top, e.top[i]);
        EXPECT_EQ(d.groups[i].label, e.label[i]);
    }
}

TEST(AgeGroup, BoundariesBelongToTheOlderGroup)
{
    const std::pair<int32_t, int> ages[] = {
        {-2147483647 - 1, 0}, {-3, 0}, {0, 0}, {15, 0}, {16, 1}, {24, 1}, {25, 2},
        {39, 2}, {40, 3}, {120, 3}, {2147483647, 3},
    };
    for (const auto& [age, group] : ages) EXPECT_EQ(ageGroupOf(age), group) << age;
}

TEST(DistributionOf, SharesAreExactAndTruncated)
{
    struct Case {
        std::array<uint64_t, 4> counts;
        std::array<int, 4> percent;
    };
    // Shares are rounded down one by one, so they need not add up to 100: 1 and 2 of 3 give 33 and
    // 66. The largest count times 100 exceeds the signed 64-bit range but still fits in uint64_t.
    const Case cases[] = {
        {{1, 2, 0, 0}, {33, 66, 0, 0}},
        {{53, 47, 0, 0}, {53, 47, 0, 0}},  // floating point makes 52 of the 53
        {{59, 41, 0, 0}, {59, 41, 0, 0}},
        {{29, 71, 0, 0}, {29, 71, 0, 0}},
        {{57, 43, 0, 0}, {57, 43, 0, 0}},
        {{0, 0, 0, 0}, {0, 0, 0, 0}},
        {{1, 1, 1, 0}, {33, 33, 33, 0}},
        {{0, 0, 0, 115292150460684697}, {0, 0, 0, 100}},  // as many as a file can hold
        {{1, 0, 0, 115292150460684696}, {0, 0, 0, 99}},
    };
    for (const Case& c : cases) {
        const AgeDistribution d = distributionOf(c.counts);
        for (int i = 0; i < kAgeGroups; ++i) {
            EXPECT_EQ(d.groups[i].count, c.counts[i]);
            EXPECT_EQ(d.groups[i].percent, c.percent[i]) << "group " << i + 1 << " of " << c.counts[0]
                                                         << "," << c.counts[1];
        }
    }
}

using AgeDistributionOfBook = InTempDir;

TEST_F(AgeDistributionOfBook, CountsEveryRecordOfTheBook)
{
    // Replaces the whole book with one record per age, then reads it back.
    auto book = [&](std::vector<int32_t> ages) {
        std::string file;
        for (int32_t age : ages) file += recordBytes("x", "1", age);
        writeFile(kBookFileName, file);
        return ageDistribution();
    };
    expectDistribution(book({20}), {{0, 100, 0, 0}, {1, 200, 1, 1}, {239, 40, 239, 239},
                                    {"0%", "100%", "0%", "0%"}});
    expectDistribution(book({15, 16, 24, 25, 39, 40}), {{16, 33, 33, 16}, {32, 66, 66, 32},
                                                        {208, 174, 174, 208},
                                                        {"16%", "33%", "33%", "16%"}});
    // A negative age still counts, in the youngest group.
    expectDistribution(book({-3}), {{100, 0, 0, 0}, {200, 1, 1, 1}, {40, 239, 239, 239},
                                    {"100%", "0%", "0%", "0%"}});
    expectDistribution(book({40, 41, 99}), {{0, 0, 0, 100}, {1, 1, 1, 200}, {239, 239, 239, 40},
                                            {"0%", "0%", "0%", "100%"}});
    const Expected empty = {{0, 0, 0, 0}, {1, 1, 1, 1}, {239, 239, 239, 239}, {"0%", "0%", "0%", "0%"}};
    expectDistribution(book({}), empty);
    // A missing book must give the same bars as an empty one.
    std::filesystem::remove(kBookFileName);
    expectDistribution(ageDistribution(), empty);
}

} // namespace
