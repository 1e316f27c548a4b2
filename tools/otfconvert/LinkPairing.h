// Pairs message sends with their receives and gives each pair one link number.
#pragma once

#include "Pool.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace otfconvert {

// First-in first-out queues of link numbers, one per message key (sender, receiver and tag). A
// key with messages costs one entry, which holds its oldest link; every further message costs a
// node.
//
// The trace picks the keys. Their buckets come from a fixed mix, which spreads the usual keys
// (tags in steps, a few senders and receivers) better than chance and costs two products; but
// anyone can aim it, so no chain may hold more than `longestChain` keys under it: the message
// that would make one longer places every key anew by a hash keyed once per process
// (KeyedHash.h), which no choice of keys can aim, and the queues keep that hash. A look-up thus
// passes at most `longestChain` entries under the fixed mix, and an expected constant number
// under the keyed hash.
class LinkQueues {
public:
    struct Key {
        uint32_t sender, receiver, tag;
        bool operator==(const Key&) const = default;
    };

    LinkQueues();

    void push(const Key& key, uint32_t link);
    // Takes the oldest link of `key` into `link`; false when `key` has no message.
    bool pop(const Key& key, uint32_t& link);
    void clear();

    size_t size() const { return size_; }
    size_t memoryUse() const;
    // The entries that finding every key present once passes, in all: the work of the look-ups.
    size_t findCost() const;

private:
    static constexpr uint32_t none = UINT32_MAX;
    static constexpr size_t initialBuckets = 16;
    static constexpr unsigned initialShift = 64 - 4;  // leaves the 4 high bits of a hash
    static constexpr unsigned longestChain = 8;       // under the fixed mix

    struct Entry {
        Key key;
        uint32_t first;  // the oldest link
        uint32_t last;   // the node of the newest further link, or none; its `next` is the oldest
        uint32_t next;   // the next entry in the same bucket
    };
    struct Node {
        uint32_t link;
        uint32_t next;  // the next newer node; the newest node's is the oldest one
    };

    size_t bucketOf(const Key& key) const;
    // The bucket or `next` that holds the key's entry, or none; `passed` counts the entries before.
    uint32_t* slotOf(const Key& key, unsigned& passed);
    void grow();
    void rekey();
    // Puts entry `index` at the head of its key's bucket; gives the entry that followed it.
    uint32_t relink(uint32_t index);

    std::vector<uint32_t> buckets_;  // a power of two in size, at least one per key
    unsigned bucketShift_ = initialShift;  // 64 less the bits of a bucket number
    bool keyed_ = false;                   // keys placed by the keyed hash, not the fixed mix
    Pool<Entry> entries_;
    Pool<Node> nodes_;
    size_t keys_ = 0;
    size_t size_ = 0;
};

// Messages are matched by sender, receiver and tag, first sent first received, with no limit on
// the number in flight. Every send that finds no waiting receive, and every receive that finds no
// pending send, takes the next link number (1, 2, ...). A receive may arrive before its send when
// both carry the same time stamp: it then waits, and a send with the same time stamp, sender,
// receiver and tag takes over its link number. Receives still waiting when the time stamp moves
// on are forgotten.
//
// Messages outside the selected window are paired as well, unnumbered: a receive in the window
// whose send lies before it pairs with that send, and not with a later one, and gets a number of
// its own.
class LinkPairing {
public:
    // The link number of the message; 0 when it is not `numbered`.
    uint32_t send(uint64_t time, uint32_t sender, uint32_t receiver, uint32_t tag, bool numbered = true);
    uint32_t receive(uint64_t time, uint32_t sender, uint32_t receiver, uint32_t tag, bool numbered = true);

    // Sends without their receive plus receives waiting for their send.
    size_t inFlight() const { return sends_.size() + receives_.size(); }
    uint32_t lastLink() const { return counter_; }
    size_t memoryUse() const { return sends_.memoryUse() + receives_.memoryUse(); }
    // The work of finding every message key in flight once (see LinkQueues::findCost).
    size_t findCost() const { return sends_.findCost() + receives_.findCost(); }

private:
    uint32_t pair(LinkQueues& partners, LinkQueues& waiting, uint64_t time, const LinkQueues::Key& key,
                  bool numbered);

    LinkQueues sends_;     // sends whose receive has not come
    LinkQueues receives_;  // receives waiting for a send at time_
    uint64_t time_ = 0;
    uint32_t counter_ = 0;
};

}  // namespace otfconvert
