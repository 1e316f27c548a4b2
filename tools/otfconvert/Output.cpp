#include "Output.h"

#include <cerrno>
#include <unistd.h>

namespace otfconvert {

Output::Output(int fd, size_t capacity)
    : fd_(fd), capacity_(capacity < 32 ? 32 : capacity), buffer_(new char[capacity_]) {}

Output& Output::operator<<(uint64_t value) {
    static constexpr char pairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    char digits[20];
    char* end = digits + sizeof digits;
    char* p = end;
    while (value >= 100) {
        unsigned pair = unsigned(value % 100) * 2;
        value /= 100;
        *--p = pairs[pair + 1];
        *--p = pairs[pair];
    }
    if (value >= 10) {
        *--p = pairs[value * 2 + 1];
        *--p = pairs[value * 2];
    } else {
        *--p = char('0' + value);
    }
    return *this << std::string_view(p, size_t(end - p));
}

void Output::writeSlow(std::string_view text) {
    flush();
    if (text.size() < capacity_) {
        std::memcpy(buffer_.get(), text.data(), text.size());
        used_ = text.size();
    } else {
        writeAll(text.data(), text.size());
    }
}

bool Output::flush() {
    writeAll(buffer_.get(), used_);
    used_ = 0;
    return error_ == 0;
}

void Output::writeAll(const char* data, size_t size) {
    // After a failure the rest of the output is dropped: the caller reports the first error.
    while (size > 0 && error_ == 0) {
        ssize_t n = ::write(fd_, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            error_ = errno;
        } else if (n == 0) {
            error_ = EIO;
        } else {
            data += n;
            size -= size_t(n);
        }
    }
}

}  // namespace otfconvert
