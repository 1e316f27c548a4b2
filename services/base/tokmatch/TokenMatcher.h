// What all token patterns have in common: the input tokens, the warnings a match collects, the
// per-call match context, the pattern base class with its release protocol, and the module-wide
// last-error state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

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

    void append(TextArg tokenId, std::string message) {
        auto warning = std::make_unique<Warning>(Warning{tokenId, std::move(message)});
        list_.append(warning.get());
        warning.release();
    }
    std::size_t length() const { return list_.length(); }
    auto begin() const { return list_.begin(); }
    auto end() const { return list_.end(); }

private:
    cbase::List<Warning> list_;
};

// Failure messages hold at most this many bytes.
inline constexpr std::size_t maxMessageLength = 1023;

// The last failure of a match: its message and the id of the token it is attributed to, either
// of which may be null. The strings keep their storage between failures, so that recording the
// many failures of one match costs no allocation once they have grown.
class MatchError {
public:
    void set(TextArg nodeId, TextArg message);
    // Records a failure whose message is the concatenation of `parts`, cut to the longest prefix
    // of at most maxMessageLength bytes that ends on a character boundary.
    void record(TextArg nodeId, std::initializer_list<std::string_view> parts);

    TextArg message() const { return hasMessage_ ? TextArg(message_) : TextArg(); }
    TextArg nodeId() const { return hasNodeId_ ? TextArg(nodeId_) : TextArg(); }

    void swap(MatchError& other) noexcept {
        message_.swap(other.message_);
        nodeId_.swap(other.nodeId_);
        std::swap(hasMessage_, other.hasMessage_);
        std::swap(hasNodeId_, other.hasNodeId_);
    }

private:
    std::string message_;
    std::string nodeId_;
    bool hasMessage_ = false;
    bool hasNodeId_ = false;
};

// The state of one match call: where warnings go, where failures are recorded, and how far down
// the stack patterns may nest before the match gives up. A pattern that contains itself without
// consuming a token (or a grammar nested deeper than the stack can hold) would otherwise recurse
// until the stack overflows; instead the match is aborted, every pattern returns as from a
// failure, and the caller reports the abort.
class MatchContext {
public:
    // Patterns nest as long as the calling thread has stack left above a margin kept for the code
    // they call (host node methods, the interpreter): down to a margin above the real end of the
    // calling thread's stack or, where that cannot be found, fallbackStackBudget bytes below the
    // calling function's frame. The main thread's stack grows as far as the stack limit lets it,
    // which the program may change at any time: its end is looked up again, from the limit in
    // force, once patterns nest mainStackCheckDepth bytes below the calling function's frame.
    explicit MatchContext(Warnings& warnings);
    // Patterns nest until the stack (growing downwards) comes down to `stackFloor`.
    MatchContext(Warnings& warnings, const void* stackFloor)
        : warnings(warnings), stackFloor_(reinterpret_cast<std::uintptr_t>(stackFloor)) {}

    static constexpr std::size_t fallbackStackBudget = 256 * 1024;
    // Less than the margin of any stack of 512 KiB or more: however the limit was changed, nesting
    // this far stays on the stack.
    static constexpr std::size_t mainStackCheckDepth = 64 * 1024;

    Warnings& warnings;
    // The last failure of this match. A match keeps its failures to itself, so that another match
    // (on another thread, while a host node method of this one gives up the interpreter) does not
    // mix its own in; the caller hands the last one on to the module-wide state at the end.
    MatchError lastError;

    bool aborted() const { return aborted_; }

    // Whether a pattern may nest one level deeper from here: false, and the match aborted, once
    // the stack has come down to the floor.
    bool mayNest() {
        if (!aborted_ && reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) > stackFloor_) return true;
        return mayNestBelowFloor();
    }

private:
    // At the floor: whether it was only the point at which to look the stack up again, with room
    // below after all.
    bool mayNestBelowFloor();

    std::uintptr_t stackFloor_;
    std::uintptr_t start_ = 0;        // the calling function's frame, where the floor is a checkpoint
    bool floorIsCheckpoint_ = false;
    bool aborted_ = false;
};

// A token pattern. Patterns are created with `new`, made persistent by an owner outside the
// pattern tree if there is one, and released with free(): a composite releases its members with
// itself unless they are persistent. An owner of every pattern of a tree may instead release each
// one with freeAlone(), having made composites let go of their members with clearMembers() where
// it needs to.
class TokenMatcher {
public:
    // Matches a prefix of `sequence`. Gives 0 on success, with `newSequence` at the first token not
    // consumed; otherwise a positive score that grows with the number of pattern elements matched
    // along the failing path, after recording the failure in the context's lastError. When
    // `rootNode` is not null, patterns with a node type hang the nodes they create under it.
    virtual int match(const ActualToken* sequence, Node* rootNode, const ActualToken*& newSequence,
                      MatchContext& context) = 0;

    // Whether add() appends members (groups and alternatives only).
    virtual bool canAdd() const { return false; }
    // Appends a member as the last one; does nothing for kinds that have no members.
    virtual void add(TokenMatcher*) {}

    // Lets go of the members without releasing them: a group or an alternative has none
    // afterwards, an optional or a repeated pattern a member that matches nothing. Refused (false,
    // and nothing changes) while a match runs through the pattern: it may be about to use them.
    bool clearMembers() {
        if (running_ != 0) return false;
        dropMembers();
        return true;
    }

    // Marks the pattern as owned by an outside object: free() without force leaves it alone.
    void setPersistent() { persistent_ = true; }
    bool isPersistent() const { return persistent_; }

    // Releases the pattern when `force` is set or it is not persistent. A composite first gives
    // each of its members a free() without force. A release that comes back to a pattern already
    // being released (a pattern that contains itself) does nothing.
    void free(bool force);
    // Releases the pattern, without looking at its members: for an owner that releases every
    // pattern itself, in whatever order, so that a member may be gone already.
    void freeAlone() noexcept { delete this; }

    // The module-wide last-error state: the last failure of the match that ended last, for the
    // application to read after the match.
    static void setLastErrorMessage(TextArg nodeId, TextArg errorMessage);
    // Makes `error` the last-error state, without a copy; `error` is left with the one it replaces.
    static void publishLastError(MatchError& error) noexcept;
    static TextArg getLastMatchErrorMessage();
    static TextArg getLastMatchErrorNodeId();

protected:
    TokenMatcher() = default;
    virtual ~TokenMatcher() = default;
    TokenMatcher(const TokenMatcher&) = delete;
    TokenMatcher& operator=(const TokenMatcher&) = delete;

    // Gives every member a free() without force (composites only).
    virtual void freeMembers() {}
    // Forgets the members (composites only).
    virtual void dropMembers() {}

    // Counts a match running through a composite for as long as the composite's match lasts: it
    // may be entered again from inside a member, and a match on another thread may wait inside it.
    class Running {
    public:
        explicit Running(TokenMatcher& pattern) : running_(pattern.running_) { ++running_; }
        ~Running() { --running_; }
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;

    private:
        unsigned& running_;
    };

private:
    unsigned running_ = 0;  // matches running through the pattern (composites only)
    bool persistent_ = false;
    bool freeRunning_ = false;
};

// Case-insensitive comparison of ASCII letters; 0 when equal, negative when s1 sorts first.
int strcmp_nocase(std::string_view s1, std::string_view s2);

// The texts of the tokens from `startToken` up to, not including, `endToken` (or to the end of
// the chain), joined with single blanks.
std::string buildSequenceText(const ActualToken* startToken, const ActualToken* endToken);

// The longest prefix of `text` of at most `limit` bytes that does not end inside a UTF-8
// character.
std::string_view cutOnCharacterBoundary(std::string_view text, std::size_t limit);

}  // namespace tokmatch
