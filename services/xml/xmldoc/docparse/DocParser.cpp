#include "DocParser.h"

#include "ErrorManager.h"
#include "InputFile.h"
#include "Validation.h"

#include <string>
#include <vector>

namespace xmldoc {

namespace {

// Characters of element names after '<' and '</', and of attribute names after their first letter.
bool isNameCharacter(int c)
{
    return isLetter(c) || isDigit(c) || c == ':';
}
bool isAttributeNameCharacter(int c)
{
    return isLetter(c) || isDigit(c) || c == '_';
}

// A character found where another was expected, quoted as messages quote the document's bytes
// (the end of the file as the byte 0xFF).
class Found {
public:
    explicit Found(int c) { quoteByte(static_cast<unsigned char>(c), text_); }
    const char* text() const { return text_; }

private:
    char text_[5] = {};
};

// One run of the reader over one file.
class Reader {
public:
    Reader(const DtdDescriptor& dtd, const char* fileName, int flags, ErrorManager* errors,
           DocParseCallbacks* callbacks)
        : dtd_(dtd), fileName_(fileName), flags_(flags), callbacks_(callbacks), em_(errors)
    {
    }

    int run()
    {
        if (!in_.open(fileName_)) {
            if (em_)
                em_->issueError("Could not open file %s for reading", fileName_);
            return PARSE_CANNOT_OPEN;
        }
        int result = readDocument();
        if (in_.failed()) {
            if (em_)
                em_->issueError("Could not read file %s", fileName_);
            if (result == PARSE_OK)
                result = PARSE_REJECTED;
        }
        return result;
    }

private:
    static constexpr int proceed = -1;  // the next step follows

    // Messages that point into the file.
    template <class... Args>
    void errorAt(const char* format, Args... args)
    {
        if (em_)
            em_->issueError(format, fileName_, in_.line(), args...);
    }
    // "... found '<the current character>' where ... expected"; out of line, off the paths of
    // every character read.
    [[gnu::cold, gnu::noinline]] void errorFound(const char* format) { errorAt(format, Found(c_).text()); }
    template <class... Args>
    void warningAt(const char* format, Args... args)
    {
        if (em_)
            em_->issueWarning(format, fileName_, in_.line(), args...);
    }

    bool callbackFailed() const { return em_ && em_->hasError(); }

    int readDocument()
    {
        // The XML declaration.
        c_ = in_.getNonWhitespace();
        if (c_ != '<') {
            errorFound("File %s, line %ld: found '%s' where '<' expected");
            return PARSE_REJECTED;
        }
        c_ = in_.get();
        if (c_ != '?') {
            errorFound("File %s, line %ld: found '%s' where '?' expected");
            return PARSE_REJECTED;
        }
        c_ = in_.getNonWhitespace();
        for (const char* expected = "xml"; *expected; ++expected) {
            if (c_ == InputFile::endOfFile || (c_ | 0x20) != *expected) {
                errorFound("File %s, line %ld: found '%s' where XML declaration expected");
                return PARSE_REJECTED;
            }
            c_ = in_.get();
        }
        while (isSpace(c_))
            c_ = in_.get();
        attributes_.clear();
        if (!readTagAttributes())
            return PARSE_REJECTED;
        if (c_ != '?') {
            errorFound("File %s, line %ld: found '%s' where '?' expected");
            return PARSE_REJECTED;
        }
        c_ = in_.get();
        if (c_ != '>') {
            errorFound("File %s, line %ld: found '%s' where '>' expected");
            return PARSE_REJECTED;
        }
        if (const std::string* version = attributes_.find("version")) {
            if (*version != "1.0") {
                errorAt("File %s, line %ld: XML version is not 1.0; cannot parse");
                return PARSE_REJECTED;
            }
        } else if (em_) {
            em_->issueWarning("File %s: no version in XML declaration; assuming 1.0", fileName_);
        }

        // The prolog: at most one declaration such as a document type line, skipped unread.
        c_ = in_.getNonWhitespace();
        if (c_ != '<') {
            errorFound("File %s, line %ld: found '%s' where '<' expected");
            return PARSE_REJECTED;
        }
        c_ = in_.getNonWhitespace();
        if (c_ == '!') {
            do
                c_ = in_.get();
            while (c_ != '>' && c_ != InputFile::endOfFile);
            if (c_ == InputFile::endOfFile) {
                errorAt("File %s, line %ld: unexpected end of file in declaration");
                return PARSE_REJECTED;
            }
            c_ = in_.getNonWhitespace();
            if (c_ != '<') {
                errorFound("File %s, line %ld: found '%s' where '<' expected");
                return PARSE_REJECTED;
            }
            c_ = in_.getNonWhitespace();
        }

        // Content: here c_ is the first character after a tag's '<' and its whitespace.
        for (;;) {
            const int result = readTag();
            if (result != proceed)
                return result;

            // After a tag's '>': whitespace, then a tag or character data.
            whitespace_.clear();
            c_ = in_.get();
            while (isSpace(c_)) {
                if (c_ != '\r')
                    whitespace_.push_back(static_cast<char>(c_));
                c_ = in_.get();
            }
            if (c_ == '<') {  // whitespace between tags is never reported nor checked
                c_ = in_.getNonWhitespace();
                continue;
            }
            if (endOfFile_) {  // the document element is complete
                if (c_ == InputFile::endOfFile && ignoreLevel_ < 0)
                    return PARSE_OK;
                if (c_ != InputFile::endOfFile) {
                    errorAt("File %s, line %ld: trailing garbage at end of file");
                    return PARSE_REJECTED;
                }
            }
            const int textResult = readText();
            if (textResult != proceed)
                return textResult;
            c_ = in_.getNonWhitespace();
        }
    }

    // A run of character data: the whitespace collected, then everything up to the next '<',
    // without carriage returns. Afterwards the '<' has been read.
    int readText()
    {
        text_.swap(whitespace_);
        if (c_ != InputFile::endOfFile && c_ != '\0')
            text_.push_back(static_cast<char>(c_));
        if (c_ == InputFile::endOfFile || !in_.readUntil('<', text_, true)) {
            errorAt("File %s, line %ld: unexpected end of file in text");
            return PARSE_REJECTED;
        }
        if (ignoreLevel_ >= 0)
            return proceed;  // inside an ignored element: neither checked nor reported
        const ContextId* container = stack_.empty() ? nullptr : stack_.back();
        const ContextId* context = validateCharacterData(dtd_, container, previous_, em_);
        if (!context) {
            errorAt("File %s, line %ld: character data is not allowed here");
            return PARSE_REJECTED;
        }
        previous_ = context;
        if (callbacks_) {
            resolveStandardEntities(text_);
            callbacks_->elementText(elementOf(dtd_, container), text_);
            if (callbackFailed())
                return PARSE_CALLBACK_ERROR;
        }
        return proceed;
    }

    // A tag, from the first character after '<' to its '>'.
    int readTag()
    {
        const bool endTag = c_ == '/';
        if (endTag)
            c_ = in_.getNonWhitespace();
        name_.clear();
        if (isNameCharacter(c_)) {
            name_.push_back(static_cast<char>(c_));
            c_ = in_.readRun(name_, isNameCharacter);
        }
        if (endTag)
            return readEndTag();
        if (ignoreLevel_ >= 0)
            return skipIgnoredStartTag();
        return readStartTag();
    }

    int readEndTag()
    {
        if (ignoreLevel_ >= 0) {
            --ignoreLevel_;
        } else {
            const ContextId* container = stack_.empty() ? nullptr : stack_.back();
            if (!validateElementClose(dtd_, name_, container, previous_, em_)) {
                errorAt("File %s, line %ld: error while closing element '%s'", name_.c_str());
                return PARSE_REJECTED;
            }
            stack_.pop_back();
            previous_ = container;
            if (callbacks_) {
                callbacks_->elementEnd(elementOf(dtd_, container));
                if (callbackFailed())
                    return PARSE_CALLBACK_ERROR;
            }
            if (stack_.empty())
                endOfFile_ = true;
        }
        if (c_ != '>') {
            errorFound("File %s, line %ld: found '%s' where '>' expected");
            return PARSE_REJECTED;
        }
        return proceed;
    }

    // Skips a quoted attribute value that begins at c_; false when the file ends inside it.
    bool skipQuoted()
    {
        do
            c_ = in_.get();
        while (c_ != '"' && c_ != InputFile::endOfFile);
        return c_ == '"';
    }

    // A start tag inside an ignored element: skipped up to its '>', honouring quoted values.
    int skipIgnoredStartTag()
    {
        ++ignoreLevel_;
        int lastNonWhitespace = 0;
        while (c_ != '>') {
            if (c_ == '"' && !skipQuoted())
                c_ = InputFile::endOfFile;
            if (c_ == InputFile::endOfFile) {
                errorAt("File %s, line %ld: unexpected end of file while opening element '%s'", name_.c_str());
                return PARSE_REJECTED;
            }
            if (!isSpace(c_))
                lastNonWhitespace = c_;
            c_ = in_.get();
        }
        if (lastNonWhitespace == '/')
            --ignoreLevel_;  // an empty-element tag
        return proceed;
    }

    int readStartTag()
    {
        const ContextId* container = stack_.empty() ? nullptr : stack_.back();
        const bool lenient = flags_ & PARSE_IGNORE_WRONG_ELEMENTS;
        const ContextId* context = validateElementOpen(dtd_, name_, container, previous_,
                                                       lenient ? Severity::warning : Severity::error, em_);
        if (!context) {
            if (!lenient) {
                errorAt("File %s, line %ld: error while opening element '%s'", name_.c_str());
                return PARSE_REJECTED;
            }
            warningAt("File %s, line %ld: invalid element '%s' ignored - trying to continue", name_.c_str());
            ++ignoreLevel_;
            while (c_ != '>' && c_ != '/') {
                if (c_ == '"' && !skipQuoted())
                    c_ = InputFile::endOfFile;
                if (c_ == InputFile::endOfFile) {
                    errorAt("File %s, line %ld: unexpected end of file while opening element '%s'", name_.c_str());
                    return PARSE_REJECTED;
                }
                c_ = in_.getNonWhitespace();
            }
            return readTagEnd(nullptr);
        }

        const ElementDescriptor& element = elementOf(dtd_, context);
        stack_.push_back(context);
        previous_ = nullptr;
        endOfFile_ = false;
        while (isSpace(c_))
            c_ = in_.get();
        attributes_.clear();
        if ((c_ != '>' && c_ != '/' && !readTagAttributes())
            || !validateAttributes(element, attributes_, flags_, em_)) {
            errorAt("File %s, line %ld: error in attributes for element '%s'", name_.c_str());
            return PARSE_REJECTED;
        }
        if (callbacks_) {
            callbacks_->elementStart(element, attributes_);
            if (callbackFailed())
                return PARSE_CALLBACK_ERROR;
        }
        return readTagEnd(&element);
    }

    // The end of a start tag: an optional '/' making it an empty-element tag, then '>'.
    // `element` is null for an ignored element.
    int readTagEnd(const ElementDescriptor* element)
    {
        while (isSpace(c_))
            c_ = in_.get();
        if (c_ == '/') {
            if (ignoreLevel_ >= 0) {
                --ignoreLevel_;
            } else {
                const ContextId* container = stack_.back();
                if (!validateElementClose(dtd_, name_, container, previous_, em_)) {
                    errorAt("File %s, line %ld: error while closing element '%s'", name_.c_str());
                    return PARSE_REJECTED;
                }
                if (callbacks_) {
                    callbacks_->elementEnd(*element);
                    if (callbackFailed())
                        return PARSE_CALLBACK_ERROR;
                }
                stack_.pop_back();
                previous_ = container;
                if (stack_.empty())
                    endOfFile_ = true;
            }
            c_ = in_.getNonWhitespace();
        }
        if (c_ != '>') {
            errorFound("File %s, line %ld: found '%s' where '>' expected");
            return PARSE_REJECTED;
        }
        return proceed;
    }

    // Attributes name="value" starting at c_; afterwards c_ is the first character after them
    // that is not whitespace. False, after a message, when a name is not followed by '='.
    bool readTagAttributes()
    {
        while (isLetter(c_)) {
            attributeName_.assign(1, static_cast<char>(c_));
            c_ = in_.readRun(attributeName_, isAttributeNameCharacter);
            while (isSpace(c_))
                c_ = in_.get();
            if (c_ != '=') {
                errorFound("File %s, line %ld: found '%s' where '=' expected");
                return false;
            }
            c_ = in_.getNonWhitespace();
            std::string& value = attributes_.slot(attributeName_);
            if (c_ == '"') {
                in_.readUntil('"', value, false);
                c_ = in_.getNonWhitespace();
            } else {
                // An unquoted value runs up to the next whitespace.
                while (c_ != InputFile::endOfFile && !isSpace(c_)) {
                    if (c_ != '\0')
                        value.push_back(static_cast<char>(c_));
                    c_ = in_.get();
                }
                while (isSpace(c_))
                    c_ = in_.get();
            }
            resolveStandardEntities(value);
        }
        return true;
    }

    const DtdDescriptor& dtd_;
    const char* fileName_;
    const int flags_;
    DocParseCallbacks* const callbacks_;
    ErrorManager* const em_;

    InputFile in_;
    int c_ = InputFile::endOfFile;  // the last character read
    std::vector<const ContextId*> stack_;  // contexts of the open elements, innermost last
    const ContextId* previous_ = nullptr;  // the previous sibling inside the innermost element
    int ignoreLevel_ = -1;  // depth inside an ignored element, -1 outside
    bool endOfFile_ = false;  // the document element is complete and nothing is open
    std::string whitespace_;
    std::string text_;
    std::string name_;
    std::string attributeName_;
    Attributes attributes_;
};

}  // namespace

int DocParser::parse(const DtdDescriptor& dtd, const char* docFileName, int flags)
{
    return Reader(dtd, docFileName, flags, errors_, callbacks_).run();
}

}  // namespace xmldoc
