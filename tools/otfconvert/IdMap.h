// A map from 32-bit ids to values, for the name tables: open addressing, no removal. Its size
// follows the number of ids defined, not their magnitude.
//
// The trace picks the ids. Their home slots come from a fixed mix, which spreads the usual ids
// (small numbers, in steps) better than chance and costs one product; but anyone can aim it, so no
// run of used slots may grow longer than `longestRun` under it: the definition that would make one
// longer places every id anew by a hash keyed once per process (KeyedHash.h), which no choice of
// ids can aim, and the map keeps that hash. A look-up thus passes at most `longestRun` slots
// under the fixed mix, and an expected constant number under the keyed hash.
#pragma once

#include "KeyedHash.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace otfconvert {

template <typename V>
class IdMap {
public:
    static constexpr size_t longestRun = 16;  // under the fixed mix

    IdMap() : slots_(8) {}

    const V* find(uint32_t id) const {
        for (size_t i = home(id, slots_.size());; i = (i + 1) & mask()) {
            const Slot& slot = slots_[i];
            if (!slot.used) return nullptr;
            if (slot.id == id) return &slot.value;
        }
    }
    bool contains(uint32_t id) const { return find(id) != nullptr; }

    // Sets the value of `id`, replacing an earlier one.
    void assign(uint32_t id, V value) {
        if ((count_ + 1) * 4 > slots_.size() * 3) rebuild(slots_.size() * 2, keyed_);
        Slot* slot = &place(slots_, id);
        if (!slot->used) {
            if (!keyed_ && runThrough(size_t(slot - slots_.data())) > longestRun) {
                rebuild(slots_.size(), true);
                slot = &place(slots_, id);
            }
            ++count_;
        }
        *slot = Slot{id, true, std::move(value)};
    }

    size_t size() const { return count_; }

    // The slots that finding every id present once passes, in all: the work of the look-ups.
    size_t findCost() const {
        size_t cost = 0;
        for (size_t i = 0; i < slots_.size(); ++i)
            if (slots_[i].used) cost += ((i - home(slots_[i].id, slots_.size())) & mask()) + 1;
        return cost;
    }
    // The slots that looking up an absent id passes, once from every slot as its home, in all.
    size_t missCost() const {
        size_t free = 0;
        while (slots_[free].used) ++free;
        size_t cost = 1, toFree = 0;  // from `free` itself, then from the slots before it
        for (size_t i = (free - 1) & mask(); i != free; i = (i - 1) & mask()) {
            toFree = slots_[i].used ? toFree + 1 : 0;
            cost += toFree + 1;
        }
        return cost;
    }

    // The ids present, ascending.
    std::vector<uint32_t> sortedIds() const {
        std::vector<uint32_t> ids;
        ids.reserve(count_);
        for (const Slot& slot : slots_)
            if (slot.used) ids.push_back(slot.id);
        std::sort(ids.begin(), ids.end());
        return ids;
    }

private:
    struct Slot {
        uint32_t id = 0;
        bool used = false;
        V value{};
    };

    size_t mask() const { return slots_.size() - 1; }
    size_t home(uint32_t id, size_t slots) const {
        if (keyed_) return cbase::keyedHash32(id) & (slots - 1);
        return size_t((uint64_t(id) * 0x9E3779B97F4A7C15ull) >> 32) & (slots - 1);
    }

    // The slot that holds `id`, or the free slot where it belongs.
    Slot& place(std::vector<Slot>& slots, uint32_t id) const {
        for (size_t i = home(id, slots.size());; i = (i + 1) & (slots.size() - 1))
            if (!slots[i].used || slots[i].id == id) return slots[i];
    }

    // The used slots that slot `at` joins into one run, with itself, counted up to longestRun + 1.
    size_t runThrough(size_t at) const {
        size_t run = 1;
        for (size_t i = (at - 1) & mask(); run <= longestRun && slots_[i].used; i = (i - 1) & mask()) ++run;
        for (size_t i = (at + 1) & mask(); run <= longestRun && slots_[i].used; i = (i + 1) & mask()) ++run;
        return run;
    }

    // Places every id anew in `size` slots, by the keyed hash or the fixed mix. When the memory
    // runs out, the map is as it was.
    void rebuild(size_t size, bool keyed) {
        std::vector<Slot> fresh(size);
        keyed_ = keyed;
        for (Slot& slot : slots_)
            if (slot.used) place(fresh, slot.id) = std::move(slot);
        slots_.swap(fresh);
    }

    std::vector<Slot> slots_;  // a power of two in size
    size_t count_ = 0;
    bool keyed_ = false;  // ids placed by the keyed hash, not the fixed mix
};

}  // namespace otfconvert
