#include "TokenMatcher.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

namespace tokmatch {

namespace {

// The module-wide last-error state.
MatchError& lastError() {
    static MatchError state;
    return state;
}

void store(std::string& to, bool& has, TextArg text) {
    has = text.has_value();
    if (has)
        to.assign(*text);
    else
        to.clear();
}

// The stack left to the code that nested patterns call: a quarter of the thread's stack, at least
// 256 KiB where the stack holds twice that, else half of it.
std::size_t stackMargin(std::size_t stackSize) {
    return std::max(stackSize / 4, std::min<std::size_t>(256 * 1024, stackSize / 2));
}

// The soft stack limit of the process.
rlim_t stackLimit() {
    rlimit limit;
    return getrlimit(RLIMIT_STACK, &limit) == 0 ? limit.rlim_cur : RLIM_INFINITY;
}

// A stack: its lowest address and its size (0 when unknown).
struct StackBounds {
    std::uintptr_t lowest = 0;
    std::size_t size = 0;
};

// The stack of the calling thread as the system reports it; the main thread's is worked out from
// the stack limit in force.
StackBounds lookUpStack() {
    StackBounds bounds;
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return bounds;
    void* lowest = nullptr;
    std::size_t size = 0;
    if (pthread_attr_getstack(&attributes, &lowest, &size) == 0)
        bounds = {reinterpret_cast<std::uintptr_t>(lowest), size};
    pthread_attr_destroy(&attributes);
    return bounds;
}

// Whether a stack limit lets the main thread's stack grow further than it really can: unlimited
// (which the system reports as all the room below the stack, terabytes) or beyond the machine's
// memory.
bool beyondGrowth(rlim_t limit) {
    static const std::uint64_t memory = [] {
        long pages = sysconf(_SC_PHYS_PAGES);
        long pageSize = sysconf(_SC_PAGESIZE);
        return pages > 0 && pageSize > 0 ? std::uint64_t(pages) * std::uint64_t(pageSize) : UINT64_MAX;
    }();
    return limit == RLIM_INFINITY || limit > memory;
}

// Where the stack of a thread ends. Another thread's stack is allocated whole when the thread
// starts, so it is looked up once. The main thread's grows on demand as far as the stack limit
// lets it, which the program may change at any time: it is looked up again when the limit has
// changed, and is taken to be of the system's default size where the limit lets it grow beyond
// what it really can.
class ThreadStack {
public:
    bool isMain() const { return main_; }
    // The stack as last looked up.
    StackBounds last() const { return bounds_; }
    // The stack under the limit in force.
    StackBounds current() {
        if (!main_) return bounds_;
        rlim_t limit = stackLimit();
        if (limit != limit_) {
            limit_ = limit;
            bounds_ = lookUpMain(limit);
        }
        return bounds_;
    }

private:
    static constexpr std::size_t defaultMainStack = 8 * 1024 * 1024;

    static StackBounds lookUpMain(rlim_t limit) {
        StackBounds bounds = lookUpStack();
        if (bounds.size > defaultMainStack && beyondGrowth(limit)) {
            bounds.lowest += bounds.size - defaultMainStack;
            bounds.size = defaultMainStack;
        }
        return bounds;
    }

    bool main_ = gettid() == getpid();
    rlim_t limit_ = main_ ? stackLimit() : RLIM_INFINITY;
    StackBounds bounds_ = main_ ? lookUpMain(limit_) : lookUpStack();
};

thread_local ThreadStack threadStack;

// The lowest address that patterns nested from `start` may reach on a stack.
std::uintptr_t floorOf(StackBounds bounds, std::uintptr_t start) {
    if (bounds.size != 0) return bounds.lowest + stackMargin(bounds.size);
    return start > MatchContext::fallbackStackBudget ? start - MatchContext::fallbackStackBudget : 0;
}

}  // namespace

MatchContext::MatchContext(Warnings& warnings) : warnings(warnings) {
    auto start = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    if (!threadStack.isMain()) {
        stackFloor_ = floorOf(threadStack.current(), start);
        return;
    }
    // Looking up the limit in force is a system call, which matches that nest no deeper than the
    // checkpoint, most of them, need not make.
    std::uintptr_t checkpoint = start > mainStackCheckDepth ? start - mainStackCheckDepth : 0;
    stackFloor_ = std::max(floorOf(threadStack.last(), start), checkpoint);
    start_ = start;
    floorIsCheckpoint_ = true;
}

bool MatchContext::mayNestBelowFloor() {
    if (!aborted_ && floorIsCheckpoint_) {
        floorIsCheckpoint_ = false;
        stackFloor_ = floorOf(threadStack.current(), start_);
        if (reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) > stackFloor_) return true;
    }
    aborted_ = true;
    return false;
}

void TokenMatcher::free(bool force) {
    if (freeRunning_) return;
    if (!force && persistent_) return;
    freeRunning_ = true;
    freeMembers();
    delete this;
}

void TokenMatcher::setLastErrorMessage(TextArg nodeId, TextArg errorMessage) { lastError().set(nodeId, errorMessage); }

void TokenMatcher::publishLastError(MatchError& error) noexcept { lastError().swap(error); }

TextArg TokenMatcher::getLastMatchErrorMessage() { return lastError().message(); }

TextArg TokenMatcher::getLastMatchErrorNodeId() { return lastError().nodeId(); }

void MatchError::set(TextArg nodeId, TextArg message) {
    store(nodeId_, hasNodeId_, nodeId);
    store(message_, hasMessage_, message);
}

void MatchError::record(TextArg nodeId, std::initializer_list<std::string_view> parts) {
    store(nodeId_, hasNodeId_, nodeId);
    message_.clear();
    for (std::string_view part : parts) {
        std::size_t room = maxMessageLength + 1 - message_.size();  // one byte beyond the limit
        message_.append(part.substr(0, room));
        if (message_.size() > maxMessageLength) break;
    }
    message_.resize(cutOnCharacterBoundary(message_, maxMessageLength).size());
    hasMessage_ = true;
}

std::string_view cutOnCharacterBoundary(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text;
    // Step back over at most three continuation bytes, so that the first byte cut off starts a
    // character (bytes that are not UTF-8 at all are cut where the limit falls).
    std::size_t cut = limit;
    for (int steps = 0; steps < 3 && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80; ++steps)
        --cut;
    if ((static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) cut = limit;
    return text.substr(0, cut);
}

int strcmp_nocase(std::string_view s1, std::string_view s2) {
    auto lower = [](std::string_view s, std::size_t i) -> int {
        if (i >= s.size()) return 0;
        unsigned char c = static_cast<unsigned char>(s[i]);
        return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
    };
    std::size_t i = 0;
    while (i < s1.size() && i < s2.size() && lower(s1, i) == lower(s2, i)) ++i;
    int difference = lower(s1, i) - lower(s2, i);
    // A NUL byte in one text against the end of the other still makes them differ.
    if (difference == 0 && s1.size() != s2.size()) return s1.size() < s2.size() ? -1 : 1;
    return difference;
}

std::string buildSequenceText(const ActualToken* startToken, const ActualToken* endToken) {
    std::size_t size = 0;
    for (const ActualToken* token = startToken; token && token != endToken; token = token->next)
        size += token->text.size() + 1;
    std::string text;
    if (size == 0) return text;
    text.reserve(size - 1);
    for (const ActualToken* token = startToken; token && token != endToken; token = token->next) {
        if (token != startToken) text.push_back(' ');
        text.append(token->text);
    }
    return text;
}

}  // namespace tokmatch
