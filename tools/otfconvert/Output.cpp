/*
 * Implements the buffered writer. Text goes into one heap buffer that is written to the descriptor
 * when it is full or flushed, and text too long for the buffer goes out directly. The first write
 * error is kept and all later output is dropped. Numbers are formatted two digits per division.
 */
#include "Output.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <unistd.h>

namespace otfconvert {

// The buffer is never smaller than the room for two full 64-bit numbers.
Output::Output(int fd, size_t capacity)
    : fd_(fd), capacity_(std::max(capacity, 2 * maxDigits)), buffer_(new char[capacity_]) {}

size_t Output::writeDecimal(char* to, uint64_t value) {
    static constexpr char pairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    static constexpr uint64_t powers[maxDigits] = {
        1ull, 10ull, 100ull, 1000ull, 10000ull, 100000ull, 1000000ull, 10000000ull, 100000000ull,
        1000000000ull, 10000000000ull, 100000000000ull, 1000000000000ull, 10000000000000ull,
        100000000000000ull, 1000000000000000ull, 10000000000000000ull, 100000000000000000ull,
        1000000000000000000ull, 10000000000000000000ull};
    // The number of digits from the number of bits: 1233 / 4096 is just above log10(2).
    size_t estimate = size_t(std::bit_width(value | 1)) * 1233 >> 12;
    // The comparison with the next power adds the missing digit: 99 has 7 bits, giving an estimate
    // of 2 and 2 digits, while 100 reaches powers[2] and gets 3. `value | 1` makes 0 count as one
    // digit.
    size_t digits = estimate + ((value | 1) >= powers[estimate]);
    char* p = to + digits;
    // Digits are written backwards from the end, two per division by 100.
    while (value >= 100) {
        p -= 2;
        std::memcpy(p, pairs + value % 100 * 2, 2);
        value /= 100;
    }
    if (value >= 10)
        std::memcpy(p - 2, pairs + value * 2, 2);
    else
        p[-1] = char('0' + value);
    return digits;
}

void Output::makeRoom(size_t size) {
    // Flushing first lets the room start at the buffer's head, so a larger buffer can replace the
    // now empty old one.
    flush();
    if (capacity_ < size) {
        buffer_.reset(new char[size]);
        capacity_ = size;
    }
}

void Output::writeSlow(std::string_view text) {
    flush();
    // Only a text smaller than the buffer is buffered; one as large as the buffer or larger is
    // written out directly.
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
            // An interrupted write is retried.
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
