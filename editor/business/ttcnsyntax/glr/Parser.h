// Generalized LR parser that builds syntax trees with the grammar's actions.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Pool.h"
#include "Scanner.h"
#include "Tables.h"
#include "Text.h"
#include "cSyntaxTreeNode.h"

namespace glr {

struct ParseStatistics {
    std::uint64_t tokens = 0;
    std::uint64_t reductions = 0;         // of the general parser (each derivation made)
    std::uint64_t plainReductions = 0;    // run on the array stack
    std::uint64_t plainLevels = 0;        // tokens whose reductions and shift ran on the array stack
    std::uint64_t severalHeadLevels = 0;  // tokens before which more than one stack head arose
    std::uint64_t maxHeads = 0, merges = 0, ambiguities = 0;
};

// Parses texts with one set of tables. While the tables leave no choice, the parse runs as a
// plain LR parser on an array stack, with the actions building the tree as it goes. From a
// choice on, all parses are followed at once on a graph-structured stack standing on that array;
// two parses of one nonterminal over the same text (same start, same start of the following
// token) are settled by greediness, then height, once the token's reductions are done. As soon
// as a single parse remains, its actions run and it returns to the array stack. When the text is
// accepted, the tree is complete under the caller's root. No recursion depends on the input.
class Parser {
public:
    explicit Parser(const ParserTables& tables);
    ~Parser();
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    // Parses `source` (shared by the texts of the nodes made). On success the root node's text
    // becomes the text of the start production and it adopts the top-level nodes; returns true.
    // On a syntax error returns false with the report in `error`; the root is not changed and
    // every node made so far is released. Texts must be shorter than 2^32 - 1 bytes (4 GiB less
    // one byte): from 2^32 - 1 bytes on, the parse fails with "text too long" before it starts.
    bool parse(const syntaxtree::Text& source, syntaxtree::cSyntaxTreeNode* root, std::string& error);

    const ParseStatistics& statistics() const { return statistics_; }
    // Reductions of an ambiguity that no rule settled and the first reading was taken.
    std::uint64_t unresolvedAmbiguities() const { return unresolved_; }

private:
    struct Run;
    const ParserTables& tables_;
    Scanner::Vocabulary vocabulary_;
    std::vector<syntaxtree::SharedText> nodeTypes_;  // shared by the nodes made
    Pool pool_;  // the records of a parse, kept for the next one
    syntaxtree::Text emptyText_;
    ParseStatistics statistics_;
    std::uint64_t unresolved_ = 0;
};

}  // namespace glr
