// A set of lines 0 .. INT32_MAX kept as disjoint ranges, joined where they touch.
//
// A route search collects the lines it found blocked here, a million ranges of them on a crowded
// grid, and may be interrupted at any moment, when the set must go at once. So the ranges are
// kept in a tree whose nodes come from blocks that double in size, and the set ends by releasing
// those blocks, a few dozen at most, without visiting the nodes: the tree is never taken down
// node by node. Its nodes hold plain numbers, so nothing depends on their destruction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

namespace grid {

class LineRanges {
public:
    struct Range {
        std::int32_t first, last;

        bool operator==(const Range&) const = default;
    };

    LineRanges() { new (storage_) Ranges(Ranges::allocator_type(&nodes_)); }
    LineRanges(const LineRanges&) = delete;
    LineRanges& operator=(const LineRanges&) = delete;
    // The tree is left as it is; its nodes go with their blocks.
    ~LineRanges() = default;

    // The range whose first line is the largest at most `line`; nothing when every range
    // begins after it.
    std::optional<Range> atOrBefore(std::int64_t line) const {
        const auto after = ranges().upper_bound(line);
        if (after == ranges().begin()) return {};
        const auto& [first, last] = *std::prev(after);
        return Range{first, last};
    }

    // Adds one line, joining it with the ranges next to it.
    void add(std::int32_t line) {
        Ranges& set = ranges();
        auto next = set.upper_bound(line);
        if (next != set.begin()) {
            const auto previous = std::prev(next);
            if (previous->second >= line) return;
            if (previous->second == std::int64_t{line} - 1) {
                previous->second = line;
                if (next != set.end() && next->first == std::int64_t{line} + 1) {
                    previous->second = next->second;
                    set.erase(next);
                }
                return;
            }
        }
        if (next != set.end() && next->first == std::int64_t{line} + 1) {
            const std::int32_t last = next->second;
            set.emplace_hint(set.erase(next), line, last);
            return;
        }
        set.emplace_hint(next, line, line);
    }

    std::size_t size() const { return ranges().size(); }

private:
    // Equal blocks of memory for the tree's nodes: taken from blocks that double in size, given
    // back to a list for reuse.
    class Nodes {
    public:
        void* take(std::size_t size) {
            if (free_) return std::exchange(free_, *static_cast<void**>(free_));
            if (used_ == capacity_) {
                // Left unset: its pages are touched only as its nodes come into use.
                const std::size_t capacity = capacity_ ? 2 * capacity_ : 16;
                blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(capacity * size));
                capacity_ = capacity;
                used_ = 0;
            }
            return blocks_.back().get() + used_++ * size;
        }
        void give(void* node) {
            *static_cast<void**>(node) = free_;
            free_ = node;
        }

    private:
        std::vector<std::unique_ptr<std::byte[]>> blocks_;
        std::size_t capacity_ = 0, used_ = 0;   // nodes of the last block, and taken from it
        void* free_ = nullptr;                  // nodes given back, chained through their start
    };

    template <class T>
    struct Allocator {
        using value_type = T;
        Nodes* nodes;

        Allocator(Nodes* n) : nodes(n) {}
        template <class U>
        Allocator(const Allocator<U>& other) : nodes(other.nodes) {}
        T* allocate(std::size_t n) {
            // The tree takes its nodes one at a time, all of one size.
            if (n != 1) throw std::bad_alloc();
            static_assert(sizeof(T) >= sizeof(void*) && alignof(T) <= alignof(void*));
            return static_cast<T*>(nodes->take(sizeof(T)));
        }
        void deallocate(T* node, std::size_t) { nodes->give(node); }
        template <class U>
        bool operator==(const Allocator<U>& other) const { return nodes == other.nodes; }
    };

    // First line -> last line of each range.
    using Ranges = std::map<std::int32_t, std::int32_t, std::less<>,
                            Allocator<std::pair<const std::int32_t, std::int32_t>>>;

    Ranges& ranges() { return *std::launder(reinterpret_cast<Ranges*>(storage_)); }
    const Ranges& ranges() const { return *std::launder(reinterpret_cast<const Ranges*>(storage_)); }

    Nodes nodes_;
    alignas(Ranges) std::byte storage_[sizeof(Ranges)];   // the tree, made in place, never destroyed
};

}  // namespace grid
