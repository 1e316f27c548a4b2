/*
 * Keeps one first-in first-out queue of link numbers per message key, in a chained hash table
 * whose entries and queue nodes live in pools. Each send or receive is paired with the oldest
 * waiting partner that has the same key. A send first looks among the waiting receives and
 * otherwise waits among the sends; a receive does the reverse. Entries chain through `next` from
 * their bucket, and the further links of an entry form a ring of nodes reached through `last`.
 */
#include "LinkPairing.h"

#include "KeyedHash.h"

#include <algorithm>

namespace otfconvert {

// ---- LinkQueues ----

LinkQueues::LinkQueues() : buckets_(initialBuckets, none) {}

// The fixed mix keeps the high 64 - bucketShift_ bits of its product: 4 bits with the initial 16
// buckets, and one more after each grow.
size_t LinkQueues::bucketOf(const Key& key) const {
    if (keyed_)
        return cbase::keyedHash96(uint64_t(key.sender) << 32 | key.receiver, key.tag) >> (bucketShift_ - 32);
    // The high bits of a product depend on all bits of its factors.
    uint64_t h = (uint64_t(key.sender) << 32 | key.receiver) ^ (uint64_t(key.tag) * 0x9E3779B97F4A7C15ull);
    return size_t((h * 0xFF51AFD7ED558CCDull) >> bucketShift_);
}

// Returns the address of the index to rewrite, so push can hang a new entry there and pop can
// unlink one without walking the chain again.
uint32_t* LinkQueues::slotOf(const Key& key, unsigned& passed) {
    uint32_t* at = &buckets_[bucketOf(key)];
    for (passed = 0; *at != none && !(entries_[*at].key == key); ++passed) at = &entries_[*at].next;
    return at;
}

void LinkQueues::push(const Key& key, uint32_t link) {
    unsigned passed;
    uint32_t* at = slotOf(key, passed);
    if (*at == none) {
        // Doubling the buckets once the keys fill them keeps at least one bucket per key; the
        // key's bucket changes, so its slot is looked up again.
        if (keys_ == buckets_.size()) {
            grow();
            at = slotOf(key, passed);
        }
        // `passed` counts the entries already in the chain, so 8 of them would make the new one
        // the ninth; after rekey the keyed hash is kept for good.
        if (passed >= longestChain && !keyed_) {
            rekey();
            at = slotOf(key, passed);
        }
        // `at` may point into a pooled entry's `next`; allocating never moves a record, so the
        // pointer stays valid.
        uint32_t entry = entries_.allocate();
        entries_[entry] = Entry{key, link, none, none};
        *at = entry;
        ++keys_;
    } else {
        Entry& entry = entries_[*at];
        uint32_t node = nodes_.allocate();
        // Further links form a ring whose newest node, `last`, points at the oldest. Pushing 3, 5
        // and 7 gives first 3, and last is the node of 7, whose next is the node of 5, whose next
        // is 7 again.
        if (entry.last == none) {
            nodes_[node] = Node{link, node};
        } else {
            nodes_[node] = Node{link, nodes_[entry.last].next};
            nodes_[entry.last].next = node;
        }
        entry.last = node;
    }
    ++size_;
}

bool LinkQueues::pop(const Key& key, uint32_t& link) {
    if (size_ == 0) return false;
    unsigned passed;
    uint32_t* at = slotOf(key, passed);
    if (*at == none) return false;
    uint32_t index = *at;
    Entry& entry = entries_[index];
    link = entry.first;
    // An entry without further links leaves its chain and frees its key. Otherwise the oldest
    // node's link moves into `first`. Popping from 3, 5, 7 takes 3 and leaves first 5 with only
    // node 7, which points to itself, so the next pop sets last to none.
    if (entry.last == none) {
        *at = entry.next;
        entries_.release(index);
        --keys_;
    } else {
        uint32_t oldest = nodes_[entry.last].next;
        entry.first = nodes_[oldest].link;
        if (oldest == entry.last)
            entry.last = none;
        else
            nodes_[entry.last].next = nodes_[oldest].next;
        nodes_.release(oldest);
    }
    --size_;
    return true;
}

void LinkQueues::clear() {
    if (size_ == 0) return;
    // A grown bucket array is replaced so its memory is given back; keyed_ is left as it is, so a
    // cleared queue keeps the keyed hash.
    if (buckets_.size() == initialBuckets)
        std::fill(buckets_.begin(), buckets_.end(), none);
    else
        buckets_ = std::vector<uint32_t>(initialBuckets, none);
    bucketShift_ = initialShift;
    entries_.clear();
    nodes_.clear();
    keys_ = size_ = 0;
}

void LinkQueues::grow() {
    std::vector<uint32_t> old(buckets_.size() * 2, none);
    old.swap(buckets_);
    // One more bucket bit; every old chain is walked to its end, and each entry is relinked into
    // the doubled array.
    --bucketShift_;
    for (uint32_t chain : old) {
        while (chain != none) chain = relink(chain);
    }
}

// Places every key anew by the keyed hash, in the same buckets; takes no memory.
void LinkQueues::rekey() {
    // All entries are gathered into one list first, because relinking straight from the buckets
    // could move an entry into a bucket the walk has not reached yet and handle it twice.
    uint32_t all = none;  // every entry, chained through `next`
    for (uint32_t& chain : buckets_) {
        while (chain != none) {
            uint32_t entry = chain;
            chain = entries_[entry].next;
            entries_[entry].next = all;
            all = entry;
        }
    }
    // Set before relinking so that bucketOf places every entry by the keyed hash.
    keyed_ = true;
    while (all != none) all = relink(all);
}

uint32_t LinkQueues::relink(uint32_t index) {
    Entry& entry = entries_[index];
    // The follower is read before the entry's own `next` is overwritten with the bucket's head.
    uint32_t next = entry.next;
    uint32_t& bucket = buckets_[bucketOf(entry.key)];
    entry.next = bucket;
    bucket = index;
    return next;
}

size_t LinkQueues::memoryUse() const {
    return buckets_.capacity() * sizeof(buckets_[0]) + entries_.memoryUse() + nodes_.memoryUse();
}

size_t LinkQueues::findCost() const {
    size_t cost = 0;
    // The entry at position p of its chain is found after p comparisons, so a chain of 3 costs 1 +
    // 2 + 3 = 6.
    for (uint32_t chain : buckets_)
        for (size_t position = 1; chain != none; chain = entries_[chain].next) cost += position++;
    return cost;
}

// ---- LinkPairing ----

uint32_t LinkPairing::send(uint64_t time, uint32_t sender, uint32_t receiver, uint32_t tag, bool numbered) {
    return pair(receives_, sends_, time, {sender, receiver, tag}, numbered);
}

uint32_t LinkPairing::receive(uint64_t time, uint32_t sender, uint32_t receiver, uint32_t tag, bool numbered) {
    return pair(sends_, receives_, time, {sender, receiver, tag}, numbered);
}

// Pairs the message with the oldest partner waiting in `partners`, or leaves it waiting in
// `waiting`.
uint32_t LinkPairing::pair(LinkQueues& partners, LinkQueues& waiting, uint64_t time,
                           const LinkQueues::Key& key, bool numbered) {
    // Any change of time stamp, whether from a send or a receive, drops the receives still waiting
    // for a send.
    if (time != time_) {
        receives_.clear();
        time_ = time;
    }
    if (uint32_t partner; partners.pop(key, partner)) {
        // An unnumbered message still takes its partner, so the next message with this key pairs
        // with the next partner in the queue.
        if (!numbered) return 0;
        return partner != 0 ? partner : ++counter_;  // a partner outside the window has no number
    }
    // An unnumbered message waits with link 0. For example, an unnumbered send at time 3 followed
    // by a numbered receive at time 4 gives the receive a fresh number.
    uint32_t link = numbered ? ++counter_ : 0;
    waiting.push(key, link);
    return link;
}

}  // namespace otfconvert
