/*
 * Tests Dict through its public calls. The calls covered are put, get, has_key and del, the
 * first/next cursor, keys, clear with and without a release function, and the bucket that bucketOf
 * gives a key. The expected iteration order comes from the bucket numbers the test fixes, with
 * entries in one bucket following insertion order. Each test makes its own dictionary.
 */
#include "Dict.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

using cbase::Dict;

namespace {

// Every (key, value) pair in the dictionary's own iteration order.
std::vector<std::pair<std::string, void*>> iterate(Dict<>& d)
{
    std::vector<std::pair<std::string, void*>> seen;
    const char* key;
    void* value;
    // first and next report the end by setting key to null; that ends this loop.
    for (d.first(&key, &value); key; d.next(&key, &value))
        seen.emplace_back(key, value);
    return seen;
}

// Namespace-scope ints start at zero, and only their distinct addresses are used as values.
int a, b, c;

}  // namespace

TEST(Dict, NewDictionaryIsEmpty)
{
    Dict<> d;
    EXPECT_EQ(d.length(), 0u);
    EXPECT_TRUE(d.empty());
    const char* key = "x";
    void* value = &a;
    // On an empty dictionary, first overwrites both out-parameters with null, which is why they
    // start non-null.
    d.first(&key, &value);
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(value, nullptr);
    EXPECT_TRUE(d.keys().empty());
}

TEST(Dict, BucketOfKey)
{
    struct Case {
        std::string key;
        unsigned bucket;
    } cases[] = {
        {"", 0}, {"a", 0}, {"b", 0}, {"ab", 2}, {"name", 19},
        {"x\xe9", 9},   // 0xE9 is -23 as a signed byte
        {"\xff\xff", 31},
    };
    // The expected bucket numbers are fixed values, listed together with the keys that give them.
    // The ordering test below relies on them.
    for (const Case& k : cases)
        EXPECT_EQ(Dict<>::bucketOf(k.key), k.bucket) << k.key;
}

TEST(Dict, IterationIsBucketThenInsertionOrder)
{
    Dict<> d;
    d.put("ab", &a);  // bucket 2
    d.put("name", &b);  // bucket 19
    d.put("b", &c);  // bucket 0
    d.put("zb", &a);  // bucket 2, after "ab"
    d.put("Ab", &b);  // bucket 2, after "zb"
    std::vector<std::string> order;
    for (auto& [key, value] : iterate(d))
        order.push_back(key);
    EXPECT_EQ(order, (std::vector<std::string>{"b", "ab", "zb", "Ab", "name"}));
    EXPECT_EQ(d.keys(), order);

    // Replacing a value keeps the entry's place; a key put again after a removal goes last.
    d.put("ab", &c);
    // Removing "zb" and putting it back moves it to the end of bucket 2, behind "Ab".
    d.del("zb");
    d.put("zb", &c);
    order.clear();
    for (auto& [key, value] : iterate(d))
        order.push_back(key);
    EXPECT_EQ(order, (std::vector<std::string>{"b", "ab", "Ab", "zb", "name"}));
    EXPECT_EQ(d.get("ab"), &c);
    EXPECT_EQ(d.length(), 5u);
}

TEST(Dict, AbsentKeysAndNullValues)
{
    Dict<> d;
    d.put("null", nullptr);
    d.put("k", &a);
    EXPECT_EQ(d.get("null"), nullptr);
    EXPECT_EQ(d.get("absent"), nullptr);
    EXPECT_TRUE(d.has_key("null"));
    EXPECT_FALSE(d.has_key("absent"));
    EXPECT_FALSE(d.has_key("K"));  // exact, case-sensitive comparison

    d.del("absent");
    EXPECT_EQ(d.length(), 2u);
    d.del("k");
    EXPECT_EQ(d.length(), 1u);
    EXPECT_FALSE(d.has_key("k"));
    // Removing an entry does not write through its value pointer.
    EXPECT_EQ(a, 0);  // the value was not touched
}

TEST(Dict, NextBeforeFirstAndAfterEnd)
{
    Dict<> d;
    d.put("k", &a);
    const char* key = "x";
    void* value = &b;
    // next before any first yields null for both out-parameters.
    d.next(&key, &value);
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(value, nullptr);

    // A null out-parameter is allowed: only the key is written.
    d.first(&key, nullptr);  // out-parameters may be null
    EXPECT_STREQ(key, "k");
    d.next(&key, &value);
    EXPECT_EQ(key, nullptr);
    d.next(&key, &value);
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(value, nullptr);
}

TEST(Dict, RemovingTheEntryUnderTheCursorEndsTheIteration)
{
    Dict<> d;
    d.put("a", &a);
    d.put("b", &b);
    const char* key;
    d.first(&key, nullptr);
    // Deleting the key that the cursor points to makes the following next give null. It does not
    // move on to "b".
    d.del(key);
    d.next(&key, nullptr);
    EXPECT_EQ(key, nullptr);
}

TEST(Dict, ClearReleasesValuesOnlyWhenAsked)
{
    Dict<char> d;
    d.put("one", strdup("1"));
    d.put("none", nullptr);
    std::vector<std::string> released;
    // The release function sees only non-null values, so "none" is never passed to it.
    d.clear([&](char* p) {
        released.emplace_back(p);
        std::free(p);
    });
    EXPECT_EQ(released, std::vector<std::string>{"1"});
    EXPECT_TRUE(d.empty());

    char kept[] = "kept";
    {
        Dict<char> other;
        other.put("k", kept);
    }  // destruction releases entries only
    EXPECT_STREQ(kept, "kept");
}
