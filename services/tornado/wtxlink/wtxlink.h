// What the wtxlink module exports to other native code, and the helpers its readers share for
// turning memory-walk answers into fields.
#pragma once

#include "wtx.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#define WTXLINK_EXPORT __attribute__((visibility("default")))

// The module's one connection to the target server: filled by wtxInitialize, passed to every
// platform call, and null while there is no connection.
extern WTXLINK_EXPORT HWTX wtxh;

// Appends the rendering of every item of a memory-walk answer to pFinalResult, each followed
// by ';': 32-, 16- and 8-bit integers as "%#x" (so zero is "0"), texts unchanged, floats as
// "%.8g" or "%.16g", an unknown code as an empty field.  Asks the target's byte order once.
// Never reads past the answer's length: an integer or float cut short by the end of the answer
// ends the rendering, a text without its NUL is rendered up to the end.  Always returns 0.
WTXLINK_EXPORT int formatResult(const WTX_GOPHER_TAPE *pTapeResult, std::string &pFinalResult);

// Puts field fieldNumber (counted from 0) of sourceString, cut at `separator`, into
// resultString; the empty text when there are fewer fields or fieldNumber is negative.
WTXLINK_EXPORT void getFieldFromString(std::string_view sourceString, short fieldNumber,
                                       char separator, std::string &resultString);

namespace wtxlink {

// What rendering an answer found: the values rendered whole, and whether the answer ended
// inside a value (an integer or float short of its bytes, a text without its NUL).
struct Rendered {
    std::size_t values = 0;
    bool cutShort = false;
};

// Renders an answer as formatResult does, and tells what it found.
Rendered renderAnswer(const WTX_GOPHER_TAPE *answer, std::string &out);

// The fields of a rendering by position: the texts between separators, empty ones included.
std::vector<std::string> fieldsByPosition(std::string_view rendering);

// The fields of a rendering one after another, a run of ';' counting as one separator.
std::vector<std::string> splitFields(std::string_view rendering);

// The 32-bit word that a rendered value stands for: hexadecimal after "0x", decimal otherwise;
// 0 for the empty text or anything else that is not a number.
uint32_t wordOf(std::string_view text);
inline int32_t signedWordOf(std::string_view text) { return static_cast<int32_t>(wordOf(text)); }

// "%#x" of a 32-bit value, as the renderings write it.
std::string hexWord(uint32_t value);

// Whether a text from the host may stand for a target address in a memory-walk program: a
// decimal number of at most 32 bits, or "0x" followed by 1 to 8 hexadecimal digits.
bool isTargetAddress(std::string_view text);

}  // namespace wtxlink
