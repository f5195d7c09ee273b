// Model growth after a coded symbol: information inheritance into the
// suffix, new states in the higher contexts, successor contexts built from
// the symbol history, and rescaling. Shared by the decoder and the writer's
// encoder; running out of model memory anywhere here restarts the model.
#include <algorithm>
#include <cassert>
#include <cstring>

#include "unpack/ppm_model.h"

namespace {

// The state of ctx (statCount >= 2) with the symbol, or null when the
// context does not hold it (a model that is not consistent).
PpmState* findState(PpmState* stats, uint32_t count, uint8_t symbol) {
    for (; count != 0; count--, stats++)
        if (stats->symbol == symbol) return stats;
    return nullptr;
}

}  // namespace

void PpmModel::learnSymbol() {
    PpmState* matched = state(matchedState);
    const PpmState fs = *matched;
    PpmContext* coding = context(codingContext);
    PpmState* p = nullptr;
    uint32_t fsSuccessor = fs.successor();
    uint32_t successor;
    int32_t s0;
    uint32_t ns;

    // The symbol gains weight in the next lower context too.
    if (fs.freq < 31 && coding->suffix != 0) {
        PpmContext* c = context(coding->suffix);
        if (c->statCount != 1) {
            PpmState* stats = state(c->stats);
            p = findState(stats, c->statCount, fs.symbol);
            if (p == nullptr) goto restart;
            if (p != stats && p[0].freq >= p[-1].freq) {
                std::swap(p[0], p[-1]);
                p--;
            }
            if (p->freq < 115) {
                p->freq += 2;
                c->freqSum += 2;
            }
        } else {
            p = c->onlyState();
            if (p->freq < 32) p->freq++;
        }
    }

    if (orderGap == 0) {
        uint32_t next = buildSuccessorChain(true, p);
        codingContext = topContext = next;
        matched->setSuccessor(next);
        if (next == 0) goto restart;
        return;
    }

    memory.base[memory.textPtr++] = fs.symbol;
    successor = memory.textPtr;
    if (memory.textPtr >= memory.unitsBase) goto restart;

    if (fsSuccessor != 0) {
        if (fsSuccessor <= memory.textPtr) {
            fsSuccessor = buildSuccessorChain(false, p);
            if (fsSuccessor == 0) goto restart;
        }
        if (--orderGap == 0) {
            successor = fsSuccessor;
            if (topContext != codingContext) memory.textPtr--;
        }
    } else {
        matched->setSuccessor(successor);
        fsSuccessor = codingContext;
    }

    // For a one-symbol context freqSum reads the only state's symbol and
    // frequency bytes; that value is what the estimate below has always used.
    ns = coding->statCount;
    s0 = static_cast<int32_t>(coding->freqSum) - static_cast<int32_t>(ns) - (fs.freq - 1);

    // Every context above the one that coded the symbol learns it.
    for (uint32_t ref = topContext; ref != codingContext; ref = context(ref)->suffix) {
        if (!validContext(ref)) goto restart;
        PpmContext* pc = context(ref);
        uint32_t ns1 = pc->statCount;
        if (ns1 != 1) {
            if ((ns1 & 1) == 0) {
                uint32_t grown = memory.growBlock(pc->stats, ns1 >> 1);
                if (grown == 0) goto restart;
                pc->stats = grown;
            }
            pc->freqSum += (2 * ns1 < ns) + 2 * ((4 * ns1 <= ns) & (pc->freqSum <= 8 * ns1));
        } else {
            uint32_t array = memory.takeUnits(1);
            if (array == 0) goto restart;
            PpmState* first = state(array);
            *first = *pc->onlyState();
            pc->stats = array;
            first->freq = first->freq < 30 ? static_cast<uint8_t>(first->freq * 2) : 120;
            pc->freqSum = static_cast<uint16_t>(first->freq + escapeBase + (ns > 3));
        }
        uint32_t cf = 2 * fs.freq * (pc->freqSum + 6);
        uint32_t sf = static_cast<uint32_t>(s0) + pc->freqSum;
        if (cf < 6 * sf) {
            cf = 1 + (cf > sf) + (cf >= 4 * sf);
            pc->freqSum += 3;
        } else {
            cf = 4 + (cf >= 9 * sf) + (cf >= 12 * sf) + (cf >= 15 * sf);
            pc->freqSum += cf;
        }
        PpmState* added = state(pc->stats) + ns1;
        added->symbol = fs.symbol;
        added->freq = static_cast<uint8_t>(cf);
        added->setSuccessor(successor);
        pc->statCount = static_cast<uint16_t>(ns1 + 1);
    }
    topContext = codingContext = fsSuccessor;
    return;

restart:
    restartCount++;
    rebuildModel();
    maskStamp = 0;  // the caller clears the mask before the next symbol
}

// Creates the chain of one-symbol contexts that follow the matched symbol,
// from the lowest order whose successor is still a raw text position up to
// the coding context. skip leaves out the coding context's own state (it
// gets the result assigned by the caller); p1 is the suffix's state of the
// symbol when the caller has already found it.
uint32_t PpmModel::buildSuccessorChain(bool skip, PpmState* p1) {
    constexpr int kListSize = kMaxOrder + 8;
    PpmState* list[kListSize];
    int n = 0;
    PpmState* matched = state(matchedState);
    uint32_t pcRef = codingContext;
    PpmContext* pc = context(pcRef);
    uint32_t upBranch = matched->successor();
    PpmState* p = nullptr;
    bool walk = true;

    if (!skip) {
        list[n++] = matched;
        if (pc->suffix == 0) walk = false;
    }
    if (walk && p1 != nullptr) {
        p = p1;
        pcRef = pc->suffix;
        pc = context(pcRef);
    }
    while (walk) {
        if (p == nullptr) {
            pcRef = pc->suffix;
            if (!validContext(pcRef)) return 0;
            pc = context(pcRef);
            if (pc->statCount != 1) {
                p = findState(state(pc->stats), pc->statCount, matched->symbol);
                if (p == nullptr) return 0;
            } else {
                p = pc->onlyState();
            }
        }
        if (p->successor() != upBranch) {
            pcRef = p->successor();
            pc = context(pcRef);
            break;
        }
        if (n == kListSize) return 0;
        list[n++] = p;
        p = nullptr;
        if (pc->suffix == 0) break;
    }
    if (n == 0) return pcRef;

    // The new contexts all hold the symbol that followed in the history,
    // with a frequency inherited from the context they continue.
    if (!validContext(pcRef)) return 0;
    PpmState up;
    assert(upBranch < memory.textPtr);  // the history byte is always written
    up.symbol = memory.base[upBranch];
    up.setSuccessor(upBranch + 1);
    if (pc->statCount != 1) {
        PpmState* s = findState(state(pc->stats), pc->statCount, up.symbol);
        if (s == nullptr) return 0;
        int32_t cf = s->freq - 1;
        int32_t s0 = static_cast<int32_t>(pc->freqSum) - static_cast<int32_t>(pc->statCount) - cf;
        if (s0 < 1) s0 = 1;  // only an inconsistent model gets here
        up.freq = static_cast<uint8_t>(1 + (2 * cf <= s0 ? (5 * cf > s0) : (2 * cf + 3 * s0 - 1) / (2 * s0)));
    } else {
        up.freq = pc->onlyState()->freq;
    }
    for (int i = n - 1; i >= 0; i--) {
        uint32_t c = memory.takeContextUnit();
        if (c == 0) return 0;
        PpmContext* child = context(c);
        child->statCount = 1;
        *child->onlyState() = up;
        child->suffix = pcRef;
        list[i]->setSuccessor(c);
        pcRef = c;
    }
    return pcRef;
}

// Halves the frequencies of ctx (after one passed the maximum), keeps the
// states sorted by descending frequency, and drops states that reach 0.
void PpmModel::scaleDownFrequencies(PpmContext* ctx) {
    uint32_t oldCount = ctx->statCount;
    PpmState* stats = state(ctx->stats);
    for (PpmState* p = state(matchedState); p != stats; p--) std::swap(p[0], p[-1]);
    stats->freq += 4;
    ctx->freqSum += 4;
    int32_t escape = ctx->freqSum - stats->freq;
    int adder = orderGap != 0;
    stats->freq = static_cast<uint8_t>((stats->freq + adder) >> 1);
    ctx->freqSum = stats->freq;
    for (uint32_t i = 1; i < oldCount; i++) {
        PpmState* q = stats + i;
        escape -= q->freq;
        q->freq = static_cast<uint8_t>((q->freq + adder) >> 1);
        ctx->freqSum += q->freq;
        if (q->freq > q[-1].freq) {
            PpmState moving = *q;
            PpmState* r = q;
            do {
                r[0] = r[-1];
                r--;
            } while (r != stats && moving.freq > r[-1].freq);
            *r = moving;
        }
    }
    uint32_t newCount = oldCount;
    if (stats[oldCount - 1].freq == 0) {
        uint32_t zeros = 0;
        while (newCount > 1 && stats[newCount - 1].freq == 0) {
            zeros++;
            newCount--;
        }
        escape += static_cast<int32_t>(zeros);
        ctx->statCount = static_cast<uint16_t>(newCount);
        if (newCount == 1) {
            PpmState only = stats[0];
            do {
                only.freq = static_cast<uint8_t>(only.freq - (only.freq >> 1));
                escape >>= 1;
            } while (escape > 1);
            memory.releaseUnits(ctx->stats, (oldCount + 1) >> 1);
            *ctx->onlyState() = only;
            matchedState = refOf(ctx->onlyState());
            return;
        }
    }
    escape -= escape >> 1;
    ctx->freqSum = static_cast<uint16_t>(ctx->freqSum + escape);
    uint32_t oldUnits = (oldCount + 1) >> 1, newUnits = (newCount + 1) >> 1;
    if (oldUnits != newUnits) ctx->stats = memory.shrinkBlock(ctx->stats, oldUnits, newUnits);
    matchedState = ctx->stats;
}
