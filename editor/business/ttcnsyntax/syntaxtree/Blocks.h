// Large blocks of memory straight from the system, aligned to their size so that the system may
// back them with huge pages: a tree or a parse of a large text touches hundreds of megabytes, and
// on a virtual machine every fresh small page costs a slow fault.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <new>

namespace syntaxtree {

constexpr std::size_t blockBytes = std::size_t{2} << 20;  // the size of a huge page

// A block of blockBytes; throws std::bad_alloc when the system has none.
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
    return block;
}

inline void unmapBlock(void* block) { munmap(block, blockBytes); }

}  // namespace syntaxtree
