// ErrorManager: collects the warnings and errors of one parse as newline-separated texts.
//
// The reader and the checks never receive it as an argument: they report to the current one.
// A new manager becomes the current one of its thread for its lifetime and gives the place back
// to the manager it replaced when it goes, so that a parse started from inside a callback leaves
// the outer parse its own manager. Each manager goes on the thread that made it, the last made
// first; the parses of other threads have current managers of their own.
#pragma once

#include "String.h"

namespace xmldoc {

class ErrorManager {
public:
    ErrorManager();
    ~ErrorManager();
    ErrorManager(const ErrorManager&) = delete;
    ErrorManager& operator=(const ErrorManager&) = delete;

    // The current manager of the calling thread, or null when there is none.
    static ErrorManager* current();

    void issueWarning(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void issueError(const char* format, ...) __attribute__((format(printf, 2, 3)));

    bool hasError() const { return hasError_; }
    const cbase::String& warnings() const { return warnings_; }
    const cbase::String& errors() const { return errors_; }

private:
    cbase::String warnings_;
    cbase::String errors_;
    bool hasError_ = false;
    ErrorManager* previous_;
};

}  // namespace xmldoc
