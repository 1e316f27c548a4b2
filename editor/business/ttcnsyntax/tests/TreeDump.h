// Test helper: a syntax tree written one node a line, "type «text» tokenId", two blanks a level.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "cSyntaxTreeNode.h"

// Walks the tree with an explicit stack rather than recursion, so very deep trees are fine. It
// leaves the child cursor of every visited node at its end.
inline std::string dumpTree(syntaxtree::cSyntaxTreeNode* root, bool withRoot = false) {
    std::string out;
    std::vector<std::pair<syntaxtree::cSyntaxTreeNode*, int>> stack;
    if (withRoot) {
        stack.emplace_back(root, 0);
    } else {
        std::vector<syntaxtree::cSyntaxTreeNode*> children;
        for (auto* c = root->firstChild(); c; c = root->nextChild()) children.push_back(c);
        // Pushed in reverse, so popping from the back writes the children in their list order.
        for (auto it = children.rbegin(); it != children.rend(); ++it) stack.emplace_back(*it, 0);
    }
    while (!stack.empty()) {
        auto [node, depth] = stack.back();
        stack.pop_back();
        out.append(static_cast<std::size_t>(depth) * 2, ' ');
        out += std::string(node->getType()) + " «" + std::string(node->getText()) + "»";
        // A null token id and an empty one both give an empty view, so neither adds a field.
        if (!node->getTokenId().empty()) out += " " + std::string(node->getTokenId());
        out += "\n";
        std::vector<syntaxtree::cSyntaxTreeNode*> children;
        for (auto* c = node->firstChild(); c; c = node->nextChild()) children.push_back(c);
        for (auto it = children.rbegin(); it != children.rend(); ++it) stack.emplace_back(*it, depth + 1);
    }
    return out;
}
