// Rendering of answers and picking of fields.
#include "wtxlink.h"
#include "wtxsim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

using namespace std::string_literals;

// A connection to a target of the given byte order, for formatResult to ask.
class Connected {
  public:
    // Resetting first means every Connected starts with the single server "board" and no earlier
    // connection.
    explicit Connected(int byteOrder) {
        wtxsim::reset();
        wtxsim::addServer("board", byteOrder);
        EXPECT_EQ(wtxInitialize(&wtxh), WTX_OK);
        EXPECT_EQ(wtxToolAttach(wtxh, "board", "tests"), WTX_OK);
    }
    ~Connected() {
        // wtxh is cleared after terminating, so a later Connected starts from null.
        wtxTerminate(wtxh);
        wtxh = nullptr;
    }
};

// An answer of the first `length` bytes, held in a buffer of exactly that size so that the
// sanitizer sees any read past the answer's length.
class Answer {
  public:
    // Copies exactly length bytes, so bytes must hold at least that many; a length of 0 gives the
    // tape a null pointer.
    Answer(const std::string &bytes, std::size_t length)
        : data_(std::make_unique<char[]>(length)),
          tape_{static_cast<uint16_t>(length), length ? data_.get() : nullptr} {
        std::copy_n(bytes.data(), length, data_.get());
    }
    explicit Answer(const std::string &bytes) : Answer(bytes, bytes.size()) {}
    const WTX_GOPHER_TAPE *tape() const { return &tape_; }

  private:
    std::unique_ptr<char[]> data_;
    WTX_GOPHER_TAPE tape_;
};

// Returns into with the rendering appended; formatResult must return 0.
std::string render(const std::string &bytes, std::size_t length, std::string into = "") {
    EXPECT_EQ(formatResult(Answer(bytes, length).tape(), into), 0);
    return into;
}

std::string render(const std::string &bytes) { return render(bytes, bytes.size()); }

TEST(FormatResult, RendersEveryItemCodeInEitherByteOrder) {
    struct Case {
        const char *what;
        std::string bytes;
        std::string big, little, unknown;
    };
    // A zero word renders as "0"; little order reads 00 00 00 1a as 0x1a000000; unknown order
    // renders as big. 0x8000 and 0xff are not sign-extended. Code 9 renders an empty field and
    // takes no bytes, so the next byte is read as a code.
    const Case cases[] = {
        {"32-bit words, zero without prefix, and a text",
         "\0\0\0\0\0"s + "\0\0\0\0\x1a"s + "\1abc\0"s, "0;0x1a;abc;", "0;0x1a000000;abc;", "0;0x1a;abc;"},
        {"32-bit all bits set", "\0\xff\xff\xff\xff"s, "0xffffffff;", "0xffffffff;", "0xffffffff;"},
        {"16-bit", "\2\x12\x34"s, "0x1234;", "0x3412;", "0x1234;"},
        {"16-bit with the top bit set", "\2\x80\x00"s, "0x8000;", "0x80;", "0x8000;"},
        {"8-bit stays unsigned", "\3\xff\3\0"s, "0xff;0;", "0xff;0;", "0xff;0;"},
        {"32-bit float", "\4\x3f\xc0\0\0"s + "\4\0\0\xc0\x3f"s, "1.5;6.8964904e-41;",
         "6.8964904e-41;1.5;", "1.5;6.8964904e-41;"},
        {"text with an empty text", "\1\0\1x\0"s, ";x;", ";x;", ";x;"},
        {"unknown code renders an empty field", "\x09\0\0\0\0\1"s, ";0x1;", ";0x1000000;", ";0x1;"},
    };
    for (int order : {WTX_ENDIAN_BIG, WTX_ENDIAN_LITTLE, WTX_ENDIAN_UNKNOWN}) {
        Connected connection(order);
        for (const Case &c : cases) {
            const std::string &expected = order == WTX_ENDIAN_BIG      ? c.big
                                          : order == WTX_ENDIAN_LITTLE ? c.little
                                                                       : c.unknown;
            EXPECT_EQ(render(c.bytes), expected) << c.what << ", byte order " << order;
        }
    }
}

TEST(FormatResult, Reads64BitFloatsInTheTapesWordOrder) {
    // 2.5 is 0x40040000 00000000.
    const std::string highWordBig = "\x40\x04\0\0"s, highWordLittle = "\0\0\x04\x40"s, low = "\0\0\0\0"s;
    {
        Connected connection(WTX_ENDIAN_LITTLE);
        EXPECT_EQ(render("\5"s + highWordLittle + low), "2.5;");
        EXPECT_EQ(render("\6\xee\xee"s + highWordLittle + low + "\3\1"s), "2.5;0x1;");
    }
    {
        Connected connection(WTX_ENDIAN_BIG);
        EXPECT_EQ(render("\5"s + low + highWordBig), "2.5;");
        EXPECT_EQ(render("\6"s + low + highWordBig + "\xee\xee\3\1"s), "2.5;0x1;");
    }
    {
        Connected connection(WTX_ENDIAN_UNKNOWN);
        EXPECT_EQ(render("\6"s + low + highWordBig + "\3\1"s), "2.5;0x1;");  // no padding
    }
}

TEST(FormatResult, NeverReadsPastTheAnswersLength) {
    Connected connection(WTX_ENDIAN_BIG);
    EXPECT_EQ(render(""), "");
    EXPECT_EQ(render("", 0, "kept;"), "kept;");            // appends to what is there
    // After the word 0x1, a code-0 item with only two bytes left renders nothing.
    EXPECT_EQ(render("\0\0\0\0\x01\0\0\0"s), "0x1;");       // a word cut short ends the rendering
    EXPECT_EQ(render("\1abc"s), "abc;");                   // a text without its NUL
    EXPECT_EQ(render("\1abcdef\0"s, 4), "abc;");           // the length cuts the text
    // A length of 5 cuts off the second word entirely.
    EXPECT_EQ(render("\0\0\0\0\x01\0\0\0\0\x02"s, 5), "0x1;");
    // A fixed-size code as the last byte, with no value after it, renders nothing.
    for (char code : {'\2', '\3', '\4', '\5', '\6'})
        EXPECT_EQ(render("\1a\0"s + code), "a;") << int(code);
    // A length of 3 with null data renders nothing.
    WTX_GOPHER_TAPE empty{3, nullptr};
    std::string out;
    EXPECT_EQ(formatResult(&empty, out), 0);
    EXPECT_EQ(out, "");
}

TEST(RenderAnswer, GivesTheValuesRenderedWholeAndTellsAnAnswerThatEndsInsideOne) {
    using Kind = wtxlink::Value::Kind;
    const std::string zeros(10, '\0');
    for (int order : {WTX_ENDIAN_BIG, WTX_ENDIAN_LITTLE, WTX_ENDIAN_UNKNOWN}) {
        Connected connection(order);
        auto rendered = [](const std::string &bytes) {
            std::string out;
            return wtxlink::renderAnswer(Answer(bytes).tape(), out);
        };
        // The bytes of a value of each code, a code-6 item being 8 bytes when the byte order is
        // unknown.
        const std::pair<char, std::size_t> sizes[] = {
            {'\0', 4}, {'\2', 2}, {'\3', 1}, {'\4', 4}, {'\5', 8},
            {'\6', order == WTX_ENDIAN_UNKNOWN ? 8 : 10}};
        // Texts, an empty one, and unknown codes, which carry no value.
        std::string whole = "\1a;b\0"s + "\x09"s + "\1\0"s + "\xff"s;
        for (auto [code, size] : sizes) {
            whole += code + zeros.substr(0, size);
            // A value one byte short ends the answer inside it.
            wtxlink::Rendered cut = rendered("\1a\0"s + code + zeros.substr(0, size - 1));
            EXPECT_EQ(cut.values.size(), 1u) << int(code) << ", byte order " << order;
            EXPECT_TRUE(cut.cutShort) << int(code) << ", byte order " << order;
        }
        wtxlink::Rendered all = rendered(whole);
        ASSERT_EQ(all.values.size(), 8u) << "byte order " << order;
        EXPECT_FALSE(all.cutShort) << "byte order " << order;
        // Codes 0, 2 and 3 give integers; codes 4, 5 and 6 give floating values.
        const Kind kinds[] = {Kind::text,    Kind::text,     Kind::integer,  Kind::integer,
                              Kind::integer, Kind::floating, Kind::floating, Kind::floating};
        const char *renderings[] = {"a;b", "", "0", "0", "0", "0", "0", "0"};
        for (std::size_t i = 0; i < 8; ++i) {
            EXPECT_EQ(all.values[i].kind, kinds[i]) << i << ", byte order " << order;
            EXPECT_EQ(all.values[i].rendering, renderings[i]) << i << ", byte order " << order;
        }

        EXPECT_TRUE(rendered("").values.empty());
        EXPECT_FALSE(rendered("").cutShort);
        EXPECT_TRUE(rendered("\xff\x07\xca"s).values.empty());
        // The word counts as a value, and the unterminated text marks the answer cut short.
        wtxlink::Rendered unterminated = rendered("\0\0\0\0\1\1abc"s);  // a text without its NUL
        EXPECT_EQ(unterminated.values.size(), 1u);
        EXPECT_TRUE(unterminated.cutShort);
    }
}

TEST(RenderAnswer, IntegersOfEveryWidthCarryTheirWord) {
    Connected connection(WTX_ENDIAN_BIG);
    std::string out;
    wtxlink::Rendered rendered = wtxlink::renderAnswer(
        Answer("\0\xff\xff\xff\xfe"s + "\2\x12\x34"s + "\3\x80"s + "\1""7\0"s).tape(), out);
    ASSERT_EQ(rendered.values.size(), 4u);
    EXPECT_EQ(rendered.values[0].word, 0xfffffffeu);
    EXPECT_EQ(rendered.values[1].word, 0x1234u);
    EXPECT_EQ(rendered.values[2].word, 0x80u);
    // word holds each integer's bits at its own width, unextended, and is 0 for a text.
    EXPECT_EQ(rendered.values[3].word, 0u);  // a text is no integer, whatever it says
    EXPECT_EQ(out, "0xfffffffe;0x1234;0x80;7;");
}

TEST(GetFieldFromString, PicksFieldsByPosition) {
    struct Case {
        const char *source;
        short field;
        const char *expected;
    };
    // Fields are counted from 0. A field past the end, or a negative one, gives an empty result
    // that overwrites "stale". A source with no separator is its own field 0.
    const Case cases[] = {
        {"a;;c;", 0, "a"}, {"a;;c;", 1, ""}, {"a;;c;", 2, "c"}, {"a;;c;", 3, ""},
        {"a;;c;", 4, ""},  {"a;;c;", -1, ""}, {"", 0, ""},      {"only", 0, "only"},
        {"only", 1, ""},   {"x;name with blanks;y", 1, "name with blanks"},
    };
    for (const Case &c : cases) {
        std::string result = "stale";
        getFieldFromString(c.source, c.field, ';', result);
        EXPECT_EQ(result, c.expected) << c.source << " field " << c.field;
    }
    std::string result;
    getFieldFromString("1,2,3", 2, ',', result);
    EXPECT_EQ(result, "3");
}

TEST(Fields, HexadecimalWords) {
    EXPECT_EQ(wtxlink::hexWord(0), "0");
    EXPECT_EQ(wtxlink::hexWord(0xdeadbeef), "0xdeadbeef");
}

TEST(Fields, OnlyAddressesMayGoIntoPrograms) {
    // Accepted are decimal numbers up to 4294967295, or 0x with one to eight hex digits in either
    // case.
    for (const char *good : {"0", "123", "4294967295", "0x0", "0xdeadBEEF", "0x12345678", "007"})
        EXPECT_TRUE(wtxlink::isTargetAddress(good)) << good;
    // Rejected are blanks, signs, an uppercase X, nine hex digits, values above 32 bits, and
    // anything carrying further program items such as "@", "{" or "*".
    for (const char *bad : {"", "0x", "0x123456789", "4294967296", "-1", " 0x10", "0x10 ",
                            "0x10 @ 0", "0X10", "1e3", "0x10}", "0x1000 * { @ }", "12a", "+4"})
        EXPECT_FALSE(wtxlink::isTargetAddress(bad)) << bad;
}

}  // namespace
