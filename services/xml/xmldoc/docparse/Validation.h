// The checks that validate a document against a compiled document type while it is read.
//
// Each check answers whether an event is allowed where it occurs. On failure it reports one
// explanation to the error manager it is given (none when null) and returns null or false;
// contexts returned point into the constant tables.
#pragma once

#include "Attributes.h"
#include "DtdTables.h"

#include <string_view>

namespace xmldoc {

class ErrorManager;

// Flags of a parse, combinable with '|'.
enum ParseFlags : int {
    PARSE_STRICT = 0,
    PARSE_IGNORE_WRONG_ATTRIBUTES = 1,
    PARSE_IGNORE_UNKNOWN_ATTRIBUTES = 2,
    PARSE_IGNORE_WRONG_ELEMENTS = 4,
};

// How the explanation of a failed check is reported.
enum class Severity { error, warning };

using ContextId = ElementContextIdentifier;

// The element of a name, or null.
const ElementDescriptor* findElement(const DtdDescriptor& dtd, std::string_view name);

// The element a context belongs to (not for character data).
inline const ElementDescriptor& elementOf(const DtdDescriptor& dtd, const ContextId* context)
{
    return dtd.elements[static_cast<std::size_t>(context->elementId)];
}

// Whether the container may end here, `current` being its last child (null when none), and the
// end tag's name is the container's.
bool validateElementClose(const DtdDescriptor& dtd, std::string_view elementName,
                          const ContextId* container, const ContextId* current, ErrorManager* errors);

// The context of a run of character data at this place, or null.
const ContextId* validateCharacterData(const DtdDescriptor& dtd, const ContextId* container,
                                       const ContextId* previous, ErrorManager* errors);

// One step of the content automaton: element id, endOfContent or characterData after
// `current` inside `container`.
const ContextId* validateElementId(const DtdDescriptor& dtd, int elementId,
                                   const ContextId* container, const ContextId* current,
                                   ErrorManager* errors, Severity severity = Severity::error);

// Reports a name that no element of the document type bears.
void reportUnknownElement(std::string_view elementName, Severity severity, ErrorManager* errors);

// The context of a new element named `elementName`, opened inside `container` (null at the top
// level) after the sibling `previous` (null for the first one); null when not allowed. Inline: as a
// call, its arguments would take one register more than a call passes in registers.
inline const ContextId* validateElementOpen(const DtdDescriptor& dtd, std::string_view elementName,
                                            const ContextId* container, const ContextId* previous,
                                            Severity severity, ErrorManager* errors)
{
    const ElementDescriptor* element = findElement(dtd, elementName);
    if (!element) {
        reportUnknownElement(elementName, severity, errors);
        return nullptr;
    }
    return validateElementId(dtd, element->id, container, previous, errors, severity);
}

// Checks the attributes of a start tag against the declarations of `element` and completes them
// with the declared defaults.
bool validateAttributes(const ElementDescriptor& element, Attributes& attributes, int parseFlags,
                        ErrorManager* errors);

}  // namespace xmldoc
