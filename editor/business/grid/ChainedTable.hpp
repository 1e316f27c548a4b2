// A hash table of entries that the caller owns, chained through the entries' own `next` member
// and found by a 32- or 64-bit key. The buckets double whenever the entries outnumber them, so a
// chain holds about one entry and a look-up costs the same however many entries there are.
//
// The caller picks the keys. Their buckets come from a fixed mix (the finalizer of splitmix64),
// which spreads keys in strides of a power of two, or differing only in their upper half, over
// all buckets; but anyone can invert it, so no chain may hold more than kLongestChain entries
// under it: the insertion that would make one longer places every entry anew by a hash keyed once
// per process (KeyedHash.h), which no choice of keys can aim, and the table keeps that hash. A
// look-up thus passes at most kLongestChain entries under the fixed mix, and an expected constant
// number under the keyed hash.
#pragma once

#include "KeyedHash.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

namespace grid {

// keyOf(entry) gives the key of an entry; no two entries of a table have the same key.
template <class Entry, class Key, Key (*keyOf)(const Entry&)>
class ChainedTable {
    static_assert(std::is_same_v<Key, std::uint32_t> || std::is_same_v<Key, std::uint64_t>);

public:
    static constexpr std::size_t kInitialBuckets = 128;
    static constexpr std::size_t kLongestChain = 8;   // under the fixed mix

    Entry* find(Key key) const {
        if (buckets_.empty()) return nullptr;
        Entry* entry = buckets_[bucketOf(key, buckets_.size())];
        while (entry && keyOf(*entry) != key) entry = entry->next;
        return entry;
    }

    // Puts an entry whose key is not in the table at the front of its chain. When growing the
    // buckets runs out of memory, the table is as it was.
    void insert(Entry& entry) {
        if (size_ == buckets_.size()) grow();
        Entry** head = &buckets_[bucketOf(keyOf(entry), buckets_.size())];
        if (!keyed_ && holdsLongestChain(*head)) {
            rekey();
            head = &buckets_[bucketOf(keyOf(entry), buckets_.size())];
        }
        entry.next = *head;
        *head = &entry;
        ++size_;
    }

    // Forgets every entry and gives back the memory of the buckets.
    void clear() noexcept {
        std::vector<Entry*>().swap(buckets_);
        size_ = 0;
    }

    // The entries that finding every entry once passes, in all: the work of the look-ups.
    std::size_t findCost() const {
        std::size_t cost = 0;
        for (const Entry* entry : buckets_)
            for (std::size_t position = 1; entry; entry = entry->next) cost += position++;
        return cost;
    }

private:
    std::size_t bucketOf(Key key, std::size_t buckets) const {
        if (keyed_) {
            if constexpr (sizeof(Key) == 4)
                return cbase::keyedHash32(key) & (buckets - 1);
            else
                return cbase::keyedHash64(key) & (buckets - 1);
        }
        std::uint64_t mixed = key;
        mixed = (mixed ^ (mixed >> 30)) * 0xbf58476d1ce4e5b9u;
        mixed = (mixed ^ (mixed >> 27)) * 0x94d049bb133111ebu;
        return static_cast<std::size_t>(mixed ^ (mixed >> 31)) & (buckets - 1);
    }

    static bool holdsLongestChain(const Entry* entry) {
        for (std::size_t length = 0; entry; entry = entry->next)
            if (++length == kLongestChain) return true;
        return false;
    }

    void link(std::vector<Entry*>& buckets, Entry& entry) const {
        Entry*& head = buckets[bucketOf(keyOf(entry), buckets.size())];
        entry.next = head;
        head = &entry;
    }

    void grow() {
        std::vector<Entry*> larger(buckets_.empty() ? kInitialBuckets : 2 * buckets_.size(), nullptr);
        for (Entry* entry : buckets_) {
            while (entry) link(larger, *std::exchange(entry, entry->next));
        }
        buckets_.swap(larger);
    }

    // Places every entry anew by the keyed hash, in the same buckets; takes no memory.
    void rekey() noexcept {
        Entry* all = nullptr;   // every entry, chained through `next`
        for (Entry*& head : buckets_) {
            while (head) {
                Entry& entry = *std::exchange(head, head->next);
                entry.next = std::exchange(all, &entry);
            }
        }
        keyed_ = true;
        while (all) link(buckets_, *std::exchange(all, all->next));
    }

    std::vector<Entry*> buckets_;   // none before the first entry, then a power of two of them
    std::size_t size_ = 0;
    bool keyed_ = false;            // entries placed by the keyed hash, not the fixed mix
};

}  // namespace grid
