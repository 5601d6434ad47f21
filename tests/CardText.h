#pragma once
// A card's text with some of its lines changed, as a test expects it after a change.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

// The card with pieces replaced, in order: each pair is a piece as it stands (it must be
// there) and what stands there instead.
inline std::string withLines(std::string card, const std::vector<std::pair<std::string, std::string>>& lines)
{
    for (const auto& [was, now] : lines) {
        const size_t at = card.find(was);
        EXPECT_NE(at, std::string::npos) << was;
        if (at != std::string::npos) card.replace(at, was.size(), now);
    }
    return card;
}
