#pragma once
// Two sequences of hashes compared as diff compares two texts' lines: which elements of
// the old one are found again in the new one, in order. What is not found in between
// two found elements is a hunk: elements removed from the old, elements added in the new.

#include <cstdint>
#include <span>
#include <vector>

inline constexpr uint64_t kNotFound = UINT64_MAX;

// For each element of before, the index of the same element in after, or kNotFound when
// it is not there; the found indices increase. The match is a longest common
// subsequence (Myers) after the common beginning and end are set aside, so that
// sequences with little between them cost linear time. Where the middle differs in more
// than a few thousand places, elements whose hash occurs once on each side are matched
// first (the longest run of them in order), then the gaps between them as above; a gap
// that still differs that much is one hunk.
std::vector<uint64_t> matchSequences(std::span<const uint64_t> before, std::span<const uint64_t> after);
