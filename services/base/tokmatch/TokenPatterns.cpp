#include "TokenPatterns.h"

namespace tokmatch {

namespace {

// The score of a match given up because patterns nested too deeply.
constexpr int abortedResult = 1;

TextArg firstId(const ActualToken* sequence) { return sequence ? sequence->id : TextArg(); }

// The "id: " that begins messages about a token that has an id.
std::string_view idOf(const ActualToken* token) { return token->id ? *token->id : std::string_view(); }
std::string_view separatorAfterId(const ActualToken* token) { return token->id ? ": " : ""; }

// The node a composite hangs its members under. A composite with a node type given a root creates
// its own node; when that fails (a host node that gave no child) the members build no tree.
struct CompositeNode {
    Node* node = nullptr;   // the composite's own node, if it made one
    Node* under = nullptr;  // where its members hang their nodes

    CompositeNode(Node* rootNode, const OwnedText& nodeType, TextArg text, const ActualToken* sequence) {
        if (rootNode && nodeType) {
            node = rootNode->addChildNode(nodeType.arg(), text, firstId(sequence));
            under = node;
        } else {
            under = rootNode;
        }
    }
    void setText(const ActualToken* start, const ActualToken* end) const {
        if (node) node->setText(buildSequenceText(start, end));
    }
    void remove() {
        if (node) node->deleteNode();
        node = nullptr;
    }
};

}  // namespace

void MemberListMatcher::freeMembers() {
    for (TokenMatcher* member : tokens_) member->free(false);
}

int Token::match(const ActualToken* sequence, Node* rootNode, const ActualToken*& newSequence, MatchContext&) {
    if (!sequence) {
        if (constraint_)
            recordFailure({}, {"Empty sequence does not match the ", type_, " '", *constraint_, "'"});
        else
            recordFailure({}, {"Empty sequence does not match a ", type_});
        return 1;
    }
    bool typeDiffers = sequence->type != type_;
    if (typeDiffers || (constraint_ && strcmp_nocase(sequence->text, *constraint_) != 0)) {
        if (constraint_)
            recordFailure(sequence->id, {idOf(sequence), separatorAfterId(sequence), "Expected ", type_, " '",
                                         *constraint_, "' but found ", sequence->type, " '", sequence->text, "'"});
        else
            recordFailure(sequence->id, {idOf(sequence), separatorAfterId(sequence), "Expected ", type_,
                                         " but found ", sequence->type, " '", sequence->text, "'"});
        return 1;
    }
    newSequence = sequence->next;
    if (rootNode && nodeType_) rootNode->addChildNode(nodeType_.arg(), sequence->text, sequence->id);
    return 0;
}

int LookupToken::match(const ActualToken* sequence, Node* rootNode, const ActualToken*& newSequence,
                       MatchContext&) {
    for (const ActualToken* token = sequence; token; token = token->next) {
        if (strcmp_nocase(token->type, type_) != 0) continue;
        if (constraint_ && strcmp_nocase(token->text, *constraint_) != 0) continue;
        newSequence = token->next;
        if (rootNode && nodeType_)
            rootNode->addChildNode(nodeType_.arg(), buildSequenceText(sequence, token->next), token->id);
        return 0;
    }
    if (constraint_)
        recordFailure({}, {"No ", type_, " token '", *constraint_, "' in sequence"});
    else
        recordFailure({}, {"No ", type_, " token in sequence"});
    return 1;
}

int GroupToken::match(const ActualToken* sequence, Node* rootNode, const ActualToken*& newSequence,
                      MatchContext& context) {
    MatchContext::Nesting nesting(context);
    if (!nesting) return abortedResult;
    CompositeNode node(rootNode, nodeType_, {}, sequence);
    const ActualToken* current = sequence;
    int matched = 0;
    // The members are walked with an iterator of this call's own, so that a group that is entered
    // again from inside one of its members goes on where it was.
    for (TokenMatcher* member : tokens_) {
        const ActualToken* rest = current;
        int result = member->match(current, node.under, rest, context);
        if (result != 0) {
            node.remove();
            return result + matched;
        }
        current = rest;
        ++matched;
    }
    node.setText(sequence, current);
    newSequence = current;
    return 0;
}

int AlternativeToken::match(const ActualToken* sequence, Node* rootNode, const ActualToken*& newSequence,
                            MatchContext& context) {
    MatchContext::Nesting nesting(context);
    if (!nesting) return abortedResult;
    int best = 0;
    OwnedText bestMessage, bestNodeId;
    for (TokenMatcher* alternative : tokens_) {
        CompositeNode node(rootNode, nodeType_, {}, sequence);
        const ActualToken* rest = sequence;
        int result = alternative->match(sequence, node.under, rest, context);
        if (result == 0) {
            node.setText(sequence, rest);
            newSequence = rest;
            return 0;
        }
        if (result > best && !context.aborted()) {
            best = result;
            bestMessage = OwnedText(getLastMatchErrorMessage());
            bestNodeId = OwnedText(getLastMatchErrorNodeId());
        }
        node.remove();
        if (context.aborted()) return result;
    }
    if (best > 0) {
        setLastErrorMessage(bestNodeId.arg(), bestMessage.arg());
        return best;
    }
    // No alternatives at all.
    if (!sequence)
        recordFailure({}, {"Unexpected end of sequence"});
    else if (sequence->id)
        recordFailure(sequence->id, {*sequence->id, ": Unexpected ", sequence->type, " token"});
    else
        recordFailure({}, {"Unexpected ", sequence->type, " token"});
    return 1;
}

int SingleMemberMatcher::matchRuns(const ActualToken* sequence, Node* rootNode, const ActualToken*& newSequence,
                                   MatchContext& context, bool repeat) {
    MatchContext::Nesting nesting(context);
    if (!nesting) return abortedResult;
    CompositeNode node(rootNode, nodeType_, "", sequence);
    if (!sequence) {
        newSequence = nullptr;  // the member is not run, the node keeps its empty text
        return 0;
    }
    const ActualToken* current = sequence;
    while (current) {
        const ActualToken* rest = current;
        if (token_->match(current, node.under, rest, context) != 0) break;
        bool consumed = rest != current;
        current = rest;
        if (!repeat || !consumed) break;
    }
    if (context.aborted()) {
        node.remove();
        return abortedResult;
    }
    node.setText(sequence, current);  // "" when nothing matched
    newSequence = current;
    return 0;
}

int WarningToken::match(const ActualToken* sequence, Node*, const ActualToken*& newSequence,
                        MatchContext& context) {
    std::string message;
    if (sequence && sequence->id) {
        message.reserve(sequence->id->size() + 2 + warning_.size());
        message.append(*sequence->id).append(": ");
    }
    message.append(warning_);
    context.warnings.append(firstId(sequence), std::move(message));
    newSequence = sequence;
    return 0;
}

int InvalidToken::match(const ActualToken* sequence, Node*, const ActualToken*&, MatchContext&) {
    if (sequence)
        recordFailure(sequence->id, {idOf(sequence), separatorAfterId(sequence), "Invalid token"});
    else
        recordFailure({}, {"Invalid empty sequence"});
    return 1;
}

}  // namespace tokmatch
