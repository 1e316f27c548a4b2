// The eight kinds of token pattern from which token grammars are composed.
//
// Every kind is created with `new` and released with free() (see TokenMatcher). Composites refer
// to their members without owning them: free() without force passes on to members that are not
// persistent. The kinds that take a node type hang one node per match under the root node they are
// given (only when they are given one), and their members match under that node.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "TokenMatcher.h"

namespace tokmatch {

// A text that a pattern owns a copy of, or null.
class OwnedText {
public:
    OwnedText() = default;
    explicit OwnedText(TextArg text) : text_(text ? std::optional<std::string>(*text) : std::nullopt) {}
    explicit operator bool() const { return text_.has_value(); }
    std::string_view operator*() const { return *text_; }
    TextArg arg() const { return text_ ? TextArg(*text_) : TextArg(); }

private:
    std::optional<std::string> text_;
};

// Common part of Token and LookupToken: a token type, optionally with the text it must have.
class TypedTokenMatcher : public TokenMatcher {
protected:
    TypedTokenMatcher(std::string_view type, TextArg constraint, TextArg nodeType)
        : type_(type), constraint_(constraint), nodeType_(nodeType) {}

    std::string type_;
    OwnedText constraint_;  // compared without regard to case
    OwnedText nodeType_;
};

// Exactly one token of the given type (compared exactly) and, with a constraint, of that text.
class Token final : public TypedTokenMatcher {
public:
    Token(std::string_view type, TextArg constraint = {}, TextArg nodeType = {})
        : TypedTokenMatcher(type, constraint, nodeType) {}
    int match(const ActualToken* sequence, Node* rootNode, const ActualToken*& newSequence,
              MatchContext& context) override;

private:
    ~Token() override = default;
};

// Skips forward to the first token of the given type (and text, with a constraint), both compared
// without regard to case, and consumes everything up to and including it.
class LookupToken final : public TypedTokenMatcher {
public:
    LookupToken(std::string_view type, TextArg constraint = {}, TextArg nodeType = {})
        : TypedTokenMatcher(type, constraint, nodeType) {}
    int match(const ActualToken* sequence, Node* rootNode, const ActualToken*& newSequence,
              MatchContext& context) override;

private:
    ~LookupToken() override = default;
};

// Common part of GroupToken and AlternativeToken: a list of members that add() extends.
class MemberListMatcher : public TokenMatcher {
public:
    bool canAdd() const override { return true; }
    void add(TokenMatcher* member) override { tokens_.append(member); }

protected:
    MemberListMatcher(const cbase::List<TokenMatcher>& tokens, TextArg nodeType) : nodeType_(nodeType) {
        tokens_.cat(tokens);
    }
    void freeMembers() override;
    void dropMembers() override { tokens_.clear(); }

    cbase::List<TokenMatcher> tokens_;  // the members, not owned
    OwnedText nodeType_;
};

// The members in sequence. On failure it scores the failing member's result plus the number of
// members matched before it.
class GroupToken final : public MemberListMatcher {
public:
    explicit GroupToken(const cbase::List<TokenMatcher>& tokens, TextArg nodeType = {})
        : MemberListMatcher(tokens, nodeType) {}
    int match(const ActualToken* sequence, Node* rootNode, const ActualToken*& newSequence,
              MatchContext& context) override;

private:
    ~GroupToken() override = default;
};

// The first member that matches. On failure it reports the member that got furthest (the
// highest score; the earlier member on a tie).
class AlternativeToken final : public MemberListMatcher {
public:
    explicit AlternativeToken(const cbase::List<TokenMatcher>& tokens, TextArg nodeType = {})
        : MemberListMatcher(tokens, nodeType) {}
    int match(const ActualToken* sequence, Node* rootNode, const ActualToken*& newSequence,
              MatchContext& context) override;

private:
    ~AlternativeToken() override = default;
    // Records the failure of an alternative without alternatives.
    static void recordNoAlternative(const ActualToken* sequence, MatchError& lastError);
};

// Common part of OptionalToken and RepeatedToken: one member.
class SingleMemberMatcher : public TokenMatcher {
protected:
    SingleMemberMatcher(TokenMatcher* token, TextArg nodeType) : token_(token), nodeType_(nodeType) {}
    void freeMembers() override {
        if (token_) token_->free(false);
    }
    void dropMembers() override { token_ = nullptr; }

    // Runs the member once, or with `repeat` again after every run that consumed tokens, until it
    // fails. Never fails itself.
    int matchRuns(const ActualToken* sequence, Node* rootNode, const ActualToken*& newSequence,
                  MatchContext& context, bool repeat);

    TokenMatcher* token_;  // not owned; null once dropped, a member that matches nothing
    OwnedText nodeType_;
};

// The member, or nothing. Never fails.
class OptionalToken final : public SingleMemberMatcher {
public:
    explicit OptionalToken(TokenMatcher* token, TextArg nodeType = {}) : SingleMemberMatcher(token, nodeType) {}
    int match(const ActualToken* sequence, Node* rootNode, const ActualToken*& newSequence,
              MatchContext& context) override {
        return matchRuns(sequence, rootNode, newSequence, context, false);
    }

private:
    ~OptionalToken() override = default;
};

// The member as often as it matches and consumes tokens (zero times included). Never fails.
class RepeatedToken final : public SingleMemberMatcher {
public:
    explicit RepeatedToken(TokenMatcher* token, TextArg nodeType = {}) : SingleMemberMatcher(token, nodeType) {}
    int match(const ActualToken* sequence, Node* rootNode, const ActualToken*& newSequence,
              MatchContext& context) override {
        return matchRuns(sequence, rootNode, newSequence, context, true);
    }

private:
    ~RepeatedToken() override = default;
};

// Records a warning at the current token and consumes nothing. Never fails.
class WarningToken final : public TokenMatcher {
public:
    explicit WarningToken(std::string_view warning) : warning_(warning) {}
    int match(const ActualToken* sequence, Node* rootNode, const ActualToken*& newSequence,
              MatchContext& context) override;

private:
    ~WarningToken() override = default;
    std::string warning_;
};

// Never matches.
class InvalidToken final : public TokenMatcher {
public:
    InvalidToken() = default;
    int match(const ActualToken* sequence, Node* rootNode, const ActualToken*& newSequence,
              MatchContext& context) override;

private:
    ~InvalidToken() override = default;
};

}  // namespace tokmatch
