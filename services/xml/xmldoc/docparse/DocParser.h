// DocParser: reads one XML document of the workbench, checks it against a compiled document
// type while reading, and reports element starts, character data and element ends.
//
// The reader handles the subset of XML that the workbench writes: an XML declaration, at most
// one declaration such as a document type line (skipped unread), elements with attributes and
// character data with the entities &lt; &gt; &amp; and &quot;. Messages go to the ErrorManager
// the parser is given.
#pragma once

#include "Attributes.h"
#include "DtdTables.h"

#include <string_view>

namespace xmldoc {

class ErrorManager;

// What a parse reports to. The element descriptors, attributes and texts belong to the reader
// and are valid during the call only.
class DocParseCallbacks {
public:
    virtual ~DocParseCallbacks() = default;
    // After a start tag and its attributes passed the checks; the declared defaults are filled in.
    virtual void elementStart(const ElementDescriptor& element, const Attributes& attributes) = 0;
    // For each accepted run of character data, with its containing element.
    virtual void elementText(const ElementDescriptor& container, std::string_view text) = 0;
    // After an element's end passed the checks.
    virtual void elementEnd(const ElementDescriptor& element) = 0;
};

enum ParseResult : int {
    PARSE_OK = 0,  // read completely and valid; there may be warnings
    PARSE_REJECTED = 1,  // syntax error, check failure or premature end; an error says why
    PARSE_CANNOT_OPEN = 2,  // the file cannot be opened for reading
    PARSE_CALLBACK_ERROR = 3,  // an error was recorded while a callback ran
};

class DocParser {
public:
    // `errors` receives the messages of every parse (null: none are kept) and must outlive them.
    explicit DocParser(ErrorManager* errors, DocParseCallbacks* callbacks = nullptr)
        : errors_(errors), callbacks_(callbacks)
    {
    }

    // Null: the parse only checks.
    void setCallbacks(DocParseCallbacks* callbacks) { callbacks_ = callbacks; }

    // Reads and checks `docFileName` against `dtd` with PARSE_ flags; returns a ParseResult.
    int parse(const DtdDescriptor& dtd, const char* docFileName, int flags);

private:
    ErrorManager* errors_;
    DocParseCallbacks* callbacks_;
};

}  // namespace xmldoc
