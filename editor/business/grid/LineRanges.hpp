// A set of lines 0 .. INT32_MAX kept as disjoint ranges, joined where they touch.
//
// A route search collects the lines it found blocked here, millions of them on a crowded grid,
// and may be interrupted at any moment, when the set must go at once. So the ranges are the
// nodes of a treap held in one vector and linked by index: the set holds no memory of its own
// besides that vector, and releases it in one step, whatever the number of ranges.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace grid {

class LineRanges {
public:
    struct Range {
        std::int32_t first, last;

        bool operator==(const Range&) const = default;
    };

    // The range whose first line is the largest at most `line`; nothing when every range
    // begins after it.
    std::optional<Range> atOrBefore(std::int64_t line) const {
        std::uint32_t found = kNone;
        for (std::uint32_t at = root_; at != kNone;) {
            if (nodes_[at].range.first <= line) {
                found = at;
                at = nodes_[at].right;
            } else {
                at = nodes_[at].left;
            }
        }
        if (found == kNone) return {};
        return nodes_[found].range;
    }

    // Adds one line, joining it with the ranges next to it.
    void add(std::int32_t line) {
        std::uint32_t before = kNone, after = kNone;
        for (std::uint32_t at = root_; at != kNone;) {
            if (nodes_[at].range.first <= line) {
                before = at;
                at = nodes_[at].right;
            } else {
                after = at;
                at = nodes_[at].left;
            }
        }
        if (before != kNone && nodes_[before].range.last >= line) return;
        const bool joinsBefore = before != kNone && nodes_[before].range.last == std::int64_t{line} - 1;
        const bool joinsAfter = after != kNone && nodes_[after].range.first == std::int64_t{line} + 1;
        if (joinsBefore && joinsAfter) {
            nodes_[before].range.last = nodes_[after].range.last;
            erase(nodes_[after].range.first);
        } else if (joinsBefore) {
            nodes_[before].range.last = line;
        } else if (joinsAfter) {
            nodes_[after].range.first = line;   // no range lies between: the order stays
        } else {
            insert(Range{line, line});
        }
    }

    std::size_t size() const { return size_; }

private:
    static constexpr std::uint32_t kNone = UINT32_MAX;

    struct Node {
        Range range;
        std::uint32_t left, right;   // children: ranges before and after it
    };

    // The heap order of the treap: a node's priority is its index, mixed, so that the shape is
    // that of a random tree whatever the order in which lines come.
    static std::uint32_t priority(std::uint32_t index) {
        std::uint64_t key = index + 0x9e3779b97f4a7c15u;
        key = (key ^ (key >> 30)) * 0xbf58476d1ce4e5b9u;
        key = (key ^ (key >> 27)) * 0x94d049bb133111ebu;
        return static_cast<std::uint32_t>(key ^ (key >> 31));
    }

    std::uint32_t newNode(Range range) {
        if (free_ != kNone) {
            const std::uint32_t index = free_;
            free_ = nodes_[index].left;
            nodes_[index] = Node{range, kNone, kNone};
            return index;
        }
        nodes_.push_back(Node{range, kNone, kNone});
        return static_cast<std::uint32_t>(nodes_.size() - 1);
    }

    void insert(Range range) {
        const std::uint32_t node = newNode(range);   // before the walk: it may move the nodes
        const std::uint32_t rank = priority(node);
        std::uint32_t* slot = &root_;
        while (*slot != kNone && priority(*slot) > rank) {
            Node& parent = nodes_[*slot];
            slot = range.first < parent.range.first ? &parent.left : &parent.right;
        }
        // The subtree below the slot splits into the ranges before and after the new one.
        std::uint32_t* before = &nodes_[node].left;
        std::uint32_t* after = &nodes_[node].right;
        for (std::uint32_t at = *slot; at != kNone;) {
            if (nodes_[at].range.first < range.first) {
                *before = at;
                before = &nodes_[at].right;
                at = nodes_[at].right;
            } else {
                *after = at;
                after = &nodes_[at].left;
                at = nodes_[at].left;
            }
        }
        *before = *after = kNone;
        *slot = node;
        ++size_;
    }

    void erase(std::int32_t first) {
        std::uint32_t* slot = &root_;
        while (nodes_[*slot].range.first != first) {
            Node& parent = nodes_[*slot];
            slot = first < parent.range.first ? &parent.left : &parent.right;
        }
        const std::uint32_t node = *slot;
        // Its two subtrees merge into its place.
        std::uint32_t before = nodes_[node].left, after = nodes_[node].right;
        while (before != kNone && after != kNone) {
            if (priority(before) > priority(after)) {
                *slot = before;
                slot = &nodes_[before].right;
                before = nodes_[before].right;
            } else {
                *slot = after;
                slot = &nodes_[after].left;
                after = nodes_[after].left;
            }
        }
        *slot = before != kNone ? before : after;
        nodes_[node].left = free_;
        free_ = node;
        --size_;
    }

    std::vector<Node> nodes_;
    std::uint32_t root_ = kNone;
    std::uint32_t free_ = kNone;   // released nodes, chained through `left`
    std::size_t size_ = 0;
};

}  // namespace grid
