// The memory-walk evaluator of the simulated target server.
#include "wtxsim.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using wtxsim::Failure;
using wtxsim::Target;

// The items of an answer as texts: words "0x..", bytes "b0x..", texts in quotes.
std::vector<std::string> items(const std::string &tape, int byteOrder) {
    // Each item starts with a code byte: a word is 4 bytes in byteOrder, a byte is 1, and a text
    // runs to its NUL. tape.at throws std::out_of_range when a word or byte is cut short, which
    // fails the test.
    std::vector<std::string> out;
    char text[32];
    for (std::size_t at = 0; at < tape.size();) {
        int code = static_cast<unsigned char>(tape[at++]);
        if (code == WTX_GOPHER_UINT32) {
            uint32_t value = 0;
            for (int i = 0; i < 4; ++i) {
                uint32_t byte = static_cast<unsigned char>(tape.at(at + i));
                // Little order reads bytes 00 01 02 00 as 0x20100; big order reads 00 02 01 00 as
                // the same word.
                value |= byteOrder == WTX_ENDIAN_LITTLE ? byte << 8 * i : byte << 8 * (3 - i);
            }
            // "%#x" prints zero without the 0x prefix, which is why the expected items contain
            // "0".
            std::snprintf(text, sizeof text, "%#x", value);
            out.emplace_back(text);
            at += 4;
        } else if (code == WTX_GOPHER_UINT8) {
            std::snprintf(text, sizeof text, "b%#x", static_cast<unsigned char>(tape.at(at++)));
            out.emplace_back(text);
        } else if (code == WTX_GOPHER_STRING) {
            std::size_t end = tape.find('\0', at);
            out.push_back("'" + tape.substr(at, end - at) + "'");
            at = end + 1;
        } else {
            // Decoding stops at an unknown code because the length of its item is not known.
            ADD_FAILURE() << "unexpected item code " << code;
            break;
        }
    }
    return out;
}

class Gopher : public testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        // A list of three nodes: +0 next, +4 value, +8 pointer to a name.
        const uint32_t nodes[] = {0x20100, 0x20200, 0x20300};
        for (int i = 0; i < 3; ++i) {
            target.writeWord(nodes[i], i < 2 ? nodes[i + 1] : 0);
            target.writeWord(nodes[i] + 4, 0x10 * (i + 1));
            target.writeWord(nodes[i] + 8, 0x21000 + 0x10 * i);
            // The NUL is written explicitly because $ reads up to it.
            target.memory().write(0x21000 + 0x10 * i, std::string("task") + char('A' + i) + '\0');
        }
        target.writeWord(0x20000, nodes[0]);                    // head of the list
        target.memory().write(0x20010, std::string("\x7f\x80", 2));
        // A word that points to itself drives the loops that would never end on their own.
        target.writeWord(0x20020, 0x20020);                     // points to itself
    }

    std::vector<std::string> run(const std::string &program) {
        // The answer is decoded in the same byte order as the target, taken from the test
        // parameter.
        return items(wtxsim::evaluateGopher(program, target), GetParam());
    }

    WTX_ERROR_T failure(const std::string &program) {
        try {
            wtxsim::evaluateGopher(program, target);
        } catch (const Failure &f) {
            return f.code;
        }
        // 0 means the program ran without failing.
        return 0;
    }

    // Built from the parameter as the fixture is constructed, before SetUp writes the list.
    Target target{GetParam()};
};

TEST_P(Gopher, WalksAsThePrograms) {
    struct Case {
        const char *program;
        std::vector<std::string> items;
    };
    // In the list walk, each round saves the pointer and emits the value at +4, saves again and
    // emits the name at +8, then loads next; the loop ends after the third node because its next
    // is 0. In "{ @ @ @ 0 }", each @ advances by 4, and the 0 ends the loop after one round.
    // 131328 is 0x20100.
    const Case cases[] = {
        {"0x20000 @", {"0x20100"}},
        {"0x20000 * @ @", {"0x20200", "0x10"}},
        {"0x20000 * !", {"0x20100"}},
        {"0x20000 * +8 * $", {"'taskA'"}},
        {"0x20010 @b @b !", {"b0x7f", "b0x80", "0x20012"}},
        {"0x20000 * { <+0x004 @> <+0x008 *$> * }", {"0x10", "'taskA'", "0x20", "'taskB'", "0x30", "'taskC'"}},
        {"0x20000*{!*}", {"0x20100", "0x20200", "0x20300"}},
        {"0x20000 * { <<+0x004 @> +0x008 @> * }", {"0x10", "0x21000", "0x20", "0x21010", "0x30", "0x21020"}},
        {"0 { @ } !", {"0"}},                               // a loop on 0 never runs
        {"0x20000 * { @ @ @ 0 }", {"0x20200", "0x10", "0x21000"}},
        {"0x20100 +0x004 @ >", {"0x10"}},                     // unmatched > is accepted
        {"131328 @", {"0x20200"}},                           // decimal address
        {"", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(run(c.program), c.items) << c.program;
}

TEST_P(Gopher, FailsOnBadProgramsAndMemory) {
    struct Case {
        const char *program;
        WTX_ERROR_T code;
    };
    // 0xffc lies in page 0; 0x21000 + 0xfff0 is 0x30ff0, which is unmapped. "{ ! * }" emits 5
    // bytes each round until the 16-bit tape is full, while "{ * }" emits nothing and so reaches
    // the step limit instead.
    const Case cases[] = {
        {"0 @", wtxsim::errMemoryAccess},                 // page 0 is never mapped
        {"0xffc @", wtxsim::errMemoryAccess},
        {"0x30000 *", wtxsim::errMemoryAccess},
        {"0x20000 * +0x8 * +0xfff0 $", wtxsim::errMemoryAccess},
        {"0xfffffffe @", wtxsim::errMemoryAccess},        // runs off the end of memory
        {"0x20020 { @ -4 }", wtxsim::errGopherSyntax},
        {"0x20000 }", wtxsim::errGopherSyntax},
        {"0x20000 { @", wtxsim::errGopherSyntax},
        {"0x @", wtxsim::errGopherSyntax},
        {"0x20000 + @", wtxsim::errGopherSyntax},
        {"0x100000000 @", wtxsim::errGopherSyntax},
        {"0x20000 ; @", wtxsim::errGopherSyntax},
        {"0x20020 { ! * }", wtxsim::errGopherTapeFull},    // a cyclic list cannot hang the server
        {"0x20020 { * }", wtxsim::errGopherTooLong},
        {"0x20020 { < * }", wtxsim::errGopherTooLong},
    };
    for (const Case &c : cases)
        EXPECT_EQ(failure(c.program), c.code) << c.program;
}

TEST_P(Gopher, WordsComeInTheTargetsByteOrder) {
    std::string tape = wtxsim::evaluateGopher("0x20000 @", target);
    ASSERT_EQ(tape.size(), 5u);
    // These are the four bytes of 0x20100 after the one code byte, in each order.
    std::string expected = GetParam() == WTX_ENDIAN_LITTLE ? std::string("\x00\x01\x02\x00", 4)
                                                           : std::string("\x00\x02\x01\x00", 4);
    EXPECT_EQ(tape.substr(1), expected);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, Gopher,
                         testing::Values(WTX_ENDIAN_BIG, WTX_ENDIAN_LITTLE),
                         [](const auto &info) { return info.param == WTX_ENDIAN_LITTLE ? "little" : "big"; });

TEST(Memory, PageZeroCannotBeMapped) {
    wtxsim::Memory memory;
    // 0xff0 lies in page 0, and 3 bytes at 0xfffffffe would run past the end of memory.
    EXPECT_THROW(memory.write(0xff0, "x"), Failure);
    EXPECT_THROW(memory.write(0xfffffffe, "abc"), Failure);
    memory.write(0x1ffe, "abcd");  // across a page boundary
    char out[4];
    ASSERT_TRUE(memory.read(0x1ffe, out, 4));
    EXPECT_EQ(std::string(out, 4), "abcd");
    // Page 2 is mapped by the write above, but the read needs page 3 from 0x3000 on, which is not.
    EXPECT_FALSE(memory.read(0x2ffe, out, 4));
}

}  // namespace
