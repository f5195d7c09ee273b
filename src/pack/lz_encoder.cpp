#include "pack/lz_encoder.h"

#include <algorithm>
#include <cstring>

#include "pack/lz_block_writer.h"
#include "pack/lz_symbols.h"
#include "pack/match_finder.h"
#include "pack/packed_bit_writer.h"

using namespace lz;

namespace {

// Bytes kept unparsed behind the end of the data so far, so that a match at
// the parse position and the lazy looks at the next two positions can reach
// their full length when more data arrives.
constexpr uint32_t kLookahead = kLongestMatch + 4;
// The block splitter compares statistics in chunks of this many tokens.
constexpr size_t kChunkTokens = 2048;
// After this many searches in a row without a match the fast levels take
// more literals per search, up to kLongestSkip, and leave them out of the
// indexes: data that does not compress (packed images, archives) then costs
// little, and a match found again ends the skipping.
constexpr uint32_t kSkipAfter = 128;
constexpr uint32_t kLongestSkip = 8;
// A block never holds more tokens than this (the token buffer stays small).
constexpr size_t kMaxBlockTokens = size_t(1) << 18;

struct LevelParameters {
    int chainDepth;
    uint32_t niceLength;  // stop searching at a match this long
    int lazySteps;        // 0 greedy, 1 or 2 positions looked ahead
    uint32_t lazyLimit;   // a match this long is taken without looking ahead
    uint32_t goodLength;  // with a match this long the look ahead searches a quarter as deep
    bool insertInsideMatches;
    int hashBits;
    int chainBytes;
    bool skipIncompressible;  // step over long stretches without matches
    bool optimal;             // price-based parsing over spans (the other fields steer the search)
};

constexpr LevelParameters kLevels[5] = {
    {2, 16, 0, 0, 0, false, 16, 5, true, false},
    {2, 32, 1, 16, 8, true, 16, 5, true, false},
    {4, 48, 1, 32, 8, true, 16, 5, true, false},
    {24, 128, 2, 64, 16, true, 18, 4, false, false},
    {96, 192, 2, 192, 48, true, 19, 4, false, true},
};

// One way to code the bytes at a position.
struct Candidate {
    int32_t score = 0;  // bits saved against coding the bytes as literals, in 1/16 bit
    uint32_t length = 0;
    uint32_t distance = 0;
    LzTokenKind kind = LzTokenKind::Literal;
    uint8_t repeatIndex = 0;
};

// The cheapest way found to reach a position of a price-based span.
struct Arrival {
    uint32_t price;     // from the span start, in 1/16 bit
    uint32_t from;      // span position the step starts at
    uint32_t distance;
    uint16_t length;    // 1 for a literal
    LzTokenKind kind;
    uint8_t repeatIndex;
    uint32_t recent[4];  // the distance state after the step, set when the position is reached
    uint32_t lastLength;
};

// Positions priced together before the cheapest path through them is taken.
constexpr uint32_t kOptimalSpan = 4096;

}  // namespace

struct LzEncoder::State {
    State(const LzEncoderOptions& opts, LzEncoderStats& stats) : options(opts), writer(options, stats) {}

    LzEncoderOptions options;
    LevelParameters level{};
    MatchFinder finder;
    LzBlockWriter writer;
    GrowArray<uint8_t> placeholder;  // output before the first beginEntry()
    PackedBitWriter bits{placeholder};
    uint32_t pos = 0;  // parse position in finder.buf
    uint32_t recent[4] = {};
    uint32_t lastLength = 0;
    GrowArray<LzToken> tokens;
    GrowArray<uint8_t> records;
    size_t chunkStart = 0;
    LzHistogram blockHistogram{};
    LzHistogram chunkHistogram{};
    bool solidEntry = false;  // the current entry continues a solid run
    GrowArray<Arrival> arrivals;  // price-based parsing: one per span position
    GrowArray<Arrival> path;
    LzPrices blended;                         // see refreshPrices
    const LzPrices* prices = &writer.prices();  // what the parser goes by
};

// ---------------------------------------------------------------------------
// Parsing

namespace {

struct Parser {
    LzEncoder::State& s;

    int32_t scoreOf(uint32_t length, uint32_t priceBits16) const {
        return int32_t(length * s.prices->literalAverage) - int32_t(priceBits16);
    }

    void consider(Candidate& best, const Candidate& c) const {
        if (c.score > best.score || (c.score == best.score && c.length > best.length)) best = c;
    }

    // Prices of the parts of a token under the current tables, in 1/16 bit.
    // New match: the distance slot, its extra bits and the low-offset code.
    uint32_t distancePrice(uint32_t distance) const {
        const LzPrices& p = *s.prices;
        int ds = std::min(distanceSlot(distance - 1), kDistanceSymbols - 1);  // distances stay inside the window
        int extra = kDistanceSlots.bits[ds];
        return p.distance[ds] + (ds > 9 ? 16u * uint32_t(extra - 4) + p.lowOffset : 16u * uint32_t(extra));
    }
    // New match: the length symbol and its extra bits; value = length less its minimum.
    uint32_t lengthPrice(uint32_t value) const {
        int ls = lengthSlot(value);
        return s.prices->main[kFirstLength + ls] + 16u * kLengthBits[ls];
    }
    uint32_t repeatPrice(int index, uint32_t length) const {
        const LzPrices& p = *s.prices;
        int slot = lengthSlot(length - 2);
        return p.main[kFirstRepeat + index] + p.repeatLength[slot] + 16u * kLengthBits[slot];
    }
    uint32_t shortPrice(uint32_t distance) const {
        int slot = shortSlot(distance);
        return s.prices->main[kFirstShort + slot] + 16u * kShortBits[slot];
    }

    void considerMatch(Candidate& best, uint32_t length, uint32_t distance) const {
        int bonus = lengthBonus(distance);
        length = std::min<uint32_t>(length, 258u + uint32_t(bonus));
        if (length < 3u + uint32_t(bonus)) return;
        uint32_t price = lengthPrice(length - 3 - uint32_t(bonus)) + distancePrice(distance);
        consider(best, Candidate{scoreOf(length, price), length, distance, LzTokenKind::Match, 0});
    }

    // Walks the hash chain at pos, nearest first, and calls visit(length,
    // distance) for each match longer than all before it (and than 3).
    // Returns the longest length seen, 3 when there was none.
    template <typename Visit>
    uint32_t walkChain(uint32_t pos, uint32_t maxLength, int depth, Visit visit) const {
        const MatchFinder& f = s.finder;
        uint32_t limit = f.lowestSource(pos);
        uint32_t longest = 3;
        uint32_t candidate = f.chainHead[f.hashChain(pos)];
        uint32_t mask = f.window - 1;
        uint32_t head = f.read32(pos);
        // The walk is bound by memory latency: the next link is fetched
        // before the candidate's bytes are compared, so both loads overlap.
        while (candidate > limit && depth-- > 0) {
            uint32_t next = f.chainPrev[candidate & mask];
            __builtin_prefetch(f.buf + next + longest);
            if (f.buf[candidate + longest] == f.buf[pos + longest] && f.read32(candidate) == head) {
                uint32_t length = f.matchLength(pos, candidate, maxLength);
                if (length > longest) {
                    longest = length;
                    visit(length, pos - candidate);
                    if (length >= s.level.niceLength || length >= maxLength) break;
                }
            }
            if (next >= candidate) break;
            candidate = next;
        }
        return longest;
    }

    // The best way to code the bytes at pos under the current distance state.
    // A look ahead passes the length it has to beat: shorter kinds are skipped.
    Candidate findBest(uint32_t pos, bool final, int chainDepth, uint32_t toBeat = 0) {
        Candidate best;
        MatchFinder& f = s.finder;
        uint32_t available = f.end - pos;
        if (s.options.literalsOnly || available < 2) return best;
        if (!final && available < kLookahead) return best;
        uint32_t maxLength = std::min<uint32_t>(available, kLongestMatch);
        const LzPrices& p = *s.prices;
        f.insertUpTo(pos);

        // Recent distances, and code 258 for the last match once more.
        for (int k = 0; k < 4; ++k) {
            uint32_t d = s.recent[k];
            if (d == 0 || d > pos - f.floor || d > s.options.windowSize) continue;
            bool seen = false;
            for (int j = 0; j < k; ++j) seen |= s.recent[j] == d;
            if (seen) continue;
            uint32_t length = f.matchLength(pos, pos - d, k == 0 ? maxLength : std::min<uint32_t>(maxLength, kLongestRepeat));
            if (length < 2) continue;
            if (k == 0 && s.options.useRepeatLast && s.lastLength != 0 && length >= s.lastLength) {
                Candidate c{scoreOf(s.lastLength, p.main[kRepeatLast]), s.lastLength, d, LzTokenKind::RepeatLast, 0};
                if (s.options.preferRepeatLast) c.score += 1 << 20;
                consider(best, c);
            }
            if (s.options.useRepeatDistances) {
                uint32_t l = std::min<uint32_t>(length, kLongestRepeat);
                consider(best, Candidate{scoreOf(l, repeatPrice(k, l)), l, d, LzTokenKind::Repeat, uint8_t(k)});
            }
        }
        if (best.length >= s.level.niceLength) return best;

        // New distances from the hash chain.
        uint32_t limit = f.lowestSource(pos);
        uint32_t longest = 3;  // only longer matches are worth a look on the chain
        if (available >= f.hashedBytes)
            longest = walkChain(pos, maxLength, chainDepth,
                                [&](uint32_t length, uint32_t distance) { considerMatch(best, length, distance); });
        if (longest < f.hashedBytes && toBeat < f.hashedBytes && available >= 3) {
            uint32_t candidate = f.head3[f.hash3(pos)];
            if (candidate > limit && pos - candidate < 0x2000) {
                uint32_t length = f.matchLength(pos, candidate, maxLength);
                if (length >= 3) considerMatch(best, length, pos - candidate);
            }
        }
        if (s.options.useShortMatches && toBeat < 3) {
            uint32_t candidate = f.head2[f.hash2(pos)];
            if (candidate > limit && pos - candidate <= 256 && f.buf[candidate] == f.buf[pos] &&
                f.buf[candidate + 1] == f.buf[pos + 1]) {
                uint32_t d = pos - candidate;
                consider(best, Candidate{scoreOf(2, shortPrice(d)), 2, d, LzTokenKind::Short, 0});
            }
        }
        return best;
    }
};

}  // namespace

// ---------------------------------------------------------------------------

LzEncoder::LzEncoder(const LzEncoderOptions& options) : state(std::make_unique<State>(options, counters)) {
    LzEncoderOptions& o = state->options;
    o.level = std::clamp(o.level, 1, 5);
    uint32_t window = 0x10000;
    while (window < o.windowSize && window < kMaxDistance) window <<= 1;
    o.windowSize = window;
    state->level = kLevels[o.level - 1];
    state->finder.setup(window, state->level.hashBits, state->level.chainBytes);
    state->pos = state->finder.end;
}

LzEncoder::~LzEncoder() = default;

namespace {

void pushToken(LzEncoder::State& s, const LzToken& t);

void emitTokens(LzEncoder::State& s, size_t count, bool lastOfEntry = false) {
    s.writer.writeBlock(s.bits, s.tokens.data(), count, s.records.data(), lastOfEntry);
    size_t rest = s.tokens.size() - count;
    if (rest) std::memmove(s.tokens.data(), s.tokens.data() + count, rest * sizeof(LzToken));
    s.tokens.resize(rest);
    if (rest == 0) s.records.clear();
}

void emitAll(LzEncoder::State& s, bool lastOfEntry = false) {
    if (s.tokens.size() != 0) emitTokens(s, s.tokens.size(), lastOfEntry);
    s.chunkStart = 0;
    s.blockHistogram.clear();
    s.chunkHistogram.clear();
}

// Every chunk of tokens either joins the open block or starts a new one,
// by which costs fewer bits: one table set for both, or a table set each
// plus the header of the new one.
void closeChunk(LzEncoder::State& s) {
    if (s.chunkStart == 0) {
        s.blockHistogram = s.chunkHistogram;
    } else {
        LzHistogram merged = s.blockHistogram;
        merged.add(s.chunkHistogram);
        double together = merged.entropyBits();
        double apart = s.blockHistogram.entropyBits() + s.chunkHistogram.entropyBits() +
                       2.5 * s.chunkHistogram.usedSymbols() + 60;
        if (apart < together) {
            emitTokens(s, s.chunkStart);
            s.blockHistogram = s.chunkHistogram;
        } else {
            s.blockHistogram = merged;
        }
    }
    s.chunkHistogram.clear();
    s.chunkStart = s.tokens.size();
    if (s.tokens.size() >= kMaxBlockTokens) emitAll(s);
}

void pushToken(LzEncoder::State& s, const LzToken& t) {
    s.tokens.push(t);
    s.chunkHistogram.count(t);
    if (s.options.blockSymbols != 0) {
        if (s.tokens.size() >= s.options.blockSymbols) emitAll(s);
        return;
    }
    if (s.tokens.size() - s.chunkStart >= kChunkTokens) closeChunk(s);
}

void takeLiteral(LzEncoder::State& s, LzEncoderStats& stats) {
    pushToken(s, LzToken{0, 1, LzTokenKind::Literal, s.finder.buf[s.pos]});
    ++stats.literals;
    ++s.pos;
}

// What a token does to the decoder's recent distances and last length.
void applyToken(uint32_t* r, uint32_t& lastLength, LzTokenKind kind, uint32_t distance, uint32_t length,
                int repeatIndex) {
    switch (kind) {
    case LzTokenKind::Match:
    case LzTokenKind::Short:
        r[3] = r[2], r[2] = r[1], r[1] = r[0], r[0] = distance;
        lastLength = length;
        break;
    case LzTokenKind::Repeat:
        for (int j = repeatIndex; j > 0; --j) r[j] = r[j - 1];
        r[0] = distance;
        lastLength = length;
        break;
    default: break;
    }
}

void takeMatch(LzEncoder::State& s, LzEncoderStats& stats, const Candidate& c) {
    applyToken(s.recent, s.lastLength, c.kind, c.distance, c.length, c.repeatIndex);
    switch (c.kind) {
    case LzTokenKind::Match: ++stats.matches; break;
    case LzTokenKind::Short: ++stats.shortMatches; break;
    case LzTokenKind::Repeat: ++stats.repeatMatches; break;
    case LzTokenKind::RepeatLast: ++stats.repeatLast; break;
    default: break;
    }
    pushToken(s, LzToken{c.distance, uint16_t(c.length), c.kind, c.repeatIndex});
    if (!s.level.insertInsideMatches && c.length > 16) {
        s.finder.insertUpTo(s.pos + 1);
        s.finder.skipInsertTo(s.pos + c.length);
    }
    s.pos += c.length;
}

// The tokens gathered for the open block, once there are enough of them,
// steer the prices of the next span: the block's own code lengths are what
// its symbols will cost, and the last block's tables may be far from them
// where the data changes. The last tables stay the prior.
constexpr uint32_t kBlendAfter = 1024;   // tokens in the open block
constexpr uint32_t kPriorWeight = 2048;  // symbols the last tables count for

void refreshPrices(LzEncoder::State& s) {
    s.prices = &s.writer.prices();
    if (s.tokens.size() < kBlendAfter) return;
    LzHistogram open = s.blockHistogram;
    open.add(s.chunkHistogram);
    blendPrices(s.writer.prices(), open, kPriorWeight, s.blended);
    s.prices = &s.blended;
}

// Price-based parsing for the top level. Over a span of positions every way
// to reach each position is priced (see refreshPrices): a
// literal, the recent distances and code 258 as they stand on the cheapest
// path to the position, and every length of each new match found there. The
// cheapest path to the span's end is then coded. Each position keeps only
// its cheapest arrival and the distance state that comes with it.
void parseOptimal(LzEncoder::State& s, LzEncoderStats& stats, bool final) {
    Parser parser{s};
    MatchFinder& f = s.finder;
    const LzEncoderOptions& o = s.options;
    uint32_t stop = final ? f.end : (f.end > kLookahead ? f.end - kLookahead : 0);
    s.arrivals.resize(kOptimalSpan + kLongestMatch + 1);
    Arrival* a = s.arrivals.data();
    while (s.pos < stop) {
        refreshPrices(s);
        const LzPrices& p = *s.prices;
        uint32_t last = std::min(stop - s.pos, kOptimalSpan);
        uint32_t reach = std::min(last + uint32_t(kLongestMatch), f.end - s.pos);
        for (uint32_t i = 1; i <= reach; ++i) a[i].price = UINT32_MAX;
        a[0].price = 0;
        std::memcpy(a[0].recent, s.recent, sizeof(s.recent));
        a[0].lastLength = s.lastLength;

        for (uint32_t i = 0; i < last; ++i) {
            Arrival& here = a[i];
            if (i > 0) {
                const Arrival& before = a[here.from];
                std::memcpy(here.recent, before.recent, sizeof(here.recent));
                here.lastLength = before.lastLength;
                applyToken(here.recent, here.lastLength, here.kind, here.distance, here.length, here.repeatIndex);
            }
            auto arrive = [&](uint32_t length, uint32_t price, LzTokenKind kind, uint32_t distance, int index) {
                Arrival& there = a[i + length];
                price += here.price;
                if (price < there.price) {
                    there.price = price;
                    there.from = i;
                    there.distance = distance;
                    there.length = uint16_t(length);
                    there.kind = kind;
                    there.repeatIndex = uint8_t(index);
                }
            };
            uint32_t pos = s.pos + i;
            arrive(1, p.main[f.buf[pos]], LzTokenKind::Literal, 0, 0);
            uint32_t available = f.end - pos;
            if (o.literalsOnly || available < 2) continue;
            uint32_t maxLength = std::min<uint32_t>(available, kLongestMatch);
            f.insertUpTo(pos);

            uint32_t longest = 0;
            for (int k = 0; k < 4; ++k) {
                uint32_t d = here.recent[k];
                if (d == 0 || d > pos - f.floor || d > o.windowSize) continue;
                bool seen = false;
                for (int j = 0; j < k; ++j) seen |= here.recent[j] == d;
                if (seen) continue;
                uint32_t length = f.matchLength(pos, pos - d, k == 0 ? maxLength : std::min<uint32_t>(maxLength, kLongestRepeat));
                if (length < 2) continue;
                if (k == 0 && o.useRepeatLast && here.lastLength != 0 && length >= here.lastLength)
                    arrive(here.lastLength, p.main[kRepeatLast], LzTokenKind::RepeatLast, d, 0);
                if (!o.useRepeatDistances) continue;
                length = std::min<uint32_t>(length, kLongestRepeat);
                for (uint32_t l = 2; l <= length; ++l) arrive(l, parser.repeatPrice(k, l), LzTokenKind::Repeat, d, k);
                longest = std::max(longest, length);
            }

            // New matches: each length at the nearest distance that reaches it.
            uint32_t covered = 2;
            auto match = [&](uint32_t length, uint32_t distance) {
                uint32_t bonus = uint32_t(lengthBonus(distance));
                uint32_t top = std::min(length, 258u + bonus);
                uint32_t base = parser.distancePrice(distance);
                for (uint32_t l = std::max(covered + 1, 3u + bonus); l <= top; ++l)
                    arrive(l, base + parser.lengthPrice(l - 3 - bonus), LzTokenKind::Match, distance, 0);
                covered = std::max(covered, top);
                longest = std::max(longest, top);
            };
            uint32_t chained = 3;
            if (longest < s.level.niceLength && available >= f.hashedBytes)
                chained = parser.walkChain(pos, maxLength, s.level.chainDepth, match);
            uint32_t limit = f.lowestSource(pos);
            if (chained < f.hashedBytes && available >= 3) {
                uint32_t candidate = f.head3[f.hash3(pos)];
                if (candidate > limit && pos - candidate < 0x2000) match(f.matchLength(pos, candidate, maxLength), pos - candidate);
            }
            if (o.useShortMatches) {
                uint32_t candidate = f.head2[f.hash2(pos)];
                if (candidate > limit && pos - candidate <= 256 && f.buf[candidate] == f.buf[pos] &&
                    f.buf[candidate + 1] == f.buf[pos + 1])
                    arrive(2, parser.shortPrice(pos - candidate), LzTokenKind::Short, pos - candidate, 0);
            }
            // A long match is taken as it is: the span ends behind it.
            if (longest >= s.level.niceLength) {
                last = i + longest;
                break;
            }
        }

        // The cheapest path to the span's end, coded from its start.
        s.path.clear();
        for (uint32_t i = last; i > 0; i = a[i].from) s.path.push(a[i]);
        for (size_t k = s.path.size(); k-- > 0;) {
            const Arrival& step = s.path[k];
            if (step.kind == LzTokenKind::Literal) {
                takeLiteral(s, stats);
            } else {
                takeMatch(s, stats, Candidate{0, step.length, step.distance, step.kind, step.repeatIndex});
            }
        }
    }
}

// Parses up to the lookahead margin, or to the end when final.
void parse(LzEncoder::State& s, LzEncoderStats& stats, bool final) {
    if (s.level.optimal && !s.options.preferRepeatLast) {
        parseOptimal(s, stats, final);
        return;
    }
    Parser parser{s};
    uint32_t end = s.finder.end;
    uint32_t stop = final ? end : (end > kLookahead ? end - kLookahead : 0);
    bool haveNext = false;
    Candidate next;
    uint32_t misses = 0;
    while (s.pos < stop) {
        Candidate current = haveNext ? next : parser.findBest(s.pos, final, s.level.chainDepth);
        haveNext = false;
        if (current.length == 0 || current.score <= 0) {
            takeLiteral(s, stats);
            if (++misses > kSkipAfter && s.level.skipIncompressible) {
                uint32_t extra = std::min((misses - kSkipAfter) / 32, kLongestSkip - 1);
                s.finder.insertUpTo(s.pos);
                while (extra-- > 0 && s.pos < stop) takeLiteral(s, stats);
                s.finder.skipInsertTo(s.pos);
            }
            continue;
        }
        misses = 0;
        if (s.level.lazySteps > 0 && current.length < s.level.lazyLimit && s.pos + 1 < end) {
            int depth = current.length >= s.level.goodLength ? s.level.chainDepth / 4 : s.level.chainDepth;
            next = parser.findBest(s.pos + 1, final, depth, current.length);
            if (next.length != 0 && next.score > current.score) {
                takeLiteral(s, stats);
                haveNext = true;
                continue;
            }
            if (s.level.lazySteps > 1 && s.pos + 2 < end) {
                int32_t literal = int32_t(s.prices->main[s.finder.buf[s.pos]]);
                Candidate after = parser.findBest(s.pos + 2, final, depth, current.length);
                if (after.length != 0 && after.score > current.score + literal / 2) {
                    takeLiteral(s, stats);
                    haveNext = true;
                    continue;
                }
            }
        }
        takeMatch(s, stats, current);
    }
}

void feed(LzEncoder::State& s, LzEncoderStats& stats, const uint8_t* data, size_t size, bool foreign) {
    while (size > 0) {
        uint32_t shift;
        size_t n = s.finder.append(data, size, s.pos, shift);
        s.pos -= shift;
        data += n;
        size -= n;
        if (foreign) {
            s.finder.insertUpTo(s.finder.end);
            s.pos = s.finder.end;
        } else {
            parse(s, stats, false);
        }
    }
}

}  // namespace

void LzEncoder::beginEntry(GrowArray<uint8_t>& out, bool solid) {
    State& s = *state;
    s.bits = PackedBitWriter(out);
    if (!solid) {
        s.finder.forgetHistory();
        s.pos = s.finder.end;
        std::memset(s.recent, 0, sizeof(s.recent));
        s.lastLength = 0;
        s.writer.resetStream();
    }
    s.solidEntry = solid;
    s.writer.beginEntry();
    s.tokens.clear();
    s.records.clear();
    s.chunkStart = 0;
    s.blockHistogram.clear();
    s.chunkHistogram.clear();
}

void LzEncoder::encode(const uint8_t* data, size_t size) { feed(*state, counters, data, size, false); }

bool LzEncoder::addFilterRecord(const uint8_t* recordBytes, size_t size) {
    if (size < 2 || size > kMaxFilterRecord) return false;
    State& s = *state;
    parse(s, counters, true);
    // The record's size goes in front of its bytes: a token has no room for it.
    size_t at = s.records.size();
    uint8_t sizeBytes[4] = {uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16), 0};
    s.records.append(sizeBytes, 4);
    s.records.append(recordBytes, size);
    pushToken(s, LzToken{uint32_t(at), 0, LzTokenKind::Filter, 0});
    ++counters.filterRecords;
    return true;
}

void LzEncoder::finishEntry() {
    State& s = *state;
    parse(s, counters, true);
    if (s.tokens.size() == 0) s.writer.writeBlock(s.bits, nullptr, 0, nullptr);  // opens a block when none is
    // Inside a solid run the next entry is most likely solid too: the last
    // tables then code every symbol, so that it can do without a header.
    emitAll(s, s.solidEntry && s.options.keepTablesAcrossEntries);
    s.writer.endEntry(s.bits, s.options.keepTablesAcrossEntries);
}

bool LzEncoder::endLzBlock() {
    State& s = *state;
    parse(s, counters, true);
    emitAll(s);
    if (!s.writer.inLzBlock()) return false;
    s.writer.closeBlock(s.bits);
    return true;
}

void LzEncoder::addForeignData(const uint8_t* data, size_t size) {
    State& s = *state;
    s.writer.foreignBlock();
    feed(s, counters, data, size, true);
}

size_t LzEncoder::growingBytes() const {
    const State& s = *state;
    return s.tokens.reserved() * sizeof(LzToken) + s.records.reserved() +
           (s.arrivals.reserved() + s.path.reserved()) * sizeof(Arrival) + s.writer.scratchBytes();
}

bool appendFilterRecord(uint8_t flags, const uint8_t* body, size_t bodySize, GrowArray<uint8_t>& out) {
    if (bodySize == 0 || bodySize > 0xFFFF) return false;
    flags &= 0xF8;
    if (bodySize <= 6) {
        out.push(uint8_t(flags | (bodySize - 1)));
    } else if (bodySize <= 262) {
        out.push(uint8_t(flags | 6));
        out.push(uint8_t(bodySize - 7));
    } else {
        out.push(uint8_t(flags | 7));
        out.push(uint8_t(bodySize >> 8));
        out.push(uint8_t(bodySize));
    }
    out.append(body, bodySize);
    return true;
}

void compressLz(const uint8_t* data, size_t size, const LzEncoderOptions& options, GrowArray<uint8_t>& out) {
    LzEncoder encoder(options);
    encoder.beginEntry(out, false);
    encoder.encode(data, size);
    encoder.finishEntry();
}

uint8_t lzMethodByte(int level) { return uint8_t(0x30 + std::clamp(level, 1, 5)); }

uint16_t lzDictionaryFlags(uint32_t windowSize) {
    uint16_t bits = 0;
    while (bits < 6 && (uint32_t(0x10000) << bits) < windowSize) ++bits;
    return uint16_t(bits << 5);
}
