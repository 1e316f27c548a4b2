// Units of the reader's building blocks: input with line numbers, entities, attribute order,
// and the error manager each parse is given.
#include "Attributes.h"
#include "DocParser.h"
#include "ErrorManager.h"
#include "InputFile.h"
#include "Validation.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

using namespace xmldoc;

namespace {

// A file under /tmp holding `content`, removed again when the object goes; path() stays valid for
// the object's lifetime.
class TempFile {
public:
    explicit TempFile(const std::string& content)
    {
        // mkstemp overwrites the six X's in place with a unique suffix, so the name must be a
        // writable array rather than a pointer to a literal.
        char name[] = "/tmp/xmldoc_reader_testXXXXXX";
        const int fd = mkstemp(name);
        path_ = name;
        // Written through a separate stream opened by path; the temporary stream is destroyed at
        // the end of this statement, so the bytes are flushed before any reader opens the file.
        std::ofstream(path_, std::ios::binary) << content;
        close(fd);
    }
    ~TempFile() { std::remove(path_.c_str()); }
    const char* path() const { return path_.c_str(); }

private:
    std::string path_;
};

// Looks the document type up by its registration name in documentTypes; throwing rather than
// returning null makes a missing registration fail the test instead of crashing it.
const DtdDescriptor& diagramType()
{
    for (const DocumentType& type : documentTypes)
        if (std::string_view(type.name) == "orvoDiagram")
            return *type.dtd;
    throw std::logic_error("orvoDiagram is not registered");
}

const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// Runs `onStart` in the start callback of MscEventRow.
class OnEventRow : public DocParseCallbacks {
public:
    explicit OnEventRow(std::function<void()> onStart) : onStart_(std::move(onStart)) {}
    void elementStart(const ElementDescriptor& element, const Attributes&) override
    {
        if (element.name == "MscEventRow")
            onStart_();
    }
    void elementText(const ElementDescriptor&, std::string_view) override {}
    void elementEnd(const ElementDescriptor&) override {}

private:
    std::function<void()> onStart_;
};

}  // namespace

TEST(InputFile, LineOfTheLastByteRead)
{
    // Lines long enough that line feeds fall on both sides of the 64 KiB buffer boundaries.
    std::string content;
    // Line i holds i % 97 x's and a line feed, so 3000 lines come to about 147000 bytes and cross
    // at least two buffer boundaries; the first line is empty, so byte 0 is already a line feed.
    for (int i = 0; i < 3000; ++i)
        content += std::string(static_cast<std::size_t>(i % 97), 'x') + "\n";
    TempFile file(content);
    InputFile in;
    ASSERT_TRUE(in.open(file.path()));
    EXPECT_EQ(in.line(), 1);
    long expected = 1;
    int previous = 0;
    for (std::size_t i = 0; i < content.size(); ++i) {
        // line() is the line of the last byte read: it advances only when the byte after a line
        // feed is read. Before any read it is 1.
        if (previous == '\n')
            ++expected;
        previous = in.get();
        ASSERT_EQ(previous, static_cast<unsigned char>(content[i]));
        ASSERT_EQ(in.line(), expected) << "at byte " << i;
    }
    EXPECT_EQ(in.get(), InputFile::endOfFile);
    EXPECT_EQ(in.line(), expected);  // the end of the file points at the last byte
    EXPECT_FALSE(in.failed());
}

TEST(InputFile, ReadUntilAcrossBuffers)
{
    // The NUL at byte 100 and the carriage return are both dropped from the text: 70000 a's less
    // one, then a single line feed.
    std::string content = std::string(70000, 'a') + "\r\n" + std::string(70000, 'b');
    content[100] = '\0';
    TempFile file(content + "<rest");
    InputFile in;
    ASSERT_TRUE(in.open(file.path()));
    std::string text;
    ASSERT_TRUE(in.readUntil('<', text, true));
    EXPECT_EQ(text, std::string(69999, 'a') + "\n" + std::string(70000, 'b'));
    EXPECT_EQ(in.get(), 'r');
    EXPECT_EQ(in.line(), 2);
    text.clear();
    // With the 'r' already taken, no '<' remains: the read returns false at end of file but still
    // appends the "est" it passed.
    EXPECT_FALSE(in.readUntil('<', text, false));
    EXPECT_EQ(text, "est");
}

TEST(InputFile, RefusesMissingFilesAndDirectories)
{
    InputFile missing, directory;
    EXPECT_FALSE(missing.open("/nonexistent/file.xml"));
    EXPECT_FALSE(directory.open("/tmp"));
}

// Only &lt; &gt; &amp; &quot; are replaced, in a single left-to-right pass whose output is not
// rescanned. Every other ampersand sequence is copied unchanged.
TEST(Entities, OnePassLeftToRight)
{
    struct Case {
        std::string in, out;
    } cases[] = {
        {"a &lt; b &gt; c", "a < b > c"},
        {"&amp;lt;", "&lt;"},  // no second pass
        {"&quot;x&quot;", "\"x\""},
        {"&apos; &#60; & &am", "&apos; &#60; & &am"},  // anything else stays
        {"&&lt;&", "&<&"},
        {"", ""},
    };
    for (Case& c : cases) {
        std::string text = c.in;
        resolveStandardEntities(text);
        EXPECT_EQ(text, c.out) << c.in;
    }
}

// Bytes below 0x20 and 0x7f become lowercase \xHH. Bytes from 0x80 up are kept, so UTF-8 text
// passes through whole. escaped holds four characters plus the NUL.
TEST(Quoting, ControlCharactersAsHexEscapesEveryOtherByteAsItIs)
{
    for (int byte = 0; byte < 256; ++byte) {
        const std::string text{static_cast<char>(byte)};
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
        const bool control = byte < 0x20 || byte == 0x7f;
        EXPECT_EQ(quoteText(text), control ? std::string(escaped) : text) << byte;
    }
    EXPECT_EQ(quoteText("0\r\n1"), "0\\x0d\\x0a1");
    EXPECT_EQ(quoteText("\x1b[31mred \xc3\xa9t\xc3\xa9"), "\\x1b[31mred \xc3\xa9t\xc3\xa9");
    // The length is given explicitly, so the embedded NUL reaches quoteText and is escaped instead
    // of ending the text.
    EXPECT_EQ(quoteText(std::string_view("a\0b", 3)), "a\\x00b");
    EXPECT_EQ(quoteText(""), "");
}

TEST(Attributes, DictOrderAndRepeatedNames)
{
    Attributes a;
    a.slot("name") = "1";  // bucket 19
    a.slot("ab") = "2";  // bucket 2
    a.slot("b") = "3";  // bucket 0
    a.slot("zb") = "4";  // bucket 2, after "ab"
    a.slot("ab") = "5";  // the later value wins, the place stays
    ASSERT_EQ(a.size(), 4u);
    std::vector<std::string> order;
    for (std::size_t i : a.dictOrder())
        order.push_back(a[i].name + "=" + a[i].value);
    // dictOrder sorts by bucket first, then by insertion order within a bucket: b (0), ab then zb
    // (2), name (19).
    EXPECT_EQ(order, (std::vector<std::string>{"b=3", "ab=5", "zb=4", "name=1"}));
    a.clear();
    EXPECT_EQ(a.size(), 0u);
    EXPECT_EQ(a.find("ab"), nullptr);
    a.slot("x") = "y";
    EXPECT_EQ(*a.find("x"), "y");
}

TEST(DocParser, EachParseReportsToTheManagerItIsGiven)
{
    // An unknown attribute before the callback and one after it; the parse started inside the
    // callback has an unknown attribute of its own, an error there.
    TempFile outer(declaration + "<MscDiagram><LifelineOrdering o0=\"1\"/><MscEventRow>"
                   "<MscEvent event_type=\"ABSOLUTE_TIME\" o1=\"1\"/></MscEventRow></MscDiagram>");
    TempFile inner(declaration + "<MscDiagram><LifelineOrdering i0=\"1\"/></MscDiagram>");
    ErrorManager outerErrors, innerErrors;
    int innerResult = -1;
    // Runs the nested parse, with no callbacks of its own, while the outer parse is inside the
    // MscEventRow start callback.
    OnEventRow callbacks(
        [&] { innerResult = DocParser(&innerErrors).parse(diagramType(), inner.path(), PARSE_STRICT); });
    DocParser parser(&outerErrors, &callbacks);
    EXPECT_EQ(parser.parse(diagramType(), outer.path(), PARSE_IGNORE_UNKNOWN_ATTRIBUTES), PARSE_OK);
    // The outer warnings come from both sides of the nested parse, and none of the inner parse's
    // messages appear among them.
    EXPECT_EQ(outerErrors.warnings().view(), "Unknown attribute 'o0'\nUnknown attribute 'o1'");
    EXPECT_FALSE(outerErrors.hasError());
    EXPECT_EQ(innerResult, PARSE_REJECTED);
    EXPECT_EQ(innerErrors.errors().view(), "Unknown attribute 'i0'\nFile " + std::string(inner.path())
                                               + ", line 2: error in attributes for element 'LifelineOrdering'");
    EXPECT_EQ(innerErrors.warnings().view(), "");
}

TEST(DocParser, WithoutAManagerTheResultsStay)
{
    struct Case {
        std::string content;
        int flags, result;
    } cases[] = {
        {"<MscDiagram><LifelineOrdering a=\"1\"/></MscDiagram>", PARSE_IGNORE_UNKNOWN_ATTRIBUTES, PARSE_OK},
        {"<MscDiagram><LifelineOrdering a=\"1\"/></MscDiagram>", PARSE_STRICT, PARSE_REJECTED},
        {"<MscDiagram><MscEventRow/></MscDiagram>", PARSE_STRICT, PARSE_REJECTED},
        {"<MscDiagram><LifelineOrdering/><Nothing/></MscDiagram>", PARSE_IGNORE_WRONG_ELEMENTS, PARSE_OK},
        {"<MscDiagram><LifelineOrdering/></MscDiagra>", PARSE_STRICT, PARSE_REJECTED},
    };
    for (const Case& c : cases) {
        TempFile file(declaration + c.content);
        // With no error manager, each flag gives the same result as with one. For example, an
        // unknown attribute passes only under PARSE_IGNORE_UNKNOWN_ATTRIBUTES, and an unknown
        // element only under PARSE_IGNORE_WRONG_ELEMENTS.
        EXPECT_EQ(DocParser(nullptr).parse(diagramType(), file.path(), c.flags), c.result) << c.content;
    }
    // Flags 0 is PARSE_STRICT; a file that cannot be opened gives PARSE_CANNOT_OPEN rather than
    // PARSE_REJECTED.
    EXPECT_EQ(DocParser(nullptr).parse(diagramType(), "/nonexistent/file.xml", 0), PARSE_CANNOT_OPEN);
}
