// Syntax-tree nodes: the interface through which trees are built, and the native node.
#pragma once

#include <cstdint>

#include "Text.h"

namespace syntaxtree {

// The interface through which the syntax checker and the token matcher build trees. The token
// matcher also implements it over objects of the host application.
class Node {
public:
    // Creates a node of the same kind, appends it as the last child and gives it (null when the
    // implementation could not create one).
    virtual Node* addChildNode(TextArg type, TextArg text, TextArg tokenId) = 0;
    // Replaces the node's text.
    virtual void setText(TextArg text) = 0;
    // The node's delete operation: detaches it from its parent and releases it with its subtree.
    virtual void deleteNode() = 0;

protected:
    Node() = default;
    virtual ~Node() = default;  // nodes are released through deleteNode()
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
};

class cSyntaxTreeNode;

// A list of nodes not yet adopted by a parent, passed from production to production while a
// tree is built. The list is threaded through the nodes themselves, so it owns nothing and
// concatenation never copies. A node is in at most one such list, and only while it has no parent.
struct SyntaxTreeNodeList {
    cSyntaxTreeNode* first = nullptr;
    cSyntaxTreeNode* last = nullptr;

    bool empty() const { return first == nullptr; }
    static SyntaxTreeNodeList of(cSyntaxTreeNode* node);
    // Splices l2 after l1 (l2 itself is left as it is, so both then share l2's nodes).
    static void CAT(SyntaxTreeNodeList& l1, const SyntaxTreeNodeList& l2);
    // Releases the nodes of a list that were never adopted.
    static void deleteNodes(const SyntaxTreeNodeList& list);
};

// The native node: type, text and token id, its place in its parent's child list, its own child
// list with one iteration cursor, and the count of host objects that pin it.
//
// Ownership: a parent owns its children. A node that host objects pin (referenceCount > 0)
// outlives the release of its tree: it is then detached and becomes a root of its own, released
// when its last pin is given back.
class cSyntaxTreeNode final : public Node {
public:
    static cSyntaxTreeNode* create(TextArg type, TextArg text = {}, TextArg tokenId = {});
    // A node over texts that may share storage with other nodes.
    static cSyntaxTreeNode* create(SharedText type, Text text, SharedText tokenId);

    Node* addChildNode(TextArg type, TextArg text, TextArg tokenId) override;
    void setText(TextArg text) override;
    // Replaces the text by one that may share storage with other nodes.
    void setSharedText(Text text) { text_ = std::move(text); }
    void deleteNode() override;

    // Appends the nodes of the list, in order, to the child list (they are adopted, not copied).
    void addChildren(const SyntaxTreeNodeList& list);

    void reference() { referenceCount_++; }
    // Gives back one pin. A node left without pins and without a parent is released; a node with
    // a parent stays with its parent, which owns it.
    void dereference();

    std::string_view getType() const { return type_.view(); }
    std::string_view getText() const { return text_.view(); }
    std::string_view getTokenId() const { return tokenId_.view(); }
    std::int16_t hasParent() const { return parent_ != nullptr; }

    // Child cursor: firstChild() starts it at the head, nextChild() moves it on; both give the
    // node under the cursor, or null at the end (the cursor then stays at the end).
    cSyntaxTreeNode* firstChild();
    cSyntaxTreeNode* nextChild();

    cSyntaxTreeNode* parent() const { return parent_; }
    std::int32_t referenceCount() const { return referenceCount_; }

private:
    friend struct SyntaxTreeNodeList;

    cSyntaxTreeNode(SharedText type, Text text, SharedText tokenId)
        : type_(std::move(type)), text_(std::move(text)), tokenId_(std::move(tokenId)) {}
    ~cSyntaxTreeNode() override = default;
    static void* operator new(std::size_t size);
    static void operator delete(void* node);

    void appendChild(cSyntaxTreeNode* child);
    void unlinkFromParent();
    // Releases this node and every unpinned node below it; pinned nodes are detached instead.
    void releaseTree();

    SharedText type_;
    Text text_;
    SharedText tokenId_;
    cSyntaxTreeNode* parent_ = nullptr;
    // This node's element in its parent's child list (or in a SyntaxTreeNodeList before adoption).
    // The first child's previous_ is the last child, so that appending needs no pointer of its own.
    cSyntaxTreeNode* previous_ = nullptr;
    cSyntaxTreeNode* next_ = nullptr;
    cSyntaxTreeNode* firstChild_ = nullptr;
    cSyntaxTreeNode* currentChild_ = nullptr;
    std::int32_t referenceCount_ = 0;
};

}  // namespace syntaxtree
