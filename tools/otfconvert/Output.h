// Buffered writer onto a file descriptor that remembers the first failed write.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

namespace otfconvert {

class Output {
public:
    explicit Output(int fd, size_t capacity = 1 << 16);
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    Output& operator<<(std::string_view text) {
        if (text.size() <= capacity_ - used_) {
            std::memcpy(buffer_.get() + used_, text.data(), text.size());
            used_ += text.size();
        } else {
            writeSlow(text);
        }
        return *this;
    }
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

private:
    void writeSlow(std::string_view text);
    void writeAll(const char* data, size_t size);

    int fd_;
    size_t capacity_;
    size_t used_ = 0;
    std::unique_ptr<char[]> buffer_;
    int error_ = 0;
};

}  // namespace otfconvert
