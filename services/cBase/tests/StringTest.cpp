/*
 * Tests cbase::String for its starting state, growth in 512-byte steps with at least doubling, the
 * rule that a NUL appends nothing, printf-style appends longer than a scratch buffer, and copy,
 * move and clear.
 */
#include "String.h"

#include <gtest/gtest.h>

#include <string>

using cbase::String;

TEST(String, NewStringIsEmpty)
{
    String s;
    EXPECT_EQ(s.length(), 0u);
    EXPECT_EQ(s.toCharStar(), "");
    EXPECT_STREQ(s.c_str(), "");
    EXPECT_EQ(s.capacity(), 512u);
}

TEST(String, GrowsIn512ByteSteps)
{
    String s;
    // 511 characters and the NUL fill the 512 bytes exactly.
    for (int i = 0; i < 511; ++i)
        s.charcat('x');
    EXPECT_EQ(s.capacity(), 512u);
    // The 512th character leaves no byte for the NUL, so append grows the buffer: (512 + 512) /
    // 512 * 512 = 1024.
    s.charcat('y');
    EXPECT_EQ(s.length(), 512u);
    EXPECT_EQ(s.capacity(), 1024u);
    EXPECT_EQ(s.toCharStar(), std::string(511, 'x') + "y");

    String t;
    t.strcat(std::string(600, 'z').c_str());
    EXPECT_EQ(t.length(), 600u);
    EXPECT_EQ(t.capacity(), 1024u);
    // (1600 + 512) / 512 * 512 = 2048, the same as twice 1024.
    t.strcat(std::string(1000, 'w').c_str());
    EXPECT_EQ(t.capacity(), 2048u);
    EXPECT_EQ(t.toCharStar(), std::string(600, 'z') + std::string(1000, 'w'));
    // (5600 + 512) / 512 * 512 = 5632, which is more than twice 2048.
    t.strcat(std::string(4000, 'v').c_str());  // more than twice the buffer: what the text needs
    EXPECT_EQ(t.capacity(), 5632u);
}

TEST(String, GrowsAtLeastTwofold)
{
    // Long texts built a character at a time must not be copied over and over.
    String s;
    // Counts the changes in capacity and checks that each one is exactly a doubling.
    std::size_t resizes = 0, capacity = s.capacity();
    for (int i = 0; i < 1 << 20; ++i) {
        s.charcat('a');
        if (s.capacity() != capacity) {
            ++resizes;
            EXPECT_EQ(s.capacity(), 2 * capacity);
            capacity = s.capacity();
        }
    }
    // 2^20 characters and the NUL need more than 1 MiB, so 512 grows to 2 MiB in 12 doublings.
    EXPECT_EQ(resizes, 12u);  // 512 bytes to 2 MiB
    EXPECT_EQ(s.length(), 1u << 20);
}

TEST(String, NulAppendsNothing)
{
    String s;
    s.charcat('a');
    s.charcat('\0');
    // The view is cut at its NUL, so only "b" is appended.
    s.strcat(std::string_view("b\0c", 3));
    EXPECT_EQ(s.length(), 2u);
    EXPECT_EQ(s.toCharStar(), "ab");
}

TEST(String, FormattedAppends)
{
    String s;
    s.strcat("> ");
    s.scatf("File %s: no version in XML declaration; assuming 1.0", "a.xml");
    EXPECT_EQ(s.toCharStar(), "> File a.xml: no version in XML declaration; assuming 1.0");

    // Longer than any scratch buffer, and than 1024 characters: appended whole.
    const std::string longName(3000, 'n');
    String t;
    // Both the format and the arguments must survive the second vsnprintf pass that the long
    // output needs.
    t.scatf("File %s, line %ld: ", longName.c_str(), 12345678901L);
    EXPECT_EQ(t.toCharStar(), "File " + longName + ", line 12345678901: ");
    t.scatf("%d%c", 7, '!');
    EXPECT_EQ(t.length(), longName.size() + 27);
}

TEST(String, CopiesAreSeparate)
{
    String s;
    s.strcat("abc");
    std::string out = s.toCharStar();
    String copy(s);
    s.charcat('d');
    EXPECT_EQ(out, "abc");
    EXPECT_EQ(copy.toCharStar(), "abc");
    EXPECT_EQ(s.toCharStar(), "abcd");

    String moved(std::move(s));
    EXPECT_EQ(moved.toCharStar(), "abcd");
    // The move constructor leaves s with the fresh 512-byte buffer.
    EXPECT_EQ(s.length(), 0u);  // a moved-from String is empty and usable
    s.strcat("again");
    EXPECT_EQ(s.toCharStar(), "again");

    moved.clear();
    EXPECT_EQ(moved.length(), 0u);
    // clear goes back to a single 512-byte buffer, whatever size the buffer had grown to.
    EXPECT_EQ(moved.capacity(), 512u);
}
