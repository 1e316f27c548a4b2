// The parser when memory runs out: each allocation of a parse in turn fails, and so does every
// one after it, as when the system has no memory left (an allocation that may give null, such as
// the buffer of a stable sort, gives null). The parse must then throw bad_alloc without asking for
// memory again while it is taken down, leave the root as it was and give back every node and text
// it made; the next parse must give the right tree.
//
// This program replaces the global operator new and the system's mmap (the pools' blocks) to
// count and fail allocations.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "Grammar.h"
#include "Parser.h"
#include "Tables.h"

const glr::ParserTables& parser_tables_ttcn();

namespace {

struct Allocations {
    bool armed = false;        // counting and failing only during the parse under test
    bool onlyBlocks = false;   // only the pools' blocks fail, not operator new
    std::size_t failFrom = 0;  // the first allocation of the parse that fails (from 1)
    std::size_t asked = 0;     // allocations asked for since armed
    bool thrown = false;       // an allocation failed with bad_alloc (not one that may give null)
    std::size_t askedAfterThrow = 0;
    long live = 0;  // blocks of operator new not given back
} allocations;

// Whether an allocation may take memory; `mayThrow` when its failure is a bad_alloc.
bool mayAllocate(bool block, bool mayThrow) {
    if (!allocations.armed || (allocations.onlyBlocks && !block)) return true;
    if (allocations.thrown) ++allocations.askedAfterThrow;
    if (++allocations.asked < allocations.failFrom) return true;
    if (mayThrow) allocations.thrown = true;
    return false;
}

void* allocate(std::size_t size, bool mayThrow) {
    if (!mayAllocate(false, mayThrow)) return nullptr;
    void* block = std::malloc(size ? size : 1);
    if (block) ++allocations.live;
    return block;
}

// The replacements of operator new hand out blocks of malloc.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void give(void* block) {
    if (!block) return;
    --allocations.live;
    std::free(block);
}
#pragma GCC diagnostic pop

}  // namespace

void* operator new(std::size_t size) {
    if (void* block = allocate(size, true)) return block;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size, false); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size, false); }
void operator delete(void* block) noexcept { give(block); }
void operator delete[](void* block) noexcept { give(block); }
void operator delete(void* block, std::size_t) noexcept { give(block); }
void operator delete[](void* block, std::size_t) noexcept { give(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { give(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { give(block); }

extern "C" void* mmap(void* address, std::size_t length, int protection, int flags, int fd, off_t offset) {
    if (!mayAllocate(true, true)) {  // a pool's block: bad_alloc
        errno = ENOMEM;
        return MAP_FAILED;
    }
    const long result = syscall(SYS_mmap, address, length, protection, flags, fd, offset);
    if (result < 0 && result > -4096) {
        errno = static_cast<int>(-result);
        return MAP_FAILED;
    }
    return reinterpret_cast<void*>(result);
}

namespace {

using syntaxtree::cSyntaxTreeNode;
using syntaxtree::Text;

// The outcome of a parse: the root's text and its tree, a node a line with its depth, or
// "error: <report>".
std::string outcome(bool accepted, cSyntaxTreeNode* root, const std::string& error) {
    if (!accepted) return "error: " + error;
    std::string out = "«" + std::string(root->getText()) + "»\n";
    std::vector<std::pair<cSyntaxTreeNode*, std::size_t>> stack{{root, 0}};
    while (!stack.empty()) {
        auto [node, depth] = stack.back();
        stack.pop_back();
        out += std::to_string(depth) + " " + std::string(node->getType()) + " «" + std::string(node->getText()) + "» " +
               std::string(node->getTokenId()) + "\n";
        std::vector<cSyntaxTreeNode*> children;
        for (auto* c = node->firstChild(); c; c = node->nextChild()) children.push_back(c);
        for (auto c = children.rbegin(); c != children.rend(); ++c) stack.emplace_back(*c, depth + 1);
    }
    return out;
}

std::string parseFully(glr::Parser& parser, const std::string& text) {
    cSyntaxTreeNode* root = cSyntaxTreeNode::create("ROOT");
    std::string error;
    const bool accepted = parser.parse(Text::copyOf(text), root, error);
    std::string result = outcome(accepted, root, error);
    root->deleteNode();
    return result;
}

// Parses `text` with allocations failing from the first of the parse, then from the second, and
// so on until a parse no longer needs the allocation that fails; with `onlyBlocks`, only the
// blocks of the pools fail. Each parse is the first of a new parser, which maps the blocks of its
// records then, and which is gone before the allocations still live are counted: a node left
// behind would keep its node type, a text of the parser. Gives the number of parses that ran out
// of memory.
std::size_t failEveryAllocation(const glr::ParserTables& tables, const std::string& text, bool onlyBlocks = false) {
    auto parser = std::make_unique<glr::Parser>(tables);
    const std::string expected = parseFully(*parser, text);
    parser.reset();
    for (std::size_t failFrom = 1;; ++failFrom) {
        SCOPED_TRACE("allocations fail from number " + std::to_string(failFrom) + " on");
        const long liveBefore = allocations.live;
        if (!parser) parser = std::make_unique<glr::Parser>(tables);
        cSyntaxTreeNode* root = cSyntaxTreeNode::create("ROOT");
        std::string error;
        bool accepted = false, ranOut = false;
        {
            const Text source = Text::copyOf(text);
            allocations = Allocations{true, onlyBlocks, failFrom, 0, false, 0, allocations.live};
            try {
                accepted = parser->parse(source, root, error);
            } catch (const std::bad_alloc&) {
                ranOut = true;
            }
            allocations.armed = false;
        }
        if (!ranOut) {
            EXPECT_LT(allocations.asked, failFrom);
            EXPECT_EQ(outcome(accepted, root, error), expected);
            root->deleteNode();
            return failFrom - 1;
        }
        EXPECT_TRUE(allocations.thrown);
        EXPECT_EQ(allocations.askedAfterThrow, 0u) << "memory asked for while the parse was taken down";
        EXPECT_EQ(root->getText(), "");
        EXPECT_EQ(root->firstChild(), nullptr);
        root->deleteNode();
        EXPECT_EQ(parseFully(*parser, text), expected);
        parser.reset();
        EXPECT_EQ(allocations.live, liveBefore) << "nodes or texts of the parse not given back";
        if (::testing::Test::HasFailure()) return failFrom;
    }
}

const char* const ttcnTexts[] = {
    // Two readings open over the whole nesting, settled at every level.
    "module M { template R t := {{{{{{{{{{{{ {a := 1}, 2 }}}}}}}}}}}}; }",
    "module M { const integer c := f(f(f(f(f(f(f(f(1), (2)))))))); }",
    // Plain LR stretches, choices settled on the graph stack, hand-backs to the array.
    "module M {\n"
    "  import from N all;\n"
    "  type record R { integer a, charstring b optional }\n"
    "  signature S();\n"
    "  type component E {}\n"
    "  const integer c := f((1), {a := 1});\n"
    "  template R t := { a := 1, b := \"x\" };\n"
    "  function g() { var integer x; timer t; if (c) { x := f(f(2)); } }\n"
    "  control { execute(tc()); execute(tc(), 1.0) }\n"
    "}\n",
    // A syntax error after some of the tree was built.
    "module M {\n  const integer c := f((1), {a := 1});\n  const integer x := 1 + ;\n}\n",
};

}  // namespace

TEST(OutOfMemory, EveryAllocationOfAParseMayFail) {
    glr::ParseStatistics seen;
    for (const char* text : ttcnTexts) {
        SCOPED_TRACE(text);
        glr::Parser parser(parser_tables_ttcn());
        parseFully(parser, text);
        seen.plainLevels += parser.statistics().plainLevels;
        seen.severalHeadLevels += parser.statistics().severalHeadLevels;
        seen.merges += parser.statistics().merges;
        EXPECT_GT(failEveryAllocation(parser_tables_ttcn(), text), 100u);
        if (HasFailure()) return;
    }
    // The texts take both the array stack and the graph stack, with merges to settle.
    EXPECT_GT(seen.plainLevels, 10u);
    EXPECT_GT(seen.severalHeadLevels, 10u);
    EXPECT_GT(seen.merges, 10u);
}

TEST(OutOfMemory, EveryBlockOfTheRecordsMayFail) {
    // Nested braces keep the records of the graph stack and the forest for the whole nesting:
    // several blocks.
    const std::string text = "module M { template R t := " + std::string(1000, '{') + "1" + std::string(1000, '}') + "; }";
    EXPECT_GT(failEveryAllocation(parser_tables_ttcn(), text, true), 3u);
}

TEST(OutOfMemory, AnAmbiguityLeftToTheFirstReading) {
    // Both readings of the list stay to the end; the one not taken is released with the tree.
    const glr::Grammar grammar = glr::Grammar::compile(R"grammar(
rule1 : rule2 => root
rule2 : CHAR_LP choice CHAR_RP => join
choice : list => node viaList
choice : other => node viaOther
list : NAME_B list => join
list : NAME_B => join
other : NAME_B other => join
other : NAME_B => join
NAME_B : "b" => leaf b
CHAR_LP : "(" => drop
CHAR_RP : ")" => drop
)grammar");
    const glr::ParserTables tables(grammar);
    EXPECT_GT(failEveryAllocation(tables, "(b b\nb b b\nb)"), 3u);
    glr::Parser parser(tables);
    parseFully(parser, "(b b\nb b b\nb)");
    EXPECT_EQ(parser.unresolvedAmbiguities(), 1u);
}
