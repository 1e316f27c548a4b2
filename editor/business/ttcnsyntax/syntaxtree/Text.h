// Immutable byte texts shared between syntax-tree nodes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace syntaxtree {

// A text handed in by a caller: absent (null) or a run of bytes that may hold NUL bytes.
using TextArg = std::optional<std::string_view>;

// An immutable text that is either null or a run of bytes. Copies share one reference-counted
// buffer, and slices of a text share the buffer of the whole, so that the nodes of one parse can
// all point into a single copy of the source. Kept to 16 bytes: trees hold millions of them.
// Texts are used on one thread only.
class Text {
public:
    Text() = default;  // the null text

    // A private copy of the given bytes.
    static Text copyOf(std::string_view bytes) {
        if (bytes.size() > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("text too long");
        Buffer* buffer = Buffer::create(bytes.size());
        if (!bytes.empty()) std::memcpy(buffer->own(), bytes.data(), bytes.size());
        return Text(buffer, 0, static_cast<std::uint32_t>(bytes.size()));
    }
    // A private copy of a text that may be absent (null stays null).
    static Text copyOfArg(TextArg bytes) { return bytes ? copyOf(*bytes) : Text(); }
    // A text over bytes that live as long as the program (string literals, tables).
    static Text literal(std::string_view bytes) {
        Buffer* buffer = new Buffer{1, bytes.data(), false};
        return Text(buffer, 0, static_cast<std::uint32_t>(bytes.size()));
    }

    // Bytes [pos, pos + length) of this text, sharing its storage.
    Text slice(std::size_t pos, std::size_t length) const {
        if (buffer_) buffer_->refs++;
        return Text(buffer_, offset_ + static_cast<std::uint32_t>(pos), static_cast<std::uint32_t>(length));
    }

    Text(const Text& other) : buffer_(other.buffer_), offset_(other.offset_), size_(other.size_) {
        if (buffer_) buffer_->refs++;
    }
    Text(Text&& other) noexcept
        : buffer_(std::exchange(other.buffer_, nullptr)), offset_(other.offset_), size_(std::exchange(other.size_, 0)) {}
    Text& operator=(Text other) noexcept {
        std::swap(buffer_, other.buffer_);
        std::swap(offset_, other.offset_);
        std::swap(size_, other.size_);
        return *this;
    }
    ~Text() {
        if (buffer_ && --buffer_->refs == 0) buffer_->destroy();
    }

    bool isNull() const { return buffer_ == nullptr; }
    const char* data() const { return buffer_ ? buffer_->bytes + offset_ : ""; }
    std::size_t size() const { return size_; }
    // The bytes; the empty text for null.
    std::string_view view() const { return std::string_view(data(), size_); }
    TextArg arg() const { return isNull() ? TextArg() : TextArg(view()); }

private:
    // The bytes either follow the header (copies) or lie elsewhere (literals).
    struct Buffer {
        std::size_t refs;
        const char* bytes;
        bool owned;
        char* own() { return reinterpret_cast<char*>(this + 1); }
        static Buffer* create(std::size_t size) {
            void* memory = ::operator new(sizeof(Buffer) + (size ? size : 1));
            auto* buffer = new (memory) Buffer{1, nullptr, true};
            buffer->bytes = buffer->own();
            return buffer;
        }
        void destroy() {
            if (owned) ::operator delete(this);
            else delete this;
        }
    };

    Text(Buffer* buffer, std::uint32_t offset, std::uint32_t size) : buffer_(buffer), offset_(offset), size_(size) {}

    Buffer* buffer_ = nullptr;
    std::uint32_t offset_ = 0;
    std::uint32_t size_ = 0;
};

// A text held once and referred to by many nodes (node types, token ids): a node keeps a pointer
// to the holder instead of a text of its own. Null when absent.
class SharedText {
public:
    SharedText() = default;  // the null text
    // A holder of its own for the text (null stays null).
    explicit SharedText(Text text) : holder_(text.isNull() ? nullptr : new Holder{1, std::move(text)}) {}
    static SharedText copyOfArg(TextArg bytes) { return SharedText(Text::copyOfArg(bytes)); }

    SharedText(const SharedText& other) : holder_(other.holder_) {
        if (holder_) holder_->refs++;
    }
    SharedText(SharedText&& other) noexcept : holder_(std::exchange(other.holder_, nullptr)) {}
    SharedText& operator=(SharedText other) noexcept {
        std::swap(holder_, other.holder_);
        return *this;
    }
    ~SharedText() {
        if (holder_ && --holder_->refs == 0) delete holder_;
    }

    bool isNull() const { return holder_ == nullptr; }
    // The bytes; the empty text for null.
    std::string_view view() const { return holder_ ? holder_->text.view() : std::string_view(); }

private:
    struct Holder {
        std::size_t refs;
        Text text;
    };
    Holder* holder_ = nullptr;
};

}  // namespace syntaxtree
