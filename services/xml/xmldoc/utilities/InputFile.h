// InputFile: reads a document byte by byte through a large buffer, and tells the line of the
// last byte read for messages.
#pragma once

#include <cstddef>
#include <string>

namespace xmldoc {

// The character classes of the reader: plain ASCII, as in the POSIX locale.
inline bool isSpace(int c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}
inline bool isLetter(int c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
inline bool isDigit(int c)
{
    return c >= '0' && c <= '9';
}

class InputFile {
public:
    static constexpr int endOfFile = -1;

    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Opens a file for reading; false when it cannot be opened or is a directory.
    bool open(const char* fileName);

    // Consumes and returns the next byte (0..255), or endOfFile.
    int get()
    {
        if (cur_ == end_ && !refill())
            return endOfFile;
        return static_cast<unsigned char>(*cur_++);
    }

    // Consumes bytes up to the first one that is not whitespace, and returns that one.
    int getNonWhitespace()
    {
        int c;
        do
            c = get();
        while (isSpace(c));
        return c;
    }

    // Appends the run of bytes for which `accept` holds to `out`, and consumes and returns the
    // byte after the run (or endOfFile).
    template <class Accept>
    int readRun(std::string& out, Accept accept)
    {
        for (;;) {
            if (cur_ == end_ && !refill())
                return endOfFile;
            const char* start = cur_;
            while (cur_ != end_ && accept(static_cast<unsigned char>(*cur_)))
                ++cur_;
            out.append(start, cur_);
            if (cur_ != end_)
                return static_cast<unsigned char>(*cur_++);
        }
    }

    // Consumes bytes up to and including `stop`, appending the bytes before it to `out`
    // (NUL bytes, and carriage returns when `dropCarriageReturns`, are left out).
    // False when the file ends first.
    bool readUntil(char stop, std::string& out, bool dropCarriageReturns);

    // Line of the last byte consumed: 1 plus the line feeds before it.
    long line() const;

    // True when reading failed for another reason than the end of the file.
    bool failed() const { return failed_; }

private:
    bool refill();

    static constexpr std::size_t bufferSize = 64 * 1024;

    int fd_ = -1;
    char* buffer_ = nullptr;
    const char* cur_ = nullptr;
    const char* end_ = nullptr;
    long lineFeedsBefore_ = 0;  // line feeds in the bytes that left the buffer
    int lastBefore_ = endOfFile;  // the last byte that left the buffer
    mutable const char* countedUpTo_ = nullptr;  // line feeds of the buffer up to here
    mutable long lineFeedsCounted_ = 0;  // are this many
    bool atEnd_ = false;
    bool failed_ = false;
};

// Replaces, in one left-to-right pass, the entities &lt; &gt; &amp; and &quot; by the characters
// they stand for. Any other '&' stays as it is.
void resolveStandardEntities(std::string& text);

}  // namespace xmldoc
