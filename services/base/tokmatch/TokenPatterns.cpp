#include "TokenPatterns.h"

namespace tokmatch {

namespace {

// The score of a match given up because patterns nested too deeply.
constexpr int abortedResult = 1;

TextArg firstId(const ActualToken* sequence) { return sequence ? sequence->id : TextArg(); }

// The "id: " that begins messages about a token that has an id.
std::string_view idOf(const ActualToken* token) { return token->id ? *token->id : std::string_view(); }
std::string_view separatorAfterId(const ActualToken* token) { return token->id ? ": " : ""; }

// The composites call themselves through their members as deeply as the patterns nest, so their
// own frames hold little more than pointers: whatever needs texts or messages is done out of line.

// Creates a composite's node under `rootNode`, with no text or an empty one.
[[gnu::noinline]] Node* addCompositeNode(Node* rootNode, const OwnedText& nodeType, bool emptyText,
                                         const ActualToken* sequence) {
    return rootNode->addChildNode(nodeType.arg(), emptyText ? TextArg("") : TextArg(), firstId(sequence));
}

[[gnu::noinline]] void setCoveredText(Node* node, const ActualToken* start, const ActualToken* end) {
    node->setText(buildSequenceText(start, end));
}

// The node a composite hangs its members under. A composite with a node type given a root creates
// its own node; when that fails (a host node that gave no child) the members build no tree. The
// node stays in the tree only once the composite has settled its text: when the composite fails,
// or its match is cut short, the node goes again with everything below it.
class CompositeNode {
public:
    CompositeNode(Node* rootNode, const OwnedText& nodeType, bool emptyText, const ActualToken* sequence)
        : node_(rootNode && nodeType ? addCompositeNode(rootNode, nodeType, emptyText, sequence) : nullptr),
          under_(rootNode && nodeType ? node_ : rootNode) {}
    // A node of the host may end the thread in its deletion (the interpreter does so at exit), or
    // the match (an exception that is not an Exception): the unwind must pass.
    ~CompositeNode() noexcept(false) {
        if (node_ && !kept_) node_->deleteNode();
    }
    CompositeNode(const CompositeNode&) = delete;
    CompositeNode& operator=(const CompositeNode&) = delete;

    // Where the members hang their nodes.
    Node* under() const { return under_; }
    // Gives the node the text of the tokens it covers and keeps it.
    void setText(const ActualToken* start, const ActualToken* end) {
        if (node_) setCoveredText(node_, start, end);
        keep();
    }
    // Keeps the node with the text it was created with.
    void keep() { kept_ = true; }

private:
    Node* node_;   // the composite's own node, if it made one
    Node* under_;
    bool kept_ = false;
};

// The failure of the alternative that got furthest so far: its score, message and node id.
class BestFailure {
public:
    int score() const { return score_; }
    // Takes the last error as the best when `result` beats the best score so far (an earlier
    // alternative wins a tie).
    void consider(int result, const MatchError& lastError) {
        if (result > score_) take(result, lastError);
    }
    // Records the best failure as the last error again.
    [[gnu::noinline]] void restore(MatchError& lastError) const { lastError.set(nodeId_.arg(), message_.arg()); }

private:
    [[gnu::noinline]] void take(int result, const MatchError& lastError) {
        score_ = result;
        message_ = OwnedText(lastError.message());
        nodeId_ = OwnedText(lastError.nodeId());
    }

    int score_ = 0;
    OwnedText message_;
    OwnedText nodeId_;
};

}  // namespace

void MemberListMatcher::freeMembers() {
    for (TokenMatcher* member : tokens_) member->free(false);
}

int Token::match(const ActualToken* sequence, Node* rootNode, const ActualToken*& newSequence,
                 MatchContext& context) {
    if (!sequence) {
        if (constraint_)
            context.lastError.record({}, {"Empty sequence does not match the ", type_, " '", *constraint_, "'"});
        else
            context.lastError.record({}, {"Empty sequence does not match a ", type_});
        return 1;
    }
    bool typeDiffers = sequence->type != type_;
    if (typeDiffers || (constraint_ && strcmp_nocase(sequence->text, *constraint_) != 0)) {
        if (constraint_)
            context.lastError.record(sequence->id, {idOf(sequence), separatorAfterId(sequence), "Expected ", type_,
                                                    " '", *constraint_, "' but found ", sequence->type, " '",
                                                    sequence->text, "'"});
        else
            context.lastError.record(sequence->id, {idOf(sequence), separatorAfterId(sequence), "Expected ", type_,
                                                    " but found ", sequence->type, " '", sequence->text, "'"});
        return 1;
    }
    newSequence = sequence->next;
    if (rootNode && nodeType_) rootNode->addChildNode(nodeType_.arg(), sequence->text, sequence->id);
    return 0;
}

int LookupToken::match(const ActualToken* sequence, Node* rootNode, const ActualToken*& newSequence,
                       MatchContext& context) {
    for (const ActualToken* token = sequence; token; token = token->next) {
        if (strcmp_nocase(token->type, type_) != 0) continue;
        if (constraint_ && strcmp_nocase(token->text, *constraint_) != 0) continue;
        newSequence = token->next;
        if (rootNode && nodeType_)
            rootNode->addChildNode(nodeType_.arg(), buildSequenceText(sequence, token->next), token->id);
        return 0;
    }
    if (constraint_)
        context.lastError.record({}, {"No ", type_, " token '", *constraint_, "' in sequence"});
    else
        context.lastError.record({}, {"No ", type_, " token in sequence"});
    return 1;
}

// In the composites below, a member's match writes the first token it did not consume straight
// into the composite's own `newSequence`; the composite keeps the token a member started at, as
// `newSequence` means nothing after a failure.

int GroupToken::match(const ActualToken* sequence, Node* rootNode, const ActualToken*& newSequence,
                      MatchContext& context) {
    if (!context.mayNest()) return abortedResult;
    Running running(*this);
    CompositeNode node(rootNode, nodeType_, false, sequence);
    newSequence = sequence;
    int matched = 0;
    // The members are walked with an iterator of this call's own, so that a group that is entered
    // again from inside one of its members goes on where it was.
    for (TokenMatcher* member : tokens_) {
        int result = member->match(newSequence, node.under(), newSequence, context);
        if (result != 0) return result + matched;
        ++matched;
    }
    node.setText(sequence, newSequence);
    return 0;
}

int AlternativeToken::match(const ActualToken* sequence, Node* rootNode, const ActualToken*& newSequence,
                            MatchContext& context) {
    if (!context.mayNest()) return abortedResult;
    Running running(*this);
    BestFailure best;
    for (TokenMatcher* alternative : tokens_) {
        CompositeNode node(rootNode, nodeType_, false, sequence);
        int result = alternative->match(sequence, node.under(), newSequence, context);
        if (result == 0) {
            node.setText(sequence, newSequence);
            return 0;
        }
        if (context.aborted()) return result;
        best.consider(result, context.lastError);
    }
    if (best.score() > 0) {
        best.restore(context.lastError);
        return best.score();
    }
    recordNoAlternative(sequence, context.lastError);
    return 1;
}

void AlternativeToken::recordNoAlternative(const ActualToken* sequence, MatchError& lastError) {
    if (!sequence)
        lastError.record({}, {"Unexpected end of sequence"});
    else if (sequence->id)
        lastError.record(sequence->id, {*sequence->id, ": Unexpected ", sequence->type, " token"});
    else
        lastError.record({}, {"Unexpected ", sequence->type, " token"});
}

int SingleMemberMatcher::matchRuns(const ActualToken* sequence, Node* rootNode, const ActualToken*& newSequence,
                                   MatchContext& context, bool repeat) {
    if (!context.mayNest()) return abortedResult;
    Running running(*this);
    CompositeNode node(rootNode, nodeType_, true, sequence);
    if (!sequence) {
        node.keep();  // the member is not run, the node keeps its empty text
        newSequence = nullptr;
        return 0;
    }
    const ActualToken* current = sequence;  // the token after the last successful run
    while (current && token_) {
        if (token_->match(current, node.under(), newSequence, context) != 0) break;
        bool consumed = newSequence != current;
        current = newSequence;
        if (!repeat || !consumed) break;
    }
    if (context.aborted()) return abortedResult;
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

int InvalidToken::match(const ActualToken* sequence, Node*, const ActualToken*&, MatchContext& context) {
    if (sequence)
        context.lastError.record(sequence->id, {idOf(sequence), separatorAfterId(sequence), "Invalid token"});
    else
        context.lastError.record({}, {"Invalid empty sequence"});
    return 1;
}

}  // namespace tokmatch
