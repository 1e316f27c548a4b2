// What all token patterns have in common: the input tokens, the warnings a match collects, the
// per-call match context, the pattern base class with its release protocol, and the module-wide
// last-error state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "List.h"
#include "cSyntaxTreeNode.h"

namespace tokmatch {

using syntaxtree::Node;
using syntaxtree::TextArg;

// One input token. The texts are borrowed from the caller, who keeps them alive for the whole
// match; the tokens of one match form a chain through `next`. A sequence is a pointer to the first
// token still to be matched, null being the empty sequence.
struct ActualToken {
    std::string_view type;  // token class as the host's lexer named it
    std::string_view text;  // the token's source text
    TextArg id;             // chosen by the host; null when it gave none
    const ActualToken* next = nullptr;
};

// One warning produced during a match.
struct Warning {
    TextArg tokenId;      // id of the token it arose at (borrowed like the token texts), or null
    std::string message;  // the full warning text
};

// The warnings of one match, in the order in which they arose. Owns its records.
class Warnings {
public:
    Warnings() = default;
    Warnings(const Warnings&) = delete;
    Warnings& operator=(const Warnings&) = delete;
    ~Warnings() {
        list_.clear([](Warning* warning) { delete warning; });
    }

    void append(TextArg tokenId, std::string message) { list_.append(new Warning{tokenId, std::move(message)}); }
    std::size_t length() const { return list_.length(); }
    auto begin() const { return list_.begin(); }
    auto end() const { return list_.end(); }

private:
    cbase::List<Warning> list_;
};

// The state of one match call: where warnings go, and how deeply patterns may nest before the
// match gives up. A pattern that contains itself without consuming a token (or a grammar that is
// simply too deep) would otherwise recurse until the stack overflows; instead the match is
// aborted, every pattern returns as from a failure, and the caller reports the abort.
class MatchContext {
public:
    // At most `depthLimit` patterns nest; with a `stackFloor`, nesting also stops before the stack
    // (growing downwards) reaches that address.
    explicit MatchContext(Warnings& warnings, int depthLimit = defaultDepthLimit, const void* stackFloor = nullptr)
        : warnings(warnings), depthLimit_(depthLimit), stackFloor_(reinterpret_cast<std::uintptr_t>(stackFloor)) {}

    static constexpr int defaultDepthLimit = 1000;

    Warnings& warnings;
    bool aborted() const { return aborted_; }

    // Entry into a nested pattern: false (and the match aborted) when the limit is reached.
    class Nesting {
    public:
        explicit Nesting(MatchContext& context) : context_(context) {
            auto frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
            entered_ = !context.aborted_ && context.depth_ < context.depthLimit_ && frame > context.stackFloor_;
            if (entered_)
                context.depth_++;
            else
                context.aborted_ = true;
        }
        ~Nesting() {
            if (entered_) context_.depth_--;
        }
        explicit operator bool() const { return entered_; }
        Nesting(const Nesting&) = delete;
        Nesting& operator=(const Nesting&) = delete;

    private:
        MatchContext& context_;
        bool entered_;
    };

private:
    int depthLimit_;
    std::uintptr_t stackFloor_;
    int depth_ = 0;
    bool aborted_ = false;
};

// A token pattern. Patterns are created with `new`, made persistent by an owner outside the
// pattern tree if there is one, and released with free(): a composite releases its members with
// itself unless they are persistent.
class TokenMatcher {
public:
    // Matches a prefix of `sequence`. Gives 0 on success, with `newSequence` at the first token not
    // consumed; otherwise a positive score that grows with the number of pattern elements matched
    // along the failing path, after recording the failure with setLastErrorMessage(). When
    // `rootNode` is not null, patterns with a node type hang the nodes they create under it.
    virtual int match(const ActualToken* sequence, Node* rootNode, const ActualToken*& newSequence,
                      MatchContext& context) = 0;

    // Whether add() appends members (groups and alternatives only).
    virtual bool canAdd() const { return false; }
    // Appends a member as the last one; does nothing for kinds that have no members.
    virtual void add(TokenMatcher*) {}

    // Marks the pattern as owned by an outside object: free() without force leaves it alone.
    void setPersistent() { persistent_ = true; }
    bool isPersistent() const { return persistent_; }

    // Releases the pattern when `force` is set or it is not persistent. A composite first gives
    // each of its members a free() without force. A release that comes back to a pattern already
    // being released (a pattern that contains itself) does nothing.
    void free(bool force);

    // The module-wide last-error state: the message of the last failure and the id of the token
    // it is attributed to. Either may be null.
    static void setLastErrorMessage(TextArg nodeId, TextArg errorMessage);
    static TextArg getLastMatchErrorMessage();
    static TextArg getLastMatchErrorNodeId();

protected:
    TokenMatcher() = default;
    virtual ~TokenMatcher() = default;
    TokenMatcher(const TokenMatcher&) = delete;
    TokenMatcher& operator=(const TokenMatcher&) = delete;

    // Gives every member a free() without force (composites only).
    virtual void freeMembers() {}

    // Records a failure whose message is the concatenation of `parts`, cut to the longest prefix
    // of at most maxMessageLength bytes that ends on a character boundary.
    static void recordFailure(TextArg nodeId, std::initializer_list<std::string_view> parts);

private:
    bool persistent_ = false;
    bool freeRunning_ = false;
};

// Failure messages hold at most this many bytes.
inline constexpr std::size_t maxMessageLength = 1023;

// Case-insensitive comparison of ASCII letters; 0 when equal, negative when s1 sorts first.
int strcmp_nocase(std::string_view s1, std::string_view s2);

// The texts of the tokens from `startToken` up to, not including, `endToken` (or to the end of
// the chain), joined with single blanks.
std::string buildSequenceText(const ActualToken* startToken, const ActualToken* endToken);

// The longest prefix of `text` of at most `limit` bytes that does not end inside a UTF-8
// character.
std::string_view cutOnCharacterBoundary(std::string_view text, std::size_t limit);

}  // namespace tokmatch
