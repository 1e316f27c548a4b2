// A map from 32-bit ids to values, for the name tables: open addressing, no removal. Its size
// follows the number of ids defined, not their magnitude.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace otfconvert {

template <typename V>
class IdMap {
public:
    IdMap() : slots_(8) {}

    const V* find(uint32_t id) const {
        for (size_t i = home(id);; i = (i + 1) & mask()) {
            const Slot& slot = slots_[i];
            if (!slot.used) return nullptr;
            if (slot.id == id) return &slot.value;
        }
    }
    bool contains(uint32_t id) const { return find(id) != nullptr; }

    // Sets the value of `id`, replacing an earlier one.
    void assign(uint32_t id, V value) {
        if ((count_ + 1) * 4 > slots_.size() * 3) grow();
        Slot& slot = place(slots_, id);
        if (!slot.used) ++count_;
        slot = Slot{id, true, std::move(value)};
    }

    size_t size() const { return count_; }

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
    static size_t homeIn(const std::vector<Slot>& slots, uint32_t id) {
        return size_t((uint64_t(id) * 0x9E3779B97F4A7C15ull) >> 32) & (slots.size() - 1);
    }
    size_t home(uint32_t id) const { return homeIn(slots_, id); }

    // The slot that holds `id`, or the free slot where it belongs.
    static Slot& place(std::vector<Slot>& slots, uint32_t id) {
        for (size_t i = homeIn(slots, id);; i = (i + 1) & (slots.size() - 1))
            if (!slots[i].used || slots[i].id == id) return slots[i];
    }

    void grow() {
        std::vector<Slot> bigger(slots_.size() * 2);
        for (Slot& slot : slots_)
            if (slot.used) place(bigger, slot.id) = std::move(slot);
        slots_.swap(bigger);
    }

    std::vector<Slot> slots_;  // a power of two in size
    size_t count_ = 0;
};

}  // namespace otfconvert
