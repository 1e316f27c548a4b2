#include "TokenMatcher.h"

namespace tokmatch {

namespace {

// The last-error state. The strings keep their storage between failures, so that recording the
// many failures of one match costs no allocation once they have grown.
struct LastError {
    std::string message;
    std::string nodeId;
    bool hasMessage = false;
    bool hasNodeId = false;
};

LastError& lastError() {
    static LastError state;
    return state;
}

void store(std::string& to, bool& has, TextArg text) {
    has = text.has_value();
    if (has)
        to.assign(*text);
    else
        to.clear();
}

}  // namespace

void TokenMatcher::free(bool force) {
    if (freeRunning_) return;
    if (!force && persistent_) return;
    freeRunning_ = true;
    freeMembers();
    delete this;
}

void TokenMatcher::setLastErrorMessage(TextArg nodeId, TextArg errorMessage) {
    LastError& state = lastError();
    store(state.nodeId, state.hasNodeId, nodeId);
    store(state.message, state.hasMessage, errorMessage);
}

TextArg TokenMatcher::getLastMatchErrorMessage() {
    const LastError& state = lastError();
    return state.hasMessage ? TextArg(state.message) : TextArg();
}

TextArg TokenMatcher::getLastMatchErrorNodeId() {
    const LastError& state = lastError();
    return state.hasNodeId ? TextArg(state.nodeId) : TextArg();
}

void TokenMatcher::recordFailure(TextArg nodeId, std::initializer_list<std::string_view> parts) {
    LastError& state = lastError();
    store(state.nodeId, state.hasNodeId, nodeId);
    std::string& message = state.message;
    message.clear();
    for (std::string_view part : parts) {
        std::size_t room = maxMessageLength + 1 - message.size();  // one byte beyond the limit
        message.append(part.substr(0, room));
        if (message.size() > maxMessageLength) break;
    }
    message.resize(cutOnCharacterBoundary(message, maxMessageLength).size());
    state.hasMessage = true;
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
