#include "XmlText.h"

namespace otfconvert {

namespace {

// Length of the well-formed UTF-8 sequence of at least two bytes that starts text[pos], or 0.
size_t sequenceLength(std::string_view text, size_t pos) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(pos);
    size_t length;
    unsigned char low = 0x80, high = 0xBF;  // range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;        // no overlong forms
        if (lead == 0xED) high = 0x9F;       // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;        // no overlong forms
        if (lead == 0xF4) high = 0x8F;       // nothing beyond U+10FFFF
    } else {
        return 0;
    }
    if (text.size() - pos < length) return 0;
    if (byte(pos + 1) < low || byte(pos + 1) > high) return 0;
    for (size_t i = 2; i < length; ++i)
        if ((byte(pos + i) & 0xC0) != 0x80) return 0;
    return length;
}

// True for the characters XML does not allow or that are control characters.
bool refused(std::string_view sequence) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(sequence[i]); };
    if (sequence.size() == 2) return byte(0) == 0xC2 && byte(1) <= 0x9F;  // C1 controls
    if (sequence.size() == 3)
        return byte(0) == 0xEF && byte(1) == 0xBF && byte(2) >= 0xBE;    // U+FFFE, U+FFFF
    return false;
}

}  // namespace

void appendAttributeText(std::string& out, std::string_view text) {
    out.reserve(out.size() + text.size());
    for (size_t pos = 0; pos < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[pos]);
        if (c < 0x80) {
            switch (c) {
                case '&': out += "&amp;"; break;
                case '<': out += "&lt;"; break;
                case '>': out += "&gt;"; break;
                case '"': out += "&quot;"; break;
                default: out += (c < 0x20 || c == 0x7F) ? '?' : char(c); break;
            }
            ++pos;
            continue;
        }
        size_t length = sequenceLength(text, pos);
        if (length == 0) {
            out += '?';
            ++pos;
            continue;
        }
        std::string_view sequence = text.substr(pos, length);
        if (refused(sequence))
            out.append(length, '?');
        else
            out += sequence;
        pos += length;
    }
}

}  // namespace otfconvert
