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
    std::uint32_t stateCount() const { return static_cast<std::uint32_t>(base_.size()); }

    // Target of the transition of a state over a symbol, or noState.
    std::uint32_t transition(std::uint32_t state, std::uint32_t symbol) const {
        std::uint32_t index = base_[state] + symbol;
        return index < slots_.size() && slots_[index].check == state ? slots_[index].target : noState;
    }
    // What a state may do before a terminal (index): the complete productions that the terminal
    // may follow there, in the order of the state's reductions, and the state the terminal's
    // shift leads to (noState when it cannot be shifted).
    struct Actions {
        const std::uint32_t* reductions = nullptr;
        std::uint32_t count = 0;
        std::uint32_t shift = noState;
    };
    Actions actionsOn(std::uint32_t state, std::uint32_t terminalIndex) const {
        const std::uint32_t index = actionBase_[state] + terminalIndex;
        if (index >= actionSlots_.size() || actionSlots_[index].check != state) return {};
        const std::uint32_t* entry = actionLists_.data() + actionSlots_[index].target;
        return Actions{entry + 2, entry[0], entry[1]};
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
    struct TransitionSlot {
        std::uint32_t check;   // the state the slot belongs to
        std::uint32_t target;
    };
    struct StringRef { std::uint32_t offset, size; };
    std::string_view string(StringRef ref) const { return std::string_view(strings_).substr(ref.offset, ref.size); }
    StringRef addString(std::string_view s);

    std::uint32_t symbolCount_ = 0, firstTerminal_ = 0;
    bool cyclic_ = false;
    std::vector<std::uint32_t> base_;
    std::vector<TransitionSlot> slots_;
    // For each state and terminal it can act on, an entry of actionLists_ (the count of
    // reductions, the shift target, then the productions), found through the same displacement
    // scheme as the transitions: one look-up tells all a state may do before a token.
    static void displace(const std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>>& rows,
                         std::vector<std::uint32_t>& base, std::vector<TransitionSlot>& slots);
    std::vector<std::uint32_t> actionBase_;
    std::vector<TransitionSlot> actionSlots_;
    std::vector<std::uint32_t> actionLists_;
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
