/*
 * Quotes document bytes for messages, and appends formatted warnings and errors to two separate
 * texts with a line feed between consecutive messages. Only issueError sets the flag that hasError
 * reports.
 */
#include "ErrorManager.h"

#include <cstdarg>

namespace xmldoc {

std::size_t quoteByte(unsigned char byte, char* out)
{
    if (byte < 0x20 || byte == 0x7f) {
        static constexpr char hexDigits[] = "0123456789abcdef";
        out[0] = '\\';
        out[1] = 'x';
        // For a line feed 0x0a, 0x0a >> 4 is 0 and 0x0a & 0xf is 10, so the byte is written as
        // \x0a.
        out[2] = hexDigits[byte >> 4];
        out[3] = hexDigits[byte & 0xf];
        return 4;
    }
    out[0] = static_cast<char>(byte);
    return 1;
}

std::string quoteText(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    // Four characters is the longest quoted form, and append takes a length, so no terminator is
    // needed.
    char quotedByte[4];
    for (const char c : text)
        result.append(quotedByte, quoteByte(static_cast<unsigned char>(c), quotedByte));
    return result;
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
