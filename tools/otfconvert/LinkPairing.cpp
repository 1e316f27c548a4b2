#include "LinkPairing.h"

#include <stdexcept>

namespace otfconvert {

LinkPairing::LinkPairing() : table_(16) {}

uint32_t LinkPairing::send(uint64_t time, uint32_t sender, uint32_t receiver, uint32_t tag) {
    forgetWaitingReceives(time);
    Key key{sender, receiver, tag};
    size_t index = find(key);
    if (index != none && table_[index].kind == Receives) return pop(index);
    if (index == none) index = insert(key, Sends);
    push(index, ++counter_);
    return counter_;
}

uint32_t LinkPairing::receive(uint64_t time, uint32_t sender, uint32_t receiver, uint32_t tag) {
    forgetWaitingReceives(time);
    Key key{sender, receiver, tag};
    size_t index = find(key);
    if (index != none && table_[index].kind == Sends) return pop(index);
    if (index == none) {
        index = insert(key, Receives);
        waiting_.push_back(key);
    }
    push(index, ++counter_);
    return counter_;
}

void LinkPairing::forgetWaitingReceives(uint64_t time) {
    if (time == time_) return;
    time_ = time;
    for (const Key& key : waiting_) {
        size_t index = find(key);
        if (index != none && table_[index].kind == Receives) dropQueue(index);
    }
    waiting_.clear();
}

size_t LinkPairing::home(const Key& key) const {
    uint64_t h = (uint64_t(key.sender) << 32 | key.receiver) ^ (uint64_t(key.tag) * 0x9E3779B97F4A7C15ull);
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return size_t(h) & (table_.size() - 1);
}

size_t LinkPairing::find(const Key& key) const {
    size_t mask = table_.size() - 1;
    for (size_t i = home(key);; i = (i + 1) & mask) {
        if (table_[i].kind == Empty) return none;
        if (table_[i].key == key) return i;
    }
}

size_t LinkPairing::insert(const Key& key, uint32_t kind) {
    if ((used_ + 1) * 2 > table_.size()) grow();
    size_t mask = table_.size() - 1;
    size_t i = home(key);
    while (table_[i].kind != Empty) i = (i + 1) & mask;
    table_[i] = Queue{key, kind, none, none};
    ++used_;
    return i;
}

void LinkPairing::erase(size_t index) {
    // Backward-shift deletion keeps every probe chain unbroken without tombstones.
    size_t mask = table_.size() - 1;
    size_t hole = index;
    for (size_t j = (hole + 1) & mask; table_[j].kind != Empty; j = (j + 1) & mask) {
        size_t want = home(table_[j].key);
        bool staysPut = hole <= j ? (hole < want && want <= j) : (hole < want || want <= j);
        if (staysPut) continue;
        table_[hole] = table_[j];
        hole = j;
    }
    table_[hole].kind = Empty;
    --used_;
}

void LinkPairing::grow() {
    std::vector<Queue> old(table_.size() * 2);
    old.swap(table_);
    size_t mask = table_.size() - 1;
    for (const Queue& q : old) {
        if (q.kind == Empty) continue;
        size_t i = home(q.key);
        while (table_[i].kind != Empty) i = (i + 1) & mask;
        table_[i] = q;
    }
}

void LinkPairing::push(size_t index, uint32_t link) {
    uint32_t node;
    if (freeNode_ != none) {
        node = freeNode_;
        freeNode_ = nodes_[node].next;
        nodes_[node] = Node{link, none};
    } else {
        if (nodes_.size() >= none) throw std::length_error("too many messages in flight");
        node = uint32_t(nodes_.size());
        nodes_.push_back(Node{link, none});
    }
    Queue& q = table_[index];
    if (q.tail == none)
        q.head = node;
    else
        nodes_[q.tail].next = node;
    q.tail = node;
    ++inFlight_;
}

uint32_t LinkPairing::pop(size_t index) {
    Queue& q = table_[index];
    uint32_t node = q.head;
    uint32_t link = nodes_[node].link;
    q.head = nodes_[node].next;
    nodes_[node].next = freeNode_;
    freeNode_ = node;
    --inFlight_;
    if (q.head == none) erase(index);
    return link;
}

void LinkPairing::dropQueue(size_t index) {
    Queue& q = table_[index];
    for (uint32_t node = q.head; node != none;) {
        uint32_t next = nodes_[node].next;
        nodes_[node].next = freeNode_;
        freeNode_ = node;
        --inFlight_;
        node = next;
    }
    erase(index);
}

}  // namespace otfconvert
