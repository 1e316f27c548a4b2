// The shared forest of the general parser: derivations of symbols over stretches of text, merged
// when two of them derive one symbol from one start before one token, and settled by greediness,
// then height.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "Pool.h"
#include "Scanner.h"
#include "Tables.h"
#include "cSyntaxTreeNode.h"

namespace glr {

struct ParseStatistics;

// What a finished derivation hands to the derivation that takes it as a child: the tree nodes its
// action made, and what positions, comparisons and the parent's action need to know of it.
struct Value {
    syntaxtree::SyntaxTreeNodeList nodes;
    std::uint32_t symbol;
    std::uint32_t start, end;  // end: after the last character (the next token's start when empty)
    std::int32_t line;         // line at start
    std::uint32_t height;      // of the derivation tree, groups unflattened; 0 for tokens
    std::uint32_t itemCount;   // groups, once their action ran: the number of items
};

// One derivation of a symbol over a stretch of text, or a token. Derivations of the same symbol
// with the same start made before the same token share a slot: the first one stays in the slot,
// the others wait in `tie` until the level is settled. Once its action has run (`committed`) a
// derivation keeps only its value.
struct Derivation {
    Value value;
    std::uint32_t production;  // noProduction for a token
    std::uint32_t refs;
    std::uint32_t markA, markB;  // greediness walks
    std::uint64_t serial;        // tells derivations apart for the whole parse
    std::uint32_t born;          // the level it was made at, until it is settled
    std::uint16_t childCount;
    std::uint16_t capacity;  // children the block was allocated for
    bool committed;
    bool expanded;   // the action walk has queued its children
    bool contested;  // the first derivation of its slot, with other derivations in `tie` to settle
    std::uint8_t edges;  // greediness walks: which edges of a shared derivation are to be walked
    Derivation* latest;  // the derivation that replaced this one, if any
    Derivation* tie;     // an equally good derivation
    // The highest derivation down the chain of first (last) children that do not cover nothing,
    // whose own children branch at its first (last) position: what lies between is one chain.
    union {
        Derivation* leftEdge;
        Derivation* nextReleased;  // left without counts: the next derivation waiting to be released
    };
    Derivation* rightEdge;
    Derivation* children[1];  // childCount entries

    static constexpr std::uint32_t noProduction = 0xffffffffu;

    static std::size_t bytes(std::size_t children) {
        return offsetof(Derivation, children) + sizeof(Derivation*) * (children ? children : 1);
    }
    // The derivation that stands for this one after settling.
    Derivation* resolved() {
        Derivation* d = this;
        while (d->latest) d = d->latest;
        return d;
    }
};

class Forest {
public:
    Forest(const ParserTables& tables, Pool& pool, ParseStatistics& statistics);
    Forest(const Forest&) = delete;
    Forest& operator=(const Forest&) = delete;
    // Gives back the derivations dropped by a settling that ran out of memory.
    ~Forest();

    // A shifted token, with one count.
    Derivation* token(std::uint32_t symbol, const Token& token);
    // A derivation whose action already ran, holding `value` (its nodes pass to it once the
    // derivation is made), with one count.
    Derivation* committed(Value& value);

    static Derivation* hold(Derivation* d) {
        d->refs++;
        return d;
    }
    // Gives back one count; a derivation left without counts is released with what only it held.
    // Takes no memory.
    void release(Derivation* d);

    // The derivation of `production` over `kids` (settled or made at this level), merged with the
    // derivations of the same symbol and start made at this level. `next` is the token the level
    // stands before. With `onlyIfNew`, gives null instead when the slot has a derivation already.
    Derivation* derive(std::uint32_t production, Derivation* const* kids, std::uint16_t count, const Token& next,
                       std::uint32_t level, bool onlyIfNew = false);

    // Settles the slots of the level that got several derivations, each after everything below it.
    void settle(std::uint32_t level);
    // Starts the next level's slots.
    void nextLevel();

    // Equally good readings that no rule told apart, dropped in favour of the first one.
    std::uint64_t unresolved = 0;

private:
    struct Slot {
        std::uint64_t key;
        Derivation* node;
        std::uint32_t stamp;
    };

    Derivation* allocate(std::uint32_t production, std::uint16_t childCount);
    void destroy(Derivation* d);

    static std::uint64_t slotKey(std::uint32_t symbol, std::uint32_t start) { return (std::uint64_t{symbol} << 32) | start; }
    Slot& findSlot(std::uint64_t key);
    void growSlots();
    static bool sameDerivation(Derivation* d, std::uint32_t production, Derivation* const* kids, std::uint16_t count);

    void settleSlot(Derivation* head);
    static void findEdges(Derivation* d);
    int compare(Derivation* x, Derivation* y);
    int compareGreediness(Derivation* x, Derivation* y);
    int compareOneStart(std::uint32_t start);
    int pairsFrom(std::uint32_t start);

    const ParserTables& tables_;
    ParseStatistics& statistics_;
    Pool& pool_;

    std::vector<Slot> slots_ = std::vector<Slot>(1024, Slot{0, nullptr, 0});
    unsigned slotBits_ = 10;  // slots_.size() == 1 << slotBits_
    std::uint32_t slotStamp_ = 1;
    std::uint32_t slotCount_ = 0;

    // Derivations made at this level, and whether a slot got more than one.
    std::vector<Derivation*> bornHere_;
    bool contested_ = false;
    struct Visit {
        Derivation* node;
        std::uint32_t index;       // the next child to visit
        Derivation* alternative;  // the next other derivation to visit, for a contested slot
    };
    std::vector<Visit> settleStack_;
    std::vector<Derivation*> alternatives_, kept_;
    std::vector<Derivation*> losers_;  // held: the derivations a settling dropped, released at its end
    std::vector<Derivation*> frontier_, sideX_, sideY_;
    std::uint32_t walkStamp_ = 0;
    std::uint64_t serial_ = 0;
    // The greediness walk inside a pair of derivations that only one side each holds, over the
    // same text: what the derivations strictly inside that text decided (-1, 1 or 0), by the
    // serial numbers of the pair. The walk passes such pairs again and again when two readings
    // nest, and then skips what it already knows.
    struct PairKey {
        std::uint64_t x, y;
        bool operator==(const PairKey& other) const { return x == other.x && y == other.y; }
    };
    struct PairHash {
        std::size_t operator()(const PairKey& k) const { return std::hash<std::uint64_t>()(k.x * 0x9E3779B97F4A7C15ull ^ k.y); }
    };
    std::unordered_map<PairKey, int, PairHash> insideOfPair_;
    struct Stretch {
        std::uint32_t start, end;  // the derivations starting strictly between these
        PairKey pair;
    };
    // Both stacks of nested stretches, the innermost on top.
    std::vector<Stretch> known_;      // stretches whose result is known: skipped
    std::vector<Stretch> recording_;  // stretches walked for the first time: their result is recorded
};

}  // namespace glr
