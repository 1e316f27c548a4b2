/*
 * Drives one parse. parse checks the text size and builds a Run that owns the scanner, tree
 * builder, forest and both stacks for this text. Each loop turn reads one token. While no graph
 * stack is active and planLevel finds no choice, the array stack runs the level. Otherwise the
 * graph stack takes over at that level, reduces and shifts, and hands back as soon as a single
 * line remains. The end-of-text token ends the loop with the accepted tree committed. A scanning
 * or shifting failure produces a file:line report instead.
 */
#include "Parser.h"

#include <limits>

#include "Actions.h"
#include "Forest.h"
#include "GraphStack.h"
#include "LrStack.h"

namespace glr {

using syntaxtree::cSyntaxTreeNode;
using syntaxtree::Text;

// State of one parse: the level (the index of the token about to be shifted) moves on in one of
// two ways, on the array stack when the tables leave no choice, otherwise on the graph stack.
struct Parser::Run {
    Run(Parser& parser, const Text& source, cSyntaxTreeNode* root)
        : parser(parser), text(source.view()), scanner(parser.vocabulary_, text),
          builder(parser.tables_, parser.nodeTypes_, parser.emptyText_, source, root),
          forest(parser.tables_, parser.pool_, parser.statistics_), array(parser.tables_),
          graph(parser.tables_, forest, array, parser.pool_, parser.statistics_) {}

    ~Run() {
        // The stacks release their records and values here, before the pool is trimmed, and this
        // parse's unresolved ambiguities are added to the parser's total.
        graph.clear();
        array.clear();
        parser.unresolved_ += forest.unresolved;
    }

    Parser& parser;
    std::string_view text;
    Scanner scanner;
    TreeBuilder builder;
    Forest forest;
    LrStack array;
    GraphStack graph;

    bool run(std::string& error) {
        ParseStatistics& statistics = parser.statistics_;
        array.reset();
        // level is the index of the token being read, and the graph stack stamps its nodes with
        // it.
        std::uint32_t level = 0;
        std::uint32_t previousStart = 0, previousEnd = 0;
        bool shifted = false;
        Token token{};
        for (;; ++level) {
            // The scanner reports the line where no terminal matched.
            if (!scanner.next(token)) return fail(error, scanner.line(), shifted, previousStart, previousEnd);
            // Once a level goes to the graph stack, later levels stay there until handBack ends
            // it, since active() is checked first.
            if (!graph.active() && array.planLevel(token)) {
                statistics.plainReductions += array.runLevel(builder, token);
                if (token.terminal == parser.tables_.endOfText()) return true;
                statistics.plainLevels++;
            } else {
                if (!graph.active()) graph.begin(level);
                graph.reduceAll(token, level);
                if (token.terminal == parser.tables_.endOfText()) {
                    Derivation* accepted = graph.accepted();
                    // No parse reached the start production, so the error is reported at the
                    // end-of-text token's line.
                    if (!accepted) return fail(error, token.line, shifted, previousStart, previousEnd);
                    builder.commit(forest, accepted);
                    return true;
                }
                if (!graph.shift(token, level)) return fail(error, token.line, shifted, previousStart, previousEnd);
                // A single remaining parse returns to the array stack, so the next level can try
                // the plain path again.
                if (graph.singleLine()) graph.handBack(builder);
            }
            statistics.tokens++;
            shifted = true;
            previousStart = token.start;
            previousEnd = token.end;
        }
    }

    // The report starts with the file name of the last line directive. It quotes the previous
    // token only once one has been shifted.
    bool fail(std::string& error, std::int32_t line, bool shifted, std::uint32_t start, std::uint32_t end) {
        error.assign(scanner.fileName());
        error += ':';
        error += std::to_string(line);
        if (shifted) {
            error += ": syntax error after '";
            error.append(text.substr(start, end - start));
            error += "'\n";
        } else {
            error += ": syntax error\n";
        }
        return false;
    }
};

Parser::Parser(const ParserTables& tables)
    : tables_(tables), vocabulary_(tables), emptyText_(syntaxtree::Text::literal("")) {
    // Each node type name is made into a shared text once per parser, and the nodes of every parse
    // reuse it.
    for (std::uint32_t i = 0; i < tables.nodeTypeCount(); ++i)
        nodeTypes_.emplace_back(syntaxtree::Text::literal(tables.nodeType(static_cast<std::int32_t>(i))));
}
Parser::~Parser() = default;

bool Parser::parse(const Text& source, cSyntaxTreeNode* root, std::string& error) {
    statistics_ = ParseStatistics{};
    unresolved_ = 0;
    // Token offsets are 32-bit, so texts of this size are refused before anything is built.
    if (source.size() >= std::numeric_limits<std::uint32_t>::max()) {
        error = "text too long";
        return false;
    }
    // Whatever way the parse ends, its records are all released by then.
    struct Trim {
        Pool& pool;
        // trim is declared before run, so it runs after Run's destructor has released every
        // record.
        ~Trim() { pool.trim(); }
    } trim{pool_};
    Run run(*this, source, root);
    return run.run(error);
}

}  // namespace glr
