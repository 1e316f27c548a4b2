// A hash table of entries that the caller owns, chained through the entries' own `next` member
// and found by a 64-bit key. The buckets double whenever the entries outnumber them, so a chain
// holds about one entry and a look-up costs the same however many entries there are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace grid {

// keyOf(entry) gives the key of an entry; no two entries of a table have the same key.
template <class Entry, std::uint64_t (*keyOf)(const Entry&)>
class ChainedTable {
public:
    static constexpr std::size_t kInitialBuckets = 128;

    Entry* find(std::uint64_t key) const {
        if (buckets_.empty()) return nullptr;
        Entry* entry = buckets_[bucketOf(key, buckets_.size())];
        while (entry && keyOf(*entry) != key) entry = entry->next;
        return entry;
    }

    // Puts an entry whose key is not in the table at the front of its chain. When growing the
    // buckets runs out of memory, the table is as it was.
    void insert(Entry& entry) {
        if (size_ == buckets_.size()) grow();
        link(buckets_, entry);
        ++size_;
    }

    // Forgets every entry and gives back the memory of the buckets.
    void clear() noexcept {
        std::vector<Entry*>().swap(buckets_);
        size_ = 0;
    }

private:
    // The key's bits mixed (the finalizer of splitmix64), so that keys in strides of a power of
    // two, or differing only in their upper half, still spread over all buckets.
    static std::size_t bucketOf(std::uint64_t key, std::size_t buckets) {
        key = (key ^ (key >> 30)) * 0xbf58476d1ce4e5b9u;
        key = (key ^ (key >> 27)) * 0x94d049bb133111ebu;
        return static_cast<std::size_t>(key ^ (key >> 31)) & (buckets - 1);
    }

    static void link(std::vector<Entry*>& buckets, Entry& entry) {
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

    std::vector<Entry*> buckets_;   // none before the first entry, then a power of two of them
    std::size_t size_ = 0;
};

}  // namespace grid
