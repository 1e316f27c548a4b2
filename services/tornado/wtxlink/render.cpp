// Rendering of memory-walk answers into ';'-separated text, and picking fields out of it.
#include "wtxlink.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>

HWTX wtxh = nullptr;

namespace {

// Assembles `count` bytes into an integer in the target's byte order: least significant
// first for a little-endian target, most significant first for any other.
uint32_t assemble(const unsigned char *bytes, int count, int byteOrder) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
        int at = byteOrder == WTX_ENDIAN_LITTLE ? count - 1 - i : i;
        value = value << 8 | bytes[at];
    }
    return value;
}

// A 64-bit float carried as two words: for a little-endian target the first is the high
// half, for any other the second.
double assembleDouble(const unsigned char *bytes, int byteOrder) {
    uint32_t first = assemble(bytes, 4, byteOrder);
    uint32_t second = assemble(bytes + 4, 4, byteOrder);
    uint64_t bits = byteOrder == WTX_ENDIAN_LITTLE ? uint64_t{first} << 32 | second
                                                   : uint64_t{second} << 32 | first;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::string formatted(const char *format, auto value) {
    char text[64];  // enough for any "%#x" or "%.16g"
    int n = std::snprintf(text, sizeof text, format, value);
    return std::string(text, static_cast<std::size_t>(n));
}

wtxlink::Value integer(uint32_t word) {
    return {wtxlink::Value::Kind::integer, formatted("%#x", word), word};
}

wtxlink::Value floating(const char *format, double value) {
    return {wtxlink::Value::Kind::floating, formatted(format, value)};
}

}  // namespace

namespace wtxlink {

Rendered renderAnswer(const WTX_GOPHER_TAPE *answer, std::string &out) {
    Rendered rendered;
    int byteOrder = wtxTargetEndianGet(wtxh);
    if (!answer || !answer->data)
        return rendered;
    const auto *data = reinterpret_cast<const unsigned char *>(answer->data);
    const std::size_t length = answer->len;
    std::size_t at = 0;
    while (at < length) {
        const int code = data[at++];
        const std::size_t left = length - at;
        // Whether the answer ends inside a value of `size` bytes; such a value ends the rendering.
        auto endsInside = [&](std::size_t size) {
            rendered.cutShort = left < size;
            return rendered.cutShort;
        };
        std::optional<Value> value;  // none for an unknown code
        switch (code) {
        case WTX_GOPHER_UINT32:
            if (endsInside(4))
                return rendered;
            value = integer(assemble(data + at, 4, byteOrder));
            at += 4;
            break;
        case WTX_GOPHER_STRING: {
            const void *nul = std::memchr(data + at, '\0', left);
            std::size_t size = nul ? static_cast<const unsigned char *>(nul) - (data + at) : left;
            std::string text(reinterpret_cast<const char *>(data + at), size);
            if (!nul) {  // a text without its NUL: rendered up to the end, and not whole
                rendered.cutShort = true;
                out += text;
                out += ';';
                return rendered;
            }
            value = Value{Value::Kind::text, std::move(text)};
            at += size + 1;
            break;
        }
        case WTX_GOPHER_UINT16:
            if (endsInside(2))
                return rendered;
            value = integer(assemble(data + at, 2, byteOrder));
            at += 2;
            break;
        case WTX_GOPHER_UINT8:
            if (endsInside(1))
                return rendered;
            value = integer(data[at]);
            at += 1;
            break;
        case WTX_GOPHER_FLOAT32: {
            if (endsInside(4))
                return rendered;
            uint32_t bits = assemble(data + at, 4, byteOrder);
            float number;
            std::memcpy(&number, &bits, sizeof number);
            value = floating("%.8g", static_cast<double>(number));
            at += 4;
            break;
        }
        case WTX_GOPHER_FLOAT64:
            if (endsInside(8))
                return rendered;
            value = floating("%.16g", assembleDouble(data + at, byteOrder));
            at += 8;
            break;
        case WTX_GOPHER_FLOAT80: {
            // 10 bytes with 2 of padding, in front for a little-endian target and behind for a
            // big-endian one; 8 bytes without padding when the byte order is unknown.
            std::size_t size = byteOrder == WTX_ENDIAN_LITTLE || byteOrder == WTX_ENDIAN_BIG ? 10 : 8;
            std::size_t skip = byteOrder == WTX_ENDIAN_LITTLE ? 2 : 0;
            if (endsInside(size))
                return rendered;
            value = floating("%.16g", assembleDouble(data + at + skip, byteOrder));
            at += size;
            break;
        }
        default:
            break;
        }
        if (value) {
            out += value->rendering;
            rendered.values.push_back(std::move(*value));
        }
        out += ';';
    }
    return rendered;
}

}  // namespace wtxlink

int formatResult(const WTX_GOPHER_TAPE *pTapeResult, std::string &pFinalResult) {
    wtxlink::renderAnswer(pTapeResult, pFinalResult);
    return 0;
}

void getFieldFromString(std::string_view sourceString, short fieldNumber, char separator,
                        std::string &resultString) {
    resultString.clear();
    if (fieldNumber < 0)
        return;
    std::size_t at = 0;
    for (; fieldNumber > 0 && at < sourceString.size(); ++at)
        if (sourceString[at] == separator)
            --fieldNumber;
    if (fieldNumber > 0)
        return;
    std::size_t end = sourceString.find(separator, at);
    resultString.assign(sourceString.substr(at, end == std::string_view::npos ? end : end - at));
}

namespace wtxlink {

std::string hexWord(uint32_t value) { return formatted("%#x", value); }

bool isTargetAddress(std::string_view text) {
    auto digitsOnly = [](std::string_view digits, auto isDigit) {
        for (char c : digits)
            if (!isDigit(static_cast<unsigned char>(c)))
                return false;
        return !digits.empty();
    };
    if (text.starts_with("0x")) {
        std::string_view digits = text.substr(2);
        return digits.size() <= 8 && digitsOnly(digits, [](int c) { return std::isxdigit(c); });
    }
    if (!digitsOnly(text, [](int c) { return std::isdigit(c); }))
        return false;
    uint32_t value;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

}  // namespace wtxlink
