#include "cSyntaxTreeNode.h"

#include <cassert>

#include "NodePool.h"

namespace syntaxtree {

namespace {
// Never destroyed: nodes may still be released while the program ends.
NodePool<sizeof(cSyntaxTreeNode), alignof(cSyntaxTreeNode)>& nodePool() {
    static auto* pool = new NodePool<sizeof(cSyntaxTreeNode), alignof(cSyntaxTreeNode)>;
    return *pool;
}
}  // namespace

void* cSyntaxTreeNode::operator new(std::size_t) { return nodePool().allocate(); }
void cSyntaxTreeNode::operator delete(void* node) { nodePool().release(node); }

SyntaxTreeNodeList SyntaxTreeNodeList::of(cSyntaxTreeNode* node) {
    node->next_ = nullptr;
    return SyntaxTreeNodeList{node, node};
}

void SyntaxTreeNodeList::CAT(SyntaxTreeNodeList& l1, const SyntaxTreeNodeList& l2) {
    if (l1.last)
        l1.last->next_ = l2.first;
    else
        l1.first = l2.first;
    if (l2.last) l1.last = l2.last;
}

void SyntaxTreeNodeList::deleteNodes(const SyntaxTreeNodeList& list) {
    cSyntaxTreeNode* node = list.first;
    while (node) {
        cSyntaxTreeNode* following = node == list.last ? nullptr : node->next_;
        node->next_ = nullptr;
        node->deleteNode();
        node = following;
    }
}

cSyntaxTreeNode* cSyntaxTreeNode::create(TextArg type, TextArg text, TextArg tokenId) {
    return new cSyntaxTreeNode(SharedText::copyOfArg(type), Text::copyOfArg(text), SharedText::copyOfArg(tokenId));
}

cSyntaxTreeNode* cSyntaxTreeNode::create(SharedText type, Text text, SharedText tokenId) {
    return new cSyntaxTreeNode(std::move(type), std::move(text), std::move(tokenId));
}

void cSyntaxTreeNode::appendChild(cSyntaxTreeNode* child) {
    child->parent_ = this;
    child->next_ = nullptr;
    if (firstChild_) {
        cSyntaxTreeNode* last = firstChild_->previous_;
        last->next_ = child;
        child->previous_ = last;
    } else {
        firstChild_ = child;
    }
    firstChild_->previous_ = child;
}

Node* cSyntaxTreeNode::addChildNode(TextArg type, TextArg text, TextArg tokenId) {
    cSyntaxTreeNode* child = create(type, text, tokenId);
    appendChild(child);
    return child;
}

void cSyntaxTreeNode::setText(TextArg text) { text_ = Text::copyOfArg(text); }

void cSyntaxTreeNode::addChildren(const SyntaxTreeNodeList& list) {
    cSyntaxTreeNode* node = list.first;
    while (node) {
        assert(node->parent_ == nullptr && "a node is adopted once");
        cSyntaxTreeNode* following = node == list.last ? nullptr : node->next_;
        appendChild(node);
        node = following;
    }
}

void cSyntaxTreeNode::unlinkFromParent() {
    cSyntaxTreeNode* parent = parent_;
    if (!parent) return;
    if (parent->firstChild_ == this)
        parent->firstChild_ = next_;
    else
        previous_->next_ = next_;
    if (next_)
        next_->previous_ = previous_;
    else if (parent->firstChild_)
        parent->firstChild_->previous_ = previous_;  // the new last child
    // The cursor must not be left on a node that is going away: iteration ends there.
    if (parent->currentChild_ == this) parent->currentChild_ = nullptr;
    parent_ = previous_ = next_ = nullptr;
}

void cSyntaxTreeNode::deleteNode() {
    unlinkFromParent();
    if (referenceCount_ != 0) return;  // pinned by host objects: stays as a root of its own
    releaseTree();
}

void cSyntaxTreeNode::dereference() {
    if (--referenceCount_ == 0 && parent_ == nullptr) releaseTree();
}

void cSyntaxTreeNode::releaseTree() {
    // Iterative, so that the depth of a tree never matters: the children of each released node
    // are moved into this node's child list, which is consumed from the head. They go to the
    // head, so the tree is released depth first, close to the order it was built in. Their
    // parent links are left as they are: only pinned nodes, which are detached, look at them.
    while (cSyntaxTreeNode* child = firstChild_) {
        firstChild_ = child->next_;
        if (child->referenceCount_ != 0) {
            // Still pinned by a host object: it becomes a root of its own with its subtree.
            child->parent_ = child->previous_ = child->next_ = nullptr;
            continue;
        }
        if (child->firstChild_) {
            child->firstChild_->previous_->next_ = firstChild_;
            firstChild_ = child->firstChild_;
        }
        delete child;
    }
    delete this;
}

cSyntaxTreeNode* cSyntaxTreeNode::firstChild() {
    currentChild_ = firstChild_;
    return currentChild_;
}

cSyntaxTreeNode* cSyntaxTreeNode::nextChild() {
    if (currentChild_) currentChild_ = currentChild_->next_;
    return currentChild_;
}

}  // namespace syntaxtree
