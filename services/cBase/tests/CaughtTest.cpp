/*
 * Checks that Caught still holds the kind and text it was given after the catch handler has been
 * left and the exception object destroyed. It also checks the case of a kind kept without any
 * text.
 */
#include "InterpreterCalls.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

namespace {

enum class Kind { None, NoMemory, Other };

TEST(Caught, KeepsKindAndTextPastTheHandler) {
    cbase::Caught<Kind> caught;
    EXPECT_FALSE(caught);
    try {
        // A long message, so that its text sits in its own heap block rather than in the exception
        // object.
        throw std::runtime_error(std::string(1000, 'x') + " end");  // text on the heap
    } catch (const std::exception& e) {
        caught.keep(Kind::Other, e.what());
    }
    // Outside the handler, and with other exceptions thrown and handled meanwhile.
    EXPECT_FALSE(std::uncaught_exceptions());
    try {
        throw std::logic_error("another");
    } catch (const std::exception&) {
    }
    // The second exception has been thrown and destroyed by now, so the kept text must be Caught's
    // own copy.
    ASSERT_TRUE(caught);
    EXPECT_EQ(caught.kind(), Kind::Other);
    EXPECT_EQ(std::string(caught.text()), std::string(1000, 'x') + " end");
}

TEST(Caught, KindWithoutText) {
    cbase::Caught<Kind> caught;
    try {
        throw std::bad_alloc();
    } catch (const std::bad_alloc&) {
        caught.keep(Kind::NoMemory);
    }
    ASSERT_TRUE(caught);
    EXPECT_EQ(caught.kind(), Kind::NoMemory);
    // A kind kept without text reads back as the empty string, not as null.
    EXPECT_STREQ(caught.text(), "");
}

}  // namespace
