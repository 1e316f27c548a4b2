// String: growable text buffer, grown in whole steps of 512 bytes.
//
// A new String holds a 512-byte buffer. When an append needs more room, the buffer grows to the
// number of 512-byte steps the text needs, and at least to twice its size, so that appending
// character by character stays cheap however long the text grows. The text is always
// NUL-terminated and cannot hold a NUL character: appending one appends nothing.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>

namespace cbase {

class String {
public:
    static constexpr std::size_t chunkSize = 512;

    String();
    String(const String& other);
    String& operator=(const String& other);
    String(String&& other) noexcept;
    String& operator=(String&& other) noexcept;
    ~String();

    std::size_t length() const { return length_; }

    // Appends one character; the NUL character appends nothing.
    void charcat(char c);
    // Appends a NUL-terminated text.
    void strcat(const char* s);
    // Appends a text of known length, up to its first NUL character.
    void strcat(std::string_view s);
    // printf-style appends. A format that cannot be formatted appends nothing.
    void scatf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void vscatf(const char* format, va_list args) __attribute__((format(printf, 2, 0)));

    // A separate copy of the text.
    std::string toCharStar() const { return std::string(theString_, length_); }

    // The text itself, valid until the next change.
    const char* c_str() const { return theString_; }
    std::string_view view() const { return {theString_, length_}; }

    // Bytes held by the buffer, a multiple of 512.
    std::size_t capacity() const { return capacity_; }

    // Empties the text, keeping one 512-byte buffer.
    void clear();

private:
    void append(const char* s, std::size_t n);

    std::size_t length_ = 0;
    std::size_t capacity_ = chunkSize;
    char* theString_;
};

}  // namespace cbase
