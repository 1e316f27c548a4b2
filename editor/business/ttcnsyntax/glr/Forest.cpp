#include "Forest.h"

#include <algorithm>

#include "Parser.h"

namespace glr {

namespace {
constexpr std::uint32_t notThisLevel = 0xffffffffu;  // Derivation::born of tokens and of settled derivations
}

Forest::Forest(const ParserTables& tables, Pool& pool, ParseStatistics& statistics)
    : tables_(tables), statistics_(statistics), pool_(pool) {}

Forest::~Forest() {
    for (Derivation* loser : losers_) release(loser);
}

// ---- memory ------------------------------------------------------------------------------------

Derivation* Forest::allocate(std::uint32_t production, std::uint16_t childCount) {
    auto* d = static_cast<Derivation*>(pool_.allocate(Derivation::bytes(childCount)));
    d->value.nodes = syntaxtree::SyntaxTreeNodeList{};
    d->value.itemCount = 0;
    d->production = production;
    d->refs = 0;
    d->markA = d->markB = 0;
    d->serial = ++serial_;
    d->born = notThisLevel;
    d->childCount = childCount;
    d->capacity = childCount;
    d->committed = false;
    d->expanded = false;
    d->contested = false;
    d->latest = nullptr;
    d->tie = nullptr;
    d->leftEdge = d->rightEdge = d;
    return d;
}

void Forest::findEdges(Derivation* d) {
    d->leftEdge = d->rightEdge = d;
    if (d->childCount == 0) return;
    const Derivation* first = d->children[0]->resolved();
    if (first->value.start != first->value.end) d->leftEdge = first->leftEdge;
    const Derivation* last = d->children[d->childCount - 1]->resolved();
    if (last->value.start != last->value.end) d->rightEdge = last->rightEdge;
}

Derivation* Forest::token(std::uint32_t symbol, const Token& token) {
    Derivation* d = allocate(Derivation::noProduction, 0);
    d->value.symbol = symbol;
    d->value.start = token.start;
    d->value.end = token.end;
    d->value.line = token.line;
    d->value.height = 0;
    d->refs = 1;
    return d;
}

Derivation* Forest::committed(Value& value) {
    Derivation* d = allocate(Derivation::noProduction, 0);  // before the nodes change hands
    d->value = value;
    value.nodes = syntaxtree::SyntaxTreeNodeList{};
    d->committed = true;
    d->refs = 1;
    return d;
}

void Forest::release(Derivation* d) {
    if (--d->refs != 0) return;
    if (!d->childCount && !d->latest && !d->tie) {
        destroy(d);
        return;
    }
    // The derivations left without counts wait in a list threaded through themselves, so that
    // releasing needs no memory: it also runs when a parse that ran out of memory is taken down.
    Derivation* waiting = nullptr;
    auto drop = [&waiting](Derivation* n) {
        if (--n->refs != 0) return;
        n->nextReleased = waiting;
        waiting = n;
    };
    for (Derivation* n = d; n;) {
        for (std::uint16_t i = 0; i < n->childCount; ++i) drop(n->children[i]);
        if (n->latest) drop(n->latest);
        if (n->tie) drop(n->tie);
        destroy(n);
        n = waiting;
        if (n) waiting = n->nextReleased;
    }
}

void Forest::destroy(Derivation* d) {
    if (!d->value.nodes.empty()) syntaxtree::SyntaxTreeNodeList::deleteNodes(d->value.nodes);
    pool_.release(d, Derivation::bytes(d->capacity));
}

// ---- slots -------------------------------------------------------------------------------------

Forest::Slot& Forest::findSlot(std::uint64_t key) {
    std::size_t mask = slots_.size() - 1;
    // Fibonacci hashing: the top bits of the product depend on every bit of the key.
    std::size_t i = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - slotBits_));
    while (slots_[i].stamp == slotStamp_ && slots_[i].key != key) i = (i + 1) & mask;
    return slots_[i];
}

void Forest::growSlots() {
    std::vector<Slot> old(slots_.size() * 2, Slot{0, nullptr, 0});
    old.swap(slots_);
    ++slotBits_;
    for (const Slot& s : old)
        if (s.stamp == slotStamp_) findSlot(s.key) = s;
}

void Forest::nextLevel() {
    if (++slotStamp_ == 0) {
        for (Slot& s : slots_) s.stamp = 0;
        slotStamp_ = 1;
    }
    slotCount_ = 0;
}

bool Forest::sameDerivation(Derivation* d, std::uint32_t production, Derivation* const* kids, std::uint16_t count) {
    if (d->production != production || d->childCount != count) return false;
    for (std::uint16_t i = 0; i < count; ++i)
        if (d->children[i]->resolved() != kids[i]) return false;
    return true;
}

Derivation* Forest::derive(std::uint32_t production, Derivation* const* kids, std::uint16_t count, const Token& next,
                           std::uint32_t level, bool onlyIfNew) {
    const ParserTables::ProductionInfo& info = tables_.production(production);
    const std::uint32_t start = count ? kids[0]->value.start : next.start;
    const std::uint64_t key = slotKey(info.lhs, start);
    // What may run out of memory comes before the new derivation takes counts of its children:
    // room for one more slot (growing the table moves the slots), the derivation, its entry in
    // the level's list.
    if ((slotCount_ + 1) * 2 > slots_.size()) growSlots();
    Slot& slot = findSlot(key);
    Derivation* existing = slot.stamp == slotStamp_ ? slot.node : nullptr;
    if (existing && onlyIfNew) return nullptr;
    if (existing) {
        for (Derivation* d = existing; d; d = d->tie)
            if (sameDerivation(d, production, kids, count)) return existing;
    }
    Derivation* d = allocate(production, count);
    bornHere_.push_back(d);
    d->value.symbol = info.lhs;
    d->value.start = start;
    d->value.end = count ? kids[count - 1]->value.end : next.start;
    d->value.line = count ? kids[0]->value.line : next.line;
    std::uint32_t height = 0;
    for (std::uint16_t i = 0; i < count; ++i) {
        d->children[i] = hold(kids[i]);
        height = std::max(height, kids[i]->value.height + 1);
    }
    d->value.height = height;
    findEdges(d);
    d->born = level;
    statistics_.reductions++;
    if (!existing) {
        slot = Slot{key, d, slotStamp_};
        ++slotCount_;
        return d;
    }
    // Another derivation of the slot: it is compared once the level is complete, when the
    // derivations below it are settled too (a choice made earlier could rest on a child that a
    // later derivation of the child's own slot replaces).
    statistics_.merges++;
    if (!existing->contested) {
        existing->contested = true;
        contested_ = true;
    }
    Derivation* last = existing;
    while (last->tie) last = last->tie;
    last->tie = hold(d);
    return existing;
}

// ---- settling ----------------------------------------------------------------------------------

// The heights and ends of the level's derivations are computed again on the children chosen, then
// the derivations of a slot are compared in the order they were made. The first derivation stays
// in the slot and refers to the winner through `latest`; derivations as good as the winner stay
// as its ties; the others are dropped.
void Forest::settle(std::uint32_t level) {
    if (contested_) {
        for (Derivation* root : bornHere_) {
            if (root->born != level) continue;
            root->born = notThisLevel;
            settleStack_.push_back(Visit{root, 0, root->contested ? root->tie : nullptr});
            while (!settleStack_.empty()) {
                Visit& visit = settleStack_.back();
                Derivation* n = visit.node;
                // The children first, then the other derivations of a contested slot.
                Derivation* next = nullptr;
                while (!next && visit.index < n->childCount) {
                    Derivation* child = n->children[visit.index++];
                    if (child->born == level) next = child;
                }
                while (!next && visit.alternative) {
                    Derivation* t = visit.alternative;
                    visit.alternative = t->tie;
                    if (t->born == level) next = t;
                }
                if (next) {
                    next->born = notThisLevel;
                    settleStack_.push_back(Visit{next, 0, next->contested ? next->tie : nullptr});
                    continue;
                }
                // Height and end as the children finally chosen give them: a derivation never
                // ends before its last child.
                std::uint32_t height = 0;
                for (std::uint16_t i = 0; i < n->childCount; ++i)
                    height = std::max(height, n->children[i]->resolved()->value.height + 1);
                n->value.height = height;
                if (n->childCount) n->value.end = n->children[n->childCount - 1]->resolved()->value.end;
                findEdges(n);
                if (n->contested) settleSlot(n);
                settleStack_.pop_back();
            }
        }
        for (Derivation* loser : losers_) release(loser);
        losers_.clear();
        contested_ = false;
    }
    bornHere_.clear();
}

void Forest::settleSlot(Derivation* head) {
    // The comparisons may run out of memory: the derivations change hands only once they are all
    // done, and then without taking memory.
    alternatives_.clear();
    for (Derivation* t = head->tie; t; t = t->tie) alternatives_.push_back(t);
    if (losers_.capacity() - losers_.size() < alternatives_.size())
        losers_.reserve(std::max(2 * losers_.capacity(), losers_.size() + alternatives_.size()));
    Derivation* winner = head;
    kept_.clear();
    for (Derivation* t : alternatives_) {
        int result = compare(t, winner);
        if (result < 0) {
            kept_.clear();
            winner = t;
        } else if (result == 0) {
            statistics_.ambiguities++;
            kept_.push_back(t);
        }
    }
    // The chain's counts pass to the winner, to the derivations as good as the winner (kept_, in
    // the chain's order after the winner) and to `losers_`.
    head->contested = false;
    head->tie = nullptr;
    std::size_t k = 0;
    for (Derivation* t : alternatives_) {
        t->tie = nullptr;
        if (t == winner) continue;
        if (k < kept_.size() && kept_[k] == t)
            ++k;
        else
            losers_.push_back(t);
    }
    if (winner != head) head->latest = winner;
    Derivation** tail = &winner->tie;
    for (Derivation* kept : kept_) {
        *tail = kept;
        tail = &kept->tie;
    }
}

// -1 when x is the better derivation, 1 when y is, 0 when neither.
int Forest::compare(Derivation* x, Derivation* y) {
    int result = compareGreediness(x, y);
    if (result != 0) return result;
    if (x->value.height != y->value.height) return x->value.height < y->value.height ? -1 : 1;
    return 0;
}

// Greediness: the derivations below each side that the other side does not share, in the order
// (start, symbol, end), are walked together; the first difference decides. -1 when x wins, 1 when
// y wins, 0 when undecided.
//
// Neither the shared part nor what lies beyond the first difference is walked. The derivations
// below both sides are visited from the top in the order of their start, a parent before its
// children (at one start, greater height first), each marked with the sides it is reached from:
// when a derivation comes up, every parent it has on either side came before, so its marks are
// final. The derivations of one start are complete once the next start comes up, and are compared
// then. The walk ends at a difference, or once only derivations reached from both sides remain.
//
// A derivation tiles its text with its children, so whatever lies below it strictly inside its
// text is reached through it alone; only an empty derivation at its first or last position can
// hang below other derivations too. Hence below a shared derivation only its edges are walked,
// and only the edge its parent asked for (a chain of first or last children is skipped at once,
// see leftEdge), and when each side holds a derivation of its own over the same text, a pair,
// what lies strictly inside that text depends on the pair alone: once walked, its result is kept,
// and later walks only follow the pair's last edge, to the empty derivations at its end.
int Forest::compareGreediness(Derivation* x, Derivation* y) {
    enum : std::uint8_t { leftSide = 1, rightSide = 2, bothSides = 3 };
    const std::uint32_t stamp = ++walkStamp_;
    auto later = [](const Derivation* a, const Derivation* b) {
        if (a->value.start != b->value.start) return a->value.start > b->value.start;
        return a->value.height < b->value.height;
    };
    auto reached = [stamp](const Derivation* d) { return d->markA == stamp || d->markB == stamp; };
    auto oneSided = [stamp](const Derivation* d) { return (d->markA == stamp) != (d->markB == stamp); };
    std::size_t oneSidedLeft = 0;
    // Reaches a derivation from a parent of the given sides, for the given edges.
    auto reach = [&](Derivation* d, bool fromX, bool fromY, std::uint8_t edges) {
        if (!reached(d)) {
            if (fromX) d->markA = stamp;
            if (fromY) d->markB = stamp;
            d->edges = edges;
            frontier_.push_back(d);
            std::push_heap(frontier_.begin(), frontier_.end(), later);
            if (fromX != fromY) ++oneSidedLeft;
            return;
        }
        const bool wasOneSided = oneSided(d);
        if (fromX) d->markA = stamp;
        if (fromY) d->markB = stamp;
        d->edges |= edges;
        if (wasOneSided && !oneSided(d)) --oneSidedLeft;
    };
    // Below a derivation, the way to the empty derivations at its first or last position.
    auto reachEdge = [&](Derivation* n, std::uint8_t edge, bool fromX, bool fromY) {
        Derivation* e = edge == leftSide ? n->leftEdge : n->rightEdge;
        if (e != n) return reach(e, fromX, fromY, edge);
        for (std::uint16_t i = 0; i < n->childCount; ++i) {
            Derivation* child = n->children[i]->resolved();
            if (edge == leftSide ? child->value.start == n->value.start : child->value.end == n->value.end)
                reach(child, fromX, fromY, edge);
        }
    };
    frontier_.clear();
    sideX_.clear();
    sideY_.clear();
    known_.clear();
    recording_.clear();
    reach(x, true, false, bothSides);
    reach(y, false, true, bothSides);
    int result = 0;
    while (oneSidedLeft > 0) {
        std::pop_heap(frontier_.begin(), frontier_.end(), later);
        Derivation* n = frontier_.back();
        frontier_.pop_back();
        const bool fromX = n->markA == stamp, fromY = n->markB == stamp;
        const std::uint32_t start = n->value.start;
        if (fromX != fromY) --oneSidedLeft;
        // Inside a pair whose result is known only the way to its end is followed.
        while (!known_.empty() && known_.back().end <= start) known_.pop_back();
        const bool skipped = !known_.empty() && known_.back().start < start;
        if (fromX != fromY && !skipped) (fromX ? sideX_ : sideY_).push_back(n);
        if (!n->committed) {
            if (skipped) {
                if (n->value.end == known_.back().end) reachEdge(n, rightSide, fromX, fromY);
            } else if (fromX && fromY) {
                if (n->edges & leftSide) reachEdge(n, leftSide, true, true);
                if (n->edges & rightSide) reachEdge(n, rightSide, true, true);
            } else {
                for (std::uint16_t i = 0; i < n->childCount; ++i) reach(n->children[i]->resolved(), fromX, fromY, bothSides);
            }
        }
        if (oneSidedLeft > 0 && frontier_.front()->value.start == start) continue;
        // Every derivation of this start is known.
        if ((result = compareOneStart(start)) != 0 || (result = pairsFrom(start)) != 0) break;
        sideX_.clear();
        sideY_.clear();
    }
    // The pairs still being walked end here: with the decision, or undecided.
    for (const Stretch& s : recording_) insideOfPair_[s.pair] = result;
    return result;
}

// Compares the derivations of one start that only one side holds, sideX_ and sideY_: -1 when x
// wins, 1 when y wins, 0 when they tell nothing.
int Forest::compareOneStart(std::uint32_t start) {
    // The pairs walked for the first time that end before this start were undecided inside.
    // Their texts nest, so the innermost ones are on top.
    while (!recording_.empty() && recording_.back().end <= start) {
        insideOfPair_[recording_.back().pair] = 0;
        recording_.pop_back();
    }
    if (sideX_.empty() || sideY_.empty()) return 0;
    auto order = [](const Derivation* a, const Derivation* b) {
        if (a->value.symbol != b->value.symbol) return a->value.symbol < b->value.symbol;
        return a->value.end < b->value.end;
    };
    std::stable_sort(sideX_.begin(), sideX_.end(), order);
    std::stable_sort(sideY_.begin(), sideY_.end(), order);
    std::size_t ix = 0, iy = 0;
    while (ix < sideX_.size() && iy < sideY_.size()) {
        const Derivation* a = sideX_[ix];
        const Derivation* b = sideY_[iy];
        if (a->value.symbol != b->value.symbol)
            (a->value.symbol < b->value.symbol ? ix : iy)++;
        else if (a->value.end != b->value.end)
            return a->value.end > b->value.end ? -1 : 1;
        else if (a->childCount != b->childCount)
            return a->childCount < b->childCount ? -1 : 1;
        else
            ++ix, ++iy;
    }
    return 0;
}

// Finds the pairs that start here (for each end, the highest derivation of each side) and what
// is known of their insides: a decision there is the walk's next one; an undecided inside is
// skipped; an inside not walked before is recorded as it is walked.
int Forest::pairsFrom(std::uint32_t start) {
    // Each side by end, the highest first at each end; a long left-recursive list puts one
    // derivation per item at a single start.
    auto byEnd = [](const Derivation* a, const Derivation* b) {
        if (a->value.end != b->value.end) return a->value.end < b->value.end;
        return a->value.height > b->value.height;
    };
    std::sort(sideX_.begin(), sideX_.end(), byEnd);
    std::sort(sideY_.begin(), sideY_.end(), byEnd);
    // Ends in increasing order: an inside that decides is the first part of every longer one.
    const std::size_t recordedBefore = recording_.size();
    std::size_t ix = 0, iy = 0;
    while (ix < sideX_.size() && iy < sideY_.size()) {
        const std::uint32_t endX = sideX_[ix]->value.end, endY = sideY_[iy]->value.end;
        if (endX != endY || endX == start) {
            if (endX <= endY) ++ix;
            if (endY <= endX) ++iy;
            continue;
        }
        const PairKey pair{sideX_[ix]->serial, sideY_[iy]->serial};
        while (ix < sideX_.size() && sideX_[ix]->value.end == endX) ++ix;
        while (iy < sideY_.size() && sideY_[iy]->value.end == endX) ++iy;
        auto found = insideOfPair_.find(pair);
        if (found == insideOfPair_.end()) {
            recording_.push_back(Stretch{start, endX, pair});
        } else if (found->second != 0) {
            // The shorter pairs found here are decided before their end: nothing is known of them.
            recording_.resize(recordedBefore);
            return found->second;
        } else if (known_.empty() || known_.back().end < endX) {
            known_.push_back(Stretch{start, endX, pair});
        }
    }
    // The pairs found here nest in one another: the innermost goes on top.
    std::reverse(recording_.begin() + static_cast<std::ptrdiff_t>(recordedBefore), recording_.end());
    return 0;
}

}  // namespace glr
