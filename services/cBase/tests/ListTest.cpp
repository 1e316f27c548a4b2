/*
 * Tests cbase::List from outside: indexing from both ends, del and pop relinking the ends, the
 * first/next cursor, cat including cat onto itself, clear with a release function, and moves. The
 * elements are addresses in the array e, so each test can compare pointers without owning
 * anything.
 */
#include "List.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using cbase::List;

namespace {

// Only the addresses of these ints are stored; their values are never read.
int e[5];

std::vector<int*> elements(const List<int>& l)
{
    // Builds the vector with const_iterator, which walks the items without moving the cursor.
    return {l.begin(), l.end()};
}

}  // namespace

TEST(List, IndicesCountFromEitherEnd)
{
    List<int> l;
    l.append(&e[0]);
    l.append(&e[1]);
    l.append(&e[2]);
    struct Case {
        std::ptrdiff_t index;
        int* element;
    } cases[] = {
        {0, &e[0]}, {2, &e[2]}, {3, nullptr}, {-1, &e[2]}, {-2, &e[1]}, {-3, &e[0]}, {-4, nullptr},
    };
    // Both 3 and -4 lie one step past the ends of a three-element list, so both must give null.
    for (const Case& c : cases)
        EXPECT_EQ(l.get(c.index), c.element) << c.index;
    EXPECT_EQ(List<int>().get(0), nullptr);
    EXPECT_EQ(List<int>().get(-1), nullptr);
}

TEST(List, DelRelinksBothEnds)
{
    List<int> l;
    for (int& x : e)
        l.append(&x);
    // From e[0..4], the five steps leave e[1], e[2], e[3], then e[1], e[3], and then the list is
    // empty.
    l.del(-1);
    EXPECT_EQ(l.get(-1), &e[3]);
    l.del(0);
    EXPECT_EQ(l.get(0), &e[1]);
    l.del(1);  // middle
    EXPECT_EQ(elements(l), (std::vector<int*>{&e[1], &e[3]}));
    l.del(2);
    // -3 counts back past the front of a two-item list, so it gets no item.
    l.del(-3);  // out of range: nothing happens
    EXPECT_EQ(l.length(), 2u);
    l.del(0);
    l.del(0);
    EXPECT_TRUE(l.empty());
    EXPECT_EQ(l.get(-1), nullptr);
    // Checks that first_ and last_ were both reset, so a later append links correctly.
    l.append(&e[4]);  // the emptied list is whole again
    EXPECT_EQ(elements(l), std::vector<int*>{&e[4]});
}

TEST(List, PopTakesFromTheEnd)
{
    List<int> l;
    EXPECT_EQ(l.pop(), nullptr);
    l.append(&e[0]);
    l.append(&e[1]);
    EXPECT_EQ(l.pop(), &e[1]);
    EXPECT_EQ(l.pop(), &e[0]);
    EXPECT_TRUE(l.empty());
    EXPECT_EQ(l.length(), 0u);
    EXPECT_EQ(l.pop(), nullptr);
}

TEST(List, Cursor)
{
    List<int> l;
    EXPECT_EQ(l.next(), nullptr);
    EXPECT_EQ(l.first(), nullptr);
    l.append(&e[0]);
    l.append(&e[1]);
    // next gives null until first starts an iteration, even with items present.
    EXPECT_EQ(l.next(), nullptr);  // no iteration started yet
    EXPECT_EQ(l.first(), &e[0]);
    l.append(&e[2]);  // reached by the running iteration
    EXPECT_EQ(l.next(), &e[1]);
    EXPECT_EQ(l.next(), &e[2]);
    EXPECT_EQ(l.next(), nullptr);
    EXPECT_EQ(l.next(), nullptr);
    // Once next has given null, the cursor is null and it never follows the new last item.
    l.append(&e[3]);  // the iteration has ended: not reached
    EXPECT_EQ(l.next(), nullptr);

    // Removing the item under the cursor ends the iteration instead of leaving it dangling.
    EXPECT_EQ(l.first(), &e[0]);
    EXPECT_EQ(l.next(), &e[1]);
    // Index 1 is e[1], the item under the cursor, so unlink clears the cursor.
    l.del(1);
    EXPECT_EQ(l.next(), nullptr);
    EXPECT_EQ(l.first(), &e[0]);
    EXPECT_EQ(l.next(), &e[2]);
}

TEST(List, CatKeepsOrderAndSource)
{
    List<int> l, source, none;
    l.append(&e[0]);
    l.cat(none);
    EXPECT_EQ(elements(l), std::vector<int*>{&e[0]});
    source.append(&e[1]);
    source.append(&e[2]);
    l.cat(source);
    EXPECT_EQ(elements(l), (std::vector<int*>{&e[0], &e[1], &e[2]}));
    EXPECT_EQ(elements(source), (std::vector<int*>{&e[1], &e[2]}));
    // cat reads the source's length before it appends, so appending the list to itself copies
    // three elements and stops.
    l.cat(l);  // each element once more, and it ends
    EXPECT_EQ(elements(l), (std::vector<int*>{&e[0], &e[1], &e[2], &e[0], &e[1], &e[2]}));
}

TEST(List, ClearReleasesElementsOnlyWhenAsked)
{
    List<char> l;
    l.append(strdup("a"));
    // A null element is kept as an item but never handed to release.
    l.append(nullptr);
    l.append(strdup("b"));
    std::string released;
    l.clear([&](char* p) {
        released += p;
        std::free(p);
    });
    EXPECT_EQ(released, "ab");
    EXPECT_TRUE(l.empty());

    char kept[] = "kept";
    {
        List<char> other;
        other.append(kept);
    }
    EXPECT_STREQ(kept, "kept");
}

TEST(List, MoveLeavesSourceEmpty)
{
    List<int> a;
    a.append(&e[0]);
    // The move constructor swaps with an empty list, leaving the source empty.
    List<int> b(std::move(a));
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(b.get(0), &e[0]);
    a = std::move(b);
    EXPECT_EQ(a.length(), 1u);
    EXPECT_TRUE(b.empty());
}
