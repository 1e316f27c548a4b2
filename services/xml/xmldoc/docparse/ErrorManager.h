// ErrorManager: collects the warnings and errors of one parse as newline-separated texts.
//
// The parse that makes a manager hands it to everything that reports for it: the reader, the
// checks (as an argument, null for no reports) and the callbacks. Nothing else can reach it: no
// thread-wide or module-wide place points to it. So each parse reports to its own manager
// whatever runs on its thread while one of its callbacks waits: a parse started from inside a
// callback, the parses of other threads, or of other coroutines that share the thread and its
// stack, and a manager is out of reach once its parse is over.
#pragma once

#include "String.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace xmldoc {

// How messages quote bytes of the document: an ASCII control character (below 0x20, and 0x7f) as
// \x and two lowercase hexadecimal digits, so that a NUL cannot end a message, a line feed or a
// carriage return cannot break it in two and an escape sequence cannot reach a terminal; any
// other byte as it is, UTF-8 sequences included.
//
// Writes the quoted form of `byte` (at most four characters, no NUL) to `out` and returns its length.
std::size_t quoteByte(unsigned char byte, char* out);
// `text` quoted byte by byte.
std::string quoteText(std::string_view text);

class ErrorManager {
public:
    ErrorManager() = default;
    ErrorManager(const ErrorManager&) = delete;
    ErrorManager& operator=(const ErrorManager&) = delete;

    void issueWarning(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void issueError(const char* format, ...) __attribute__((format(printf, 2, 3)));

    bool hasError() const { return hasError_; }
    const cbase::String& warnings() const { return warnings_; }
    const cbase::String& errors() const { return errors_; }

private:
    cbase::String warnings_;
    cbase::String errors_;
    bool hasError_ = false;
};

}  // namespace xmldoc
