#include "Parser.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <vector>

namespace glr {

using syntaxtree::cSyntaxTreeNode;
using syntaxtree::SyntaxTreeNodeList;
using syntaxtree::Text;

namespace {

constexpr std::uint32_t noProduction = 0xffffffffu;
constexpr std::uint32_t notThisLevel = 0xffffffffu;  // PNode::born of tokens and of settled nodes
constexpr std::uint32_t commitInterval = 32;  // tokens between two runs of actions on a single stack

// Fixed-size blocks recycled through free lists, one list per size in words.
class Pool {
public:
    Pool() = default;
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;
    ~Pool() {
        for (void* chunk : chunks_) ::operator delete(chunk);
    }
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer sees every block on its own, so that a use after release is caught.
    void* allocate(std::size_t bytes) { return ::operator new(bytes); }
    void release(void* block, std::size_t) { ::operator delete(block); }
#else
    void* allocate(std::size_t bytes) {
        std::size_t words = (bytes + 7) / 8;
        if (words >= free_.size()) free_.resize(words + 1, nullptr);
        if (void* block = free_[words]) {
            free_[words] = *static_cast<void**>(block);
            return block;
        }
        std::size_t size = words * 8;
        if (left_ < size) {
            std::size_t chunkSize = std::max<std::size_t>(size, 256 * 1024);
            chunks_.push_back(::operator new(chunkSize));
            next_ = static_cast<char*>(chunks_.back());
            left_ = chunkSize;
        }
        void* block = next_;
        next_ += size;
        left_ -= size;
        return block;
    }
    void release(void* block, std::size_t bytes) {
        std::size_t words = (bytes + 7) / 8;
        *static_cast<void**>(block) = free_[words];
        free_[words] = block;
    }
#endif

private:
    std::vector<void*> chunks_;
    std::vector<void*> free_;
    char* next_ = nullptr;
    std::size_t left_ = 0;
};

// A parse node: one derivation of a symbol over a stretch of text, or a token. Derivations of
// the same symbol with the same start and the same start of the following token are merged:
// the better one stays, a worse one is dropped, an equally good one is kept as a tie. They all
// arise at one level of the parse (before one token), and are settled when that level is done.
struct PNode {
    std::uint32_t symbol;
    std::uint32_t production;  // noProduction for a token
    std::uint32_t start, end;  // end: after the last character (the next token's start when empty)
    std::int32_t line;         // line at start
    std::uint32_t height;
    std::uint32_t refs;
    std::uint32_t itemCount;   // groups, once committed: number of items
    std::uint32_t markA, markB;
    std::uint32_t born;        // the level the derivation was made at, until it is settled
    std::uint16_t childCount;
    std::uint16_t capacity;  // children the block was allocated for
    bool committed;
    bool expanded;
    bool contested;  // the first derivation of its slot, with other derivations in `tie` to settle
    PNode* latest;  // the derivation that replaced this one, if any
    PNode* tie;     // an equally good derivation
    SyntaxTreeNodeList value;
    PNode* children[1];  // childCount entries

    static std::size_t bytes(std::size_t children) {
        return offsetof(PNode, children) + sizeof(PNode*) * std::max<std::size_t>(children, 1);
    }
};

struct StackNode;
struct Link {
    StackNode* to;
    PNode* node;
    Link* next;
};
struct StackNode {
    std::uint32_t state;
    std::uint32_t level;
    std::uint32_t refs;
    bool processed;  // its reductions have been queued at this level
    Link* links;     // the first link is `first` itself, the others are allocated
    Link* lastLink;
    Link first;
};

PNode* resolve(PNode* node) {
    while (node->latest) node = node->latest;
    return node;
}

}  // namespace

// State of one parse.
struct Parser::Run {
    Run(Parser& parser, const Text& source, cSyntaxTreeNode* root)
        : parser(parser), tables(parser.tables_), source(source), text(source.view()), root(root),
          scanner(parser.vocabulary_, text) {
        const std::uint32_t states = tables.stateCount();
        headOf[0].assign(states, nullptr);
        headOf[1].assign(states, nullptr);
        headStamp[0].assign(states, 0);
        headStamp[1].assign(states, 0);
    }

    ~Run() {
        for (StackNode* head : heads) release(head);
        heads.clear();
        if (acceptNode) release(acceptNode);
    }

    Parser& parser;
    const ParserTables& tables;
    const Text& source;
    std::string_view text;
    cSyntaxTreeNode* root;
    Scanner scanner;
    Pool pool;

    // The current level: the stack heads before the token at `token`.
    std::uint32_t level = 0;
    Token token{};
    std::vector<StackNode*> heads;  // owning
    std::vector<StackNode*> headOf[2];
    std::vector<std::uint32_t> headStamp[2];
    std::uint32_t lastCommitLevel = 0;
    PNode* acceptNode = nullptr;
    StackNode* bottom = nullptr;

    // Reductions waiting to run at this level.
    struct Task {
        StackNode* head;
        std::uint32_t production;
        Link* required;  // only paths through this link, or all when null
    };
    std::vector<Task> tasks;
    std::size_t nextTask = 0;
    std::vector<StackNode*> toProcess;
    std::size_t nextToProcess = 0;
    std::vector<StackNode*> stackScratch, nextHeads;
    std::vector<PNode*> commitScratch;
    std::vector<Link*> chainScratch;
    // Paths found by findPaths: their bases, and `length` kids each, left to right.
    std::vector<StackNode*> pathBases;
    std::vector<PNode*> pathKids;

    // Derivations made at this level, by (symbol, start).
    struct Slot {
        std::uint64_t key;
        PNode* node;
        std::uint32_t stamp;
    };
    std::vector<Slot> slots = std::vector<Slot>(1024, Slot{0, nullptr, 0});
    unsigned slotBits = 10;  // slots.size() == 1 << slotBits
    std::uint32_t slotStamp = 1;
    std::uint32_t slotCount = 0;

    std::uint32_t walkStamp = 0;
    // Derivations made at this level, and whether a slot got more than one.
    std::vector<PNode*> bornHere;
    bool contested = false;
    struct Visit {
        PNode* node;
        std::uint32_t index;  // the next child to visit
        PNode* alternative;   // the next other derivation to visit, for a contested slot
    };
    std::vector<Visit> settleStack;
    std::vector<PNode*> alternatives, kept, losers;
    std::vector<PNode*> walkStack, sideX, sideY;
    std::vector<Text> lineTexts;
    std::unordered_map<std::int32_t, Text> otherLineTexts;

    // ---- memory ------------------------------------------------------------------------------

    PNode* newPNode(std::uint32_t symbol, std::uint32_t production, std::uint16_t childCount) {
        auto* node = static_cast<PNode*>(pool.allocate(PNode::bytes(childCount)));
        node->symbol = symbol;
        node->production = production;
        node->refs = 0;
        node->itemCount = 0;
        node->markA = node->markB = 0;
        node->childCount = childCount;
        node->capacity = childCount;
        node->born = notThisLevel;
        node->committed = false;
        node->expanded = false;
        node->contested = false;
        node->latest = nullptr;
        node->tie = nullptr;
        node->value = SyntaxTreeNodeList{};
        return node;
    }

    // Gives back one count on a parse node; a node left without counts is released with what
    // only it held.
    void release(PNode* node) {
        if (--node->refs != 0) return;
        if (!node->childCount && !node->latest && !node->tie) {
            destroy(node);
            return;
        }
        walkStack.clear();
        walkStack.push_back(node);
        while (!walkStack.empty()) {
            PNode* n = walkStack.back();
            walkStack.pop_back();
            for (std::uint16_t i = 0; i < n->childCount; ++i)
                if (--n->children[i]->refs == 0) walkStack.push_back(n->children[i]);
            if (n->latest && --n->latest->refs == 0) walkStack.push_back(n->latest);
            if (n->tie && --n->tie->refs == 0) walkStack.push_back(n->tie);
            destroy(n);
        }
    }
    void destroy(PNode* node) {
        if (!node->value.empty()) SyntaxTreeNodeList::deleteNodes(node->value);
        pool.release(node, PNode::bytes(node->capacity));
    }
    static PNode* hold(PNode* node) {
        node->refs++;
        return node;
    }

    StackNode* newStackNode(std::uint32_t state, std::uint32_t atLevel) {
        auto* node = static_cast<StackNode*>(pool.allocate(sizeof(StackNode)));
        *node = StackNode{state, atLevel, 0, false, nullptr, nullptr, Link{}};
        return node;
    }
    static StackNode* hold(StackNode* node) {
        node->refs++;
        return node;
    }
    void release(StackNode* node) {
        // Down a chain of single links without a list; a node with several links keeps the
        // others for later.
        std::vector<StackNode*>& pending = stackScratch;
        for (;;) {
            while (node && --node->refs == 0) {
                StackNode* below = nullptr;
                for (Link* link = node->links; link;) {
                    Link* following = link->next;
                    if (below) pending.push_back(below);
                    below = link->to;
                    release(link->node);
                    if (link != &node->first) pool.release(link, sizeof(Link));
                    link = following;
                }
                pool.release(node, sizeof(StackNode));
                node = below;
            }
            if (pending.empty()) return;
            node = pending.back();
            pending.pop_back();
        }
    }
    Link* addLink(StackNode* from, StackNode* to, PNode* node) {
        auto* link = from->links ? static_cast<Link*>(pool.allocate(sizeof(Link))) : &from->first;
        *link = Link{hold(to), hold(node), nullptr};
        // Appended, so that paths are found in the order the links were made.
        if (from->lastLink)
            from->lastLink->next = link;
        else
            from->links = link;
        from->lastLink = link;
        return link;
    }

    // ---- heads of the current and the next level ---------------------------------------------

    StackNode* headAt(std::uint32_t lvl, std::uint32_t state) {
        std::uint32_t side = lvl & 1;
        return headStamp[side][state] == lvl + 1 ? headOf[side][state] : nullptr;
    }
    void clearHead(std::uint32_t lvl, std::uint32_t state) { headStamp[lvl & 1][state] = 0; }
    void setHead(std::uint32_t lvl, std::uint32_t state, StackNode* node) {
        std::uint32_t side = lvl & 1;
        headStamp[side][state] = lvl + 1;
        headOf[side][state] = node;
    }

    // ---- merging of derivations ---------------------------------------------------------------

    std::uint64_t slotKey(std::uint32_t symbol, std::uint32_t start) { return (std::uint64_t{symbol} << 32) | start; }

    Slot& findSlot(std::uint64_t key) {
        std::size_t mask = slots.size() - 1;
        // Fibonacci hashing: the top bits of the product depend on every bit of the key.
        std::size_t i = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - slotBits));
        while (slots[i].stamp == slotStamp && slots[i].key != key) i = (i + 1) & mask;
        return slots[i];
    }
    // Puts a node into an empty slot found for its key (the slot is invalid afterwards).
    void claimSlot(Slot& slot, std::uint64_t key, PNode* node) {
        slot = Slot{key, node, slotStamp};
        if (++slotCount * 2 <= slots.size()) return;
        std::vector<Slot> old(slots.size() * 2, Slot{0, nullptr, 0});
        old.swap(slots);
        ++slotBits;
        for (const Slot& s : old)
            if (s.stamp == slotStamp) findSlot(s.key) = s;
    }
    void newLevelSlots() {
        if (++slotStamp == 0) {
            for (Slot& s : slots) s.stamp = 0;
            slotStamp = 1;
        }
        slotCount = 0;
    }

    // Greediness: -1 when x wins, 1 when y wins, 0 when undecided.
    int compareGreediness(PNode* x, PNode* y) {
        ++walkStamp;
        collect(y, &PNode::markB, sideY);
        collect(x, &PNode::markA, sideX);
        auto unshared = [&](std::vector<PNode*>& side, std::uint32_t PNode::*otherMark) {
            side.erase(std::remove_if(side.begin(), side.end(), [&](PNode* n) { return n->*otherMark == walkStamp; }),
                       side.end());
            std::stable_sort(side.begin(), side.end(), [](const PNode* a, const PNode* b) {
                if (a->start != b->start) return a->start < b->start;
                if (a->symbol != b->symbol) return a->symbol < b->symbol;
                return a->end < b->end;
            });
        };
        unshared(sideX, &PNode::markB);
        unshared(sideY, &PNode::markA);
        std::size_t ix = 0, iy = 0;
        while (ix < sideX.size() && iy < sideY.size()) {
            const PNode* a = sideX[ix];
            const PNode* b = sideY[iy];
            if (a->start != b->start) {
                (a->start < b->start ? ix : iy)++;
            } else if (a->symbol != b->symbol) {
                (a->symbol < b->symbol ? ix : iy)++;
            } else if (a->end != b->end) {
                return a->end > b->end ? -1 : 1;
            } else if (a->childCount != b->childCount) {
                return a->childCount < b->childCount ? -1 : 1;
            } else {
                ++ix, ++iy;
            }
        }
        return 0;
    }

    // The nodes reachable from `from` through the current derivations, marked with this walk.
    void collect(PNode* from, std::uint32_t PNode::*mark, std::vector<PNode*>& out) {
        out.clear();
        walkStack.clear();
        walkStack.push_back(from);
        from->*mark = walkStamp;
        while (!walkStack.empty()) {
            PNode* n = walkStack.back();
            walkStack.pop_back();
            out.push_back(n);
            if (n->committed) continue;
            for (std::uint16_t i = 0; i < n->childCount; ++i) {
                PNode* child = resolve(n->children[i]);
                if (child->*mark == walkStamp) continue;
                child->*mark = walkStamp;
                walkStack.push_back(child);
            }
        }
    }

    // -1 when x is the better derivation, 1 when y is, 0 when neither.
    int compare(PNode* x, PNode* y) {
        int result = compareGreediness(x, y);
        if (result != 0) return result;
        if (x->height != y->height) return x->height < y->height ? -1 : 1;
        return 0;
    }

    static bool sameDerivation(PNode* d, std::uint32_t production, PNode* const* kids, std::uint16_t count) {
        if (d->production != production || d->childCount != count) return false;
        for (std::uint16_t i = 0; i < count; ++i)
            if (resolve(d->children[i]) != kids[i]) return false;
        return true;
    }

    // The parse node for a reduction of `production` over `kids` (resolved), merged with the
    // derivations of the same symbol and start made at this level. With `onlyIfNew`, gives null
    // instead when such a derivation exists.
    PNode* derive(std::uint32_t production, PNode* const* kids, std::uint16_t count, bool onlyIfNew = false) {
        const ParserTables::ProductionInfo& info = tables.production(production);
        std::uint32_t start = count ? kids[0]->start : token.start;
        std::uint64_t key = slotKey(info.lhs, start);
        Slot& slot = findSlot(key);
        PNode* existing = slot.stamp == slotStamp ? slot.node : nullptr;
        if (existing && onlyIfNew) return nullptr;
        if (existing) {
            for (PNode* d = existing; d; d = d->tie)
                if (sameDerivation(d, production, kids, count)) return existing;
        }
        PNode* node = newPNode(info.lhs, production, count);
        node->start = start;
        node->end = count ? kids[count - 1]->end : token.start;
        node->line = count ? kids[0]->line : token.line;
        std::uint32_t height = 0;
        for (std::uint16_t i = 0; i < count; ++i) {
            node->children[i] = hold(kids[i]);
            height = std::max(height, kids[i]->height + 1);
        }
        node->height = height;
        node->born = level;
        bornHere.push_back(node);
        parser.statistics_.reductions++;
        if (!existing) {
            claimSlot(slot, key, node);
            return node;
        }
        // Another derivation of the slot: it is compared once the level is complete, when the
        // derivations below it are settled too (a choice made earlier could rest on a child
        // that a later derivation of the child's own slot replaces).
        parser.statistics_.merges++;
        if (!existing->contested) {
            existing->contested = true;
            contested = true;
        }
        PNode* last = existing;
        while (last->tie) last = last->tie;
        last->tie = hold(node);
        return existing;
    }

    // Settles the slots of this level that got several derivations, each after everything below
    // it: the heights and ends of the level's derivations are computed again on the children chosen,
    // then the derivations of a slot are compared in the order they were made. The first
    // derivation stays in the slot and refers to the winner through `latest`; derivations as
    // good as the winner stay as its ties; the others are dropped.
    void settle() {
        if (contested) {
            for (PNode* root : bornHere) {
                if (root->born != level) continue;
                root->born = notThisLevel;
                settleStack.push_back(Visit{root, 0, root->contested ? root->tie : nullptr});
                while (!settleStack.empty()) {
                    Visit& visit = settleStack.back();
                    PNode* n = visit.node;
                    // The children first, then the other derivations of a contested slot.
                    PNode* next = nullptr;
                    while (!next && visit.index < n->childCount) {
                        PNode* child = n->children[visit.index++];
                        if (child->born == level) next = child;
                    }
                    while (!next && visit.alternative) {
                        PNode* t = visit.alternative;
                        visit.alternative = t->tie;
                        if (t->born == level) next = t;
                    }
                    if (next) {
                        next->born = notThisLevel;
                        settleStack.push_back(Visit{next, 0, next->contested ? next->tie : nullptr});
                        continue;
                    }
                    // Height and end as the children finally chosen give them: a node never ends
                    // before its last child.
                    std::uint32_t height = 0;
                    for (std::uint16_t i = 0; i < n->childCount; ++i) height = std::max(height, resolve(n->children[i])->height + 1);
                    n->height = height;
                    if (n->childCount) n->end = resolve(n->children[n->childCount - 1])->end;
                    if (n->contested) settleSlot(n);
                    settleStack.pop_back();
                }
            }
            for (PNode* loser : losers) release(loser);
            losers.clear();
            contested = false;
        }
        bornHere.clear();
    }

    void settleSlot(PNode* head) {
        head->contested = false;
        alternatives.clear();
        for (PNode* t = head->tie; t;) {  // the chain's counts pass to `alternatives`
            PNode* following = t->tie;
            t->tie = nullptr;
            alternatives.push_back(t);
            t = following;
        }
        head->tie = nullptr;
        PNode* winner = head;
        kept.clear();
        for (PNode* t : alternatives) {
            int result = compare(t, winner);
            if (result < 0) {
                for (PNode* k : kept) losers.push_back(k);
                kept.clear();
                if (winner != head) losers.push_back(winner);
                winner = t;
            } else if (result > 0) {
                losers.push_back(t);
            } else {
                parser.statistics_.ambiguities++;
                kept.push_back(t);
            }
        }
        if (winner != head) head->latest = winner;
        PNode** tail = &winner->tie;
        for (PNode* k : kept) {
            *tail = k;
            tail = &k->tie;
        }
    }

    // ---- the parse ----------------------------------------------------------------------------

    void queueReductions(StackNode* head, Link* required) {
        tables.forEachReduction(head->state, token.terminal, [&](std::uint32_t production) {
            if (!required || tables.production(production).length != 0) tasks.push_back(Task{head, production, required});
        });
    }

    // Every path of `length` links down from `head` (through `required` when given), into
    // pathBases and pathKids.
    void findPaths(StackNode* head, std::uint32_t length, Link* required) {
        pathBases.clear();
        pathKids.clear();
        struct Frame {
            Link* link;
            bool through;
        };
        Frame frames[64];
        PNode* kids[64];
        std::uint32_t depth = 0;
        frames[0] = Frame{head->links, false};
        for (;;) {
            Frame& frame = frames[depth];
            if (!frame.link) {
                if (depth == 0) break;
                --depth;
                frames[depth].link = frames[depth].link->next;
                continue;
            }
            Link* link = frame.link;
            kids[length - 1 - depth] = resolve(link->node);
            bool through = frame.through || link == required;
            if (depth + 1 == length) {
                if (!required || through) {
                    pathBases.push_back(link->to);
                    pathKids.insert(pathKids.end(), kids, kids + length);
                }
                frame.link = link->next;
                continue;
            }
            ++depth;
            frames[depth] = Frame{link->to->links, through};
        }
    }

    void reduce(const Task& task) {
        const ParserTables::ProductionInfo& info = tables.production(task.production);
        const std::uint32_t length = info.length;
        if (!task.required) {
            // Most stacks have a single path below the head: follow it without a search.
            PNode* kids[64];
            StackNode* node = task.head;
            std::uint32_t k = length;
            while (k > 0 && node->links == node->lastLink) {
                kids[--k] = resolve(node->links->node);
                node = node->links->to;
            }
            if (k == 0) {
                parser.statistics_.paths++;
                reducePath(task.production, info, node, kids);
                return;
            }
        }
        findPaths(task.head, length, task.required);
        parser.statistics_.paths += pathBases.size();
        for (std::size_t i = 0; i < pathBases.size(); ++i)
            reducePath(task.production, info, pathBases[i], pathKids.data() + i * length);
    }

    void reducePath(std::uint32_t production, const ParserTables::ProductionInfo& info, StackNode* base, PNode* const* kids) {
        if (production == 0) {
            // start -> first symbol: the text is accepted when the end is reached.
            if (base == bottom && token.terminal == tables.endOfText()) {
                PNode* node = kids[0];
                if (acceptNode != node) {
                    if (acceptNode) release(acceptNode);
                    acceptNode = hold(node);
                }
            }
            return;
        }
        PNode* node = derive(production, kids, info.length);
        std::uint32_t target = tables.transition(base->state, info.lhs);
        StackNode* head = headAt(level, target);
        if (!head) {
            head = newStackNode(target, level);
            setHead(level, target, head);
            heads.push_back(hold(head));
            addLink(head, base, node);
            toProcess.push_back(head);
            return;
        }
        for (Link* link = head->links; link; link = link->next)
            if (link->to == base) return;  // the same stretch again: merged into the link's node
        Link* link = addLink(head, base, node);
        // Heads whose reductions were already queued must also reduce through the new link.
        for (StackNode* other : heads)
            if (other->processed) queueReductions(other, link);
    }

    bool isHeadHere(StackNode* node) { return node->level == level && headAt(level, node->state) == node; }

    // From a head not yet processed, runs the reductions that leave no choice as a plain LR
    // parser would: while the head's state allows exactly one action for the token, a reduction
    // over a single path, whose result is new at this level and leads to a state no other head
    // has. The old top of the stack is then given up at once (no other head can link to it any
    // more, since it is no longer found as a head). Gives the head where this stops; anything
    // else is left to the general reductions. A path may not pass through another head of this
    // level, since that one may still get new links that the path would have to be reduced over.
    StackNode* reduceDeterministic(StackNode* top) {
        const std::uint32_t shiftSymbol = tables.firstTerminal() + token.terminal;
        for (;;) {
            const std::uint32_t production = tables.onlyReduction(top->state, token.terminal);
            if (production == ParserTables::noState || production == 0) break;
            if (token.terminal != tables.endOfText() && tables.transition(top->state, shiftSymbol) != ParserTables::noState)
                break;
            const ParserTables::ProductionInfo& info = tables.production(production);
            PNode* kids[64];
            StackNode* base = top;
            std::uint32_t k = info.length;
            while (k > 0 && base->links == base->lastLink && (base == top || !isHeadHere(base))) {
                kids[--k] = resolve(base->links->node);
                base = base->links->to;
            }
            if (k > 0) break;
            const std::uint32_t target = tables.transition(base->state, info.lhs);
            if (headAt(level, target)) break;
            PNode* node = derive(production, kids, info.length, true);
            if (!node) break;
            clearHead(level, top->state);
            if (info.length > 0 && top->refs == 1) {
                // The old top goes: its node becomes the new top, linked to the base.
                Link old = top->first;
                top->first = Link{hold(base), hold(node), nullptr};
                top->state = target;
                release(old.node);
                release(old.to);
            } else {
                // The new top takes the old one's place among the heads; the old one stays only
                // as long as links hold it.
                StackNode* next = newStackNode(target, level);
                addLink(next, base, node);
                auto at = std::find(heads.rbegin(), heads.rend(), top);
                *at = hold(next);
                release(top);
                top = next;
            }
            setHead(level, top->state, top);
        }
        return top;
    }

    // Runs every reduction at this level before the current token.
    void reduceAll() {
        toProcess.assign(heads.begin(), heads.end());
        nextToProcess = 0;
        tasks.clear();
        nextTask = 0;
        while (nextToProcess < toProcess.size() || nextTask < tasks.size()) {
            if (nextTask < tasks.size()) {
                Task task = tasks[nextTask++];
                reduce(task);
                continue;
            }
            StackNode* head = toProcess[nextToProcess++];
            if (head->processed) continue;
            // While it is the only head, a plain LR parser's steps are enough; with several
            // heads at a level, their links cross and the general reductions pay off.
            if (heads.size() == 1) head = reduceDeterministic(head);
            head->processed = true;
            queueReductions(head, nullptr);
        }
        settle();
        parser.statistics_.maxHeads = std::max<std::uint64_t>(parser.statistics_.maxHeads, heads.size());

    }

    // Shifts the current token on every head that can take it; false when none can.
    bool shift() {
        PNode* tokenNode = newPNode(tables.firstTerminal() + token.terminal, noProduction, 0);
        tokenNode->start = token.start;
        tokenNode->end = token.end;
        tokenNode->line = token.line;
        tokenNode->height = 0;
        tokenNode->refs = 1;
        std::vector<StackNode*>& next = nextHeads;
        next.clear();
        const std::uint32_t nextLevel = level + 1;
        for (StackNode* head : heads) {
            std::uint32_t target = tables.transition(head->state, tables.firstTerminal() + token.terminal);
            if (target == ParserTables::noState) continue;
            StackNode* node = headAt(nextLevel, target);
            if (!node) {
                node = newStackNode(target, nextLevel);
                setHead(nextLevel, target, node);
                next.push_back(hold(node));
            }
            addLink(node, head, tokenNode);
        }
        release(tokenNode);
        for (StackNode* head : heads) release(head);
        heads.swap(next);
        parser.statistics_.headSum += heads.size();
        if (heads.size() == 1) parser.statistics_.singleHeadLevels++;
        if (heads.empty()) return false;
        ++level;
        newLevelSlots();
        return true;
    }

    // ---- actions ------------------------------------------------------------------------------

    const Text& lineText(std::int32_t line) {
        if (line >= 0 && line < (1 << 22)) {
            if (static_cast<std::size_t>(line) >= lineTexts.size()) lineTexts.resize(static_cast<std::size_t>(line) + 1024);
            Text& text = lineTexts[static_cast<std::size_t>(line)];
            if (text.isNull()) text = Text::copyOf(std::to_string(line));
            return text;
        }
        auto [it, isNew] = otherLineTexts.try_emplace(line);
        if (isNew) it->second = Text::copyOf(std::to_string(line));
        return it->second;
    }

    SyntaxTreeNodeList take(PNode* node) {
        SyntaxTreeNodeList value = node->value;
        node->value = SyntaxTreeNodeList{};
        return value;
    }

    cSyntaxTreeNode* makeNode(std::int32_t nodeType, std::uint32_t start, std::uint32_t end, const Text* tokenId) {
        return cSyntaxTreeNode::create(parser.nodeTypes_[static_cast<std::size_t>(nodeType)], source.slice(start, end - start),
                                       tokenId ? *tokenId : Text());
    }

    // Runs the action of a derivation whose children are committed.
    void act(PNode* n) {
        if (n->production == noProduction) return;
        const ParserTables::ProductionInfo& info = tables.production(n->production);
        PNode** kids = n->children;
        const std::uint16_t count = n->childCount;
        if (info.group) {
            // The items of a group: X? is X or nothing, X* is (X*) X or nothing.
            if (count == 0) {
                n->itemCount = 0;
            } else if (count == 1) {
                n->itemCount = 1;
                n->value = take(kids[0]);
            } else {
                n->itemCount = kids[0]->itemCount + 1;
                n->value = take(kids[0]);
                SyntaxTreeNodeList::CAT(n->value, take(kids[1]));
            }
            return;
        }
        switch (info.action) {
        case ActionKind::None:
        case ActionKind::Drop:
            break;
        case ActionKind::Leaf:
        case ActionKind::Node: {
            cSyntaxTreeNode* node = makeNode(info.nodeType, kids[0]->start, kids[count - 1]->end, &lineText(kids[0]->line));
            for (std::uint16_t i = 0; i < count; ++i) node->addChildren(take(kids[i]));
            n->value = SyntaxTreeNodeList::of(node);
            break;
        }
        case ActionKind::GroupNode: {
            PNode* group = kids[0];
            cSyntaxTreeNode* node = group->itemCount
                                        ? makeNode(info.nodeType, group->start, group->end, &lineText(group->line))
                                        : cSyntaxTreeNode::create(parser.nodeTypes_[static_cast<std::size_t>(info.nodeType)],
                                                                  parser.emptyText_, Text());
            node->addChildren(take(group));
            n->value = SyntaxTreeNodeList::of(node);
            break;
        }
        case ActionKind::Join:
        case ActionKind::GroupJoin:
            for (std::uint16_t i = 0; i < count; ++i) SyntaxTreeNodeList::CAT(n->value, take(kids[i]));
            break;
        case ActionKind::Root:
            root->setSharedText(source.slice(kids[0]->start, kids[count - 1]->end - kids[0]->start));
            for (std::uint16_t i = 0; i < count; ++i) root->addChildren(take(kids[i]));
            break;
        }
    }

    // Runs the actions of the chosen derivations below `top`, children first, and releases
    // what the parse no longer needs. Returns the committed node that stands for `top`.
    PNode* commit(PNode* top) {
        top = resolve(top);
        std::vector<PNode*>& stack = commitScratch;
        stack.clear();
        stack.push_back(top);
        while (!stack.empty()) {
            PNode* n = stack.back();
            if (n->committed) {
                stack.pop_back();
                continue;
            }
            if (!n->expanded) {
                n->expanded = true;
                if (n->tie) {
                    // Equally good readings that no rule told apart: the first one is taken.
                    parser.unresolved_++;
                    PNode* tie = n->tie;
                    n->tie = nullptr;
                    release(tie);
                }
                for (std::uint16_t i = n->childCount; i-- > 0;) {
                    PNode* child = resolve(n->children[i]);
                    if (child != n->children[i]) {
                        hold(child);
                        release(n->children[i]);
                        n->children[i] = child;
                    }
                    if (!child->committed) stack.push_back(child);
                }
                continue;
            }
            stack.pop_back();
            act(n);
            n->committed = true;
            parser.statistics_.committed++;
            // The children gave their values to this node and are no longer needed.
            for (std::uint16_t i = 0; i < n->childCount; ++i) release(n->children[i]);
            n->childCount = 0;
        }
        return top;
    }

    // Runs the actions below the heads while a single parse remains, replacing the stack's
    // nodes by their results.
    void commitStack() {
        if (heads.size() != 1) return;
        std::vector<Link*>& chain = chainScratch;
        chain.clear();
        for (StackNode* node = heads[0]; node->links; node = node->links->to) {
            Link* link = node->links;
            if (link->next) return;  // not a single parse below this point
            if (link->node->committed && !link->node->latest) break;
            chain.push_back(link);
        }
        for (Link* link : chain) {
            PNode* committed = commit(link->node);
            if (committed != link->node) {
                hold(committed);
                release(link->node);
                link->node = committed;
            }
        }
        lastCommitLevel = level;
    }

    // ---- driver -------------------------------------------------------------------------------

    bool run(std::string& error) {
        if (text.size() >= std::numeric_limits<std::uint32_t>::max()) {
            error = "text too long";
            return false;
        }
        bottom = hold(newStackNode(0, 0));
        heads.push_back(bottom);
        std::uint32_t previousStart = 0, previousEnd = 0;
        bool shifted = false;
        for (;;) {
            if (!scanner.next(token)) return fail(error, scanner.line(), shifted, previousStart, previousEnd);
            reduceAll();
            if (token.terminal == tables.endOfText()) {
                if (!acceptNode) return fail(error, token.line, shifted, previousStart, previousEnd);
                PNode* node = commit(acceptNode);
                (void)node;
                return true;
            }
            if (!shift()) return fail(error, token.line, shifted, previousStart, previousEnd);
            parser.statistics_.tokens++;
            shifted = true;
            previousStart = token.start;
            previousEnd = token.end;
            if (level - lastCommitLevel >= commitInterval) commitStack();
        }
    }

    bool fail(std::string& error, std::int32_t line, bool shifted, std::uint32_t start, std::uint32_t end) {
        error.assign(scanner.fileName());
        error += ':';
        error += std::to_string(line);
        if (shifted) {
            error += ": syntax error after '";
            error.append(text.substr(start, end - start));
            error += "'\n";
        } else {
            error += ": syntax error\n";
        }
        return false;
    }
};

Parser::Parser(const ParserTables& tables)
    : tables_(tables), vocabulary_(tables), emptyText_(syntaxtree::Text::literal("")) {
    for (std::uint32_t i = 0; i < tables.nodeTypeCount(); ++i)
        nodeTypes_.push_back(syntaxtree::Text::literal(tables.nodeType(static_cast<std::int32_t>(i))));
}
Parser::~Parser() = default;

bool Parser::parse(const Text& source, cSyntaxTreeNode* root, std::string& error) {
    statistics_ = ParseStatistics{};
    unresolved_ = 0;
    Run run(*this, source, root);
    return run.run(error);
}

}  // namespace glr
