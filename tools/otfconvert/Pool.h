// A pool of records reached by 32-bit index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

namespace otfconvert {

// Records reached by 32-bit index, kept in chunks of fixed size: growing never moves or copies a
// record, so the memory held follows the records alive. Released records are reused first. A
// record type has a `next` member, which links the released ones.
template <typename Record>
class Pool {
public:
    static constexpr uint32_t none = UINT32_MAX;

    Record& operator[](uint32_t index) { return chunks_[index >> chunkBits][index & chunkMask]; }
    const Record& operator[](uint32_t index) const {
        return chunks_[index >> chunkBits][index & chunkMask];
    }

    uint32_t allocate() {
        if (released_ != none) {
            uint32_t index = released_;
            released_ = (*this)[index].next;
            return index;
        }
        if ((used_ & chunkMask) == 0 && used_ >> chunkBits == chunks_.size()) addChunk();
        return used_++;
    }
    void release(uint32_t index) {
        (*this)[index].next = released_;
        released_ = index;
    }
    // Releases every record; the chunks are kept for reuse.
    void clear() {
        used_ = 0;
        released_ = none;
    }
    size_t memoryUse() const {
        return chunks_.size() * (chunkSize * sizeof(Record)) + chunks_.capacity() * sizeof(chunks_[0]);
    }

private:
    void addChunk();

    static constexpr unsigned chunkBits = 12;
    static constexpr uint32_t chunkSize = 1u << chunkBits, chunkMask = chunkSize - 1;

    std::vector<std::unique_ptr<Record[]>> chunks_;
    uint32_t used_ = 0;  // records handed out from the chunks so far
    uint32_t released_ = none;
};

template <typename Record>
void Pool<Record>::addChunk() {
    // Indices stay below `none`.
    if (chunks_.size() == none >> chunkBits) throw std::length_error("too many records");
    chunks_.push_back(std::unique_ptr<Record[]>(new Record[chunkSize]));
}

}  // namespace otfconvert
