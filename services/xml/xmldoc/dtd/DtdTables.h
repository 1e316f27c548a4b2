// Compiled document types: constant tables made from the .dtd files of this folder by
// compile_dtd.py at build time.
//
// A content model becomes a small automaton. Every place where an element (or character data)
// can stand in some content model is a context of that element; a context lists what may follow
// it in the same container. Each element lists what may come first in its own content.
// Places of one element with the same future share one context.
//
// Every text of the tables is NUL-terminated, the string views included.
#pragma once

#include <span>
#include <string_view>

namespace xmldoc {

// Pseudo element ids inside context lists.
inline constexpr int endOfContent = -1;  // the container may end here
inline constexpr int characterData = -2;  // a run of character data

struct ElementContextIdentifier {
    int elementId;  // an element's index, endOfContent or characterData
    int contextNumber;  // index into the element's contexts, or into pcDataContexts
};

inline constexpr ElementContextIdentifier emptyContextId{endOfContent, endOfContent};

struct ElementContextDescriptor {
    ElementContextIdentifier id;
    std::span<const ElementContextIdentifier> possibleSuccessors;
};

struct AttributeDescriptor {
    std::string_view name;
    std::span<const std::string_view> availableValues;  // empty: any text
    const char* defaultValue;  // null: the attribute is mandatory
};

struct ElementDescriptor {
    std::string_view name;
    int id;
    std::span<const ElementContextIdentifier> possibleFirstChildren;
    std::span<const ElementContextDescriptor> contexts;  // at least one
    std::span<const AttributeDescriptor> availableAttributes;  // in checking order
};

struct DtdDescriptor {
    const char* name;  // the .dtd file the tables were made from
    std::span<const ElementDescriptor> elements;  // an element's id is its index
    std::span<const ElementContextDescriptor> pcDataContexts;
    std::span<const int> elementsByName;  // element ids in byte order of their names
};

// One registered document type.
struct DocumentType {
    const char* name;  // the name passed to xmldoc.parse
    const DtdDescriptor* dtd;
};

// Every compiled document type, in registration order.
extern const std::span<const DocumentType> documentTypes;

}  // namespace xmldoc
