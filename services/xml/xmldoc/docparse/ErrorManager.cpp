#include "ErrorManager.h"

#include <cstdarg>

namespace xmldoc {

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
