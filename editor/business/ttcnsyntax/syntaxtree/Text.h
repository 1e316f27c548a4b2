// Immutable byte texts shared between syntax-tree nodes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>
#include <utility>

namespace syntaxtree {

// A text handed in by a caller: absent (null) or a run of bytes that may hold NUL bytes.
using TextArg = std::optional<std::string_view>;

// An immutable text that is either null or a run of bytes. Copies share one reference-counted
// buffer, and slices of a text share the buffer of the whole, so that the nodes of one parse can
// all point into a single copy of the source. Texts are used on one thread only.
class Text {
public:
    Text() = default;  // the null text

    // A private copy of the given bytes.
    static Text copyOf(std::string_view bytes) {
        Buffer* buffer = Buffer::create(bytes.size());
        if (!bytes.empty()) std::memcpy(buffer->bytes(), bytes.data(), bytes.size());
        return Text(buffer, buffer->bytes(), bytes.size());
    }
    // A private copy of a text that may be absent (null stays null).
    static Text copyOfArg(TextArg bytes) { return bytes ? copyOf(*bytes) : Text(); }

    // A text over storage that lives as long as the program (string literals).
    static Text literal(std::string_view bytes) { return Text(nullptr, bytes.data(), bytes.size()); }

    // Bytes [pos, pos + length) of this text, sharing its storage.
    Text slice(std::size_t pos, std::size_t length) const {
        if (buffer_) buffer_->refs++;
        return Text(buffer_, data_ + pos, length);
    }

    Text(const Text& other) : buffer_(other.buffer_), data_(other.data_), size_(other.size_) {
        if (buffer_) buffer_->refs++;
    }
    Text(Text&& other) noexcept
        : buffer_(std::exchange(other.buffer_, nullptr)),
          data_(std::exchange(other.data_, nullptr)),
          size_(std::exchange(other.size_, 0)) {}
    Text& operator=(Text other) noexcept {
        std::swap(buffer_, other.buffer_);
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        return *this;
    }
    ~Text() { release(); }

    bool isNull() const { return data_ == nullptr; }
    const char* data() const { return data_ ? data_ : ""; }
    std::size_t size() const { return size_; }
    // The bytes; the empty text for null.
    std::string_view view() const { return std::string_view(data(), size_); }
    TextArg arg() const { return isNull() ? TextArg() : TextArg(view()); }

private:
    struct Buffer {
        std::size_t refs;
        char* bytes() { return reinterpret_cast<char*>(this + 1); }
        static Buffer* create(std::size_t size) {
            void* memory = ::operator new(sizeof(Buffer) + (size ? size : 1));
            return new (memory) Buffer{1};
        }
    };

    Text(Buffer* buffer, const char* data, std::size_t size) : buffer_(buffer), data_(data), size_(size) {}

    void release() {
        if (buffer_ && --buffer_->refs == 0) ::operator delete(buffer_);
        buffer_ = nullptr;
    }

    Buffer* buffer_ = nullptr;  // null for literal and null texts
    const char* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace syntaxtree
