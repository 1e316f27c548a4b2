/*
 * Turns the source text into tokens by longest match. Vocabulary, built once per table set, notes
 * which terminals are the identifier, number and string patterns, and places every literal
 * terminal in a 128-way trie. next first skips white space, comments and line directives. It then
 * matches literals through the trie and the one pattern that the first character selects, keeping
 * the longer match, or the literal on a tie. directiveAllowed_ ties next to skipWhiteSpace, so
 * that a '#' is taken as a directive only right after a token or at the start.
 */
#include "Scanner.h"

#include <cstring>
#include <limits>
#include <stdexcept>

namespace glr {

namespace {

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isNameChar(char c) { return isLetter(c) || isDigit(c) || c == '_'; }
// White space other than the line end.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }
bool isBitStringChar(char c) {
    return c == '\\' || c == '?' || c == '*' || isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

}  // namespace

Scanner::Vocabulary::Vocabulary(const ParserTables& tables) : endOfText_(tables.endOfText()) {
    TrieNode root;
    // -1 marks a missing edge. The trie holds one node per distinct prefix of the literals.
    root.next.fill(-1);
    trie_.push_back(root);
    for (std::uint32_t t = 0; t < tables.terminalCount(); ++t) {
        switch (tables.terminalKind(t)) {
        case TerminalKind::Identifier: identifier_ = static_cast<std::int32_t>(t); break;
        case TerminalKind::Number: number_ = static_cast<std::int32_t>(t); break;
        case TerminalKind::String: string_ = static_cast<std::int32_t>(t); break;
        case TerminalKind::Literal: {
            std::size_t node = 0;
            for (unsigned char c : tables.terminalText(t)) {
                // Trie edges cover only 128 byte values, so a literal with a higher byte is
                // refused by throwing.
                if (c >= 128) throw std::runtime_error("literal terminals must be ASCII");
                if (trie_[node].next[c] < 0) {
                    trie_[node].next[c] = static_cast<std::int32_t>(trie_.size());
                    TrieNode fresh;
                    fresh.next.fill(-1);
                    trie_.push_back(fresh);
                }
                node = static_cast<std::size_t>(trie_[node].next[c]);
            }
            // A literal that is a prefix of another ends on an inner node. Two literals with the
            // same text end on one node, and the later index wins.
            trie_[node].terminal = static_cast<std::int32_t>(t);
            break;
        }
        }
    }
}

Scanner::Scanner(const Vocabulary& vocabulary, std::string_view text) : vocabulary_(vocabulary), text_(text) {}

bool Scanner::lineDirective() {
    // At a '#': "#" blanks ["line" blank blanks] digits blanks ["name"] rest-of-line.
    std::uint32_t at = position_ + 1;
    const std::uint32_t size = static_cast<std::uint32_t>(text_.size());
    while (at < size && isBlank(text_[at])) ++at;
    // "line" must be followed by a blank, so "#line5" does not take the keyword. Its 'l' then
    // fails the digit test below.
    if (text_.substr(at, 4) == "line" && at + 4 < size && isBlank(text_[at + 4])) {
        at += 5;
        while (at < size && isBlank(text_[at])) ++at;
    }
    // Without digits this is no directive, and position_ is still on the '#'.
    if (at >= size || !isDigit(text_[at])) return false;
    std::int64_t number = 0;
    while (at < size && isDigit(text_[at])) {
        number = number * 10 + (text_[at] - '0');
        // The number is clamped at the int32 maximum so that it cannot overflow.
        if (number > std::numeric_limits<std::int32_t>::max()) number = std::numeric_limits<std::int32_t>::max();
        ++at;
    }
    while (at < size && isBlank(text_[at])) ++at;
    if (at < size && text_[at] == '"') {
        std::uint32_t nameEnd = at + 1;
        while (nameEnd < size && text_[nameEnd] != '"' && text_[nameEnd] != '\n') ++nameEnd;
        // A name without a closing quote runs to the line end. fileName_ is a view into the text.
        fileName_ = text_.substr(at + 1, nameEnd - at - 1);
        at = nameEnd;
    }
    while (at < size && text_[at] != '\n') ++at;
    // The line end that closes the directive starts line N.
    line_ = static_cast<std::int32_t>(number) - 1;
    // position_ stays on the line end, or at the text end, so the loop in skipWhiteSpace counts
    // that line.
    position_ = at;
    return true;
}

void Scanner::skipWhiteSpace() {
    const std::uint32_t size = static_cast<std::uint32_t>(text_.size());
    bool directiveAllowed = directiveAllowed_;
    directiveAllowed_ = false;
    while (position_ < size) {
        char c = text_[position_];
        if (c == '#' && directiveAllowed) {
            if (!lineDirective()) return;  // not a directive: the '#' is left for the scanner
            directiveAllowed = false;
            continue;
        }
        directiveAllowed = false;
        if (c == '\n') {
            countLine();
            ++position_;
            directiveAllowed = true;
        } else if (isBlank(c)) {
            ++position_;
        } else if (c == '/' && position_ + 1 < size && text_[position_ + 1] == '/') {
            while (position_ < size && text_[position_] != '\n') ++position_;
            // The '\n' ending a "//" comment is consumed without setting directiveAllowed, so a
            // '#' on the next line is no directive. The same holds after block comments.
            if (position_ < size) countLine(), ++position_;
        } else if (c == '/' && position_ + 1 < size && text_[position_ + 1] == '*') {
            position_ += 2;
            std::uint32_t depth = 1;
            while (position_ < size && depth > 0) {
                char d = text_[position_];
                if (d == '\n') {
                    countLine();
                    ++position_;
                } else if (d == '/' && position_ + 1 < size && text_[position_ + 1] == '*') {
                    ++depth;
                    position_ += 2;
                } else if (d == '*' && position_ + 1 < size && text_[position_ + 1] == '/') {
                    --depth;
                    position_ += 2;
                } else {
                    ++position_;
                }
            }
        } else {
            return;
        }
    }
}

std::uint32_t Scanner::matchLiteral(std::uint32_t at, std::int32_t& terminal) const {
    // best is the longest literal found, while length walks on as far as the trie has edges.
    // Example: with literals "<" and "<<<", the text "<<x" stops the walk at 'x' and returns 1.
    std::uint32_t best = 0, length = 0;
    std::int32_t node = 0;
    const auto& trie = vocabulary_.trie_;
    while (at + length < text_.size()) {
        unsigned char c = static_cast<unsigned char>(text_[at + length]);
        if (c >= 128 || (node = trie[static_cast<std::size_t>(node)].next[c]) < 0) break;
        ++length;
        if (trie[static_cast<std::size_t>(node)].terminal >= 0) {
            best = length;
            terminal = trie[static_cast<std::size_t>(node)].terminal;
        }
    }
    return best;
}

std::uint32_t Scanner::matchIdentifier(std::uint32_t at) const {
    // Only the four names listed may start with '_'. next calls this only on a letter or '_'.
    if (isLetter(text_[at])) {
        std::uint32_t end = at + 1;
        while (end < text_.size() && isNameChar(text_[end])) ++end;
        return end - at;
    }
    for (std::string_view word : {"__MODULE__", "__FILE__", "__LINE__", "__SCOPE__"})
        if (text_.substr(at, word.size()) == word) return static_cast<std::uint32_t>(word.size());
    return 0;
}

std::uint32_t Scanner::matchNumber(std::uint32_t at) const {
    const std::uint32_t size = static_cast<std::uint32_t>(text_.size());
    std::uint32_t end = at;
    while (end < size && isDigit(text_[end])) ++end;
    if (end == at) return 0;
    // A fraction needs a digit after the '.', so in "1." the '.' is left for the next token.
    // Example: "1.5E-3" gives 6, while "2E" gives 1 because an 'E' without digits is not taken.
    if (end + 1 < size && text_[end] == '.' && isDigit(text_[end + 1])) {
        end += 2;
        while (end < size && isDigit(text_[end])) ++end;
    }
    if (end < size && text_[end] == 'E') {
        std::uint32_t e = end + 1;
        if (e < size && text_[e] == '-') ++e;
        if (e < size && isDigit(text_[e])) {
            while (e < size && isDigit(text_[e])) ++e;
            end = e;
        }
    }
    return end - at;
}

std::uint32_t Scanner::matchString(std::uint32_t at) const {
    const std::uint32_t size = static_cast<std::uint32_t>(text_.size());
    if (text_[at] == '\'') {
        std::uint32_t end = at + 1;
        while (end < size && isBitStringChar(text_[end])) ++end;
        // Example: "'1F'H" gives 5. Without a closing quote and one of H, B or O, the text is no
        // string.
        if (end + 1 < size && text_[end] == '\'' && (text_[end + 1] == 'H' || text_[end + 1] == 'B' || text_[end + 1] == 'O'))
            return end + 2 - at;
        return 0;
    }
    if (text_[at] == '"') {
        // Longest match of "([^"]|"")*": every quote may close the string; a quote pair goes on.
        std::uint32_t closed = 0;
        // Example: the text "a""b" in double quotes gives 6. A string without a closing quote
        // gives 0, so it does not match.
        for (std::uint32_t i = at + 1; i < size; ++i) {
            if (text_[i] != '"') continue;
            closed = i + 1;
            if (i + 1 < size && text_[i + 1] == '"') {
                ++i;
                continue;
            }
            break;
        }
        return closed ? closed - at : 0;
    }
    return 0;
}

bool Scanner::next(Token& token) {
    skipWhiteSpace();
    token.start = position_;
    token.line = line_;
    // At the end the token is empty, with start equal to end, and later calls return it again.
    if (position_ >= text_.size()) {
        token.terminal = vocabulary_.endOfText_;
        token.end = position_;
        return true;
    }
    std::int32_t terminal = -1;
    std::uint32_t length = matchLiteral(position_, terminal);
    auto consider = [&](std::int32_t patternTerminal, std::uint32_t patternLength) {
        // A literal wins over a pattern of the same length.
        if (patternTerminal >= 0 && patternLength > length) {
            length = patternLength;
            terminal = patternTerminal;
        }
    };
    char c = text_[position_];
    // Only the pattern chosen by the first character is tried against the literal match.
    if (isLetter(c) || c == '_') consider(vocabulary_.identifier_, matchIdentifier(position_));
    else if (isDigit(c)) consider(vocabulary_.number_, matchNumber(position_));
    else if (c == '"' || c == '\'') consider(vocabulary_.string_, matchString(position_));
    // position_ stays on the unmatched character, with line_ counted up to it.
    if (length == 0) return false;
    token.terminal = static_cast<std::uint32_t>(terminal);
    token.end = position_ + length;
    // A token may span lines, as a string can, so its line ends are counted while token.line keeps
    // the start line.
    for (std::uint32_t i = position_; i < token.end; ++i)
        if (text_[i] == '\n') countLine();
    position_ = token.end;
    directiveAllowed_ = true;
    return true;
}

}  // namespace glr
