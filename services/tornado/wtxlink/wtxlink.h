// What the wtxlink module exports to other native code, and the helpers its readers share for
// turning memory-walk answers into values.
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

// One value of an answer: an item whose code the item table knows.  An item of an unknown
// code carries no value; it only renders an empty field.
struct Value {
    enum class Kind { integer, floating, text };
    Kind kind;
    // As formatResult renders it, without the ';' that follows.
    std::string rendering;
    // The value of an integer of any width (zero for the other kinds).
    uint32_t word = 0;
};

// What rendering an answer found: the values rendered whole, in answer order, and whether the
// answer ended inside a value (an integer or float short of its bytes, a text without its NUL).
struct Rendered {
    std::vector<Value> values;
    bool cutShort = false;
};

// Renders an answer as formatResult does, and tells what it found.
Rendered renderAnswer(const WTX_GOPHER_TAPE *answer, std::string &out);

// "%#x" of a 32-bit value, as the renderings write it.
std::string hexWord(uint32_t value);

// Whether a text may stand for a target address in a memory-walk program: a decimal number of
// at most 32 bits, or "0x" followed by 1 to 8 hexadecimal digits.
bool isTargetAddress(std::string_view text);

}  // namespace wtxlink
