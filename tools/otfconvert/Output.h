// Buffered writer onto a file descriptor that remembers the first failed write.
#pragma once

#include <cassert>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

namespace otfconvert {

class Output {
public:
    class Room;

    explicit Output(int fd, size_t capacity = 1 << 16);
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // Room for a run of text of known greatest size, written without a check per piece:
    // `out.room(n) << a << b` writes a and b, which take at most n bytes together.
    Room room(size_t size);

    // A string literal: its length is known where it is written, so that it is copied inline.
    template <size_t N>
    Output& operator<<(const char (&literal)[N]) {
        return append(literal, N - 1);
    }
    Output& operator<<(std::string_view text) { return append(text.data(), text.size()); }
    Output& operator<<(char c) {
        if (used_ == capacity_) flush();
        buffer_[used_++] = c;
        return *this;
    }
    // Unsigned decimal number, in full.
    Output& operator<<(uint64_t value);
    Output& operator<<(uint32_t value) { return *this << uint64_t(value); }

    // Writes out what is buffered; false once any write has failed.
    bool flush();
    bool failed() const { return error_ != 0; }
    int error() const { return error_; }  // errno of the first failed write

    static constexpr size_t maxDigits = 20;  // of a 64-bit number

private:
    void makeRoom(size_t size);

    // An empty text may come without an address (a default string_view): the copies below are
    // made with char_traits, which copy nothing then, where memcpy would want a valid address.
    Output& append(const char* data, size_t size) {
        if (size <= capacity_ - used_) {
            std::char_traits<char>::copy(buffer_.get() + used_, data, size);
            used_ += size;
        } else {
            writeSlow(std::string_view(data, size));
        }
        return *this;
    }
    // Writes the digits of `value` at `to`; returns their number.
    static size_t writeDecimal(char* to, uint64_t value);
    void writeSlow(std::string_view text);
    void writeAll(const char* data, size_t size);

    int fd_;
    size_t capacity_;
    size_t used_ = 0;
    std::unique_ptr<char[]> buffer_;
    int error_ = 0;
};

class Output::Room {
public:
    Room(Room&& other) : out_(other.out_), at_(other.at_), end_(other.end_) { other.out_ = nullptr; }
    Room& operator=(Room&&) = delete;
    ~Room() {
        if (!out_) return;
        assert(at_ <= end_);
        out_->used_ = size_t(at_ - out_->buffer_.get());
    }

    template <size_t N>
    Room& operator<<(const char (&literal)[N]) {
        return put(literal, N - 1);
    }
    Room& operator<<(std::string_view text) { return put(text.data(), text.size()); }
    Room& operator<<(char c) {
        *at_++ = c;
        return *this;
    }
    Room& operator<<(uint64_t value) {
        if (value < 10)  // most ids, tags and lengths
            *at_++ = char('0' + value);
        else
            at_ += writeDecimal(at_, value);
        return *this;
    }
    Room& operator<<(uint32_t value) { return *this << uint64_t(value); }

private:
    friend class Output;
    Room(Output& out, char* at, size_t size) : out_(&out), at_(at), end_(at + size) {}
    Room& put(const char* data, size_t size) {
        std::char_traits<char>::copy(at_, data, size);  // as in Output::append
        at_ += size;
        return *this;
    }

    Output* out_;
    char* at_;
    char* end_;
};

inline Output::Room Output::room(size_t size) {
    if (capacity_ - used_ < size) makeRoom(size);
    return Room(*this, buffer_.get() + used_, size);
}

inline Output& Output::operator<<(uint64_t value) {
    room(maxDigits) << value;
    return *this;
}

}  // namespace otfconvert
