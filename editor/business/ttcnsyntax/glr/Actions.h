// The grammar's actions: what the reduction of a production makes of its children's values, and
// the walk that runs them over the derivations the forest chose.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "Forest.h"
#include "Tables.h"
#include "Text.h"
#include "cSyntaxTreeNode.h"

namespace glr {

class TreeBuilder {
public:
    TreeBuilder(const ParserTables& tables, const std::vector<syntaxtree::SharedText>& nodeTypes, const syntaxtree::Text& emptyText,
                const syntaxtree::Text& source, syntaxtree::cSyntaxTreeNode* root)
        : tables_(tables), nodeTypes_(nodeTypes), emptyText_(emptyText), source_(source), root_(root) {}

    // Runs the action of `production` on the values of its children, kid(0) to kid(count - 1),
    // into `out`, whose positions are set already. The children's nodes pass to `out` (or to the
    // root); what an action drops stays with the child.
    template <typename KidAt>
    void act(const ParserTables::ProductionInfo& info, Value& out, std::uint16_t count, KidAt kid) {
        using syntaxtree::SyntaxTreeNodeList;
        if (info.group) {
            // The items of a group: X? is X or nothing, X* is (X*) X or nothing.
            out.itemCount = count == 0 ? 0 : count == 1 ? 1 : kid(0).itemCount + 1;
            for (std::uint16_t i = 0; i < count; ++i) SyntaxTreeNodeList::CAT(out.nodes, take(kid(i)));
            return;
        }
        switch (info.action) {
        case ActionKind::None:
        case ActionKind::Drop:
            break;
        case ActionKind::Leaf:
        case ActionKind::Node: {
            const Value& first = kid(0);
            syntaxtree::cSyntaxTreeNode* node = makeNode(info.nodeType, first.start, kid(count - 1).end, first.line);
            for (std::uint16_t i = 0; i < count; ++i) node->addChildren(take(kid(i)));
            out.nodes = SyntaxTreeNodeList::of(node);
            break;
        }
        case ActionKind::GroupNode: {
            Value& group = kid(0);
            syntaxtree::cSyntaxTreeNode* node =
                group.itemCount ? makeNode(info.nodeType, group.start, group.end, group.line)
                                : syntaxtree::cSyntaxTreeNode::create(nodeTypes_[static_cast<std::size_t>(info.nodeType)],
                                                                      emptyText_, syntaxtree::SharedText());
            node->addChildren(take(group));
            out.nodes = SyntaxTreeNodeList::of(node);
            break;
        }
        case ActionKind::Join:
        case ActionKind::GroupJoin:
            for (std::uint16_t i = 0; i < count; ++i) SyntaxTreeNodeList::CAT(out.nodes, take(kid(i)));
            break;
        case ActionKind::Root: {
            const Value& first = kid(0);
            root_->setSharedText(source_.slice(first.start, kid(count - 1).end - first.start));
            for (std::uint16_t i = 0; i < count; ++i) root_->addChildren(take(kid(i)));
            break;
        }
        }
    }

    // Runs the actions of the chosen derivations below `top`, children first, and releases what
    // the parse no longer needs. Gives the committed derivation that stands for `top`.
    Derivation* commit(Forest& forest, Derivation* top);

private:
    static syntaxtree::SyntaxTreeNodeList take(Value& value) {
        syntaxtree::SyntaxTreeNodeList nodes = value.nodes;
        value.nodes = syntaxtree::SyntaxTreeNodeList{};
        return nodes;
    }
    syntaxtree::cSyntaxTreeNode* makeNode(std::int32_t nodeType, std::uint32_t start, std::uint32_t end, std::int32_t line);
    const syntaxtree::SharedText& lineText(std::int32_t line);

    const ParserTables& tables_;
    const std::vector<syntaxtree::SharedText>& nodeTypes_;
    const syntaxtree::Text& emptyText_;
    const syntaxtree::Text& source_;
    syntaxtree::cSyntaxTreeNode* root_;
    std::vector<syntaxtree::SharedText> lineTexts_;
    std::unordered_map<std::int32_t, syntaxtree::SharedText> otherLineTexts_;
    std::vector<Derivation*> stack_;
};

}  // namespace glr
