// Parser tables: the compiled automaton in the form the parser and the scanner use at run time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Grammar.h"

namespace glr {

class ParserTables {
public:
    static constexpr std::uint32_t noState = 0xffffffffu;

    // Compiles the run-time form of a grammar.
    explicit ParserTables(const Grammar& grammar);
    // Reads tables written by serialize() (the generated table sources hold that form).
    ParserTables(const std::uint32_t* words, std::size_t wordCount, const char* strings, std::size_t stringSize);

    // The tables as words and a string area, for the generated table sources.
    void serialize(std::vector<std::uint32_t>& words, std::string& strings) const;

    struct ProductionInfo {
        std::uint32_t lhs;
        std::uint16_t length;
        ActionKind action;
        bool group;         // a rule of an X? or X* group symbol
        std::int32_t nodeType;
    };

    std::uint32_t symbolCount() const { return symbolCount_; }
    std::uint32_t firstTerminal() const { return firstTerminal_; }
    // Terminal indices run from 0; the end of the text is terminal index endOfText().
    std::uint32_t terminalCount() const { return symbolCount_ - firstTerminal_; }
    std::uint32_t endOfText() const { return terminalCount(); }
    std::uint32_t stateCount() const { return static_cast<std::uint32_t>(reductionStart_.size() - 1); }

    // Target of the transition of a state over a symbol, or noState.
    std::uint32_t transition(std::uint32_t state, std::uint32_t symbol) const {
        std::uint32_t index = base_[state] + symbol;
        return index < slots_.size() && slots_[index].check == state ? slots_[index].target : noState;
    }
    // Whether the terminal (index) may follow the complete production at position `r` of
    // reductions_ (between reductionStart_[state] and reductionStart_[state + 1]).
    bool lookaheadHas(std::uint32_t r, std::uint32_t terminalIndex) const {
        return (lookahead_[std::size_t{r} * lookaheadWords_ + terminalIndex / 64] >> (terminalIndex % 64)) & 1;
    }

    // Calls visit(production) for each complete production of a state that the terminal (index)
    // may follow there.
    template <typename Visit>
    void forEachReduction(std::uint32_t state, std::uint32_t terminalIndex, Visit visit) const {
        for (std::uint32_t r = reductionStart_[state]; r < reductionStart_[state + 1]; ++r)
            if (lookaheadHas(r, terminalIndex)) visit(reductions_[r]);
    }
    // The complete productions of a state that the terminal (index) may follow there: how many,
    // and the first of them.
    struct Reductions {
        std::uint32_t first = noState;
        std::uint32_t count = 0;
    };
    Reductions reductionsOn(std::uint32_t state, std::uint32_t terminalIndex) const {
        Reductions found;
        for (std::uint32_t r = reductionStart_[state]; r < reductionStart_[state + 1]; ++r) {
            if (!lookaheadHas(r, terminalIndex)) continue;
            if (found.count++ == 0) found.first = reductions_[r];
        }
        return found;
    }
    // Whether a symbol can derive itself (with nothing or only empty text around it): a plain LR
    // parser could then run in circles on such a grammar.
    bool cyclic() const { return cyclic_; }

    const ProductionInfo& production(std::uint32_t p) const { return productions_[p]; }
    std::uint32_t productionCount() const { return static_cast<std::uint32_t>(productions_.size()); }
    SymbolKind symbolKind(std::uint32_t symbol) const { return symbolKinds_[symbol]; }
    std::string_view symbolName(std::uint32_t symbol) const { return string(symbolNames_[symbol]); }
    TerminalKind terminalKind(std::uint32_t terminalIndex) const { return terminalKinds_[terminalIndex]; }
    std::string_view terminalText(std::uint32_t terminalIndex) const { return string(terminalTexts_[terminalIndex]); }
    std::string_view nodeType(std::int32_t index) const { return string(nodeTypes_[static_cast<std::size_t>(index)]); }
    std::uint32_t nodeTypeCount() const { return static_cast<std::uint32_t>(nodeTypes_.size()); }
    const GrammarSizes& sizes() const { return sizes_; }

private:
    struct StringRef { std::uint32_t offset, size; };
    std::string_view string(StringRef ref) const { return std::string_view(strings_).substr(ref.offset, ref.size); }
    StringRef addString(std::string_view s);

    std::uint32_t symbolCount_ = 0, firstTerminal_ = 0, lookaheadWords_ = 0;
    bool cyclic_ = false;
    struct TransitionSlot {
        std::uint32_t check;   // the state the slot belongs to
        std::uint32_t target;
    };
    std::vector<std::uint32_t> base_;
    std::vector<TransitionSlot> slots_;
    std::vector<std::uint32_t> reductionStart_, reductions_;
    std::vector<std::uint64_t> lookahead_;  // lookaheadWords_ words for each entry of reductions_
    std::vector<ProductionInfo> productions_;
    std::vector<SymbolKind> symbolKinds_;
    std::vector<StringRef> symbolNames_;
    std::vector<TerminalKind> terminalKinds_;
    std::vector<StringRef> terminalTexts_;
    std::vector<StringRef> nodeTypes_;
    GrammarSizes sizes_;
    std::string strings_;
};

}  // namespace glr
