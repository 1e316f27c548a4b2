// Units of the reader's building blocks: input with line numbers, entities, attribute order.
#include "Attributes.h"
#include "InputFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace xmldoc;

namespace {

class TempFile {
public:
    explicit TempFile(const std::string& content)
    {
        char name[] = "/tmp/xmldoc_reader_testXXXXXX";
        const int fd = mkstemp(name);
        path_ = name;
        std::ofstream(path_, std::ios::binary) << content;
        close(fd);
    }
    ~TempFile() { std::remove(path_.c_str()); }
    const char* path() const { return path_.c_str(); }

private:
    std::string path_;
};

}  // namespace

TEST(InputFile, LineOfTheLastByteRead)
{
    // Lines long enough that line feeds fall on both sides of the 64 KiB buffer boundaries.
    std::string content;
    for (int i = 0; i < 3000; ++i)
        content += std::string(static_cast<std::size_t>(i % 97), 'x') + "\n";
    TempFile file(content);
    InputFile in;
    ASSERT_TRUE(in.open(file.path()));
    EXPECT_EQ(in.line(), 1);
    long expected = 1;
    int previous = 0;
    for (std::size_t i = 0; i < content.size(); ++i) {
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
    EXPECT_FALSE(in.readUntil('<', text, false));
    EXPECT_EQ(text, "est");
}

TEST(InputFile, RefusesMissingFilesAndDirectories)
{
    InputFile missing, directory;
    EXPECT_FALSE(missing.open("/nonexistent/file.xml"));
    EXPECT_FALSE(directory.open("/tmp"));
}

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
    EXPECT_EQ(order, (std::vector<std::string>{"b=3", "ab=5", "zb=4", "name=1"}));
    a.clear();
    EXPECT_EQ(a.size(), 0u);
    EXPECT_EQ(a.find("ab"), nullptr);
    a.slot("x") = "y";
    EXPECT_EQ(*a.find("x"), "y");
}
