/*
 * Turns the chosen derivations into syntax tree nodes. commit walks the derivations below a top
 * with an explicit stack and runs each production's action once all its children are committed.
 * makeNode labels each node with its slice of the source and a cached text of its line number.
 */
#include "Actions.h"

namespace glr {

using syntaxtree::cSyntaxTreeNode;
using syntaxtree::Text;

const syntaxtree::SharedText& TreeBuilder::lineText(std::int32_t line) {
    if (line >= 0 && line < (1 << 22)) {
        if (static_cast<std::size_t>(line) >= lineTexts_.size()) lineTexts_.resize(static_cast<std::size_t>(line) + 1024);
        syntaxtree::SharedText& text = lineTexts_[static_cast<std::size_t>(line)];
        if (text.isNull()) text = syntaxtree::SharedText(Text::copyOf(std::to_string(line)));
        return text;
    }
    auto [it, isNew] = otherLineTexts_.try_emplace(line);
    if (isNew) it->second = syntaxtree::SharedText(Text::copyOf(std::to_string(line)));
    return it->second;
}

cSyntaxTreeNode* TreeBuilder::makeNode(std::int32_t nodeType, std::uint32_t start, std::uint32_t end, std::int32_t line) {
    return cSyntaxTreeNode::create(nodeTypes_[static_cast<std::size_t>(nodeType)], source_.slice(start, end - start),
                                   lineText(line));
}

Derivation* TreeBuilder::commit(Forest& forest, Derivation* top) {
    top = top->resolved();
    std::vector<Derivation*>& stack = stack_;
    stack.clear();
    stack.push_back(top);
    while (!stack.empty()) {
        Derivation* n = stack.back();
        if (n->committed) {
            stack.pop_back();
            continue;
        }
        if (!n->expanded) {
            n->expanded = true;
            if (n->tie) {
                // Equally good readings that no rule told apart: the first one is taken.
                forest.unresolved++;
                Derivation* tie = n->tie;
                n->tie = nullptr;
                forest.release(tie);
            }
            // Children are pushed last to first, so child 0 is popped and committed first.
            for (std::uint16_t i = n->childCount; i-- > 0;) {
                Derivation* child = n->children[i]->resolved();
                if (child != n->children[i]) {
                    // The resolved child is held before the old one is released, because releasing
                    // the old one drops its latest and could otherwise free the child.
                    Forest::hold(child);
                    forest.release(n->children[i]);
                    n->children[i] = child;
                }
                if (!child->committed) stack.push_back(child);
            }
            continue;
        }
        stack.pop_back();
        if (n->production != Derivation::noProduction)
            act(tables_.production(n->production), n->value, n->childCount,
                [n](std::uint16_t i) -> Value& { return n->children[i]->value; });
        n->committed = true;
        // The children gave their values to this derivation and are no longer needed.
        for (std::uint16_t i = 0; i < n->childCount; ++i) forest.release(n->children[i]);
        // With no children left, a later release of n cannot drop them a second time.
        n->childCount = 0;
    }
    return top;
}

}  // namespace glr
