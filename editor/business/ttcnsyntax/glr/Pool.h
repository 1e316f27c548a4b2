// Memory of the parser's own short-lived records (derivations, stack nodes, links): fixed-size
// blocks recycled through free lists, one list per size in words, carved from large chunks that
// live as long as the pool.
#pragma once

#include <algorithm>
#include <cstddef>
#include <new>
#include <vector>

namespace glr {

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

}  // namespace glr
