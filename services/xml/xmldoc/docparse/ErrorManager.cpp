#include "ErrorManager.h"

#include <cstdarg>

namespace xmldoc {

namespace {
// Each thread has its own: a parse reports to the manager of the thread it runs on, whatever the
// parses of other threads do while one of its callbacks lets the interpreter go.
thread_local ErrorManager* theInstance = nullptr;
}

ErrorManager::ErrorManager() : previous_(theInstance)
{
    theInstance = this;
}

ErrorManager::~ErrorManager()
{
    if (theInstance == this)
        theInstance = previous_;
}

ErrorManager* ErrorManager::current()
{
    return theInstance;
}

void ErrorManager::issueWarning(const char* format, ...)
{
    if (warnings_.length() != 0)
        warnings_.charcat('\n');
    va_list args;
    va_start(args, format);
    warnings_.vscatf(format, args);
    va_end(args);
}

void ErrorManager::issueError(const char* format, ...)
{
    if (errors_.length() != 0)
        errors_.charcat('\n');
    va_list args;
    va_start(args, format);
    errors_.vscatf(format, args);
    va_end(args);
    hasError_ = true;
}

}  // namespace xmldoc
