// Memory of syntax-tree nodes. A tree of a large text has millions of nodes, made and released
// one by one; the general heap handles that pattern poorly (freed nodes are merged and split again
// around every large request), and every fresh page costs a fault, so nodes come from a pool of
// equal-sized slots in large blocks (Blocks.h). When the last node of the module is released, the
// blocks that the next tree will most likely need again are kept (up to keptBytes) and the others
// go back to the system.
#pragma once

#include <cstddef>
#include <vector>

#include "Blocks.h"

namespace syntaxtree {

template <std::size_t SlotSize, std::size_t SlotAlign>
class NodePool {
public:
    NodePool() = default;
    NodePool(const NodePool&) = delete;
    NodePool& operator=(const NodePool&) = delete;

    void* allocate() {
        if (free_) {
            void* slot = free_;
            free_ = *static_cast<void**>(slot);
            ++live_;
            return slot;
        }
        if (left_ == 0) {
            if (used_ == blocks_.size()) blocks_.push_back(mapBlock());
            next_ = static_cast<char*>(blocks_[used_++]);
            left_ = slotsPerBlock;
        }
        void* slot = next_;
        next_ += slotSize;
        --left_;
        ++live_;
        return slot;
    }

    void release(void* slot) {
        *static_cast<void**>(slot) = free_;
        free_ = slot;
        if (--live_ == 0) restart();
    }

private:
    static constexpr std::size_t slotSize = (SlotSize + SlotAlign - 1) / SlotAlign * SlotAlign;
    static constexpr std::size_t slotsPerBlock = blockBytes / slotSize;
    static constexpr std::size_t keptBytes = std::size_t{256} << 20;

    // No node is left: the next tree is laid out afresh from the first block, in the order it is
    // built, and blocks beyond what is kept go back to the system.
    void restart() {
        const std::size_t keep = keptBytes / blockBytes;
        while (blocks_.size() > keep) {
            unmapBlock(blocks_.back());
            blocks_.pop_back();
        }
        free_ = nullptr;
        next_ = nullptr;
        left_ = 0;
        used_ = 0;
    }

    std::vector<void*> blocks_;
    std::size_t used_ = 0;  // blocks handed out since the pool was last empty
    void* free_ = nullptr;
    char* next_ = nullptr;
    std::size_t left_ = 0;
    std::size_t live_ = 0;
};

}  // namespace syntaxtree
