// Dict: text-keyed dictionary of caller-owned values in 32 fixed hash buckets.
//
// Keys are copied on insertion and compared byte for byte. Values are pointers (V*, void* by
// default) that the dictionary stores unchanged and never releases on its own; `clear(release)`
// hands every non-null value to a release function first.
//
// Iteration order is visible to users of the modules: bucket 0 to 31, and within a bucket the
// insertion order of the keys still present. The bucket of a key is the sum of its characters
// from the second one on, each taken as a signed 8-bit value, modulo 32 (non-negative).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace cbase {

namespace detail {
inline unsigned dictBucket(std::string_view key)
{
    long sum = 0;
    for (std::size_t i = 1; i < key.size(); ++i)
        sum += static_cast<signed char>(key[i]);
    long bucket = sum % 32;
    return static_cast<unsigned>(bucket < 0 ? bucket + 32 : bucket);
}
}  // namespace detail

template <class V = void>
class Dict {
    struct Entry {
        std::string key;
        V* value;
        Entry* next;
    };

public:
    static constexpr unsigned bucketCount = 32;

    // The bucket of a key, which decides its place in the iteration order.
    static unsigned bucketOf(std::string_view key) { return detail::dictBucket(key); }

    Dict() = default;
    ~Dict() { clear(); }
    Dict(const Dict&) = delete;
    Dict& operator=(const Dict&) = delete;

    std::size_t length() const { return length_; }
    bool empty() const { return length_ == 0; }

    // Inserts a key, or replaces the value of a present key in place (the old value is
    // neither released nor returned). New keys go at the end of their bucket's chain.
    void put(std::string_view key, V* value)
    {
        Entry** link = &buckets_[detail::dictBucket(key)];
        for (; *link; link = &(*link)->next) {
            if ((*link)->key == key) {
                (*link)->value = value;
                return;
            }
        }
        *link = new Entry{std::string(key), value, nullptr};
        ++length_;
    }

    // Value of a key, or null when absent (use has_key to tell an absent key from a null value).
    V* get(std::string_view key) const
    {
        const Entry* entry = find(key);
        return entry ? entry->value : nullptr;
    }

    bool has_key(std::string_view key) const { return find(key) != nullptr; }

    // Removes a key (its value is not released); an absent key does nothing. Removing the
    // entry under the iteration cursor ends the iteration.
    void del(std::string_view key)
    {
        for (Entry** link = &buckets_[detail::dictBucket(key)]; *link; link = &(*link)->next) {
            Entry* entry = *link;
            if (entry->key == key) {
                *link = entry->next;
                if (currentItem_ == entry) {
                    currentItem_ = nullptr;
                    currentItemIndex_ = -1;
                }
                delete entry;
                --length_;
                return;
            }
        }
    }

    // Copies of every key, in iteration order.
    std::vector<std::string> keys() const
    {
        std::vector<std::string> result;
        result.reserve(length_);
        for (const Entry* head : buckets_)
            for (const Entry* entry = head; entry; entry = entry->next)
                result.push_back(entry->key);
        return result;
    }

    // The iteration cursor. `first` restarts it; `next` advances it. Both write the key (the
    // dictionary's own copy: neither free nor change it) and the value of the entry reached,
    // or a null key and value at the end; either out-parameter may be null. `next` keeps
    // giving null once the end is reached, and before any `first`. Changing the dictionary
    // during an iteration requires a restart with `first`.
    void first(const char** key, V** value)
    {
        currentItemIndex_ = -1;
        currentItem_ = nullptr;
        advanceToBucketFrom(0);
        emit(key, value);
    }

    void next(const char** key, V** value)
    {
        if (currentItem_) {
            if (currentItem_->next)
                currentItem_ = currentItem_->next;
            else
                advanceToBucketFrom(currentItemIndex_ + 1);
        }
        emit(key, value);
    }

    // Removes every entry; values are left to their owner.
    void clear()
    {
        clear([](V*) {});
    }

    // Removes every entry after handing each non-null value to `release`.
    template <class Release>
    void clear(Release release)
    {
        for (Entry*& head : buckets_) {
            Entry* entry = head;
            head = nullptr;
            while (entry) {
                Entry* following = entry->next;
                if (entry->value)
                    release(entry->value);
                delete entry;
                entry = following;
            }
        }
        length_ = 0;
        currentItemIndex_ = -1;
        currentItem_ = nullptr;
    }

private:
    const Entry* find(std::string_view key) const
    {
        for (const Entry* entry = buckets_[detail::dictBucket(key)]; entry; entry = entry->next)
            if (entry->key == key)
                return entry;
        return nullptr;
    }

    void advanceToBucketFrom(int bucket)
    {
        for (; bucket < static_cast<int>(bucketCount); ++bucket) {
            if (buckets_[bucket]) {
                currentItemIndex_ = bucket;
                currentItem_ = buckets_[bucket];
                return;
            }
        }
        currentItemIndex_ = -1;
        currentItem_ = nullptr;
    }

    void emit(const char** key, V** value) const
    {
        if (key)
            *key = currentItem_ ? currentItem_->key.c_str() : nullptr;
        if (value)
            *value = currentItem_ ? currentItem_->value : nullptr;
    }

    Entry* buckets_[bucketCount] = {};
    std::size_t length_ = 0;
    int currentItemIndex_ = -1;
    Entry* currentItem_ = nullptr;
};

}  // namespace cbase
