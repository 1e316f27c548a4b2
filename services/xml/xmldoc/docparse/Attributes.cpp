/*
 * Keeps a start tag's attributes in a list whose entries survive clear(): count_ marks how many
 * are live, and add reuses strings left by earlier tags before growing. slot and find search names
 * linearly, and dictOrder sorts indices by Dict bucket while keeping insertion order within a
 * bucket.
 */
#include "Attributes.h"

#include "Dict.h"

#include <algorithm>

namespace xmldoc {

std::string& Attributes::slot(std::string_view name)
{
    for (std::size_t i = 0; i < count_; ++i) {
        if (items_[i].name == name) {
            items_[i].value.clear();
            return items_[i].value;
        }
    }
    return add(name);
}

std::string& Attributes::add(std::string_view name)
{
    // The vector grows only when every entry is in use, so a tag with no more attributes than an
    // earlier one adds no entry.
    if (count_ == items_.size())
        items_.emplace_back();
    Attribute& a = items_[count_++];
    a.name.assign(name);
    a.value.clear();
    return a.value;
}

const std::string* Attributes::find(std::string_view name) const
{
    for (std::size_t i = 0; i < count_; ++i)
        if (items_[i].name == name)
            return &items_[i].value;
    return nullptr;
}

const std::vector<std::size_t>& Attributes::dictOrder() const
{
    order_.resize(count_);
    unsigned buckets[64];
    std::vector<unsigned> manyBuckets;
    unsigned* bucket = buckets;
    // Up to 64 bucket numbers fit on the stack; a tag with more spills them to the heap.
    if (count_ > std::size(buckets)) {
        manyBuckets.resize(count_);
        bucket = manyBuckets.data();
    }
    for (std::size_t i = 0; i < count_; ++i) {
        order_[i] = i;
        bucket[i] = cbase::Dict<>::bucketOf(items_[i].name);
    }
    // stable_sort keeps names that share a bucket in the order they were added.
    std::stable_sort(order_.begin(), order_.end(),
                     [&](std::size_t a, std::size_t b) { return bucket[a] < bucket[b]; });
    return order_;
}

}  // namespace xmldoc
