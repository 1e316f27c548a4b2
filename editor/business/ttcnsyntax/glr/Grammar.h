// Grammars of the generalized LR engine: symbols, productions and their tree-building actions,
// as read from a grammar source, and the LR(0) automaton compiled from them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace glr {

// What the reduction of a production contributes to the syntax tree.
enum class ActionKind : std::uint8_t {
    None,       // no action: nothing passed up
    Node,       // a node over the children's text that adopts the children's nodes
    Leaf,       // a node over the token of a terminal wrapper
    GroupNode,  // a node over the items of a group, made even when the group is empty
    Join,       // the children's nodes passed up in order
    GroupJoin,  // the nodes of the group's items passed up in order
    Drop,       // nothing passed up
    Root,       // the caller's root node takes the text and adopts the children's nodes
};

// The scanner's kinds of terminal.
enum class TerminalKind : std::uint8_t {
    Literal,     // a fixed text, matched exactly
    Identifier,  // ([a-zA-Z][a-zA-Z0-9_]*|__MODULE__|__FILE__|__LINE__|__SCOPE__)
    Number,      // [0-9]+([.][0-9]+)?(E-?[0-9]+)?
    String,      // ('[\\?*0-9A-Fa-f]*'[HBO]|"([^"]|"")*")
};

enum class SymbolKind : std::uint8_t { Start, Nonterminal, Optional, Repeated, Terminal };

struct Symbol {
    std::string name;
    SymbolKind kind = SymbolKind::Nonterminal;
    TerminalKind terminalKind = TerminalKind::Literal;  // terminals only
    std::string text;                                   // literal terminals: the text
    std::uint32_t item = 0;                             // groups: the symbol X of X? or X*
};

struct Production {
    std::uint32_t lhs = 0;
    std::vector<std::uint32_t> rhs;
    ActionKind action = ActionKind::None;
    std::int32_t nodeType = -1;  // index into Grammar::nodeTypes, or -1
    std::uint32_t reduction = 0; // productions of one symbol, one length and no action share one
    std::uint32_t line = 0;      // line of the grammar source (0 for generated productions)
};

struct GrammarSizes {
    std::uint32_t symbols = 0, nonterminals = 0, groups = 0, literalEntries = 0, patternEntries = 0;
    std::uint32_t reductions = 0, states = 0, reductionsWithAction = 0, nodeTypes = 0;
};

struct State {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> transitions;  // (symbol, target state), by symbol
    std::vector<std::uint32_t> reductions;                             // complete productions
    // LALR(1) lookahead of each reduction: a bit set over terminal indices (symbol -
    // firstTerminal), with bit terminalCount() for the end of the text.
    std::vector<std::vector<std::uint64_t>> lookaheads;
};

// A grammar read from its source and compiled to an LR(0) automaton with LALR(1) lookahead sets.
//
// Symbols are numbered by first mention, walking the productions depth first from the first
// production's left-hand side (number 1; the start symbol is 0), each group right after the
// production that holds it, terminals after every nonterminal. Production 0 is start -> first.
class Grammar {
public:
    // Reads and compiles a grammar source; throws std::runtime_error with "line N: ..." on errors.
    static Grammar compile(std::string_view source);

    std::vector<Symbol> symbols;
    std::vector<Production> productions;
    std::vector<std::string> nodeTypes;
    std::vector<State> states;
    std::uint32_t firstTerminal = 0;
    GrammarSizes sizes;

    std::uint32_t terminalCount() const { return static_cast<std::uint32_t>(symbols.size()) - firstTerminal; }
    bool isTerminal(std::uint32_t symbol) const { return symbol >= firstTerminal; }
};

const char* actionKindName(ActionKind kind);

}  // namespace glr
