#include "SequenceDiff.h"

#include <algorithm>
#include <unordered_map>

namespace {

// Myers's greedy walk grows its furthest-reaching paths one difference at a time and
// keeps each step's paths to trace the way back, so its memory grows with the square of
// the differences: past this many it gives up and lets the caller match otherwise.
constexpr int64_t kMaxDifferences = 2048;

using Span = std::span<const uint64_t>;

// Matches a[i] with b[j] (indices from the spans' starts, offset by aAt and bAt into
// out). False when the spans differ in more than kMaxDifferences places.
bool myers(Span a, Span b, uint64_t aAt, uint64_t bAt, std::vector<uint64_t>& out)
{
    const int64_t n = static_cast<int64_t>(a.size()), m = static_cast<int64_t>(b.size());
    const int64_t most = std::min(n + m, kMaxDifferences);
    // trace[d][k + d]: the furthest x on diagonal k = x - y after d differences.
    std::vector<std::vector<int64_t>> trace;
    std::vector<int64_t> previous;
    for (int64_t d = 0; d <= most; ++d) {
        std::vector<int64_t> v(static_cast<size_t>(2 * d + 1));
        auto at = [&](const std::vector<int64_t>& row, int64_t k, int64_t rowD) {
            return row[static_cast<size_t>(k + rowD)];
        };
        for (int64_t k = -d; k <= d; k += 2) {
            int64_t x;
            if (d == 0)
                x = 0;
            else if (k == -d || (k != d && at(previous, k - 1, d - 1) < at(previous, k + 1, d - 1)))
                x = at(previous, k + 1, d - 1);
            else
                x = at(previous, k - 1, d - 1) + 1;
            int64_t y = x - k;
            while (x < n && y < m && a[static_cast<size_t>(x)] == b[static_cast<size_t>(y)]) ++x, ++y;
            v[static_cast<size_t>(k + d)] = x;
            if (x >= n && y >= m) {
                trace.push_back(std::move(v));
                // Back from the end, one difference at a time, matching each snake.
                int64_t cx = n, cy = m;
                for (int64_t step = d; step >= 0; --step) {
                    const int64_t ck = cx - cy;
                    int64_t sx = 0, sy = 0;
                    if (step > 0) {
                        const std::vector<int64_t>& prior = trace[static_cast<size_t>(step - 1)];
                        const bool down = ck == -step ||
                                          (ck != step && at(prior, ck - 1, step - 1) < at(prior, ck + 1, step - 1));
                        const int64_t pk = down ? ck + 1 : ck - 1;
                        const int64_t px = at(prior, pk, step - 1), py = px - pk;
                        sx = down ? px : px + 1;
                        sy = down ? py + 1 : py;
                        while (cx > sx && cy > sy) {
                            --cx, --cy;
                            out[aAt + static_cast<uint64_t>(cx)] = bAt + static_cast<uint64_t>(cy);
                        }
                        cx = px;
                        cy = py;
                    } else {
                        while (cx > 0 && cy > 0) {
                            --cx, --cy;
                            out[aAt + static_cast<uint64_t>(cx)] = bAt + static_cast<uint64_t>(cy);
                        }
                    }
                }
                return true;
            }
        }
        trace.push_back(v);
        previous = std::move(v);
    }
    return false;
}

// Elements whose hash occurs once in a and once in b, matched in the longest run that
// keeps their order on both sides (patience sorting); then the gaps between, by Myers.
void byUniqueAnchors(Span a, Span b, uint64_t aAt, uint64_t bAt, std::vector<uint64_t>& out)
{
    std::unordered_map<uint64_t, std::pair<int64_t, int64_t>> seen;  // hash: index in a or -2 when twice; in b
    seen.reserve(a.size() + b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        auto [it, fresh] = seen.try_emplace(a[i], static_cast<int64_t>(i), -1);
        if (!fresh) it->second.first = -2;
    }
    for (size_t j = 0; j < b.size(); ++j) {
        auto it = seen.find(b[j]);
        if (it == seen.end()) continue;
        it->second.second = it->second.second == -1 ? static_cast<int64_t>(j) : -2;
    }
    std::vector<std::pair<int64_t, int64_t>> pairs;
    for (const auto& [hash, where] : seen)
        if (where.first >= 0 && where.second >= 0) pairs.push_back(where);
    std::sort(pairs.begin(), pairs.end());
    // Longest increasing run of the b indices.
    std::vector<size_t> tails, before(pairs.size(), SIZE_MAX);
    for (size_t p = 0; p < pairs.size(); ++p) {
        const auto place = std::lower_bound(tails.begin(), tails.end(), pairs[p].second,
                                            [&](size_t t, int64_t j) { return pairs[t].second < j; });
        if (place != tails.begin()) before[p] = *(place - 1);
        if (place == tails.end())
            tails.push_back(p);
        else
            *place = p;
    }
    std::vector<std::pair<int64_t, int64_t>> anchors;
    for (size_t p = tails.empty() ? SIZE_MAX : tails.back(); p != SIZE_MAX; p = before[p]) anchors.push_back(pairs[p]);
    std::reverse(anchors.begin(), anchors.end());
    anchors.emplace_back(static_cast<int64_t>(a.size()), static_cast<int64_t>(b.size()));
    int64_t i = 0, j = 0;
    for (const auto& [ai, bj] : anchors) {
        const Span ga = a.subspan(static_cast<size_t>(i), static_cast<size_t>(ai - i));
        const Span gb = b.subspan(static_cast<size_t>(j), static_cast<size_t>(bj - j));
        // A gap that differs too much stays one hunk: nothing in it is matched.
        myers(ga, gb, aAt + static_cast<uint64_t>(i), bAt + static_cast<uint64_t>(j), out);
        if (ai < static_cast<int64_t>(a.size())) out[aAt + static_cast<uint64_t>(ai)] = bAt + static_cast<uint64_t>(bj);
        i = ai + 1;
        j = bj + 1;
    }
}

} // namespace

std::vector<uint64_t> matchSequences(Span before, Span after)
{
    std::vector<uint64_t> out(before.size(), kNotFound);
    size_t head = 0;
    while (head < before.size() && head < after.size() && before[head] == after[head]) {
        out[head] = head;
        ++head;
    }
    size_t tail = 0;
    while (tail < before.size() - head && tail < after.size() - head &&
           before[before.size() - 1 - tail] == after[after.size() - 1 - tail]) {
        out[before.size() - 1 - tail] = after.size() - 1 - tail;
        ++tail;
    }
    const Span a = before.subspan(head, before.size() - head - tail);
    const Span b = after.subspan(head, after.size() - head - tail);
    if (a.empty() || b.empty()) return out;
    std::vector<uint64_t> middle(out);
    if (!myers(a, b, head, head, middle)) {
        middle = out;
        byUniqueAnchors(a, b, head, head, middle);
    }
    return middle;
}
