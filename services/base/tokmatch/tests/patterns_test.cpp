// The token patterns on their own: matching rules, scores, messages, trees on native nodes,
// nesting limits, the release protocol, and exceptions that cut a match short.
#include <gtest/gtest.h>

#include <initializer_list>
#include <new>
#include <string>
#include <vector>

#include "TokenPatterns.h"

using namespace tokmatch;
using syntaxtree::cSyntaxTreeNode;

namespace {

// A chain of tokens written as {type, text} or {type, text, id}.
class Tokens {
public:
    // The id defaults to null, so a two-element entry gives a token without an id; a null id
    // becomes a null TextArg, not an empty text.
    struct Written {
        const char* type;
        const char* text;
        const char* id = nullptr;
    };
    // Delegates to the vector constructor, so a chain can come from a braced list or from a vector
    // assembled in a loop.
    Tokens(std::initializer_list<Written> written) : Tokens(std::vector<Written>(written)) {}
    // The vector is filled completely before any token is linked: push_back may move the elements,
    // which would leave `next` pointers set during the first loop pointing at released storage.
    explicit Tokens(const std::vector<Written>& written) {
        for (const Written& w : written)
            tokens_.push_back({w.type, w.text, w.id ? TextArg(w.id) : TextArg(), nullptr});
        // The last token keeps its null `next`, which ends the chain; with zero or one token this
        // loop links nothing.
        for (std::size_t i = 1; i < tokens_.size(); ++i) tokens_[i - 1].next = &tokens_[i];
    }
    // An empty chain gives null, the empty sequence to the patterns.
    const ActualToken* first() const { return tokens_.empty() ? nullptr : &tokens_[0]; }
    // The token at an index; null at the end of the chain.
    const ActualToken* at(std::size_t i) const { return i < tokens_.size() ? &tokens_[i] : nullptr; }

private:
    // Holds the ActualToken records; their texts and ids point at the caller's strings, which must
    // outlive the matches.
    std::vector<ActualToken> tokens_;
};

// Patterns of one test, each owned here and released at the end, composites first.
class Patterns {
public:
    // Runs backwards over creation order. list() needs its members made first, so composites come
    // after their members and are released first. Each pattern is persistent, so a composite's own
    // free() gives its members a free(false) that leaves them alone; the forced free() then
    // releases each pattern exactly once.
    ~Patterns() {
        for (auto it = owned_.rbegin(); it != owned_.rend(); ++it) (*it)->free(true);
    }
    // The pattern kinds have private destructors, so they can only be created with `new` and
    // released through free() or freeAlone().
    template <class Kind, class... Args>
    Kind* make(Args&&... args) {
        Kind* pattern = new Kind(std::forward<Args>(args)...);
        // Without this mark, a composite's free() would release members that this owner releases
        // again later.
        pattern->setPersistent();
        owned_.push_back(pattern);
        return pattern;
    }
    // The local list only carries the member pointers into the composite's constructor, which
    // appends them to its own list; the members stay owned here.
    template <class Kind>
    Kind* list(std::initializer_list<TokenMatcher*> members, TextArg nodeType = {}) {
        cbase::List<TokenMatcher> tokens;
        for (TokenMatcher* member : members) tokens.append(member);
        return make<Kind>(tokens, nodeType);
    }

private:
    // In creation order, which the destructor relies on.
    std::vector<TokenMatcher*> owned_;
};

// A root node released with its tree at the end of the test.
struct Root {
    // A native node of type "ROOT"; deleteNode() releases it with everything matched under it.
    cSyntaxTreeNode* node = cSyntaxTreeNode::create("ROOT");
    ~Root() { node->deleteNode(); }
};

// The tree below a node, as type[text]{children}.
std::string describe(cSyntaxTreeNode* node) {
    std::string out;
    for (cSyntaxTreeNode* child = node->firstChild(); child; child = node->nextChild()) {
        if (!out.empty()) out += ' ';
        out += std::string(child->getType()) + "[" + std::string(child->getText()) + "]";
        std::string inner = describe(child);
        if (!inner.empty()) out += "{" + inner + "}";
    }
    return out;
}

// Maps a null message to "<null>", so an absent message and an empty one can be told apart in the
// checks.
std::string lastMessage() {
    TextArg message = TokenMatcher::getLastMatchErrorMessage();
    return message ? std::string(*message) : "<null>";
}

std::string lastNodeId() {
    TextArg id = TokenMatcher::getLastMatchErrorNodeId();
    return id ? std::string(*id) : "<null>";
}

struct Outcome {
    int result;
    const ActualToken* rest;
};

// Stands in for a caller of match(): it clears the module-wide state first, so that a failure left
// by an earlier test cannot show, and hands this match's last failure on to that state at the end,
// by copy. The one-argument MatchContext takes its stack floor from the calling thread.
Outcome run(TokenMatcher* pattern, const ActualToken* sequence, Node* root = nullptr, Warnings* warnings = nullptr) {
    TokenMatcher::setLastErrorMessage({}, {});
    Warnings local;
    MatchContext context(warnings ? *warnings : local);
    const ActualToken* rest = nullptr;
    int result = pattern->match(sequence, root, rest, context);
    TokenMatcher::setLastErrorMessage(context.lastError.nodeId(), context.lastError.message());
    // The rest is reported only on success; after a failure `rest` holds whatever the failing
    // member last wrote.
    return {result, result == 0 ? rest : nullptr};
}

}  // namespace

// A prefix sorts before the longer text, and letters compare regardless of case.
TEST(TextHelpers, strcmpNocase) {
    EXPECT_EQ(strcmp_nocase("Begin", "BEGIN"), 0);
    EXPECT_LT(strcmp_nocase("ab", "abc"), 0);
    EXPECT_GT(strcmp_nocase("abd", "ABC"), 0);
    EXPECT_EQ(strcmp_nocase("", ""), 0);
    // The comparison goes by the view's length, so an embedded NUL is an ordinary character and
    // "a\0" differs from "a".
    EXPECT_NE(strcmp_nocase(std::string_view("a\0", 2), "a"), 0);
}

// An end equal to the start gives an empty text; an end that is not in the chain is never reached,
// so the text runs to the chain's end.
TEST(TextHelpers, buildSequenceText) {
    Tokens abc{{"T", "a"}, {"T", "b"}, {"T", "c"}};
    Tokens other{{"T", "z"}};
    EXPECT_EQ(buildSequenceText(abc.first(), abc.first()), "");
    EXPECT_EQ(buildSequenceText(nullptr, nullptr), "");
    EXPECT_EQ(buildSequenceText(abc.first(), nullptr), "a b c");
    EXPECT_EQ(buildSequenceText(abc.first(), abc.at(2)), "a b");
    EXPECT_EQ(buildSequenceText(abc.first(), other.first()), "a b c");  // end not in the chain
}

TEST(TextHelpers, cutOnCharacterBoundary) {
    // A text that fits the limit exactly is left whole.
    EXPECT_EQ(cutOnCharacterBoundary("abc", 3), "abc");
    EXPECT_EQ(cutOnCharacterBoundary("abcd", 3), "abc");
    // "é" is two bytes, "€" three: a cut inside either drops the whole character.
    EXPECT_EQ(cutOnCharacterBoundary("ab\xC3\xA9", 3), "ab");
    EXPECT_EQ(cutOnCharacterBoundary("a\xE2\x82\xAC", 3), "a");
    // With a limit of 4 the cut falls just after the three-byte "€", so that character stays.
    EXPECT_EQ(cutOnCharacterBoundary("a\xE2\x82\xAC" "b", 4), "a\xE2\x82\xAC");
    // Bytes that are no UTF-8 at all are cut where the limit falls.
    EXPECT_EQ(cutOnCharacterBoundary("\x80\x80\x80\x80\x80", 3), "\x80\x80\x80");
}

// The strings are destroyed before they are read back, so these checks pass only if the state
// holds its own copies.
TEST(LastError, nullsAndCopies) {
    TokenMatcher::setLastErrorMessage({}, {});
    EXPECT_FALSE(TokenMatcher::getLastMatchErrorMessage());
    EXPECT_FALSE(TokenMatcher::getLastMatchErrorNodeId());
    {
        std::string id = "17", message = "broken";
        TokenMatcher::setLastErrorMessage(id, message);
    }
    EXPECT_EQ(lastNodeId(), "17");
    EXPECT_EQ(lastMessage(), "broken");
}

// One leaf pattern against one chain: result, consumed tokens, message and node id.
struct LeafCase {
    const char* name;
    int kind;  // 0 Token, 1 LookupToken, 2 InvalidToken
    const char* type;
    const char* constraint;
    std::vector<Tokens::Written> tokens;
    int result;
    // The index of the token a successful match leaves as the rest; one past the last index stands
    // for the end of the chain.
    int consumed;
    const char* message;
    const char* nodeId;
};

class LeafPatterns : public testing::TestWithParam<LeafCase> {};

TEST_P(LeafPatterns, match) {
    const LeafCase& c = GetParam();
    Tokens tokens(c.tokens);
    Patterns patterns;
    // A null constraint lets the pattern accept any text of the type.
    TextArg constraint = c.constraint ? TextArg(c.constraint) : TextArg();
    // The three make() calls return different pointer types, so each branch is cast to the common
    // base for the conditional.
    TokenMatcher* pattern = c.kind == 0   ? static_cast<TokenMatcher*>(patterns.make<Token>(c.type, constraint))
                            : c.kind == 1 ? static_cast<TokenMatcher*>(patterns.make<LookupToken>(c.type, constraint))
                                          : static_cast<TokenMatcher*>(patterns.make<InvalidToken>());
    Outcome outcome = run(pattern, tokens.first());
    EXPECT_EQ(outcome.result, c.result);
    if (c.result == 0) {
        // For "token_matches" a consumed count of 1 expects the SEMI token as the rest; for
        // "lookup_ignores_case" 2 expects the token of type Y.
        EXPECT_EQ(outcome.rest, tokens.at(static_cast<std::size_t>(c.consumed)));
        // A successful leaf records no failure, so the state cleared by run() stays null.
        EXPECT_EQ(lastMessage(), "<null>");
    } else {
        EXPECT_EQ(lastMessage(), c.message);
        EXPECT_EQ(lastNodeId(), c.nodeId);
    }
}

// The lambda turns each case's `name` into the test's name.
INSTANTIATE_TEST_SUITE_P(
    Cases, LeafPatterns,
    testing::Values(
        LeafCase{"token_matches", 0, "IDENT", nullptr, {{"IDENT", "x"}, {"SEMI", ";"}}, 0, 1, "", ""},
        LeafCase{"token_type_is_exact", 0, "IDENT", nullptr, {{"ident", "x"}}, 1, 0,
                 "Expected IDENT but found ident 'x'", "<null>"},
        LeafCase{"token_with_id", 0, "NAME", nullptr, {{"NUM", "1", "3"}}, 1, 0, "3: Expected NAME but found NUM '1'", "3"},
        LeafCase{"constraint_ignores_case", 0, "KEYWORD", "begin", {{"KEYWORD", "BEGIN"}}, 0, 1, "", ""},
        LeafCase{"constraint_wrong_text", 0, "KEYWORD", "begin", {{"KEYWORD", "end", "9"}}, 1, 0,
                 "9: Expected KEYWORD 'begin' but found KEYWORD 'end'", "9"},
        LeafCase{"constraint_wrong_type", 0, "KEYWORD", "begin", {{"NAME", "begin"}}, 1, 0,
                 "Expected KEYWORD 'begin' but found NAME 'begin'", "<null>"},
        LeafCase{"token_empty", 0, "NAME", nullptr, {}, 1, 0, "Empty sequence does not match a NAME", "<null>"},
        LeafCase{"token_empty_constraint", 0, "KW", "if", {}, 1, 0, "Empty sequence does not match the KW 'if'", "<null>"},
        LeafCase{"lookup_ignores_case", 1, "IDENT", nullptr, {{"X", "a"}, {"ident", "x"}, {"Y", "b"}}, 0, 2, "", ""},
        LeafCase{"lookup_constraint", 1, "kw", "END", {{"KW", "begin"}, {"KW", "end"}}, 0, 2, "", ""},
        LeafCase{"lookup_missing", 1, "SEMI", nullptr, {{"X", "a", "1"}}, 1, 0, "No SEMI token in sequence", "<null>"},
        LeafCase{"lookup_missing_constraint", 1, "KW", "end", {{"KW", "begin"}}, 1, 0, "No KW token 'end' in sequence",
                 "<null>"},
        LeafCase{"lookup_empty", 1, "SEMI", nullptr, {}, 1, 0, "No SEMI token in sequence", "<null>"},
        LeafCase{"invalid_with_id", 2, "", nullptr, {{"X", "a", "4"}}, 1, 0, "4: Invalid token", "4"},
        LeafCase{"invalid_without_id", 2, "", nullptr, {{"X", "a"}}, 1, 0, "Invalid token", "<null>"},
        LeafCase{"invalid_empty", 2, "", nullptr, {}, 1, 0, "Invalid empty sequence", "<null>"}),
    [](const testing::TestParamInfo<LeafCase>& info) { return std::string(info.param.name); });

// The prefix here leaves the match without an id prefix, since the token has no id.
TEST(Messages, longMessagesAreCutOnACharacterBoundary) {
    // The message puts the two-byte "é" across the limit of 1023 bytes.
    std::string text(1022 - std::string("Expected A but found B '").size(), 'x');
    text += "\xC3\xA9tail";
    Tokens tokens{{"B", text.c_str()}};
    Patterns patterns;
    run(patterns.make<Token>("A"), tokens.first());
    std::string message = lastMessage();
    // The message is the prefix plus enough x's to make 1022 bytes, then the two bytes of "é" at
    // bytes 1023 and 1024. The second byte falls beyond the limit of 1023, so the whole character
    // goes and the message ends on the last x.
    EXPECT_EQ(message.size(), 1022u);
    EXPECT_EQ(message.back(), 'x');
}

// Scores add up along the path: inner matches C (1) and fails on D (1), giving 2; outer adds its
// two matched members A and B, giving 4.
TEST(GroupToken, scoresMatchedMembersAlongTheFailingPath) {
    Patterns p;
    auto* inner = p.list<GroupToken>({p.make<Token>("C"), p.make<Token>("D")});
    auto* outer = p.list<GroupToken>({p.make<Token>("A"), p.make<Token>("B"), inner});
    Tokens tokens{{"A", "a"}, {"B", "b"}, {"C", "c"}, {"E", "e", "7"}};
    EXPECT_EQ(run(outer, tokens.first()).result, 4);
    EXPECT_EQ(lastMessage(), "7: Expected D but found E 'e'");
    EXPECT_EQ(lastNodeId(), "7");

    Tokens assignment{{"NAME", "x"}, {"EQUALS", "="}, {"SEMI", ";", "7"}};
    auto* group = p.list<GroupToken>({p.make<Token>("NAME"), p.make<Token>("EQUALS"), p.make<Token>("VALUE")});
    // NAME and EQUALS match (2), VALUE fails on the SEMI (1): 3.
    EXPECT_EQ(run(group, assignment.first()).result, 3);
    EXPECT_EQ(lastMessage(), "7: Expected VALUE but found SEMI ';'");
}

// Token A consumes the only token, so the WarningToken runs on the empty sequence; it still
// succeeds, and its warning has no id and no "id: " prefix.
TEST(GroupToken, membersMayRunOnAnExhaustedSequenceAndEmptyGroupsConsumeNothing) {
    Patterns p;
    Tokens tokens{{"A", "a", "1"}};
    Warnings warnings;
    auto* group = p.list<GroupToken>({p.make<Token>("A"), p.make<WarningToken>("at end")});
    Outcome outcome = run(group, tokens.first(), nullptr, &warnings);
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.rest, nullptr);
    ASSERT_EQ(warnings.length(), 1u);
    EXPECT_FALSE((*warnings.begin())->tokenId);
    EXPECT_EQ((*warnings.begin())->message, "at end");

    // An empty group runs no member and leaves the rest where it started.
    auto* empty = p.list<GroupToken>({});
    EXPECT_EQ(run(empty, tokens.first()).rest, tokens.first());
}

// The first run leaves a decl node whose text covers "x ;". The second creates decl and name[y],
// then fails on the COMMA with 1 + 1 = 2, and the failed decl goes with name[y] below it.
TEST(GroupToken, treeOnSuccessAndFailure) {
    Patterns p;
    auto* decl = p.list<GroupToken>({p.make<Token>("NAME", TextArg(), "name"), p.make<Token>("SEMI")}, "decl");
    Tokens good{{"NAME", "x", "1"}, {"SEMI", ";", "2"}};
    Tokens bad{{"NAME", "y", "3"}, {"COMMA", ",", "4"}};
    Root root;
    EXPECT_EQ(run(decl, good.first(), root.node).result, 0);
    EXPECT_EQ(run(decl, bad.first(), root.node).result, 2);
    // The failed group's node went with the name node below it.
    EXPECT_EQ(describe(root.node), "decl[x ;]{name[x]}");
    cSyntaxTreeNode* node = root.node->firstChild();
    // A composite's node takes the id of the first token it was given.
    EXPECT_EQ(node->getTokenId(), "1");

    // Without a node type of its own, what a member built under the root stays there.
    auto* plain = p.list<GroupToken>({p.make<Token>("NAME", TextArg(), "name"), p.make<Token>("SEMI")});
    Root other;
    EXPECT_EQ(run(plain, bad.first(), other.node).result, 2);
    EXPECT_EQ(describe(other.node), "name[y]");
}

// Both groups match NAME (1) and fail on VALUE (1), scoring 2 each. The later one is not taken on
// a tie, though its failure was recorded last, so the first one's message has to be restored.
TEST(AlternativeToken, reportsTheAlternativeThatGotFurthest) {
    Patterns p;
    auto* assign = p.list<GroupToken>({p.make<Token>("NAME"), p.make<Token>("EQUALS")});
    auto* declare = p.list<GroupToken>({p.make<Token>("NAME"), p.make<Token>("COLON")});
    auto* alternative = p.list<AlternativeToken>({assign, declare});
    Tokens tokens{{"NAME", "x"}, {"VALUE", "1", "5"}};
    EXPECT_EQ(run(alternative, tokens.first()).result, 2);  // a tie: the first one reports
    EXPECT_EQ(lastMessage(), "5: Expected EQUALS but found VALUE '1'");
    EXPECT_EQ(lastNodeId(), "5");

    // A later alternative that gets further wins, and its message is restored even though an
    // alternative tried after it failed with a lower score.
    auto* longer = p.list<GroupToken>({p.make<Token>("NAME"), p.make<Token>("VALUE"), p.make<Token>("SEMI")});
    auto* bare = p.make<Token>("NUMBER");
    // assign scores 2; longer matches NAME and VALUE and then fails on the empty sequence, 2 + 1 =
    // 3; bare fails on NAME with 1. The best, 3, is reported with a null id, as the empty sequence
    // has no token.
    auto* three = p.list<AlternativeToken>({assign, longer, bare});
    EXPECT_EQ(run(three, tokens.first()).result, 3);
    EXPECT_EQ(lastMessage(), "Empty sequence does not match a SEMI");
    EXPECT_EQ(lastNodeId(), "<null>");
}

// A successful alternative leaves the last error alone, so the failure of NUMBER tried before it
// is still there: a message after a match is no sign that it failed.
TEST(AlternativeToken, successKeepsTheMessageOfAnEarlierFailure) {
    Patterns p;
    auto* alternative = p.list<AlternativeToken>({p.make<Token>("NUMBER"), p.make<Token>("NAME")});
    Tokens tokens{{"NAME", "x", "2"}};
    EXPECT_EQ(run(alternative, tokens.first()).result, 0);
    EXPECT_EQ(lastMessage(), "2: Expected NUMBER but found NAME 'x'");
}

// With no alternative tried, the best score stays 0 and the message depends only on the sequence:
// end of sequence, a token with an id, or one without.
TEST(AlternativeToken, withoutAlternatives) {
    Patterns p;
    auto* none = p.list<AlternativeToken>({});
    Tokens withId{{"X", "a", "8"}};
    Tokens withoutId{{"X", "a"}};
    EXPECT_EQ(run(none, nullptr).result, 1);
    EXPECT_EQ(lastMessage(), "Unexpected end of sequence");
    EXPECT_EQ(run(none, withId.first()).result, 1);
    EXPECT_EQ(lastMessage(), "8: Unexpected X token");
    EXPECT_EQ(lastNodeId(), "8");
    EXPECT_EQ(run(none, withoutId.first()).result, 1);
    EXPECT_EQ(lastMessage(), "Unexpected X token");
    EXPECT_EQ(lastNodeId(), "<null>");
}

// The first alternative creates its own choice node and a[x] under it, then fails on C; both go.
// The second alternative gets a fresh choice node, so the tree holds one choice, for the
// alternative that matched.
TEST(AlternativeToken, oneNodePerAlternativeTried) {
    Patterns p;
    auto* alternative = p.list<AlternativeToken>(
        {p.list<GroupToken>({p.make<Token>("A", TextArg(), "a"), p.make<Token>("B")}), p.make<Token>("A", TextArg(), "a2")},
        "choice");
    Tokens tokens{{"A", "x", "1"}, {"C", "y"}};
    Root root;
    Outcome outcome = run(alternative, tokens.first(), root.node);
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.rest, tokens.at(1));
    EXPECT_EQ(describe(root.node), "choice[x]{a2[x]}");
}

// The member's failure ends the run with nothing consumed; the node, created with an empty text,
// keeps the text of no tokens and the id of the first token given.
TEST(OptionalToken, nodeStaysWithAnEmptyTextWhenTheMemberFails) {
    Patterns p;
    auto* optional = p.make<OptionalToken>(p.make<Token>("A"), "opt");
    Tokens tokens{{"B", "b", "1"}};
    Root root;
    Outcome outcome = run(optional, tokens.first(), root.node);
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.rest, tokens.first());
    EXPECT_EQ(describe(root.node), "opt[]");
    EXPECT_EQ(root.node->firstChild()->getTokenId(), "1");
    EXPECT_EQ(lastMessage(), "1: Expected A but found B 'b'");
}

// On the empty sequence the member is not run, so the WarningToken records nothing.
TEST(OptionalToken, emptySequenceDoesNotRunTheMember) {
    Patterns p;
    auto* optional = p.make<OptionalToken>(p.make<WarningToken>("never"), "opt");
    Warnings warnings;
    Root root;
    Outcome outcome = run(optional, nullptr, root.node, &warnings);
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.rest, nullptr);
    EXPECT_EQ(warnings.length(), 0u);
    EXPECT_EQ(describe(root.node), "opt[]");
}

// The third repetition fails on B, which ends the loop; the list node covers the two repetitions
// that consumed tokens.
TEST(RepeatedToken, buildsAListNodeOverItsRepetitions) {
    Patterns p;
    auto* repeated = p.make<RepeatedToken>(p.make<Token>("A", TextArg(), "item"), "list");
    Tokens tokens{{"A", "a"}, {"A", "b"}, {"B", "c"}};
    Root root;
    Outcome outcome = run(repeated, tokens.first(), root.node);
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.rest, tokens.at(2));
    EXPECT_EQ(describe(root.node), "list[a b]{item[a] item[b]}");
    EXPECT_EQ(lastMessage(), "Expected A but found B 'c'");  // the failed repetition that ended it
}

// The group succeeds without consuming anything: the warning consumes nothing and the optional
// fails on B. The repetition stops after that first run, so the warning is recorded once instead
// of the loop running forever.
TEST(RepeatedToken, stopsWhenARepetitionConsumesNothing) {
    Patterns p;
    Warnings warnings;
    auto* repeated = p.make<RepeatedToken>(
        p.list<GroupToken>({p.make<WarningToken>("again"), p.make<OptionalToken>(p.make<Token>("A"))}));
    Tokens tokens{{"B", "b"}};
    Outcome outcome = run(repeated, tokens.first(), nullptr, &warnings);
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.rest, tokens.first());
    EXPECT_EQ(warnings.length(), 1u);
}

// The node's text runs from the first token skipped through the token found, and its id is the
// found token's, not the first one's.
TEST(LookupToken, nodeCoversTheSkippedTokens) {
    Patterns p;
    auto* lookup = p.make<LookupToken>("SEMI", TextArg(), "upto");
    Tokens tokens{{"X", "a"}, {"Y", "b"}, {"SEMI", ";", "3"}, {"Z", "c"}};
    Root root;
    Outcome outcome = run(lookup, tokens.first(), root.node);
    EXPECT_EQ(outcome.rest, tokens.at(3));
    EXPECT_EQ(describe(root.node), "upto[a b ;]");
    EXPECT_EQ(root.node->firstChild()->getTokenId(), "3");
}

// Both runs share one Warnings, so the records add up in order.
TEST(WarningToken, recordsTheTokenIdAndConsumesNothing) {
    Patterns p;
    auto* warning = p.make<WarningToken>("deprecated");
    Tokens withId{{"X", "a", "12"}};
    Tokens withoutId{{"X", "a"}};
    Warnings warnings;
    EXPECT_EQ(run(warning, withId.first(), nullptr, &warnings).rest, withId.first());
    run(warning, withoutId.first(), nullptr, &warnings);
    ASSERT_EQ(warnings.length(), 2u);
    auto it = warnings.begin();
    EXPECT_EQ((*it)->tokenId, TextArg("12"));
    EXPECT_EQ((*it)->message, "12: deprecated");
    ++it;
    EXPECT_FALSE((*it)->tokenId);
    EXPECT_EQ((*it)->message, "deprecated");
}

// On the unbalanced chain the innermost expr matches NAME and the middle group its RP. The outer
// group then meets the empty sequence at RP, scoring 2 + 1 = 3, which beats the NAME alternative's
// 1 on LP.
TEST(Nesting, aCompositeEnteredAgainGoesOnWhereItWas) {
    // expr = "(" expr ")" | NAME: the inner match of the group must not end the outer one. The
    // patterns are not persistent: the cycle is released through expr alone.
    auto* expr = new AlternativeToken(cbase::List<TokenMatcher>(), "expr");
    cbase::List<TokenMatcher> members;
    members.append(new Token("LP"));
    members.append(expr);
    members.append(new Token("RP"));
    expr->add(new GroupToken(members));
    expr->add(new Token("NAME"));

    Tokens unbalanced{{"LP", "("}, {"LP", "("}, {"NAME", "x"}, {"RP", ")"}};
    EXPECT_EQ(run(expr, unbalanced.first()).result, 3);
    EXPECT_EQ(lastMessage(), "Empty sequence does not match a RP");

    Tokens balanced{{"LP", "("}, {"LP", "("}, {"NAME", "x"}, {"RP", ")"}, {"RP", ")"}, {"NAME", "y"}};
    Root root;
    Outcome outcome = run(expr, balanced.first(), root.node);
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.rest, balanced.at(5));
    EXPECT_EQ(describe(root.node), "expr[( ( x ) )]{expr[( x )]{expr[x]}}");

    // Releasing expr gives each member a free(false); when that reaches expr again through the
    // group, it is already being released and nothing happens.
    expr->free(false);
}

// Each level creates a list node for its first alternative and enters the group, which enters list
// again before any token is consumed.
TEST(Nesting, leftRecursionAbortsInsteadOfOverflowing) {
    // list = list "," NAME | NAME, written the way it reads: it never consumes before recursing.
    auto* list = new AlternativeToken(cbase::List<TokenMatcher>(), "list");
    cbase::List<TokenMatcher> members;
    members.append(list);
    members.append(new Token("COMMA"));
    members.append(new Token("NAME"));
    auto* recursion = new GroupToken(members);
    list->add(recursion);
    list->add(new Token("NAME"));

    Tokens tokens{{"NAME", "a"}, {"COMMA", ","}, {"NAME", "b"}};
    Warnings warnings;
    // Nesting may use 64 KiB of stack from here.
    MatchContext context(warnings, static_cast<const char*>(__builtin_frame_address(0)) - 64 * 1024);
    Root root;
    const ActualToken* rest = nullptr;
    // Once aborted, each alternative returns its member's result at once, without trying NAME, and
    // each level's node goes as its frame unwinds.
    EXPECT_NE(list->match(tokens.first(), root.node, rest, context), 0);
    EXPECT_TRUE(context.aborted());
    EXPECT_EQ(describe(root.node), "");  // every node made on the way down went again

    // The pattern contains itself: it is released exactly once, with its members.
    list->free(false);
}

// Five thousand names joined by commas make 9999 tokens, and each name nests one list node deeper
// than the last.
TEST(Nesting, rightRecursionAsDeepAsTheStackAllows) {
    // list = NAME ["," list]: it consumes a token before every recursion, so only the stack of
    // the thread limits it. The patterns are not persistent: the cycle is released through list.
    cbase::List<TokenMatcher> name;
    name.append(new Token("NAME"));
    auto* list = new GroupToken(name, "list");
    cbase::List<TokenMatcher> more;
    more.append(new Token("COMMA"));
    more.append(list);
    list->add(new OptionalToken(new GroupToken(more)));
    std::vector<Tokens::Written> written;
    for (int i = 0; i < 5000; ++i) {
        if (i > 0) written.push_back({"COMMA", ","});
        written.push_back({"NAME", "x"});
    }
    Tokens tokens(written);
    Root root;
    // Uses the default floor, the real stack end of the calling thread. After the last name the
    // optional gets the empty sequence and does not run its member, which ends the recursion.
    Outcome outcome = run(list, tokens.first(), root.node);
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.rest, nullptr);
    int depth = 0;
    // Each list node's only child is the next list node: NAME makes no node, and the optional and
    // the inner group have no node type.
    for (cSyntaxTreeNode* node = root.node->firstChild(); node; node = node->firstChild()) ++depth;
    EXPECT_EQ(depth, 5000);
    list->free(false);
}

// free() would follow members that are already gone; freeAlone() releases each pattern whether or
// not it is persistent, as `group` shows.
TEST(Release, freeAloneLooksAtNoMember) {
    // An owner of every pattern may release them in any order, members first: here a cycle
    // through each kind of composite, persistent or not.
    auto* token = new Token("A");
    auto* group = new GroupToken(cbase::List<TokenMatcher>());
    auto* alternative = new AlternativeToken(cbase::List<TokenMatcher>());
    auto* optional = new OptionalToken(group);
    auto* repeated = new RepeatedToken(alternative);
    group->add(token);
    group->add(group);
    group->add(repeated);
    alternative->add(optional);
    alternative->add(alternative);
    group->setPersistent();
    for (TokenMatcher* pattern : std::initializer_list<TokenMatcher*>{token, optional, group, repeated, alternative})
        pattern->freeAlone();
}

namespace {

// A root whose every addChildNode asks a pattern to let go of its members, in the middle of the
// match, and keeps the answers; it gives no child.
class ClearingRoot final : public Node {
public:
    // The composites it is used with have no node type, so it is this root that the member's Token
    // asks for its node.
    explicit ClearingRoot(TokenMatcher* pattern) : pattern_(pattern) {}
    // Called from inside the composite's match, while its count of running matches is not 0, so
    // clearMembers() must refuse. The Token does not use the node it gets back, so null is enough.
    Node* addChildNode(TextArg, TextArg, TextArg) override {
        answers.push_back(pattern_->clearMembers());
        return nullptr;
    }
    void setText(TextArg) override {}
    void deleteNode() override {}

    std::vector<bool> answers;

private:
    TokenMatcher* pattern_;
};

}  // namespace

TEST(Clearing, compositesLetGoOfTheirMembersOnlyWhenNoMatchRunsThroughThem) {
    // Each composite over a token that makes a node, matched on «A»: unchanged while a match
    // runs through it, then as a composite without members (one whose member matches nothing).
    struct Case {
        const char* kind;
        int result;           // after the members are gone
        const char* message;  // of the failure
    };
    // After clearing: a group without members matches nothing and succeeds; an alternative without
    // members fails with the message for an A token without an id; an optional or repeated pattern
    // over no member succeeds consuming nothing.
    for (const Case& c : {Case{"group", 0, ""}, Case{"alternative", 1, "Unexpected A token"},
                          Case{"optional", 0, ""}, Case{"repeated", 0, ""}}) {
        SCOPED_TRACE(c.kind);
        Patterns p;
        auto* a = p.make<Token>("A", TextArg(), "a");
        std::string kind = c.kind;
        TokenMatcher* composite = kind == "group"         ? static_cast<TokenMatcher*>(p.list<GroupToken>({a}))
                                  : kind == "alternative" ? p.list<AlternativeToken>({a})
                                  : kind == "optional"    ? static_cast<TokenMatcher*>(p.make<OptionalToken>(a))
                                                          : p.make<RepeatedToken>(a);
        Tokens tokens{{"A", "a"}};
        ClearingRoot root(composite);
        Outcome during = run(composite, tokens.first(), &root);
        EXPECT_EQ(during.result, 0);
        EXPECT_EQ(during.rest, nullptr);
        // One node was asked for, during the first match, and the request to clear was refused.
        EXPECT_EQ(root.answers, std::vector<bool>{false});

        // The first match has ended and its count is back to 0, so clearing is allowed now.
        EXPECT_TRUE(composite->clearMembers());
        Outcome after = run(composite, tokens.first(), &root);
        EXPECT_EQ(after.result, c.result);
        if (c.result == 0)
            EXPECT_EQ(after.rest, tokens.first());
        else
            EXPECT_EQ(lastMessage(), c.message);
        // No further addChildNode call: with the members gone, the Token was not reached.
        EXPECT_EQ(root.answers.size(), 1u);  // the token was not run
        EXPECT_EQ(composite->canAdd(), kind == "group" || kind == "alternative");
    }
}

namespace {

// A node of a tree that runs out of memory at a chosen call of addChildNode; `live` counts the
// nodes of the tree that have not been released.
class ExhaustingNode final : public Node {
public:
    // `addsLeft` is the number of children created before the next request throws.
    struct Tree {
        int addsLeft;
        int live = 0;
    };

    // The root counts too, so a tree with nothing left below the root shows a `live` of 1.
    explicit ExhaustingNode(Tree& tree, ExhaustingNode* parent = nullptr) : tree_(tree), parent_(parent) { ++tree.live; }

    Node* addChildNode(TextArg, TextArg, TextArg) override {
        // Post-decrement: with 0 the first request throws; with 2 two children are created and the
        // third throws.
        if (tree_.addsLeft-- == 0) throw std::bad_alloc();
        children_.push_back(new ExhaustingNode(tree_, this));
        return children_.back();
    }
    void setText(TextArg) override {}
    // Detaches the node from its parent first, so a subtree deleted during the unwind no longer
    // shows in the parent's childCount().
    void deleteNode() override {
        if (parent_) std::erase(parent_->children_, this);
        release(this);
    }
    std::size_t childCount() const { return children_.size(); }

private:
    // Private, so nodes go only through deleteNode(), which detaches them and counts each one
    // released.
    ~ExhaustingNode() override { --tree_.live; }
    static void release(ExhaustingNode* node) {
        for (ExhaustingNode* child : node->children_) release(child);
        delete node;
    }

    Tree& tree_;
    ExhaustingNode* parent_;
    std::vector<ExhaustingNode*> children_;
};

}  // namespace

// The nodes are asked for in the order outer, opt, a, inner, b. With `adds` at 2, outer and opt
// exist when the request for a throws; the unwind passes the nodes of opt and outer, and both go
// again.
TEST(Exceptions, theNodesOfCompositesCutShortGoAgain) {
    // outer{opt{a}, inner{b}} makes five nodes in all; memory runs out at each of them in turn.
    Patterns p;
    auto* optional = p.make<OptionalToken>(p.make<Token>("A", TextArg(), "a"), "opt");
    auto* inner = p.list<GroupToken>({p.make<Token>("B", TextArg(), "b")}, "inner");
    auto* outer = p.list<GroupToken>({optional, inner}, "outer");
    Tokens tokens{{"A", "a"}, {"B", "b"}};
    for (int adds = 0; adds < 5; ++adds) {
        ExhaustingNode::Tree tree{adds};
        // Created with `new`, its destructor being private; deleteNode() releases it at the end of
        // each round.
        auto* root = new ExhaustingNode(tree);
        // run() does not catch, so the exception leaves the match and the module-wide state is not
        // set from it.
        EXPECT_THROW(run(outer, tokens.first(), root), std::bad_alloc) << adds;
        EXPECT_EQ(root->childCount(), 0u) << adds;
        EXPECT_EQ(tree.live, 1) << adds;
        root->deleteNode();
    }
}
