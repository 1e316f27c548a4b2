// List: doubly linked list of caller-owned elements with one iteration cursor.
//
// Elements are pointers (T*, void* by default); the list never copies, inspects or releases
// them on its own. Destroying the list releases its items only; `clear(release)` hands every
// non-null element to a release function first (for lists that own their elements).
#pragma once

#include <cstddef>
#include <iterator>
#include <utility>

namespace cbase {

template <class T = void>
class List {
    struct Item {
        T* element;
        Item* prev;
        Item* next;
    };

public:
    List() = default;
    ~List() { clear(); }

    List(const List&) = delete;
    List& operator=(const List&) = delete;
    List(List&& other) noexcept { swap(other); }
    List& operator=(List&& other) noexcept
    {
        if (this != &other) {
            clear();
            swap(other);
        }
        return *this;
    }

    // Adds an element after the last one.
    void append(T* element)
    {
        Item* item = new Item{element, last_, nullptr};
        if (last_)
            last_->next = item;
        else
            first_ = item;
        last_ = item;
        ++length_;
    }

    // Appends, in order, every element of `l` (which is left unchanged). Appending a list to
    // itself appends each of its elements once.
    void cat(const List& l)
    {
        std::size_t n = l.length_;  // bounded, so that cat(*this) ends
        for (const Item* it = l.first_; n > 0; it = it->next, --n)
            append(it->element);
    }

    // Removes the item at `index` (negative indices count from the end: -1 is the last one).
    // An index out of range does nothing. The element is not released.
    void del(std::ptrdiff_t index)
    {
        if (Item* item = itemAt(index))
            unlink(item);
    }

    // Removes the last item and returns its element; null when the list is empty.
    T* pop()
    {
        if (!last_)
            return nullptr;
        T* element = last_->element;
        unlink(last_);
        return element;
    }

    std::size_t length() const { return length_; }
    bool empty() const { return first_ == nullptr; }

    // Element at `index` (negative indices count from the end), or null when out of range.
    T* get(std::ptrdiff_t index) const
    {
        const Item* item = itemAt(index);
        return item ? item->element : nullptr;
    }

    // The iteration cursor: `first` restarts it and returns the first element, `next` advances
    // it; both give null at the end (and `next` keeps giving null until `first` is called).
    // Elements appended during an iteration are reached. Removing the item under the cursor
    // ends the iteration.
    T* first()
    {
        current_ = first_;
        return current_ ? current_->element : nullptr;
    }
    T* next()
    {
        if (!current_)
            return nullptr;
        current_ = current_->next;
        return current_ ? current_->element : nullptr;
    }

    // Removes every item; elements are left to their owner.
    void clear()
    {
        clear([](T*) {});
    }

    // Removes every item after handing each non-null element to `release`
    // (for example `[](char* p) { std::free(p); }`).
    template <class Release>
    void clear(Release release)
    {
        Item* item = first_;
        first_ = last_ = current_ = nullptr;
        length_ = 0;
        while (item) {
            Item* following = item->next;
            if (item->element)
                release(item->element);
            delete item;
            item = following;
        }
    }

    // Read-only forward iteration over the elements; it does not touch the cursor.
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T*;
        using difference_type = std::ptrdiff_t;
        using pointer = T* const*;
        using reference = T* const&;

        const_iterator() = default;
        reference operator*() const { return item_->element; }
        const_iterator& operator++()
        {
            item_ = item_->next;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            item_ = item_->next;
            return before;
        }
        bool operator==(const const_iterator&) const = default;

    private:
        friend class List;
        explicit const_iterator(const Item* item) : item_(item) {}
        const Item* item_ = nullptr;
    };

    const_iterator begin() const { return const_iterator(first_); }
    const_iterator end() const { return const_iterator(); }

private:
    // Item at an index; negative indices are counted from the end and walked from there.
    Item* itemAt(std::ptrdiff_t index) const
    {
        const auto n = static_cast<std::ptrdiff_t>(length_);
        if (index < 0)
            index += n;
        if (index < 0 || index >= n)
            return nullptr;
        Item* item;
        if (index <= n / 2) {
            item = first_;
            for (; index > 0; --index)
                item = item->next;
        } else {
            item = last_;
            for (std::ptrdiff_t i = n - 1; i > index; --i)
                item = item->prev;
        }
        return item;
    }

    void unlink(Item* item)
    {
        (item->prev ? item->prev->next : first_) = item->next;
        (item->next ? item->next->prev : last_) = item->prev;
        if (current_ == item)
            current_ = nullptr;
        --length_;
        delete item;
    }

    void swap(List& other) noexcept
    {
        std::swap(first_, other.first_);
        std::swap(last_, other.last_);
        std::swap(current_, other.current_);
        std::swap(length_, other.length_);
    }

    Item* first_ = nullptr;
    Item* last_ = nullptr;
    Item* current_ = nullptr;
    std::size_t length_ = 0;
};

}  // namespace cbase
