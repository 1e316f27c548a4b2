/*
 * Compiles grammar text into a Grammar. Each line has the form "nonterminal : symbols => action".
 * Symbols are numbered depth first from the first defined nonterminal, each '?' or '*' group
 * becomes a new symbol with two productions of its own, an LR(0) automaton is built, and LALR(1)
 * lookaheads are added by propagation. compile runs read, number, makeProductions, the automaton,
 * the lookaheads and the sizes in that order, and each step relies on what the earlier ones fixed:
 * symbol 0 is start, symbol 1 is the first defined nonterminal, and every terminal is numbered
 * from firstTerminal up. Every error in the source throws std::runtime_error with the line it was
 * found on.
 */
#include "Grammar.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <stdexcept>
#include <unordered_map>

namespace glr {

// Gives the same words that parseAction accepts in the source, and "?" for any value outside the
// switch.
const char* actionKindName(ActionKind kind) {
    switch (kind) {
    case ActionKind::None: return "none";
    case ActionKind::Node: return "node";
    case ActionKind::Leaf: return "leaf";
    case ActionKind::GroupNode: return "group node";
    case ActionKind::Join: return "join";
    case ActionKind::GroupJoin: return "group join";
    case ActionKind::Drop: return "drop";
    case ActionKind::Root: return "root";
    }
    return "?";
}

namespace {

// Every message gets the prefix "line N: ". For "no productions", N is the number of lines read,
// because no line holds the fault.
[[noreturn]] void fail(std::uint32_t line, const std::string& message) {
    throw std::runtime_error("line " + std::to_string(line) + ": " + message);
}

// One element of a right-hand side as written in the source.
struct SourceElement {
    // Only Name elements can carry a group mark; literals and patterns always keep group 0.
    enum Kind { Name, Literal, Pattern } kind;
    std::string text;        // the name, the literal text, or the pattern word
    char group = 0;          // '?' or '*' after a name
};

// One alternative of a nonterminal as written, with the source line kept for the error messages of
// later steps.
struct SourceAlternative {
    std::vector<SourceElement> rhs;
    ActionKind action;
    std::string nodeType;
    std::uint32_t line;
};

// The cast to unsigned char keeps std::isalnum defined for chars with the high bit set.
bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Used on whole lines, on both sides of the colon, and on action text before matching.
std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// Matches `text` by prefix against the table in order. A typed word takes the rest as its node
// type: "node Call" gives Node with node type "Call". An untyped word with trailing text is
// skipped, so "join x" matches nothing and ends in "unknown action".
void parseAction(std::string_view text, std::uint32_t line, SourceAlternative& alternative) {
    // typed: the action takes a node type after its word.
    struct Word { std::string_view word; ActionKind kind; bool typed; };
    static const Word words[] = {
        {"group node", ActionKind::GroupNode, true}, {"group join", ActionKind::GroupJoin, false},
        {"node", ActionKind::Node, true},            {"leaf", ActionKind::Leaf, true},
        {"join", ActionKind::Join, false},           {"drop", ActionKind::Drop, false},
        {"root", ActionKind::Root, false},           {"none", ActionKind::None, false},
    };
    for (const Word& w : words) {
        if (text.substr(0, w.word.size()) != w.word) continue;
        std::string_view rest = trim(text.substr(w.word.size()));
        if (w.typed) {
            // An empty or non-name rest is an error at once; the other words are not tried.
            if (rest.empty() || !std::all_of(rest.begin(), rest.end(), isNameChar))
                fail(line, "action '" + std::string(w.word) + "' needs a node type");
            alternative.nodeType = std::string(rest);
        } else if (!rest.empty()) {
            continue;
        }
        alternative.action = w.kind;
        return;
    }
    fail(line, "unknown action '" + std::string(text) + "'");
}

// Splits a right-hand side into quoted literals, <pattern> words and names. A literal runs up to
// the next quote, so it can never contain a quote, and "" is rejected.
std::vector<SourceElement> parseRhs(std::string_view text, std::uint32_t line) {
    std::vector<SourceElement> rhs;
    std::size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (std::isspace(static_cast<unsigned char>(c))) { ++i; continue; }
        if (c == '"') {
            std::size_t close = text.find('"', i + 1);
            if (close == std::string_view::npos || close == i + 1) fail(line, "bad literal");
            rhs.push_back({SourceElement::Literal, std::string(text.substr(i + 1, close - i - 1))});
            i = close + 1;
        } else if (c == '<') {
            std::size_t close = text.find('>', i);
            if (close == std::string_view::npos) fail(line, "bad pattern");
            std::string word(text.substr(i + 1, close - i - 1));
            // Only these three patterns exist; mentionTerminal later maps them to TerminalKind
            // values.
            if (word != "identifier" && word != "number" && word != "string") fail(line, "unknown pattern <" + word + ">");
            rhs.push_back({SourceElement::Pattern, word});
            i = close + 1;
        } else if (isNameChar(c)) {
            std::size_t end = i;
            while (end < text.size() && isNameChar(text[end])) ++end;
            SourceElement element{SourceElement::Name, std::string(text.substr(i, end - i))};
            // The group mark must follow the name with no space: "item *" fails on the unexpected
            // '*'.
            if (end < text.size() && (text[end] == '?' || text[end] == '*')) element.group = text[end++];
            rhs.push_back(std::move(element));
            i = end;
        } else {
            fail(line, std::string("unexpected '") + c + "'");
        }
    }
    return rhs;
}

// The state shared by the steps of compile. It is filled in order by read, number, makeProductions
// and computeSizes, and the automaton and lookaheads run between the last two.
struct Builder {
    // Alternatives by left-hand side, in source order; names in order of first definition.
    std::map<std::string, std::vector<SourceAlternative>> alternatives;
    std::vector<std::string> definitionOrder;

    Grammar grammar;
    // Filled as nonterminals are first reached; its presence also marks a symbol as already
    // numbered.
    std::unordered_map<std::string, std::uint32_t> numbers;  // nonterminal name -> symbol
    // Right-hand sides in terms of symbols, by nonterminal symbol (groups included).
    std::vector<std::vector<const SourceAlternative*>> sourceOf;
    // Parallel to sourceOf: entry [symbol][a] is alternative a in symbol numbers. addSymbol keeps
    // both vectors as long as grammar.symbols.
    std::vector<std::vector<std::vector<std::uint32_t>>> rhsOf;
    std::vector<std::uint32_t> groupHolder;  // group symbol -> its item symbol during numbering
    // Distinct terminals, keyed by kind and text, mapped to their order of first mention;
    // terminalOrder is the inverse.
    std::map<std::pair<TerminalKind, std::string>, std::uint32_t> terminals;  // -> order of mention
    std::vector<std::pair<TerminalKind, std::string>> terminalOrder;
    // Every mention is counted, duplicates included; computeSizes reports these counts.
    std::uint32_t literalEntries = 0, patternEntries = 0;

    // Splits on '\n' and skips blank lines and lines starting with '#'. The left side ends at the
    // first colon and the action starts at the last "=>", so a literal "=>" can sit in the
    // right-hand side but not in a literal after it. Example: `expr : term "+" expr => node Add`.
    void read(std::string_view source) {
        std::uint32_t lineNumber = 0;
        while (!source.empty()) {
            std::size_t eol = source.find('\n');
            std::string_view line = source.substr(0, eol);
            // With no newline left, the rest is the last line and the loop ends after it.
            source.remove_prefix(eol == std::string_view::npos ? source.size() : eol + 1);
            ++lineNumber;
            line = trim(line);
            if (line.empty() || line.front() == '#') continue;
            std::size_t colon = line.find(':');
            std::size_t arrow = line.rfind("=>");
            if (colon == std::string_view::npos || arrow == std::string_view::npos || arrow < colon)
                fail(lineNumber, "expected 'nonterminal : symbols => action'");
            std::string lhs(trim(line.substr(0, colon)));
            if (lhs.empty() || !std::all_of(lhs.begin(), lhs.end(), isNameChar)) fail(lineNumber, "bad nonterminal");
            SourceAlternative alternative{parseRhs(line.substr(colon + 1, arrow - colon - 1), lineNumber),
                                          ActionKind::None, {}, lineNumber};
            parseAction(trim(line.substr(arrow + 2)), lineNumber, alternative);
            if (alternative.rhs.empty()) fail(lineNumber, "empty right-hand side");
            // 64 is the upper limit on the symbols of one alternative.
            if (alternative.rhs.size() > 64) fail(lineNumber, "more than 64 symbols in one alternative");
            // Alternatives of the same nonterminal may be spread over the file; they are appended
            // in source order.
            auto [it, isNew] = alternatives.try_emplace(lhs);
            if (isNew) definitionOrder.push_back(lhs);
            it->second.push_back(std::move(alternative));
        }
        if (definitionOrder.empty()) fail(lineNumber, "no productions");
    }

    // Numbers symbols in order of creation and grows sourceOf and rhsOf with them, so all three
    // stay indexed by symbol.
    std::uint32_t addSymbol(std::string name, SymbolKind kind) {
        grammar.symbols.push_back(Symbol{std::move(name), kind, TerminalKind::Literal, {}, 0});
        sourceOf.emplace_back();
        rhsOf.emplace_back();
        return static_cast<std::uint32_t>(grammar.symbols.size() - 1);
    }

    // Counts every mention, but records a terminal in terminalOrder only the first time its kind
    // and text appear.
    void mentionTerminal(TerminalKind kind, const std::string& text) {
        if (kind == TerminalKind::Literal) ++literalEntries; else ++patternEntries;
        if (terminals.try_emplace({kind, text}, static_cast<std::uint32_t>(terminalOrder.size())).second)
            terminalOrder.push_back({kind, text});
    }

    // Terminals get their symbol numbers after all nonterminals; until then they are encoded as
    // terminalTag + order of first mention.
    static constexpr std::uint32_t terminalTag = 0x80000000u;

    // Numbers the symbols depth first by first mention and records every right-hand side.
    void number() {
        // Added first so it gets number 0; production 0 and the end-of-text lookahead rely on
        // this.
        addSymbol("start", SymbolKind::Start);
        std::function<void(std::uint32_t)> visit;
        // Numbers a nonterminal before visiting its alternatives, so a rule that refers to itself,
        // directly or through others, finds its number and the recursion ends. It fails on names
        // that have no production.
        auto nonterminal = [&](const std::string& name, std::uint32_t line) -> std::uint32_t {
            auto found = numbers.find(name);
            if (found != numbers.end()) return found->second;
            if (!alternatives.count(name)) fail(line, "'" + name + "' has no production");
            std::uint32_t symbol = addSymbol(name, SymbolKind::Nonterminal);
            numbers.emplace(name, symbol);
            visit(symbol);
            return symbol;
        };
        // Walks each alternative in source order, so a nonterminal's new references are numbered
        // depth first before its next alternative.
        visit = [&](std::uint32_t symbol) {
            for (const SourceAlternative& alternative : alternatives.at(grammar.symbols[symbol].name)) {
                std::vector<std::uint32_t> rhs;
                for (const SourceElement& element : alternative.rhs) {
                    if (element.kind == SourceElement::Literal) {
                        mentionTerminal(TerminalKind::Literal, element.text);
                        rhs.push_back(terminalTag | terminals.at({TerminalKind::Literal, element.text}));
                    } else if (element.kind == SourceElement::Pattern) {
                        TerminalKind kind = element.text == "identifier" ? TerminalKind::Identifier
                                            : element.text == "number"   ? TerminalKind::Number
                                                                         : TerminalKind::String;
                        mentionTerminal(kind, element.text);
                        rhs.push_back(terminalTag | terminals.at({kind, element.text}));
                    } else if (element.group) {
                        // Because of this check, a group always makes up a one-element right-hand
                        // side, which checkAction relies on.
                        if (alternative.rhs.size() != 1)
                            fail(alternative.line, "a group must be the whole right-hand side");
                        std::uint32_t group = addSymbol(
                            grammar.symbols[symbol].name + "__" + std::to_string(grammar.symbols.size()),
                            element.group == '?' ? SymbolKind::Optional : SymbolKind::Repeated);
                        std::uint32_t item = nonterminal(element.text, alternative.line);
                        grammar.symbols[group].item = item;
                        rhs.push_back(group);
                    } else {
                        rhs.push_back(nonterminal(element.text, alternative.line));
                    }
                }
                sourceOf[symbol].push_back(&alternative);
                rhsOf[symbol].push_back(std::move(rhs));
            }
        };
        // Start is 0, so the first defined nonterminal is always numbered 1, which production 0
        // (start -> 1) requires.
        std::uint32_t first = nonterminal(definitionOrder.front(), alternatives.at(definitionOrder.front()).front().line);
        (void)first;
        // Numbering only reaches names used from the first definition; any other defined name is
        // an error.
        for (const std::string& name : definitionOrder)
            if (!numbers.count(name))
                fail(alternatives.at(name).front().line, "'" + name + "' is not reachable from '" + definitionOrder.front() + "'");

        // Terminals are numbered from here on, after every nonterminal and group.
        grammar.firstTerminal = static_cast<std::uint32_t>(grammar.symbols.size());
        for (const auto& [kind, text] : terminalOrder) {
            Symbol terminal;
            terminal.kind = SymbolKind::Terminal;
            terminal.terminalKind = kind;
            if (kind == TerminalKind::Literal) {
                terminal.text = text;
                terminal.name = "\"" + text + "\"";
            } else {
                terminal.name = "<" + text + ">";
            }
            grammar.symbols.push_back(std::move(terminal));
        }
        // Replaces the tagged terminal placeholders. Example: with firstTerminal 12, the terminal
        // mentioned fourth is tagged 0x80000003 and becomes 15.
        for (auto& alternativesOfSymbol : rhsOf)
            for (auto& rhs : alternativesOfSymbol)
                for (std::uint32_t& s : rhs)
                    if (s & terminalTag) s = grammar.firstTerminal + (s & ~terminalTag);
    }

    // Production 0 comes first, then each non-terminal symbol's productions in symbol order, and
    // finally the reduction numbers are assigned.
    void makeProductions() {
        std::unordered_map<std::string, std::int32_t> nodeTypeIndex;
        auto add = [&](std::uint32_t lhs, std::vector<std::uint32_t> rhs, ActionKind action, std::int32_t nodeType,
                       std::uint32_t line) {
            grammar.productions.push_back(Production{lhs, std::move(rhs), action, nodeType, 0, line});
        };
        // start -> first nonterminal; it carries no action and no source line.
        add(0, {1}, ActionKind::None, -1, 0);
        for (std::uint32_t symbol = 1; symbol < grammar.firstTerminal; ++symbol) {
            const Symbol& s = grammar.symbols[symbol];
            // Optional group: X -> item | empty.
            if (s.kind == SymbolKind::Optional) {
                add(symbol, {s.item}, ActionKind::None, -1, 0);
                add(symbol, {}, ActionKind::None, -1, 0);
                continue;
            }
            // Repeated group: X -> X item | empty. The left recursion collects the items one by
            // one.
            if (s.kind == SymbolKind::Repeated) {
                add(symbol, {symbol, s.item}, ActionKind::None, -1, 0);
                add(symbol, {}, ActionKind::None, -1, 0);
                continue;
            }
            for (std::size_t a = 0; a < rhsOf[symbol].size(); ++a) {
                const SourceAlternative& source = *sourceOf[symbol][a];
                const std::vector<std::uint32_t>& rhs = rhsOf[symbol][a];
                // Runs here because it needs the final terminal numbers that number() fixed.
                checkAction(source, rhs);
                std::int32_t nodeType = -1;
                if (!source.nodeType.empty()) {
                    // Node types are numbered by first appearance over the productions, so one
                    // name always maps to one index.
                    auto [it, isNew] = nodeTypeIndex.try_emplace(source.nodeType, static_cast<std::int32_t>(grammar.nodeTypes.size()));
                    if (isNew) grammar.nodeTypes.push_back(source.nodeType);
                    nodeType = it->second;
                }
                add(symbol, rhs, source.action, nodeType, source.line);
            }
        }
        // Alternatives of one symbol with the same length and no action share one reduction.
        std::uint32_t next = 0;
        std::map<std::pair<std::uint32_t, std::size_t>, std::uint32_t> shared;
        for (std::size_t p = 0; p < grammar.productions.size(); ++p) {
            Production& production = grammar.productions[p];
            bool groupRule = grammar.symbols[production.lhs].kind == SymbolKind::Optional ||
                             grammar.symbols[production.lhs].kind == SymbolKind::Repeated;
            if (production.action == ActionKind::None && !groupRule && production.lhs != 0) {
                auto [it, isNew] = shared.try_emplace({production.lhs, production.rhs.size()}, next);
                if (isNew) ++next;
                production.reduction = it->second;
            } else {
                // Production 0 takes this branch first and gets reduction 0.
                production.reduction = next++;
            }
        }
        // The start production is the accept step, not a reduction of the tables.
        grammar.sizes.reductions = next - 1;
    }

    // Enforces three rules: a terminal must be the whole right-hand side; leaf and drop only wrap
    // one terminal; a group alternative must use a group action, and only it may.
    void checkAction(const SourceAlternative& source, const std::vector<std::uint32_t>& rhs) {
        bool terminalWrapper = rhs.size() == 1 && grammar.isTerminal(rhs[0]);
        bool group = rhs.size() == 1 && !grammar.isTerminal(rhs[0]) &&
                     (grammar.symbols[rhs[0]].kind == SymbolKind::Optional || grammar.symbols[rhs[0]].kind == SymbolKind::Repeated);
        for (std::uint32_t s : rhs)
            if (grammar.isTerminal(s) && rhs.size() != 1)
                fail(source.line, "a terminal must stand alone in its production");
        switch (source.action) {
        case ActionKind::Leaf:
        case ActionKind::Drop:
            if (!terminalWrapper) fail(source.line, "leaf and drop belong to terminal wrappers");
            break;
        case ActionKind::GroupNode:
        case ActionKind::GroupJoin:
            if (!group) fail(source.line, "group actions need a group as right-hand side");
            break;
        case ActionKind::Node:
        case ActionKind::Join:
        case ActionKind::Root:
        case ActionKind::None:
            if (group) fail(source.line, "a group needs a group action");
            break;
        }
    }

    // Runs after the automaton, because it reads the number of states. The symbol count is the
    // nonterminals (start and groups included) plus every terminal mention, not the distinct
    // terminals.
    void computeSizes() {
        GrammarSizes& sizes = grammar.sizes;
        sizes.symbols = static_cast<std::uint32_t>(grammar.symbols.size()) - grammar.terminalCount() + literalEntries + patternEntries;
        for (const Symbol& s : grammar.symbols) {
            if (s.kind == SymbolKind::Nonterminal) ++sizes.nonterminals;
            if (s.kind == SymbolKind::Optional || s.kind == SymbolKind::Repeated) ++sizes.groups;
        }
        sizes.literalEntries = literalEntries;
        sizes.patternEntries = patternEntries;
        for (const Production& p : grammar.productions)
            if (p.action != ActionKind::None) ++sizes.reductionsWithAction;
        sizes.nodeTypes = static_cast<std::uint32_t>(grammar.nodeTypes.size());
        sizes.states = static_cast<std::uint32_t>(grammar.states.size());
    }
};

// LR(0) item: production index and position of the dot.
struct Item {
    // An LR(0) item: the production and the number of right-hand-side symbols before the dot.
    std::uint32_t production, dot;
    // This order keeps kernels sorted, so they can be map keys and kernelIndex can search them by
    // lower_bound.
    bool operator<(const Item& o) const { return production != o.production ? production < o.production : dot < o.dot; }
    bool operator==(const Item& o) const { return production == o.production && dot == o.dot; }
};

// Builds the LR(0) automaton; gives each state's kernel items.
std::vector<std::vector<Item>> buildAutomaton(Grammar& g, const std::vector<std::vector<std::uint32_t>>& productionsOf) {
    // Kernels are sorted before lookup, so two transitions reaching the same set of items share
    // one state.
    std::map<std::vector<Item>, std::uint32_t> stateOfKernel;
    std::vector<std::vector<Item>> kernels;
    auto stateFor = [&](std::vector<Item> kernel) {
        std::sort(kernel.begin(), kernel.end());
        auto [it, isNew] = stateOfKernel.try_emplace(kernel, static_cast<std::uint32_t>(kernels.size()));
        if (isNew) kernels.push_back(std::move(kernel));
        return it->second;
    };
    // State 0 is the kernel start -> . first.
    stateFor({Item{0, 0}});
    // Marks the nonterminals whose productions were already added to this state's closure; it is
    // cleared for each state.
    std::vector<std::uint8_t> added(g.firstTerminal);
    for (std::uint32_t state = 0; state < kernels.size(); ++state) {
        std::vector<Item> items = kernels[state];
        std::fill(added.begin(), added.end(), 0);
        // Indexed, not iterated, because the closure appends to `items` while it is read.
        for (std::size_t i = 0; i < items.size(); ++i) {
            const Production& p = g.productions[items[i].production];
            if (items[i].dot == p.rhs.size()) continue;
            std::uint32_t next = p.rhs[items[i].dot];
            if (g.isTerminal(next) || added[next]) continue;
            added[next] = 1;
            for (std::uint32_t q : productionsOf[next]) items.push_back(Item{q, 0});
        }
        // A std::map keyed by symbol, so transitions come out sorted; transitionOf's binary search
        // relies on that.
        std::map<std::uint32_t, std::vector<Item>> advanced;
        State result;
        for (const Item& item : items) {
            const Production& p = g.productions[item.production];
            if (item.dot == p.rhs.size()) {
                result.reductions.push_back(item.production);
            } else {
                advanced[p.rhs[item.dot]].push_back(Item{item.production, item.dot + 1});
            }
        }
        // Sorted so that compute can find a reduction's lookahead slot by lower_bound.
        std::sort(result.reductions.begin(), result.reductions.end());
        for (auto& [symbol, kernel] : advanced) result.transitions.emplace_back(symbol, stateFor(std::move(kernel)));
        // States are handled in numbering order; the vector grows to hold each one.
        if (g.states.size() <= state) g.states.resize(state + 1);
        g.states[state] = std::move(result);
    }
    return kernels;
}

// Lookahead sets over terminal indices; bit terminalCount() is the end of the text and the bit
// after it marks a lookahead still to be propagated.
class Lookahead {
public:
    // Bits 0 to terminalCount()-1 are terminals, then the end bit and the propagate bit. Example:
    // 62 terminals need 64 bits, one word; 63 terminals need two words.
    explicit Lookahead(const Grammar& g)
        : g_(g), words_((g.terminalCount() + 2 + 63) / 64), propagate_(g.terminalCount() + 1) {
        computeFirst();
    }

    using Set = std::vector<std::uint64_t>;
    Set empty() const { return Set(words_); }
    void add(Set& s, std::uint32_t bit) const { s[bit / 64] |= std::uint64_t{1} << (bit % 64); }
    bool has(const Set& s, std::uint32_t bit) const { return (s[bit / 64] >> (bit % 64)) & 1; }
    // Returns whether any bit was new; the fixed-point loops stop when no merge changes anything.
    static bool merge(Set& into, const Set& from) {
        bool changed = false;
        for (std::size_t i = 0; i < into.size(); ++i) {
            std::uint64_t before = into[i];
            into[i] |= from[i];
            changed |= into[i] != before;
        }
        return changed;
    }
    std::uint32_t propagateBit() const { return propagate_; }

    // LALR(1) lookaheads by propagation over the LR(0) automaton.
    void compute(Grammar& g, const std::vector<std::vector<Item>>& kernels,
                 const std::vector<std::vector<std::uint32_t>>& productionsOf) {
        // Kernel items numbered across all states.
        std::vector<std::uint32_t> firstKernel(kernels.size() + 1);
        // Kernel items of all states are numbered one after another; state s owns firstKernel[s]
        // to firstKernel[s+1]-1.
        for (std::size_t s = 0; s < kernels.size(); ++s)
            firstKernel[s + 1] = firstKernel[s] + static_cast<std::uint32_t>(kernels[s].size());
        // Finds the item by binary search; it must be in the state's sorted kernel.
        auto kernelIndex = [&](std::uint32_t state, Item item) {
            const auto& k = kernels[state];
            return firstKernel[state] + static_cast<std::uint32_t>(std::lower_bound(k.begin(), k.end(), item) - k.begin());
        };
        std::vector<Set> lookahead(firstKernel.back(), empty());
        std::vector<std::vector<std::uint32_t>> propagatesTo(firstKernel.back());
        // Bit terminalCount() is the end of the text. It seeds the only kernel item of state 0.
        add(lookahead[0], g.terminalCount());  // start -> . first, followed by the end of the text

        // Takes the closure of each kernel item on its own, with only the propagate bit as
        // lookahead. Terminal bits that reach an advanced item are spontaneous and are added at
        // once. The propagate bit arriving there means the kernel item's own lookahead flows on to
        // it.
        for (std::uint32_t state = 0; state < kernels.size(); ++state) {
            for (const Item& kernel : kernels[state]) {
                Set seed = empty();
                add(seed, propagate_);
                closure(state, {{kernel, seed}}, productionsOf, [&](Item item, const Set& la) {
                    const Production& p = g.productions[item.production];
                    if (item.dot == p.rhs.size()) return;
                    std::uint32_t target = transitionOf(g, state, p.rhs[item.dot]);
                    std::uint32_t to = kernelIndex(target, Item{item.production, item.dot + 1});
                    Set spontaneous = la;
                    // The propagate bit is a marker; it must never end up in a stored lookahead.
                    spontaneous[propagate_ / 64] &= ~(std::uint64_t{1} << (propagate_ % 64));
                    merge(lookahead[to], spontaneous);
                    if (has(la, propagate_)) propagatesTo[kernelIndex(state, kernel)].push_back(to);
                });
            }
        }
        // Repeats the propagation until no set grows; the sets only gain bits, so the loop ends.
        for (bool changed = true; changed;) {
            changed = false;
            for (std::uint32_t from = 0; from < lookahead.size(); ++from)
                for (std::uint32_t to : propagatesTo[from]) changed |= merge(lookahead[to], lookahead[from]);
        }
        // Lookaheads of the reductions: complete kernel items, and empty productions in closures.
        for (std::uint32_t state = 0; state < kernels.size(); ++state) {
            // With the final kernel lookaheads as seeds, one closure per state gives each complete
            // item its lookahead.
            std::vector<std::pair<Item, Set>> seeds;
            for (const Item& kernel : kernels[state]) seeds.emplace_back(kernel, lookahead[kernelIndex(state, kernel)]);
            State& result = g.states[state];
            // One set per reduction, in the order of the sorted reductions.
            result.lookaheads.assign(result.reductions.size(), empty());
            // Complete items are kernel items with the dot at the end, and closure items of empty
            // productions, since closure items always have the dot at 0.
            closure(state, seeds, productionsOf, [&](Item item, const Set& la) {
                if (item.dot != g.productions[item.production].rhs.size()) return;
                auto at = std::lower_bound(result.reductions.begin(), result.reductions.end(), item.production);
                merge(result.lookaheads[static_cast<std::size_t>(at - result.reductions.begin())], la);
            });
        }
    }

private:
    // Assumes the state has a transition on `symbol`; callers only ask for symbols that follow a
    // dot in that state.
    static std::uint32_t transitionOf(const Grammar& g, std::uint32_t state, std::uint32_t symbol) {
        const auto& t = g.states[state].transitions;
        return std::lower_bound(t.begin(), t.end(), std::make_pair(symbol, 0u))->second;
    }

    // Finds FIRST and nullable by iterating to a fixed point. Terminal t's FIRST is bit t -
    // firstTerminal. A production adds the FIRST of its right side up to and including the first
    // symbol that is not nullable, and an empty right side makes its left side nullable.
    void computeFirst() {
        const Grammar& g = g_;
        nullable_.assign(g.symbols.size(), 0);
        first_.assign(g.symbols.size(), empty());
        for (std::uint32_t t = g.firstTerminal; t < g.symbols.size(); ++t) add(first_[t], t - g.firstTerminal);
        for (bool changed = true; changed;) {
            changed = false;
            for (const Production& p : g.productions) {
                bool allNullable = true;
                for (std::uint32_t s : p.rhs) {
                    changed |= merge(first_[p.lhs], first_[s]);
                    if (!nullable_[s]) { allNullable = false; break; }
                }
                if (allNullable && !nullable_[p.lhs]) nullable_[p.lhs] = 1, changed = true;
            }
        }
        // FIRST of every suffix of every right-hand side, and whether the suffix is nullable.
        suffixStart_.assign(g.productions.size() + 1, 0);
        // Each production gets rhs.size()+1 slots; the last is the empty suffix, with empty FIRST
        // and nullable. Example: production 0 with two symbols uses slots 0, 1 and 2.
        for (std::size_t p = 0; p < g.productions.size(); ++p)
            suffixStart_[p + 1] = suffixStart_[p] + static_cast<std::uint32_t>(g.productions[p].rhs.size()) + 1;
        suffixFirst_.assign(suffixStart_.back(), empty());
        suffixNullable_.assign(suffixStart_.back(), 1);
        for (std::size_t p = 0; p < g.productions.size(); ++p) {
            const auto& rhs = g.productions[p].rhs;
            // Right to left, so each suffix builds on the one after it.
            for (std::size_t i = rhs.size(); i-- > 0;) {
                std::uint32_t at = suffixStart_[p] + static_cast<std::uint32_t>(i);
                suffixFirst_[at] = first_[rhs[i]];
                if (nullable_[rhs[i]]) {
                    merge(suffixFirst_[at], suffixFirst_[at + 1]);
                    suffixNullable_[at] = suffixNullable_[at + 1];
                } else {
                    suffixNullable_[at] = 0;
                }
            }
        }
    }

    // The LR(1) closure of the seed items; calls visit(item, lookahead) for each item.
    template <typename Visit>
    void closure(std::uint32_t, const std::vector<std::pair<Item, Set>>& seeds,
                 const std::vector<std::vector<std::uint32_t>>& productionsOf, Visit visit) {
        // predicted_[q] collects the lookahead of item (q, 0). A production is put on the work
        // list again whenever its set grows, until nothing changes. predicted_ and inWork_ are
        // reused across calls; `touched` lists what to clear at the end.
        const Grammar& g = g_;
        if (predicted_.size() != g.productions.size()) predicted_.assign(g.productions.size(), empty());
        std::vector<std::uint32_t> touched, work;
        std::vector<std::uint8_t>& inWork = inWork_;
        if (inWork.size() != g.productions.size()) inWork.assign(g.productions.size(), 0);
        auto predict = [&](Item item, const Set& la) {
            const Production& p = g.productions[item.production];
            // Only a nonterminal after the dot predicts productions.
            if (item.dot == p.rhs.size() || g.isTerminal(p.rhs[item.dot])) return;
            // The lookahead of the predicted productions is FIRST of what follows that
            // nonterminal, plus the item's own lookahead when that rest is nullable.
            std::uint32_t at = suffixStart_[item.production] + item.dot + 1;
            Set next = suffixFirst_[at];
            if (suffixNullable_[at]) merge(next, la);
            for (std::uint32_t q : productionsOf[p.rhs[item.dot]]) {
                bool wasEmpty = std::all_of(predicted_[q].begin(), predicted_[q].end(), [](std::uint64_t w) { return w == 0; });
                // wasEmpty queues a production reached for the first time even if it gains no
                // bits, so it is still expanded and visited.
                if (merge(predicted_[q], next) || wasEmpty) {
                    if (wasEmpty) touched.push_back(q);
                    if (!inWork[q]) inWork[q] = 1, work.push_back(q);
                }
            }
        };
        for (const auto& [item, la] : seeds) predict(item, la);
        while (!work.empty()) {
            std::uint32_t q = work.back();
            work.pop_back();
            inWork[q] = 0;
            predict(Item{q, 0}, predicted_[q]);
        }
        // Visits the seeds first, then each predicted production with its final lookahead,
        // clearing it for the next call.
        for (const auto& [item, la] : seeds) visit(item, la);
        for (std::uint32_t q : touched) {
            visit(Item{q, 0}, predicted_[q]);
            std::fill(predicted_[q].begin(), predicted_[q].end(), 0);
        }
    }

    const Grammar& g_;
    std::size_t words_;
    std::uint32_t propagate_;
    std::vector<std::uint8_t> nullable_;
    std::vector<Set> first_;
    std::vector<std::uint32_t> suffixStart_;
    std::vector<Set> suffixFirst_;
    std::vector<std::uint8_t> suffixNullable_;
    std::vector<Set> predicted_;
    std::vector<std::uint8_t> inWork_;
};

}  // namespace

// Later steps depend on earlier ones: numbering needs every alternative read, productions need
// final symbol numbers, and the lookaheads need the LR(0) states and kernels.
Grammar Grammar::compile(std::string_view source) {
    Builder builder;
    builder.read(source);
    builder.number();
    builder.makeProductions();
    Grammar& g = builder.grammar;
    // Productions of each nonterminal, in production order, indexed by left side; terminals have
    // no entry.
    std::vector<std::vector<std::uint32_t>> productionsOf(g.firstTerminal);
    for (std::uint32_t p = 0; p < g.productions.size(); ++p) productionsOf[g.productions[p].lhs].push_back(p);
    std::vector<std::vector<Item>> kernels = buildAutomaton(g, productionsOf);
    // Writes each state's lookaheads into g.states; the helper is not kept.
    Lookahead(g).compute(g, kernels, productionsOf);
    // After the automaton, so the state count is known.
    builder.computeSizes();
    return std::move(builder.grammar);
}

}  // namespace glr
