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

namespace xmldoc {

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
