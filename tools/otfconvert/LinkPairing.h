// Pairs message sends with their receives and gives each pair one link number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace otfconvert {

// Messages are matched by sender, receiver and tag, first sent first received, with no limit on
// the number in flight. Every send that finds no waiting receive, and every receive that finds no
// pending send, takes the next link number (1, 2, ...). A receive may arrive before its send when
// both carry the same time stamp: it then waits, and a send with the same time stamp, sender,
// receiver and tag takes over its link number. Receives still waiting when the time stamp moves
// on are forgotten.
class LinkPairing {
public:
    LinkPairing();

    uint32_t send(uint64_t time, uint32_t sender, uint32_t receiver, uint32_t tag);
    uint32_t receive(uint64_t time, uint32_t sender, uint32_t receiver, uint32_t tag);

    // Sends without their receive plus receives waiting for their send.
    size_t inFlight() const { return inFlight_; }
    uint32_t lastLink() const { return counter_; }

private:
    struct Key {
        uint32_t sender, receiver, tag;
        bool operator==(const Key&) const = default;
    };
    enum : uint32_t { Empty = 0, Sends = 1, Receives = 2 };
    // One entry of the open-addressing table: the queue of link numbers waiting under one key.
    struct Queue {
        Key key;
        uint32_t kind;  // Empty, Sends or Receives
        uint32_t head, tail;
    };
    struct Node {
        uint32_t link;
        uint32_t next;
    };
    static constexpr uint32_t none = UINT32_MAX;

    void forgetWaitingReceives(uint64_t time);
    size_t home(const Key& key) const;
    size_t find(const Key& key) const;  // index of the entry, or none
    size_t insert(const Key& key, uint32_t kind);
    void erase(size_t index);
    void grow();
    void push(size_t index, uint32_t link);
    uint32_t pop(size_t index);  // erases the entry when its queue runs empty
    void dropQueue(size_t index);

    std::vector<Queue> table_;
    size_t used_ = 0;
    std::vector<Node> nodes_;
    uint32_t freeNode_ = none;
    size_t inFlight_ = 0;
    uint32_t counter_ = 0;
    uint64_t time_ = 0;
    std::vector<Key> waiting_;  // keys under which receives wait at time_
};

}  // namespace otfconvert
