// Memory of syntax-tree nodes. A tree of a large text has millions of nodes, made and released
// one by one; the general heap handles that pattern poorly (freed nodes are merged and split again
// around every large request), so nodes come from a pool of equal-sized slots. The pool's blocks
// go back to the heap when the last node of the module is released.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

namespace syntaxtree {

template <std::size_t SlotSize>
class NodePool {
public:
    NodePool() = default;
    NodePool(const NodePool&) = delete;
    NodePool& operator=(const NodePool&) = delete;

    void* allocate() {
        ++live_;
        if (free_) {
            void* slot = free_;
            free_ = *static_cast<void**>(slot);
            return slot;
        }
        if (left_ == 0) {
            blocks_.push_back(::operator new(blockBytes));
            next_ = static_cast<char*>(blocks_.back());
            left_ = blockBytes / slotSize;
        }
        void* slot = next_;
        next_ += slotSize;
        --left_;
        return slot;
    }

    void release(void* slot) {
        *static_cast<void**>(slot) = free_;
        free_ = slot;
        if (--live_ == 0) trim();
    }

private:
    static constexpr std::size_t slotSize = (SlotSize + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);
    static constexpr std::size_t blockBytes = 256 * slotSize;

    void trim() {
        for (void* block : blocks_) ::operator delete(block);
        blocks_.clear();
        free_ = nullptr;
        next_ = nullptr;
        left_ = 0;
    }

    std::vector<void*> blocks_;
    void* free_ = nullptr;
    char* next_ = nullptr;
    std::size_t left_ = 0;
    std::size_t live_ = 0;
};

}  // namespace syntaxtree
