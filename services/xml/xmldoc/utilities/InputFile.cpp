/*
 * Reads a file through one heap buffer of bufferSize bytes. open gets the descriptor and the
 * buffer, refill replaces the buffer's contents with the next read, and the readers advance cur_
 * toward end_, calling refill only when the two meet. Line numbers are kept lazily: refill adds
 * the line feeds of each buffer it discards to lineFeedsBefore_ and keeps its last byte in
 * lastBefore_. line counts the current buffer only from countedUpTo_ to cur_, so each byte is
 * scanned for line feeds at most once. resolveStandardEntities is separate and rewrites a string
 * in place.
 */
#include "InputFile.h"

#include <algorithm>
#include <cstdint>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace xmldoc {

namespace {

// Line feeds in [p, end), eight bytes at a time.
long countLineFeeds(const char* p, const char* end)
{
    // Adding 0x7F to the low seven bits of a byte sets its high bit unless they are all zero, and
    // the sum never carries into the next byte. Or-ing x back in covers bytes whose own high bit
    // was already set. Example: a line feed gives 0x7F (high bit clear), 0x0B becomes 0x01 and
    // gives 0x80, and 0x8A becomes 0x80 and gives 0xFF.
    constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7FULL;
    constexpr std::uint64_t lineFeeds = 0x0A0A0A0A0A0A0A0AULL;
    long n = 0;
    // memcpy reads the eight bytes with no alignment need; the sum in the top byte is at most 8,
    // so it cannot spill.
    for (; end - p >= 8; p += 8) {
        std::uint64_t x;
        std::memcpy(&x, p, 8);
        x ^= lineFeeds;  // line feeds become zero bytes
        const std::uint64_t nonZero = ((x & low7) + low7) | x;  // high bit set in the other bytes
        // One bit per line feed, at the bottom of its byte; the product sums them in the top byte.
        n += static_cast<long>((((~nonZero & ~low7) >> 7) * 0x0101010101010101ULL) >> 56);
    }
    // The fewer than eight bytes that are left are counted one at a time.
    for (; p != end; ++p)
        n += *p == '\n';
    return n;
}

}  // namespace

InputFile::~InputFile()
{
    if (fd_ >= 0)
        ::close(fd_);
    delete[] buffer_;
}

bool InputFile::open(const char* fileName)
{
    int fd;
    do
        fd = ::open(fileName, O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    struct stat st;
    // A directory opens read-only without error, so it is rejected here rather than at the first
    // read, and the object stays unopened.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    // The buffer exists only after a successful open; line() tests it to answer 1 before then.
    buffer_ = new char[bufferSize];
    cur_ = end_ = countedUpTo_ = buffer_;
    return true;
}

bool InputFile::refill()
{
    if (atEnd_)
        return false;
    // Before the first read the buffer is empty; otherwise all of its bytes were consumed, and
    // their line feeds and last byte are kept before being overwritten.
    if (end_ != buffer_) {
        lineFeedsBefore_ += countLineFeeds(buffer_, end_);
        lastBefore_ = static_cast<unsigned char>(end_[-1]);
    }
    cur_ = end_ = buffer_;
    countedUpTo_ = buffer_;
    lineFeedsCounted_ = 0;
    ssize_t n;
    do
        n = ::read(fd_, buffer_, bufferSize);
    while (n < 0 && errno == EINTR);
    // Zero means end of file and a negative result a read error; atEnd_ then stays set and later
    // calls return false without reading.
    if (n <= 0) {
        failed_ = n < 0;
        atEnd_ = true;
        return false;
    }
    end_ = buffer_ + n;
    return true;
}

bool InputFile::readUntil(char stop, std::string& out, bool dropCarriageReturns)
{
    for (;;) {
        if (cur_ == end_ && !refill())
            return false;
        const auto available = static_cast<std::size_t>(end_ - cur_);
        const void* found = std::memchr(cur_, stop, available);
        const char* chunkEnd = found ? static_cast<const char*>(found) : end_;
        const std::size_t before = out.size();
        out.append(cur_, chunkEnd);
        // The filtering pass runs only when the appended chunk holds a byte to drop, and it
        // touches only the tail added by this call.
        if (std::memchr(cur_, '\0', static_cast<std::size_t>(chunkEnd - cur_))
            || (dropCarriageReturns && std::memchr(cur_, '\r', static_cast<std::size_t>(chunkEnd - cur_)))) {
            auto tail = out.begin() + static_cast<std::ptrdiff_t>(before);
            out.erase(std::remove_if(tail, out.end(),
                                     [&](char c) { return c == '\0' || (dropCarriageReturns && c == '\r'); }),
                      out.end());
        }
        // The stop byte is consumed but not appended. If it is absent, the whole buffer is taken
        // and the loop refills; when the file ends first, what was read stays in out.
        if (found) {
            cur_ = chunkEnd + 1;
            return true;
        }
        cur_ = end_;
    }
}

long InputFile::line() const
{
    if (!buffer_)
        return 1;
    // Line feeds are counted once: from where the previous call stopped.
    lineFeedsCounted_ += countLineFeeds(countedUpTo_, cur_);
    countedUpTo_ = cur_;
    long lineFeeds = lineFeedsBefore_ + lineFeedsCounted_;
    const int last = cur_ != buffer_ ? static_cast<unsigned char>(cur_[-1]) : lastBefore_;
    // A line feed as the last consumed byte ends its own line, so it does not count. Example:
    // after "a\nb" the answer is 2, after "a\n" it is still 1.
    if (last == '\n')
        --lineFeeds;
    return 1 + lineFeeds;
}

void resolveStandardEntities(std::string& text)
{
    static constexpr struct {
        std::string_view name;
        char value;
    } standardEntities[] = {{"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}};

    std::size_t from = text.find('&');
    if (from == std::string::npos)
        return;
    std::size_t to = from;
    // to never passes from, because each entity writes one byte for at least four read. Example:
    // "x&lt;y" becomes "x<y" and is resized to 3.
    while (from < text.size()) {
        if (text[from] == '&') {
            const std::string_view rest(text.data() + from, text.size() - from);
            bool replaced = false;
            for (const auto& entity : standardEntities) {
                if (rest.starts_with(entity.name)) {
                    text[to++] = entity.value;
                    from += entity.name.size();
                    replaced = true;
                    break;
                }
            }
            if (replaced)
                continue;
        }
        text[to++] = text[from++];
    }
    text.resize(to);
}

}  // namespace xmldoc
