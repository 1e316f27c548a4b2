// Memory of syntax-tree nodes. A tree of a large text has millions of nodes, made and released
// one by one; the general heap handles that pattern poorly (freed nodes are merged and split again
// around every large request), and every fresh page costs a fault, so nodes come from a pool of
// equal-sized slots in large blocks (Blocks.h).
//
// Each block keeps its own released slots and the count of its slots in use, so that a block is
// known to be empty the moment its last node goes, whatever lives in other blocks: one node kept
// by the application never holds on to the memory of a large tree released meanwhile. An empty
// block is laid out afresh, in the order the next tree is built; up to keptBytes of empty blocks
// are kept for the next tree and the others go back to the system.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "Blocks.h"

namespace syntaxtree {

template <std::size_t SlotSize, std::size_t SlotAlign>
class NodePool {
public:
    static constexpr std::size_t defaultKeptBytes = std::size_t{256} << 20;

    explicit NodePool(std::size_t keptBytes = defaultKeptBytes) : keptBlocks_(keptBytes / blockBytes) {}
    NodePool(const NodePool&) = delete;
    NodePool& operator=(const NodePool&) = delete;
    // Only for a pool none of whose slots is in use any more.
    ~NodePool() {
        for (Block* block : blocks_) unmapBlock(block);
    }

    void* allocate() {
        Block* block = current_;
        if (void* slot = block->free) {
            unpoison(slot, slotSize);
            block->free = *static_cast<void**>(slot);
            block->live++;
            return slot;
        }
        if (block->fresh != block->end) {
            void* slot = block->fresh;
            unpoison(slot, slotSize);
            block->fresh += slotSize;
            block->live++;
            return slot;
        }
        return allocateFromAnotherBlock();
    }

    void release(void* slot) {
        auto* block = static_cast<Block*>(blockOf(slot));
        void* const firstReleased = block->free;
        *static_cast<void**>(slot) = firstReleased;
        block->free = slot;
        poison(slot, slotSize);
        const bool listed = firstReleased != nullptr && block != current_;
        if (--block->live == 0) {
            if (listed) partial_.remove(block);
            emptied(block);
        } else if (!listed && block != current_) {
            partial_.push(block);  // was full: it has a slot to give again
        }
    }

    // Blocks taken from the system and not given back.
    std::size_t mappedBlocks() const { return blocks_.size(); }
    static constexpr std::size_t slotsPerBlock() { return slotCount; }

private:
    // The head of every block, in front of its slots.
    struct Block {
        void* free;   // released slots, linked through their first word
        char* fresh;  // the first slot not handed out since the block was last empty
        char* end;
        std::size_t live;  // slots in use
        std::size_t index;  // in blocks_
        Block* previous;    // in the list of partly used or of empty blocks
        Block* next;
    };

    // A list of blocks linked through their heads.
    struct BlockList {
        Block* first = nullptr;
        std::size_t size = 0;

        void push(Block* block) {
            block->previous = nullptr;
            block->next = first;
            if (first) first->previous = block;
            first = block;
            size++;
        }
        void remove(Block* block) {
            if (block->previous)
                block->previous->next = block->next;
            else
                first = block->next;
            if (block->next) block->next->previous = block->previous;
            size--;
        }
        Block* pop() {
            Block* block = first;
            if (block) remove(block);
            return block;
        }
    };

    static constexpr std::size_t slotSize = (SlotSize + SlotAlign - 1) / SlotAlign * SlotAlign;
    static constexpr std::size_t headBytes = (sizeof(Block) + SlotAlign - 1) / SlotAlign * SlotAlign;
    static constexpr std::size_t slotCount = (blockBytes - headBytes) / slotSize;
    static_assert(SlotSize >= sizeof(void*) && slotCount >= 2);

    // The current block is used up: go on with a partly used one, an empty one kept, or a new one.
    void* allocateFromAnotherBlock() {
        Block* block = partial_.pop();
        if (!block) block = empty_.pop();
        if (!block) block = newBlock();
        current_ = block;
        return allocate();
    }

    Block* newBlock() {
        Block* block = appendMappedBlock(blocks_);
        unpoison(block, sizeof(Block));
        block->index = blocks_.size() - 1;
        layOutAfresh(block);
        return block;
    }

    void layOutAfresh(Block* block) {
        block->free = nullptr;
        block->fresh = reinterpret_cast<char*>(block) + headBytes;
        block->end = block->fresh + slotCount * slotSize;
        block->live = 0;
    }

    // The last slot of the block was released: it is kept for the next tree (or stays the current
    // block), or goes back to the system.
    void emptied(Block* block) {
        layOutAfresh(block);
        if (block == current_) return;
        if (empty_.size < keptBlocks_) {
            empty_.push(block);
            return;
        }
        Block* last = blocks_.back();
        last->index = block->index;
        blocks_[block->index] = last;
        blocks_.pop_back();
        unmapBlock(block);
    }

    // Stands for the current block before there is one: nothing to give, so the first allocation
    // takes a block.
    Block none_{nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr};
    Block* current_ = &none_;
    BlockList partial_;  // blocks other than the current one with released slots and slots in use
    BlockList empty_;    // blocks with no slot in use, kept for the next tree
    std::size_t keptBlocks_;
    std::vector<Block*> blocks_;  // every block taken from the system
};

}  // namespace syntaxtree
