// The graph-structured stack of the general parser: every parse still possible, as stack heads
// sharing what lies below them. It stands on the array stack of the plain LR core: its lowest
// node, the floor, is the top of the array stack, and the array's values are taken over one by
// one only when a reduction reaches below the floor.
#pragma once

#include <cstdint>
#include <vector>

#include "Actions.h"
#include "Forest.h"
#include "LrStack.h"
#include "Pool.h"
#include "Scanner.h"
#include "Tables.h"

namespace glr {

struct ParseStatistics;

class GraphStack {
public:
    GraphStack(const ParserTables& tables, Forest& forest, LrStack& array, Pool& pool, ParseStatistics& statistics);
    GraphStack(const GraphStack&) = delete;
    GraphStack& operator=(const GraphStack&) = delete;
    ~GraphStack() { clear(); }

    bool active() const { return floor_ != nullptr; }
    // Takes over from the array stack at `level`: its top becomes the single head.
    void begin(std::uint32_t level);
    // Runs every reduction before `token`, then settles the level's merges. At the end of the
    // text, a parse that reaches the start production becomes the accepted derivation.
    void reduceAll(const Token& token, std::uint32_t level);
    // Shifts the token on every head that can take it; false when none can.
    bool shift(const Token& token, std::uint32_t level);
    // Whether a single parse remains: one head, and a single line of links below it.
    bool singleLine() const { return heads_.size() == 1 && forkedNodes_ == 0; }
    // Runs the actions along the single line, hands its values to the array stack and ends.
    void handBack(TreeBuilder& builder);
    // The derivation of the start production's body once the text is accepted, or null.
    Derivation* accepted() const { return accepted_; }
    // Releases every stack node (and the accepted derivation). Takes no memory.
    void clear();

    std::size_t headCount() const { return heads_.size(); }

private:
    struct StackNode;
    struct Link {
        StackNode* to;
        Derivation* node;
        Link* next;
    };
    struct StackNode {
        std::uint32_t state;
        std::uint32_t refs;
        std::uint32_t level;  // the level it was made at (taken over from the array stack: 0)
        bool processed;          // its reductions have been queued at this level
        bool linkedWithinLevel;  // some link goes to a node of its own level
        std::uint64_t serial;    // tells nodes apart for the whole parse
        Link* links;     // the first link is `first` itself, the others are allocated
        union {
            Link* lastLink;
            StackNode* nextReleased;  // left without counts: the next node waiting to be released
        };
        Link first;
    };
    // A reduction waiting to run at this level.
    struct Task {
        StackNode* head;
        std::uint32_t production;
        Link* required;  // only paths through this link, or all when null
        bool requiredFirst;  // the required link is the head's own, so paths start with it
    };

    StackNode* newStackNode(std::uint32_t state, std::uint32_t level);
    static StackNode* hold(StackNode* node) {
        node->refs++;
        return node;
    }
    // Gives back one count; a node left without counts is released with what only it held. Takes
    // no memory.
    void release(StackNode* node);
    // A new head of `state` at `level`, held by `heads`.
    StackNode* addHead(std::uint32_t level, std::uint32_t state, std::vector<StackNode*>& heads);
    // The record of the next link of `from`: its own first one, or one from the pool.
    Link* roomForLink(StackNode* from) {
        return from->links ? static_cast<Link*>(pool_.allocate(sizeof(Link))) : &from->first;
    }
    // Appends the link made in `room` (from roomForLink; a node without links has its own) to the
    // links of `from`; takes no memory.
    Link* addLink(StackNode* from, Link* room, StackNode* to, Derivation* node);
    Link* addLink(StackNode* from, StackNode* to, Derivation* node) { return addLink(from, roomForLink(from), to, node); }
    // Whether this level has a link from `from` to `to` already; notes it as made. Takes no memory
    // after makeRoomForLink.
    bool linkedBefore(const StackNode* from, const StackNode* to);
    void makeRoomForLink() {
        if ((linkCount_ + 1) * 2 > linkSlots_.size()) growLinkSlots();
    }
    void growLinkSlots();
    struct LinkSlot;
    LinkSlot& findLink(std::uint64_t from, std::uint64_t to);
    void nextLinkLevel();
    // The links of a node; at the floor, the array stack's top value is taken over first.
    Link* linksOf(StackNode* node);
    void lowerFloor();

    StackNode* headAt(std::uint32_t level, std::uint32_t state) const {
        const std::uint32_t side = level & 1;
        return headStamp_[side][state] == level + 1 ? headOf_[side][state] : nullptr;
    }
    void setHead(std::uint32_t level, std::uint32_t state, StackNode* node) {
        const std::uint32_t side = level & 1;
        headStamp_[side][state] = level + 1;
        headOf_[side][state] = node;
    }

    bool isHeadAt(std::uint32_t level, const StackNode* node) const { return headAt(level, node->state) == node; }
    StackNode* reduceInPlace(StackNode* top, const Token& token, std::uint32_t level);
    void queueReductions(StackNode* head, Link* required, const Token& token, bool requiredFirst = false);
    void reduce(const Task& task, const Token& token, std::uint32_t level);
    void findPaths(StackNode* head, std::uint32_t length, Link* required, std::uint32_t level, bool requiredFirst);
    void reducePath(std::uint32_t production, const ParserTables::ProductionInfo& info, StackNode* base,
                    Derivation* const* kids, const Token& token, std::uint32_t level);

    const ParserTables& tables_;
    Forest& forest_;
    LrStack& array_;
    ParseStatistics& statistics_;
    Pool& pool_;

    StackNode* floor_ = nullptr;  // held; the node standing for the array stack's top
    std::vector<StackNode*> heads_;  // held
    std::vector<StackNode*> headOf_[2];
    std::vector<std::uint32_t> headStamp_[2];
    std::size_t forkedNodes_ = 0;  // live nodes with more than one link
    std::uint64_t serial_ = 0;
    // The links made at this level, by the serial numbers of the nodes they join: a head may gather
    // a link per item of a right-recursive list, too many to look through for each new one.
    struct LinkSlot {
        std::uint64_t from, to;
        std::uint32_t stamp;
    };
    std::vector<LinkSlot> linkSlots_ = std::vector<LinkSlot>(256, LinkSlot{0, 0, 0});
    std::uint32_t linkStamp_ = 1;
    std::size_t linkCount_ = 0;
    Derivation* accepted_ = nullptr;

    std::vector<Task> tasks_;
    std::vector<StackNode*> toProcess_, line_;
    std::vector<StackNode*> nextHeads_;  // held: the heads a shift makes, until they become `heads_`
    // Paths found by findPaths: their bases, and `length` kids each, left to right.
    std::vector<StackNode*> pathBases_;
    std::vector<Derivation*> pathKids_;
};

}  // namespace glr
