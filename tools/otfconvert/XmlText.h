// Names from a trace made safe for a double-quoted XML attribute value.
#pragma once

#include <string>
#include <string_view>

namespace otfconvert {

// Appends `text` to `out` with '&', '<', '>' and '"' written as entity references. Bytes that
// would make the document ill-formed or that carry control characters (C0, DEL, C1, bytes that
// are not well-formed UTF-8, U+FFFE and U+FFFF) are each written as '?'.
void appendAttributeText(std::string& out, std::string_view text);

inline std::string attributeText(std::string_view text) {
    std::string out;
    appendAttributeText(out, text);
    return out;
}

}  // namespace otfconvert
