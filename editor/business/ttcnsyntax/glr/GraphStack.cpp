#include "GraphStack.h"

#include <algorithm>

#include "Parser.h"

namespace glr {

GraphStack::GraphStack(const ParserTables& tables, Forest& forest, LrStack& array, Pool& pool, ParseStatistics& statistics)
    : tables_(tables), forest_(forest), array_(array), statistics_(statistics), pool_(pool) {
    const std::uint32_t states = tables.stateCount();
    for (int side = 0; side < 2; ++side) {
        headOf_[side].assign(states, nullptr);
        headStamp_[side].assign(states, 0);
    }
}

// ---- stack nodes -------------------------------------------------------------------------------

GraphStack::StackNode* GraphStack::newStackNode(std::uint32_t state, std::uint32_t level) {
    auto* node = static_cast<StackNode*>(pool_.allocate(sizeof(StackNode)));
    *node = StackNode{state, 0, level, false, false, ++serial_, nullptr, nullptr, Link{}};
    return node;
}

void GraphStack::release(StackNode* node) {
    if (--node->refs != 0) return;
    // The nodes left without counts wait in a list threaded through themselves, so that releasing
    // needs no memory: it also runs when a parse that ran out of memory is taken down.
    StackNode* waiting = nullptr;
    auto leave = [this, &waiting](StackNode* n) {
        if (n->links != n->lastLink) --forkedNodes_;
        n->nextReleased = waiting;
        waiting = n;
    };
    leave(node);
    while (StackNode* n = waiting) {
        waiting = n->nextReleased;
        for (Link* link = n->links; link;) {
            Link* following = link->next;
            StackNode* to = link->to;
            forest_.release(link->node);
            if (link != &n->first) pool_.release(link, sizeof(Link));
            if (--to->refs == 0) leave(to);
            link = following;
        }
        pool_.release(n, sizeof(StackNode));
    }
}

GraphStack::StackNode* GraphStack::addHead(std::uint32_t level, std::uint32_t state, std::vector<StackNode*>& heads) {
    StackNode* node = newStackNode(state, level);
    setHead(level, state, node);
    heads.push_back(hold(node));
    return node;
}

GraphStack::LinkSlot& GraphStack::findLink(std::uint64_t from, std::uint64_t to) {
    const std::size_t mask = linkSlots_.size() - 1;
    std::size_t i = static_cast<std::size_t>((from * 0x9E3779B97F4A7C15ull) ^ (to * 0xC2B2AE3D27D4EB4Full)) & mask;
    while (linkSlots_[i].stamp == linkStamp_ && (linkSlots_[i].from != from || linkSlots_[i].to != to)) i = (i + 1) & mask;
    return linkSlots_[i];
}

void GraphStack::growLinkSlots() {
    std::vector<LinkSlot> old(linkSlots_.size() * 2, LinkSlot{0, 0, 0});
    old.swap(linkSlots_);
    for (const LinkSlot& s : old)
        if (s.stamp == linkStamp_) findLink(s.from, s.to) = s;
}

bool GraphStack::linkedBefore(const StackNode* from, const StackNode* to) {
    makeRoomForLink();
    LinkSlot& slot = findLink(from->serial, to->serial);
    if (slot.stamp == linkStamp_) return true;
    slot = LinkSlot{from->serial, to->serial, linkStamp_};
    ++linkCount_;
    return false;
}

GraphStack::Link* GraphStack::addLink(StackNode* from, Link* link, StackNode* to, Derivation* node) {
    *link = Link{hold(to), Forest::hold(node), nullptr};
    if (to->level == from->level) from->linkedWithinLevel = true;
    // Appended, so that paths are found in the order the links were made.
    if (from->lastLink) {
        if (from->lastLink == from->links) ++forkedNodes_;
        from->lastLink->next = link;
    } else {
        from->links = link;
    }
    from->lastLink = link;
    return link;
}

void GraphStack::lowerFloor() {
    // The array's top value passes to the graph once the records that take it are made.
    StackNode* below = newStackNode(0, 0);
    Link* room = roomForLink(floor_);
    Derivation* value = forest_.committed(array_.top());
    array_.pop();
    below->state = array_.topState();
    addLink(floor_, room, below, value);
    forest_.release(value);
    release(floor_);
    floor_ = hold(below);
}

GraphStack::Link* GraphStack::linksOf(StackNode* node) {
    if (node == floor_ && array_.size() > 1) lowerFloor();
    return node->links;
}

void GraphStack::nextLinkLevel() {
    if (++linkStamp_ == 0) {
        for (LinkSlot& s : linkSlots_) s.stamp = 0;
        linkStamp_ = 1;
    }
    linkCount_ = 0;
}

void GraphStack::begin(std::uint32_t level) {
    nextLinkLevel();
    floor_ = hold(addHead(level, array_.topState(), heads_));
    // The head's link to what lies below is its first one, as if it had always been there.
    if (Link* first = linksOf(floor_)) linkedBefore(floor_, first->to);
}

void GraphStack::clear() {
    for (StackNode* head : heads_) release(head);
    heads_.clear();
    for (StackNode* head : nextHeads_) release(head);  // a shift that ran out of memory
    nextHeads_.clear();
    if (floor_) release(floor_);
    floor_ = nullptr;
    if (accepted_) forest_.release(accepted_);
    accepted_ = nullptr;
}

// ---- reductions --------------------------------------------------------------------------------

void GraphStack::queueReductions(StackNode* head, Link* required, const Token& token, bool requiredFirst) {
    const ParserTables::Actions actions = tables_.actionsOn(head->state, token.terminal);
    for (std::uint32_t i = 0; i < actions.count; ++i) {
        const std::uint32_t production = actions.reductions[i];
        if (!required || tables_.production(production).length != 0)
            tasks_.push_back(Task{head, production, required, requiredFirst});
    }
}

// Every path of `length` links down from `head` (through `required` when given; starting with it
// when `requiredFirst`), into pathBases_ and pathKids_. Links are added to this level's heads only,
// so a path that has reached an earlier level without the required link can no longer come to it.
void GraphStack::findPaths(StackNode* head, std::uint32_t length, Link* required, std::uint32_t level, bool requiredFirst) {
    pathBases_.clear();
    pathKids_.clear();
    struct Frame {
        Link* link;
        bool through;
    };
    Frame frames[64];
    Derivation* kids[64];
    std::uint32_t depth = 0;
    frames[0] = Frame{requiredFirst ? required : linksOf(head), false};
    // The link after `link` at `depth`: none after the required first one.
    auto following = [&](std::uint32_t at, Link* link) { return at == 0 && requiredFirst ? nullptr : link->next; };
    for (;;) {
        Frame& frame = frames[depth];
        if (!frame.link) {
            if (depth == 0) break;
            --depth;
            frames[depth].link = following(depth, frames[depth].link);
            continue;
        }
        Link* link = frame.link;
        kids[length - 1 - depth] = link->node->resolved();
        const bool through = frame.through || link == required;
        if (depth + 1 == length) {
            if (!required || through) {
                pathBases_.push_back(link->to);
                pathKids_.insert(pathKids_.end(), kids, kids + length);
            }
            frame.link = following(depth, link);
            continue;
        }
        if (required && !through && link->to->level != level) {
            frame.link = following(depth, link);
            continue;
        }
        ++depth;
        frames[depth] = Frame{linksOf(link->to), through};
    }
}

void GraphStack::reduce(const Task& task, const Token& token, std::uint32_t level) {
    const ParserTables::ProductionInfo& info = tables_.production(task.production);
    const std::uint32_t length = info.length;
    if (!task.required) {
        // Most stacks have a single path below the head: follow it without a search.
        Derivation* kids[64];
        StackNode* node = task.head;
        std::uint32_t k = length;
        while (k > 0) {
            Link* links = linksOf(node);
            if (!links || links != node->lastLink) break;
            kids[--k] = links->node->resolved();
            node = links->to;
        }
        if (k == 0) {
            reducePath(task.production, info, node, kids, token, level);
            return;
        }
    }
    findPaths(task.head, length, task.required, level, task.requiredFirst);
    for (std::size_t i = 0; i < pathBases_.size(); ++i)
        reducePath(task.production, info, pathBases_[i], pathKids_.data() + i * length, token, level);
}

void GraphStack::reducePath(std::uint32_t production, const ParserTables::ProductionInfo& info, StackNode* base,
                            Derivation* const* kids, const Token& token, std::uint32_t level) {
    if (production == 0) {
        // start -> first symbol: the text is accepted when the end is reached.
        if (base == floor_ && array_.size() == 1 && token.terminal == tables_.endOfText()) {
            Derivation* node = kids[0];
            if (accepted_ != node) {
                if (accepted_) forest_.release(accepted_);
                accepted_ = Forest::hold(node);
            }
        }
        return;
    }
    // The new derivation holds counts of its children as soon as it is made: whatever may run out
    // of memory comes before it, and it passes to a link at once.
    const std::uint32_t target = tables_.transition(base->state, info.lhs);
    StackNode* head = headAt(level, target);
    if (!head) {
        head = addHead(level, target, heads_);
        linkedBefore(head, base);
        toProcess_.push_back(head);
        Derivation* node = forest_.derive(production, kids, info.length, token, level);
        addLink(head, &head->first, base, node);  // the new head's own link
        return;
    }
    if (linkedBefore(head, base)) {
        // The same stretch again: merged into the link's derivation.
        forest_.derive(production, kids, info.length, token, level);
        return;
    }
    Link* room = roomForLink(head);
    Derivation* node = forest_.derive(production, kids, info.length, token, level);
    Link* link = addLink(head, room, base, node);
    // Heads whose reductions were already queued must also reduce through the new link: the head
    // itself, and those that reach it through nodes of this level.
    for (StackNode* other : heads_) {
        if (!other->processed) continue;
        if (other == head)
            queueReductions(other, link, token, true);
        else if (other->linkedWithinLevel)
            queueReductions(other, link, token);
    }
}

// From a head not yet processed, runs the reductions that leave it no choice as a plain LR parser
// would: while the head's state allows exactly one action for the token, a reduction over a
// single path, whose result is new at this level and leads to a state no head has. The old top of
// the stack is given up at once (no other head can link to it any more, since it is no longer
// found as a head). Gives the head where this stops; anything else is left to the general
// reductions. A path may not pass through another head of this level, since that one may still
// get new links that the path would have to be reduced over.
GraphStack::StackNode* GraphStack::reduceInPlace(StackNode* top, const Token& token, std::uint32_t level) {
    for (;;) {
        const ParserTables::Actions actions = tables_.actionsOn(top->state, token.terminal);
        if (actions.count != 1 || actions.shift != ParserTables::noState || actions.reductions[0] == 0) break;
        const std::uint32_t production = actions.reductions[0];
        const ParserTables::ProductionInfo& info = tables_.production(production);
        Derivation* kids[64];
        StackNode* base = top;
        std::uint32_t k = info.length;
        while (k > 0) {
            Link* links = linksOf(base);
            if (!links || links != base->lastLink || (base != top && isHeadAt(level, base))) break;
            kids[--k] = links->node->resolved();
            base = links->to;
        }
        if (k > 0) break;
        const std::uint32_t target = tables_.transition(base->state, info.lhs);
        if (headAt(level, target)) break;
        // What may run out of memory comes before the derivation, which passes to a link at once.
        const bool inPlace = info.length > 0 && top->refs == 1;
        makeRoomForLink();
        StackNode* next = inPlace ? top : newStackNode(target, level);
        Derivation* node = forest_.derive(production, kids, info.length, token, level, true);
        if (!node) {
            if (!inPlace) pool_.release(next, sizeof(StackNode));
            break;
        }
        headStamp_[level & 1][top->state] = 0;
        if (inPlace) {
            // Only the list of heads holds the old top: it becomes the new top, linked to the base.
            Link old = top->first;
            top->first = Link{hold(base), Forest::hold(node), nullptr};
            top->state = target;
            top->serial = ++serial_;  // a node of its own from now on
            top->linkedWithinLevel = base->level == top->level;
            linkedBefore(top, base);
            forest_.release(old.node);
            release(old.to);
        } else {
            linkedBefore(next, base);
            addLink(next, &next->first, base, node);
            *std::find(heads_.begin(), heads_.end(), top) = hold(next);
            release(top);
            top = next;
        }
        setHead(level, top->state, top);
    }
    return top;
}

void GraphStack::reduceAll(const Token& token, std::uint32_t level) {
    toProcess_.assign(heads_.begin(), heads_.end());
    std::size_t nextToProcess = 0;
    tasks_.clear();
    std::size_t nextTask = 0;
    while (nextToProcess < toProcess_.size() || nextTask < tasks_.size()) {
        if (nextTask < tasks_.size()) {
            Task task = tasks_[nextTask++];
            reduce(task, token, level);
            continue;
        }
        StackNode* head = toProcess_[nextToProcess++];
        if (head->processed) continue;
        head = reduceInPlace(head, token, level);
        head->processed = true;
        queueReductions(head, nullptr, token);
    }
    forest_.settle(level);
    if (heads_.size() > statistics_.maxHeads) statistics_.maxHeads = heads_.size();
    if (heads_.size() > 1) statistics_.severalHeadLevels++;
}

bool GraphStack::shift(const Token& token, std::uint32_t level) {
    const std::uint32_t symbol = tables_.firstTerminal() + token.terminal;
    Derivation* tokenNode = forest_.token(symbol, token);
    std::vector<StackNode*>& next = nextHeads_;
    next.clear();
    const std::uint32_t nextLevel = level + 1;
    for (StackNode* head : heads_) {
        const std::uint32_t target = tables_.transition(head->state, symbol);
        if (target == ParserTables::noState) continue;
        StackNode* node = headAt(nextLevel, target);
        if (!node) node = addHead(nextLevel, target, next);
        addLink(node, head, tokenNode);
    }
    forest_.release(tokenNode);
    for (StackNode* head : heads_) release(head);
    heads_.swap(next);
    next.clear();
    forest_.nextLevel();
    nextLinkLevel();
    return !heads_.empty();
}

void GraphStack::handBack(TreeBuilder& builder) {
    line_.clear();
    for (StackNode* node = heads_[0]; node != floor_; node = node->links->to) line_.push_back(node);
    for (std::size_t i = line_.size(); i-- > 0;) {
        Link* link = line_[i]->links;
        Derivation* chosen = builder.commit(forest_, link->node);
        // The nodes pass to the array once it has taken them.
        array_.push(line_[i]->state, chosen->value);
        chosen->value.nodes = syntaxtree::SyntaxTreeNodeList{};
    }
    clear();
}

}  // namespace glr
