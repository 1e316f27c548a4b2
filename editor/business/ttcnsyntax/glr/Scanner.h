// The scanner of the parser: one longest-match scanner for every parser state, with the white
// space, comments and line directives of the syntax checker.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include "Tables.h"

namespace glr {

struct Token {
    std::uint32_t terminal;  // terminal index, or ParserTables::endOfText()
    std::uint32_t start;     // offset of the first character
    std::uint32_t end;       // offset after the last character
    std::int32_t line;       // line at start
};

// Finds the terminals of the tables in a text, one after another.
//
// White space: blank, tab, vertical tab, form feed, carriage return and line end (each line end
// counts a line); "//" comments to the end of the line; nested "/* */" comments (an unclosed one
// ends with the text). A '#' at the start of the text, right after a token, or right after a line
// end of plain white space starts a line directive "# [line] N ["file"]": the next line is line N
// and the file name goes into error reports.
class Scanner {
public:
    // The tables' terminals, arranged for matching; built once per table set.
    class Vocabulary {
    public:
        explicit Vocabulary(const ParserTables& tables);

    private:
        friend class Scanner;
        // Trie over the literal terminals (ASCII); node 0 is the root.
        struct TrieNode {
            std::array<std::int32_t, 128> next;
            std::int32_t terminal = -1;
        };
        std::vector<TrieNode> trie_;
        std::int32_t identifier_ = -1, number_ = -1, string_ = -1;
        std::uint32_t endOfText_ = 0;
    };

    Scanner(const Vocabulary& vocabulary, std::string_view text);

    // Skips white space, then reads the next token. Returns false when no terminal matches at
    // the position reached (position() and line() then tell where).
    bool next(Token& token);

    std::uint32_t position() const { return position_; }
    std::int32_t line() const { return line_; }
    // The file name of the last line directive, empty when there was none.
    std::string_view fileName() const { return fileName_; }

private:
    // A line end: the next line, or the last line there is when the count is at its limit.
    void countLine() {
        if (line_ < std::numeric_limits<std::int32_t>::max()) ++line_;
    }
    void skipWhiteSpace();
    bool lineDirective();
    std::uint32_t matchLiteral(std::uint32_t at, std::int32_t& terminal) const;
    std::uint32_t matchIdentifier(std::uint32_t at) const;
    std::uint32_t matchNumber(std::uint32_t at) const;
    std::uint32_t matchString(std::uint32_t at) const;

    const Vocabulary& vocabulary_;
    std::string_view text_;
    std::uint32_t position_ = 0;
    std::int32_t line_ = 1;
    bool directiveAllowed_ = true;  // at the start of the text or right after a token
    std::string_view fileName_;
};

}  // namespace glr
