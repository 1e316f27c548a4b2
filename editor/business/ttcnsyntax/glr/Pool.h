// Memory of the parser's own short-lived records (derivations, stack nodes, links): fixed-size
// blocks recycled through free lists, one list per size in words, carved from large blocks of the
// system (Blocks.h). A pool serves parse after parse; between two parses, when nothing is in use,
// trim() gives back what exceeds what a typical parse needs.
#pragma once

#include <algorithm>
#include <cstddef>
#include <new>
#include <vector>

#include "Blocks.h"

namespace glr {

class Pool {
public:
    Pool() = default;
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;
    ~Pool() { releaseBlocks(0); }

    void* allocate(std::size_t bytes) {
        const std::size_t words = (bytes + 7) / 8;
        if (words < free_.size()) {
            if (void* block = free_[words]) {
                syntaxtree::unpoison(block, words * 8);
                free_[words] = *static_cast<void**>(block);
                return block;
            }
        } else {
            free_.resize(words + 1, nullptr);
        }
        const std::size_t size = words * 8;
        if (left_ < size) {
            if (used_ == blocks_.size()) syntaxtree::appendMappedBlock(blocks_);
            next_ = static_cast<char*>(blocks_[used_++]);
            left_ = syntaxtree::blockBytes;
        }
        void* block = next_;
        syntaxtree::unpoison(block, size);
        next_ += size;
        left_ -= size;
        return block;
    }
    void release(void* block, std::size_t bytes) {
        const std::size_t words = (bytes + 7) / 8;
        *static_cast<void**>(block) = free_[words];
        free_[words] = block;
        syntaxtree::poison(block, words * 8);
    }
    // With nothing in use: the next parse carves its records afresh from the first blocks, and
    // blocks beyond keptBytes go back to the system.
    void trim() { releaseBlocks(keptBytes / syntaxtree::blockBytes); }

private:
    static constexpr std::size_t keptBytes = std::size_t{64} << 20;

    void releaseBlocks(std::size_t keep) {
        // What was carved from the blocks kept is carved afresh: none of it is in use any more.
        for (std::size_t i = 0; i < std::min(used_, keep); ++i) syntaxtree::poison(blocks_[i], syntaxtree::blockBytes);
        while (blocks_.size() > keep) {
            syntaxtree::unmapBlock(blocks_.back());
            blocks_.pop_back();
        }
        free_.assign(free_.size(), nullptr);
        used_ = 0;
        next_ = nullptr;
        left_ = 0;
    }

    std::vector<void*> blocks_;
    std::size_t used_ = 0;  // blocks carved from since the last trim
    std::vector<void*> free_;
    char* next_ = nullptr;
    std::size_t left_ = 0;
};

}  // namespace glr
