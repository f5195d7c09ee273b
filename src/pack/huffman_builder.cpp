#include "pack/huffman_builder.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kMaxSymbols = 512;  // more than any alphabet of the format

// Depths of an unrestricted Huffman tree over leaves sorted by ascending
// frequency, by the two-queue method: merged nodes are created in ascending
// weight order, so the smallest two are always at the heads of the queues.
void huffmanDepths(const uint32_t* sortedFreqs, int n, int* depth) {
    uint64_t weight[2 * kMaxSymbols];
    int parent[2 * kMaxSymbols];
    for (int i = 0; i < n; ++i) weight[i] = sortedFreqs[i];
    int leaf = 0, inner = n, next = n;
    auto takeSmallest = [&]() {
        if (leaf < n && (inner >= next || weight[leaf] <= weight[inner])) return leaf++;
        return inner++;
    };
    while (next < 2 * n - 1) {
        int a = takeSmallest();
        int b = takeSmallest();
        weight[next] = weight[a] + weight[b];
        parent[a] = parent[b] = next;
        ++next;
    }
    int root = 2 * n - 2;
    int nodeDepth[2 * kMaxSymbols];
    nodeDepth[root] = 0;
    for (int i = root - 1; i >= 0; --i) nodeDepth[i] = nodeDepth[parent[i]] + 1;
    for (int i = 0; i < n; ++i) depth[i] = nodeDepth[i];
}

}  // namespace

int buildCodeLengths(const uint32_t* freqs, int count, int maxLength, uint8_t* lengths) {
    std::memset(lengths, 0, size_t(count));
    int order[kMaxSymbols];
    int used = 0;
    for (int i = 0; i < count; ++i)
        if (freqs[i] != 0) order[used++] = i;
    if (used == 0) return 0;
    if (used == 1) {
        lengths[order[0]] = 1;
        return 1;
    }
    maxLength = std::min(maxLength, 15);
    while ((1 << maxLength) < used) ++maxLength;

    // Ascending frequency; ties by descending symbol so that the lower symbol
    // numbers end up with the shorter codes.
    std::stable_sort(order, order + used, [&](int a, int b) {
        if (freqs[a] != freqs[b]) return freqs[a] < freqs[b];
        return a > b;
    });
    uint32_t sorted[kMaxSymbols];
    for (int i = 0; i < used; ++i) sorted[i] = freqs[order[i]];
    int depth[kMaxSymbols];
    huffmanDepths(sorted, used, depth);

    // Count codes per length, then move the overlong ones up under the limit
    // while keeping the Kraft sum exactly 1: a pair of leaves at the deepest
    // level becomes one leaf a level up, and the other leaf hangs below the
    // deepest shallower leaf, which moves down one level beside it.
    int perLength[kMaxSymbols] = {};
    int deepest = 0;
    for (int i = 0; i < used; ++i) {
        ++perLength[depth[i]];
        deepest = std::max(deepest, depth[i]);
    }
    for (int len = deepest; len > maxLength; --len) {
        while (perLength[len] > 0) {
            int j = len - 2;
            while (perLength[j] == 0) --j;
            perLength[len] -= 2;
            perLength[len - 1] += 1;
            perLength[j + 1] += 2;
            perLength[j] -= 1;
        }
    }
    // The least frequent symbols take the longest codes.
    int at = 0;
    int longest = 0;
    for (int len = std::min(deepest, maxLength); len >= 1; --len) {
        for (int k = 0; k < perLength[len]; ++k) lengths[order[at++]] = uint8_t(len);
        if (perLength[len] != 0) longest = std::max(longest, len);
    }
    return longest;
}

void assignCanonicalCodes(const uint8_t* lengths, int count, uint16_t* codes) {
    int perLength[16] = {};
    for (int i = 0; i < count; ++i) ++perLength[lengths[i] & 15];
    perLength[0] = 0;
    uint32_t next[16];
    uint32_t code = 0;
    for (int len = 1; len <= 15; ++len) {
        code = (code + uint32_t(perLength[len - 1])) << 1;
        next[len] = code;
    }
    for (int i = 0; i < count; ++i) {
        int len = lengths[i] & 15;
        codes[i] = len ? uint16_t(next[len]++) : 0;
    }
}
