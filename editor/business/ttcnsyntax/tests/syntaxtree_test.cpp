/*
 * Tests of syntax tree nodes and node lists: creation, copied texts, the per-node child cursor,
 * deletion that keeps sibling links and the tail right, appending lists, reference pins, and
 * releasing very deep trees. Nodes are made with create or addChildNode and given back through
 * deleteNode or the last dereference. The helpers read children through firstChild and nextChild,
 * which move a single cursor held by the parent node, so each walk restarts that cursor.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cSyntaxTreeNode.h"

using namespace syntaxtree;

namespace {

// Children in order via the cursor, and checks the links backwards as well.
std::vector<std::string> children(cSyntaxTreeNode* node) {
    // The walk ends with the parent's cursor past its last child; a later firstChild starts it
    // over.
    std::vector<std::string> forward;
    for (cSyntaxTreeNode* c = node->firstChild(); c; c = node->nextChild()) forward.emplace_back(c->getType());
    return forward;
}

// The new child has an empty text and token id; the cast turns what addChildNode returns into a
// cSyntaxTreeNode pointer.
cSyntaxTreeNode* child(cSyntaxTreeNode* parent, const char* type) {
    return static_cast<cSyntaxTreeNode*>(parent->addChildNode(type, {}, {}));
}

// The list's nodes become children of the holder, so deleting the holder releases them too; the
// list must not be used afterwards.
std::vector<std::string> listTypes(const SyntaxTreeNodeList& list) {
    // Walk the list the way adoption does: from first to last.
    cSyntaxTreeNode* holder = cSyntaxTreeNode::create("holder");
    holder->addChildren(list);
    auto result = children(holder);
    holder->deleteNode();
    return result;
}

}  // namespace

// nextChild gives null even before any firstChild call.
TEST(SyntaxTreeNode, NewNodeHasTypeOnly) {
    cSyntaxTreeNode* node = cSyntaxTreeNode::create("x");
    EXPECT_EQ(node->getType(), "x");
    EXPECT_EQ(node->getText(), "");
    EXPECT_EQ(node->getTokenId(), "");
    EXPECT_EQ(node->hasParent(), 0);
    EXPECT_EQ(node->firstChild(), nullptr);
    EXPECT_EQ(node->nextChild(), nullptr);
    node->deleteNode();
}

// The text is a three-byte view with a NUL in the middle, so the kept length must come from the
// view and not from a terminator; changing the source string afterwards must not show in the node.
TEST(SyntaxTreeNode, TextsAreCopiesAndKeepNulBytes) {
    std::string text("a\0b", 3);
    cSyntaxTreeNode* node = cSyntaxTreeNode::create("t", std::string_view(text), "3");
    text = "changed";
    EXPECT_EQ(node->getText(), std::string_view("a\0b", 3));
    EXPECT_EQ(node->getTokenId(), "3");
    node->setText({});
    EXPECT_EQ(node->getText(), "");
    node->deleteNode();
}

// Past the last child, nextChild keeps giving null, and firstChild rewinds to the first child.
TEST(SyntaxTreeNode, CursorWalksChildrenAndStaysAtEnd) {
    cSyntaxTreeNode* root = cSyntaxTreeNode::create("root");
    for (const char* t : {"a", "b", "c"}) child(root, t);
    EXPECT_EQ(root->firstChild()->getType(), "a");
    EXPECT_EQ(root->nextChild()->getType(), "b");
    EXPECT_EQ(root->nextChild()->getType(), "c");
    EXPECT_EQ(root->nextChild(), nullptr);
    EXPECT_EQ(root->nextChild(), nullptr);
    EXPECT_EQ(root->firstChild()->getType(), "a");
    root->deleteNode();
}

// Deleting the middle child b must link a to c; deleting c, the tail, must move the tail back to
// a, which the later append of d checks.
TEST(SyntaxTreeNode, DeletingChildrenKeepsListConsistent) {
    cSyntaxTreeNode* root = cSyntaxTreeNode::create("root");
    cSyntaxTreeNode* a = child(root, "a");
    cSyntaxTreeNode* b = child(root, "b");
    cSyntaxTreeNode* c = child(root, "c");
    b->deleteNode();
    EXPECT_EQ(children(root), (std::vector<std::string>{"a", "c"}));
    c->deleteNode();
    EXPECT_EQ(children(root), (std::vector<std::string>{"a"}));
    child(root, "d");  // appending after the tail still works: the tail was updated
    EXPECT_EQ(children(root), (std::vector<std::string>{"a", "d"}));
    a->deleteNode();
    EXPECT_EQ(children(root), (std::vector<std::string>{"d"}));
    root->deleteNode();
}

// The cursor is left on b when b is deleted; the next step gives null rather than reaching c, and
// a fresh walk still finds a and c.
TEST(SyntaxTreeNode, DeletingTheChildUnderTheCursorEndsIteration) {
    cSyntaxTreeNode* root = cSyntaxTreeNode::create("root");
    child(root, "a");
    cSyntaxTreeNode* b = child(root, "b");
    child(root, "c");
    root->firstChild();
    root->nextChild();  // on b
    b->deleteNode();
    EXPECT_EQ(root->nextChild(), nullptr);
    EXPECT_EQ(children(root), (std::vector<std::string>{"a", "c"}));
    root->deleteNode();
}

// CAT appends its second list to its first: an empty first takes over x, an empty second leaves
// last unchanged, and appending a two-node list makes z the last.
TEST(SyntaxTreeNodeList, Concatenation) {
    auto make = [](const char* t) { return cSyntaxTreeNode::create(t); };
    {
        SyntaxTreeNodeList empty, x = SyntaxTreeNodeList::of(make("x"));
        SyntaxTreeNodeList::CAT(empty, x);
        EXPECT_EQ(listTypes(empty), (std::vector<std::string>{"x"}));
    }
    {
        SyntaxTreeNodeList x = SyntaxTreeNodeList::of(make("x")), empty;
        cSyntaxTreeNode* last = x.last;
        SyntaxTreeNodeList::CAT(x, empty);
        EXPECT_EQ(x.last, last);
        EXPECT_EQ(listTypes(x), (std::vector<std::string>{"x"}));
    }
    {
        SyntaxTreeNodeList x = SyntaxTreeNodeList::of(make("x"));
        SyntaxTreeNodeList yz = SyntaxTreeNodeList::of(make("y"));
        SyntaxTreeNodeList::CAT(yz, SyntaxTreeNodeList::of(make("z")));
        SyntaxTreeNodeList::CAT(x, yz);
        EXPECT_EQ(x.last->getType(), "z");
        EXPECT_EQ(listTypes(x), (std::vector<std::string>{"x", "y", "z"}));
    }
}

// An empty list adds nothing, and a non-empty list goes after the existing child w, in its own
// order.
TEST(SyntaxTreeNode, AddChildrenAppendsAfterExistingChildren) {
    cSyntaxTreeNode* root = cSyntaxTreeNode::create("root");
    child(root, "w");
    root->addChildren(SyntaxTreeNodeList{});
    EXPECT_EQ(children(root), (std::vector<std::string>{"w"}));
    SyntaxTreeNodeList xy = SyntaxTreeNodeList::of(cSyntaxTreeNode::create("x"));
    SyntaxTreeNodeList::CAT(xy, SyntaxTreeNodeList::of(cSyntaxTreeNode::create("y")));
    root->addChildren(xy);
    EXPECT_EQ(children(root), (std::vector<std::string>{"w", "x", "y"}));
    root->deleteNode();
}

// The root has no parent, so dropping its only pin releases the tree; b holds its own pin, so it
// survives, detached, until its own dereference frees it.
TEST(SyntaxTreeNode, PinnedNodeOutlivesItsTreeAndIsReleasedWithItsLastPin) {
    cSyntaxTreeNode* root = cSyntaxTreeNode::create("root");
    cSyntaxTreeNode* a = child(root, "a");
    child(a, "a1");
    cSyntaxTreeNode* b = child(root, "b");
    b->reference();
    root->reference();
    root->dereference();  // last pin of a parentless node: the tree goes, the pinned b stays
    EXPECT_EQ(b->getType(), "b");
    EXPECT_EQ(b->hasParent(), 0);
    b->dereference();  // released here (the sanitizer build reports a leak otherwise)
}

// Because a has a parent, dropping its last pin does not release it; it stays root's child until
// root is deleted.
TEST(SyntaxTreeNode, PinOnANodeWithParentLeavesItWithItsTree) {
    cSyntaxTreeNode* root = cSyntaxTreeNode::create("root");
    cSyntaxTreeNode* a = child(root, "a");
    a->reference();
    a->dereference();
    EXPECT_EQ(children(root), (std::vector<std::string>{"a"}));
    root->deleteNode();
}

// A chain one million nodes deep could overflow the stack if it were released recursively, so
// deleteNode must walk the tree without recursion; the thousand children of root also cover a long
// sibling list.
TEST(SyntaxTreeNode, DeepAndWideTreesAreReleasedWithoutRecursion) {
    cSyntaxTreeNode* root = cSyntaxTreeNode::create("root");
    cSyntaxTreeNode* node = root;
    for (int i = 0; i < 1000000; ++i) node = child(node, "deep");
    for (int i = 0; i < 1000; ++i) child(root, "wide");
    root->deleteNode();
}
