// Large blocks of memory straight from the system, aligned to their size so that the system may
// back them with huge pages: a tree or a parse of a large text touches hundreds of megabytes, and
// on a virtual machine every fresh small page costs a slow fault.
//
// Under the address sanitizer, the memory a pool has not handed out is poisoned: a block is
// poisoned when it is mapped, a slot is unpoisoned when it is handed out and poisoned again when
// it is given back, so that a use of a released or never used slot is reported. Blocks are also
// roots of the leak checker, which does not otherwise look into memory mapped by hand.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#endif

namespace syntaxtree {

constexpr std::size_t blockBytes = std::size_t{2} << 20;  // the size of a huge page

#if defined(__SANITIZE_ADDRESS__)
inline void poison(void* memory, std::size_t bytes) { ASAN_POISON_MEMORY_REGION(memory, bytes); }
inline void unpoison(void* memory, std::size_t bytes) { ASAN_UNPOISON_MEMORY_REGION(memory, bytes); }
#else
inline void poison(void*, std::size_t) {}
inline void unpoison(void*, std::size_t) {}
#endif

// The start of the block that holds `address`.
inline void* blockOf(const void* address) {
    return reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(address) & ~(blockBytes - 1));
}

// A block of blockBytes, all of it poisoned; throws std::bad_alloc when the system has none.
inline void* mapBlock() {
    // Twice the size, so that a block aligned to its own size can be cut out of it.
    void* area = mmap(nullptr, 2 * blockBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(area);
    const std::uintptr_t aligned = (start + blockBytes - 1) / blockBytes * blockBytes;
    if (aligned > start) munmap(area, aligned - start);
    if (const std::uintptr_t tail = start + 2 * blockBytes - (aligned + blockBytes))
        munmap(reinterpret_cast<void*>(aligned + blockBytes), tail);
    void* block = reinterpret_cast<void*>(aligned);
    madvise(block, blockBytes, MADV_HUGEPAGE);
#if defined(__SANITIZE_ADDRESS__)
    __lsan_register_root_region(block, blockBytes);
#endif
    poison(block, blockBytes);
    return block;
}

// Maps a block and appends it to `blocks`. The room is made first, so that a block once mapped
// is never lost when memory runs out.
template <class Block>
Block* appendMappedBlock(std::vector<Block*>& blocks) {
    if (blocks.size() == blocks.capacity()) blocks.reserve(2 * blocks.size() + 8);
    blocks.push_back(static_cast<Block*>(mapBlock()));
    return blocks.back();
}

inline void unmapBlock(void* block) {
    // The next mapping at this address must not start out poisoned.
    unpoison(block, blockBytes);
#if defined(__SANITIZE_ADDRESS__)
    __lsan_unregister_root_region(block, blockBytes);
#endif
    munmap(block, blockBytes);
}

}  // namespace syntaxtree
