/*
 * Checks a document against compiled tables while it is read. An element's place is looked up in
 * the successor list of the previous sibling's context, or in the container's first-child list
 * when it has no previous sibling. Closes are checked through the pseudo-element endOfContent and
 * text through characterData. Attributes of a start tag are matched against the declared ones,
 * with defaults filled in. Checks return null or false on failure, and write messages only when an
 * ErrorManager is passed.
 */
#include "Validation.h"

#include "ErrorManager.h"

#include <algorithm>
#include <string>

namespace xmldoc {

namespace {

// Linear scan that returns the first entry with that element id.
const ContextId* search(std::span<const ContextId> list, int elementId)
{
    for (const ContextId& entry : list)
        if (entry.elementId == elementId)
            return &entry;
    return nullptr;
}

// The context number indexes pcDataContexts for character data, and otherwise the element's own
// contexts list.
const ElementContextDescriptor& descriptorOf(const DtdDescriptor& dtd, const ContextId* context)
{
    const auto number = static_cast<std::size_t>(context->contextNumber);
    if (context->elementId == characterData)
        return dtd.pcDataContexts[number];
    return elementOf(dtd, context).contexts[number];
}

// Reports a message as a warning or as an error, as the check was asked to.
template <class... Args>
void report(ErrorManager& errors, Severity severity, const char* format, Args... args)
{
    if (severity == Severity::warning)
        errors.issueWarning(format, args...);
    else
        errors.issueError(format, args...);
}

// Reports a value that the attribute's enumeration does not hold, quoted as messages quote the
// document's bytes. Out of line, as it is rare: the quoted copy would otherwise weigh on the loop
// that every attribute of every start tag goes through.
[[gnu::cold, gnu::noinline]] void reportInvalidValue(const std::string& value, const AttributeDescriptor& attribute,
                                                     Severity severity, ErrorManager& errors)
{
    const char* format = severity == Severity::warning
                             ? "Invalid attribute value '%s' for attribute '%s' - getting default value"
                             : "Invalid attribute value '%s' for attribute '%s'";
    report(errors, severity, format, quoteText(value).c_str(), attribute.name.data());
}

}  // namespace

const ElementDescriptor* findElement(const DtdDescriptor& dtd, std::string_view name)
{
    // lower_bound needs elementsByName sorted by element name; with names "a" and "c", looking up
    // "b" lands on "c", which the next check turns into null.
    auto it = std::lower_bound(dtd.elementsByName.begin(), dtd.elementsByName.end(), name,
                               [&](int id, std::string_view key) {
                                   return dtd.elements[static_cast<std::size_t>(id)].name < key;
                               });
    if (it == dtd.elementsByName.end())
        return nullptr;
    const ElementDescriptor& element = dtd.elements[static_cast<std::size_t>(*it)];
    return element.name == name ? &element : nullptr;
}

const ContextId* validateElementId(const DtdDescriptor& dtd, int elementId, const ContextId* container,
                                   const ContextId* current, ErrorManager* errors, Severity severity)
{
    // With no container and no previous sibling the element is the document element, which takes
    // its first context without consulting any list.
    if (!container && !current)  // the document element
        return &dtd.elements[static_cast<std::size_t>(elementId)].contexts[0].id;

    // A previous sibling decides what may follow; without one, the container decides what may come
    // first.
    std::span<const ContextId> candidates = current ? descriptorOf(dtd, current).possibleSuccessors
                                                    : elementOf(dtd, container).possibleFirstChildren;
    if (const ContextId* match = search(candidates, elementId))
        return match;
    // endOfContent stands for a close tag. It is accepted when nothing may come next, or when
    // character data may, since that text may be empty.
    if (elementId == endOfContent) {
        if (candidates.empty())
            return &emptyContextId;
        if (const ContextId* text = search(candidates, characterData))
            return text;  // character data may be empty
    }

    // With no manager a failed check returns null silently.
    if (!errors)
        return nullptr;
    // The message depends on what the rejected item follows: nothing, character data, or an
    // element.
    if (!current) {
        const char* containerName = elementOf(dtd, container).name.data();
        if (elementId == endOfContent)
            report(*errors, severity, "Missing first child for container element '%s'", containerName);
        else
            report(*errors, severity, "Element is invalid as first child of container element '%s'", containerName);
    } else if (current->elementId == characterData) {
        if (elementId == endOfContent)
            report(*errors, severity, "Missing successor for character data in this context (%d)",
                   current->contextNumber);
        else
            report(*errors, severity, "Element is invalid within character data in this context (%d)",
                   current->contextNumber);
    } else {
        const char* currentName = elementOf(dtd, current).name.data();
        if (elementId == endOfContent)
            report(*errors, severity, "Missing successor for current element '%s' in this context (%d)", currentName,
                   current->contextNumber);
        else
            report(*errors, severity,
                   "Element is invalid as successor of current element '%s' in this context (%d)", currentName,
                   current->contextNumber);
    }
    return nullptr;
}

void reportUnknownElement(std::string_view elementName, Severity severity, ErrorManager* errors)
{
    if (!errors)
        return;
    report(*errors, severity, "Element '%s' unknown in DTD", std::string(elementName).c_str());
}

bool validateElementClose(const DtdDescriptor& dtd, std::string_view elementName, const ContextId* container,
                          const ContextId* current, ErrorManager* errors)
{
    // A close with no open element fails without a message.
    if (!container)
        return false;
    const ElementDescriptor& open = elementOf(dtd, container);
    // A mismatched name is always an error, whatever severity other checks use.
    if (open.name != elementName) {
        if (errors)
            errors->issueError("Close tag for '%s' does not match opened element ('%s')",
                               std::string(elementName).c_str(), open.name.data());
        return false;
    }
    return validateElementId(dtd, endOfContent, container, current, errors) != nullptr;
}

const ContextId* validateCharacterData(const DtdDescriptor& dtd, const ContextId* container,
                                       const ContextId* previous, ErrorManager* errors)
{
    // Character data outside every element is rejected here without a message.
    if (!container)
        return nullptr;
    return validateElementId(dtd, characterData, container, previous, errors);
}

bool validateAttributes(const ElementDescriptor& element, Attributes& attributes, int parseFlags,
                        ErrorManager* errors)
{
    // Taken before the loop: defaults appended below are not searched again.
    const std::size_t present = attributes.size();

    for (const AttributeDescriptor& declared : element.availableAttributes) {
        std::string* value = nullptr;
        for (std::size_t i = 0; i < present; ++i) {
            if (declared.name == attributes[i].name) {
                value = &attributes[i].value;
                break;
            }
        }
        if (!value) {
            // A declared attribute with no default is mandatory, so its absence fails the whole
            // tag.
            if (!declared.defaultValue) {
                if (errors)
                    errors->issueError("No value found for mandatory attribute '%s'", declared.name.data());
                return false;
            }
            // The name is known to be absent, so add is used. The default is not checked against
            // availableValues.
            attributes.add(declared.name) = declared.defaultValue;  // taken as it stands
            continue;
        }
        // An empty list of values accepts any value.
        if (declared.availableValues.empty())
            continue;
        const bool allowed = std::any_of(declared.availableValues.begin(), declared.availableValues.end(),
                                         [&](std::string_view v) { return v == *value; });
        if (allowed)
            continue;
        // With the lenient flag and a default, a bad value is replaced by the default and warned
        // about; otherwise it fails the tag.
        if ((parseFlags & PARSE_IGNORE_WRONG_ATTRIBUTES) && declared.defaultValue) {
            if (errors)
                reportInvalidValue(*value, declared, Severity::warning, *errors);
            *value = declared.defaultValue;
            continue;
        }
        if (errors)
            reportInvalidValue(*value, declared, Severity::error, *errors);
        return false;
    }

    // Each declared name is now present and slot keeps names distinct, so if the declared names
    // are distinct too, equal counts leave no room for an unknown one.
    if (attributes.size() == element.availableAttributes.size())
        return true;  // every attribute is a declared one
    // Unknown attributes are visited in Dict order, so messages list them as users see them; the
    // first one ends the check unless they are ignored.
    for (std::size_t i : attributes.dictOrder()) {
        const std::string& name = attributes[i].name;
        const bool isDeclared = std::any_of(element.availableAttributes.begin(), element.availableAttributes.end(),
                                            [&](const AttributeDescriptor& d) { return d.name == name; });
        if (isDeclared)
            continue;
        if (!(parseFlags & PARSE_IGNORE_UNKNOWN_ATTRIBUTES)) {
            if (errors)
                errors->issueError("Unknown attribute '%s'", name.c_str());
            return false;
        }
        if (errors)
            errors->issueWarning("Unknown attribute '%s'", name.c_str());
    }
    return true;
}

}  // namespace xmldoc

