/*
 * Implements String on a buffer from malloc, with length_ counting the text and capacity_ the
 * bytes held, so that one more byte is always free for the closing NUL. Every append goes through
 * append, which grows the buffer with realloc when needed; charcat skips it while there is room.
 * Copies get a buffer of their own, and moves swap the three fields. Running out of memory throws
 * std::bad_alloc in every path that allocates.
 */
#include "String.h"

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace cbase {

namespace {

// Turns a failed malloc into std::bad_alloc, so callers never see a null buffer.
char* allocate(std::size_t bytes)
{
    void* p = std::malloc(bytes);
    if (!p)
        throw std::bad_alloc();
    return static_cast<char*>(p);
}

}  // namespace

String::String() : theString_(allocate(chunkSize))
{
    theString_[0] = '\0';
}

// The copy's capacity is the length rounded up past the next 512-byte step: a length of 511 gives
// 512, a length of 512 gives 1024.
String::String(const String& other)
    : length_(other.length_), capacity_((other.length_ / chunkSize + 1) * chunkSize), theString_(allocate(capacity_))
{
    std::memcpy(theString_, other.theString_, length_ + 1);
}

String& String::operator=(const String& other)
{
    if (this != &other) {
        // The new buffer is made first; the move assignment then swaps it in, and the old buffer
        // is freed with copy. If the copy fails to allocate, *this is unchanged.
        String copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// A moved-from String is left empty and usable.
String::String(String&& other) noexcept : String()
{
    *this = std::move(other);
}

// Swapping rather than freeing hands the moved-from String this one's buffer, which its own
// destructor frees.
String& String::operator=(String&& other) noexcept
{
    std::swap(length_, other.length_);
    std::swap(capacity_, other.capacity_);
    std::swap(theString_, other.theString_);
    return *this;
}

String::~String()
{
    std::free(theString_);
}

void String::append(const char* s, std::size_t n)
{
    // The >= keeps a byte for the NUL: with length_ + n equal to capacity_, there is no room for
    // it.
    if (length_ + n >= capacity_) {
        // Example: length 1600 and n 4000 give (5600 + 512) / 512 * 512 = 5632, which beats 2 *
        // 2048 = 4096.
        const std::size_t needed = (length_ + n + chunkSize) / chunkSize * chunkSize;
        const std::size_t grownSize = std::max(needed, 2 * capacity_);
        void* grown = std::realloc(theString_, grownSize);
        // realloc leaves the old buffer in place on failure, so the text stays whole when this
        // throws.
        if (!grown)
            throw std::bad_alloc();
        theString_ = static_cast<char*>(grown);
        capacity_ = grownSize;
    }
    std::memcpy(theString_ + length_, s, n);
    length_ += n;
    theString_[length_] = '\0';
}

void String::charcat(char c)
{
    if (c == '\0')
        return;
    // With a byte to spare for the new NUL, the character is stored in place without going through
    // append.
    if (length_ + 1 < capacity_) {  // room left
        theString_[length_++] = c;
        theString_[length_] = '\0';
        return;
    }
    append(&c, 1);
}

void String::strcat(const char* s)
{
    append(s, std::strlen(s));
}

void String::strcat(std::string_view s)
{
    // The view may hold NULs; only what comes before the first one is appended.
    const void* nul = std::memchr(s.data(), '\0', s.size());
    append(s.data(), nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - s.data()) : s.size());
}

void String::scatf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vscatf(format, args);
    va_end(args);
}

void String::vscatf(const char* format, va_list args)
{
    char scratch[256];
    va_list measure;
    // vsnprintf uses up a va_list, so the measuring pass and the writing pass each work on a copy
    // of their own.
    va_copy(measure, args);
    const int n = std::vsnprintf(scratch, sizeof scratch, format, measure);
    va_end(measure);
    if (n < 0)
        return;
    if (static_cast<std::size_t>(n) < sizeof scratch) {
        // strlen rather than n, so that output holding a NUL (a %c of 0) is cut at it, keeping the
        // text free of NULs.
        append(scratch, std::strlen(scratch));
        return;
    }
    char* text = allocate(static_cast<std::size_t>(n) + 1);
    va_list write;
    va_copy(write, args);
    std::vsnprintf(text, static_cast<std::size_t>(n) + 1, format, write);
    va_end(write);
    append(text, std::strlen(text));
    std::free(text);
}

void String::clear()
{
    // The fresh buffer is allocated before the old one is freed, so a failure leaves the String as
    // it was.
    if (capacity_ != chunkSize) {
        char* fresh = allocate(chunkSize);
        std::free(theString_);
        theString_ = fresh;
        capacity_ = chunkSize;
    }
    length_ = 0;
    theString_[0] = '\0';
}

}  // namespace cbase
