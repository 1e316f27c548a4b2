/*
 * Builds the run-time parser tables from a grammar and converts them to and from a flat array of
 * 32-bit words plus one string area. The grammar constructor stores every name and text once in a
 * shared string buffer through addString, tests the grammar for cyclic derivations, and then packs
 * state transitions and per-terminal action entries into row-displaced slot arrays through
 * displace. Action entries are built only after the transition slots exist, because each entry's
 * shift target is read back through transition(). serialize writes the fields in a fixed order and
 * the word-array constructor reads them in exactly that order, so the two must change together.
 */
#include "Tables.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <stdexcept>

namespace glr {

namespace {
constexpr std::uint32_t magic = 0x474c5232;  // "GLR2"

// Whether some nonterminal derives itself: A =>+ A, every other symbol on the way deriving the
// empty text. Edges A -> B for each production A : alpha B beta with alpha and beta nullable.
bool isCyclic(const Grammar& g) {
    // Nullable symbols come from a fixpoint: passes repeat until one changes nothing. An empty
    // right side makes its left side nullable in the first pass, since all_of over an empty range
    // is true. Terminals have no productions, so they stay non-nullable.
    const std::size_t n = g.symbols.size();
    std::vector<std::uint8_t> nullable(n, 0);
    for (bool changed = true; changed;) {
        changed = false;
        for (const Production& p : g.productions) {
            if (nullable[p.lhs]) continue;
            if (std::all_of(p.rhs.begin(), p.rhs.end(), [&](std::uint32_t s) { return nullable[s] != 0; }))
                nullable[p.lhs] = 1, changed = true;
        }
    }
    std::vector<std::vector<std::uint32_t>> edges(n);
    for (const Production& p : g.productions) {
        // With no non-nullable symbol on the right side, every nonterminal there gets an edge.
        // With exactly one, only that symbol does, and only if it is a nonterminal. For A : B c
        // with B nullable and c a terminal, the count is 1, B is skipped as nullable and c as a
        // terminal, so A gets no edge.
        std::size_t nonNullable = 0;
        for (std::uint32_t s : p.rhs) nonNullable += nullable[s] ? 0 : 1;
        for (std::uint32_t s : p.rhs)
            if (!g.isTerminal(s) && (nonNullable == 0 || (nonNullable == 1 && !nullable[s]))) edges[p.lhs].push_back(s);
    }
    // Depth-first search for a cycle, with an explicit stack: 0 unseen, 1 on the path, 2 done.
    std::vector<std::uint8_t> colour(n, 0);
    std::vector<std::pair<std::uint32_t, std::size_t>> stack;
    for (std::uint32_t root = 0; root < n; ++root) {
        if (colour[root]) continue;
        colour[root] = 1;
        stack.emplace_back(root, 0);
        while (!stack.empty()) {
            auto& [symbol, next] = stack.back();
            if (next == edges[symbol].size()) {
                colour[symbol] = 2;
                stack.pop_back();
                continue;
            }
            std::uint32_t to = edges[symbol][next++];
            // A target still on the current path closes a cycle; a target marked done was fully
            // explored without finding one.
            if (colour[to] == 1) return true;
            if (colour[to] == 0) {
                colour[to] = 1;
                stack.emplace_back(to, 0);
            }
        }
    }
    return false;
}
}  // namespace

ParserTables::StringRef ParserTables::addString(std::string_view s) {
    // The offset is the buffer length before appending: with 10 bytes stored, adding "expr" yields
    // {10, 4}. Equal strings are stored again, not shared.
    StringRef ref{static_cast<std::uint32_t>(strings_.size()), static_cast<std::uint32_t>(s.size())};
    strings_.append(s);
    return ref;
}

ParserTables::ParserTables(const Grammar& g) {
    symbolCount_ = static_cast<std::uint32_t>(g.symbols.size());
    firstTerminal_ = g.firstTerminal;
    cyclic_ = isCyclic(g);
    sizes_ = g.sizes;
    for (const Symbol& s : g.symbols) {
        symbolKinds_.push_back(s.kind);
        symbolNames_.push_back(addString(s.name));
        // Terminal kinds and texts get one entry per terminal in symbol order, so these vectors
        // are indexed by terminal index rather than by symbol.
        if (s.kind == SymbolKind::Terminal) {
            terminalKinds_.push_back(s.terminalKind);
            terminalTexts_.push_back(addString(s.text));
        }
    }
    for (const std::string& type : g.nodeTypes) nodeTypes_.push_back(addString(type));
    for (const Production& p : g.productions) {
        SymbolKind kind = g.symbols[p.lhs].kind;
        productions_.push_back(ProductionInfo{p.lhs, static_cast<std::uint16_t>(p.rhs.size()), p.action,
                                              kind == SymbolKind::Optional || kind == SymbolKind::Repeated, p.nodeType});
    }

    // Transitions, compressed by row displacement.
    const std::uint32_t states = static_cast<std::uint32_t>(g.states.size());
    // displace takes each row's last pair as its highest column, so every state's transitions must
    // already be sorted by symbol.
    std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> rows(states);
    for (std::uint32_t state = 0; state < states; ++state) rows[state] = g.states[state].transitions;
    displace(rows, base_, slots_);

    // Actions by state and lookahead terminal, each distinct entry stored once.
    std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> reductionRows(states);
    std::vector<std::uint32_t> entry;
    std::map<std::vector<std::uint32_t>, std::uint32_t> entryAt;
    for (std::uint32_t state = 0; state < states; ++state) {
        const State& st = g.states[state];
        // The bound is inclusive: the extra index terminalCount() is endOfText(), which never has
        // a shift.
        for (std::uint32_t terminal = 0; terminal <= terminalCount(); ++terminal) {
            // An entry is laid out as [reduction count, shift target, productions...]. A shift to
            // state 7 with reductions 3 and 5 enabled gives {2, 7, 3, 5}. Lookaheads are bit sets
            // in 64-bit words, so terminal 70 is bit 6 of word 1.
            entry.assign({0, noState});
            if (terminal < terminalCount()) entry[1] = transition(state, firstTerminal_ + terminal);
            for (std::size_t r = 0; r < st.reductions.size(); ++r)
                if ((st.lookaheads[r][terminal / 64] >> (terminal % 64)) & 1) entry.push_back(st.reductions[r]);
            entry[0] = static_cast<std::uint32_t>(entry.size() - 2);
            // With nothing to do, no slot is made, and actionsOn then returns the default empty
            // Actions.
            if (entry[0] == 0 && entry[1] == noState) continue;
            // entryAt maps a whole entry to its offset in actionLists_, so an identical entry in
            // any state reuses the same storage. The row stores that offset as its value.
            auto [at, isNew] = entryAt.try_emplace(entry, static_cast<std::uint32_t>(actionLists_.size()));
            if (isNew) actionLists_.insert(actionLists_.end(), entry.begin(), entry.end());
            reductionRows[state].emplace_back(terminal, at->second);
        }
    }
    displace(reductionRows, actionBase_, actionSlots_);
}

// Packs rows of (column, value) pairs, sorted by column, into one slot array: each row is placed
// at the first base where its columns find free slots; a slot's check tells which row owns it.
void ParserTables::displace(const std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>>& rows,
                            std::vector<std::uint32_t>& base, std::vector<TransitionSlot>& slots) {
    const std::uint32_t count = static_cast<std::uint32_t>(rows.size());
    base.assign(count, 0);
    slots.clear();
    std::vector<std::uint32_t> order(count);
    std::iota(order.begin(), order.end(), 0u);
    // Longest rows are placed first, while they still find room. The stable sort keeps state order
    // among rows of equal length, so the output is deterministic.
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return rows[a].size() > rows[b].size(); });
    std::vector<std::uint8_t> used;
    std::vector<std::uint8_t> baseTaken;
    for (std::uint32_t row : order) {
        const auto& entries = rows[row];
        // An empty row keeps base 0 and takes no slots; its look-ups fail on the check.
        if (entries.empty()) continue;
        // First fit from base 0, where columns past the used area count as free. Some base beyond
        // every taken base and used slot always fits, so the search ends.
        std::uint32_t b = 0;
        for (;; ++b) {
            if (b < baseTaken.size() && baseTaken[b]) continue;  // two rows may not share a base
            bool fits = true;
            for (const auto& [column, value] : entries)
                if (b + column < used.size() && used[b + column]) { fits = false; break; }
            if (fits) break;
        }
        base[row] = b;
        if (baseTaken.size() <= b) baseTaken.resize(b + 1);
        baseTaken[b] = 1;
        // For base 5 and a highest column of 3, the used area must reach index 9.
        std::uint32_t end = b + entries.back().first + 1;
        if (used.size() < end) {
            used.resize(end);
            // Unowned slots get check noState, which no real state matches.
            slots.resize(end, TransitionSlot{noState, noState});
        }
        for (const auto& [column, value] : entries) {
            used[b + column] = 1;
            slots[b + column] = TransitionSlot{row, value};
        }
    }
}



void ParserTables::serialize(std::vector<std::uint32_t>& w, std::string& strings) const {
    auto put = [&](std::uint32_t v) { w.push_back(v); };
    auto putVector = [&](const std::vector<std::uint32_t>& v) {
        put(static_cast<std::uint32_t>(v.size()));
        w.insert(w.end(), v.begin(), v.end());
    };
    auto putRefs = [&](const std::vector<StringRef>& refs) {
        put(static_cast<std::uint32_t>(refs.size()));
        for (const StringRef& r : refs) put(r.offset), put(r.size);
    };
    put(magic);
    // cyclic_ is written as the word 0 or 1.
    put(symbolCount_), put(firstTerminal_), put(cyclic_);
    const GrammarSizes& s = sizes_;
    // The order of these sizes must match the reading loop in the word-array constructor.
    for (std::uint32_t v : {s.symbols, s.nonterminals, s.groups, s.literalEntries, s.patternEntries, s.reductions, s.states,
                            s.reductionsWithAction, s.nodeTypes})
        put(v);
    putVector(base_);
    put(static_cast<std::uint32_t>(slots_.size()));
    for (const TransitionSlot& slot : slots_) put(slot.check), put(slot.target);
    putVector(actionBase_);
    put(static_cast<std::uint32_t>(actionSlots_.size()));
    for (const TransitionSlot& slot : actionSlots_) put(slot.check), put(slot.target);
    putVector(actionLists_);
    put(static_cast<std::uint32_t>(productions_.size()));
    for (const ProductionInfo& p : productions_)
        put(p.lhs), put(p.length), put(static_cast<std::uint32_t>(p.action)), put(p.group), put(static_cast<std::uint32_t>(p.nodeType));
    put(static_cast<std::uint32_t>(symbolKinds_.size()));
    for (SymbolKind k : symbolKinds_) put(static_cast<std::uint32_t>(k));
    put(static_cast<std::uint32_t>(terminalKinds_.size()));
    for (TerminalKind k : terminalKinds_) put(static_cast<std::uint32_t>(k));
    putRefs(symbolNames_), putRefs(terminalTexts_), putRefs(nodeTypes_);
    // StringRefs written above are offsets into this area, so it has to travel with the words.
    strings = strings_;
}

ParserTables::ParserTables(const std::uint32_t* words, std::size_t wordCount, const char* strings, std::size_t stringSize)
    : strings_(strings, stringSize) {
    std::size_t at = 0;
    auto get = [&]() {
        // Every read is checked against wordCount, so a short array throws instead of reading past
        // its end.
        if (at >= wordCount) throw std::runtime_error("parser tables are truncated");
        return words[at++];
    };
    auto getVector = [&](std::vector<std::uint32_t>& v) {
        v.resize(get());
        for (auto& x : v) x = get();
    };
    auto getRefs = [&](std::vector<StringRef>& refs) {
        refs.resize(get());
        for (auto& r : refs) r.offset = get(), r.size = get();
    };
    // The first word must be the same magic value serialize writes.
    if (get() != magic) throw std::runtime_error("not parser tables");
    symbolCount_ = get(), firstTerminal_ = get(), cyclic_ = get() != 0;
    GrammarSizes& s = sizes_;
    for (std::uint32_t* v : {&s.symbols, &s.nonterminals, &s.groups, &s.literalEntries, &s.patternEntries, &s.reductions,
                             &s.states, &s.reductionsWithAction, &s.nodeTypes})
        *v = get();
    getVector(base_);
    slots_.resize(get());
    for (auto& slot : slots_) slot.check = get(), slot.target = get();
    getVector(actionBase_);
    actionSlots_.resize(get());
    for (auto& slot : actionSlots_) slot.check = get(), slot.target = get();
    getVector(actionLists_);
    productions_.resize(get());
    for (auto& p : productions_) {
        p.lhs = get();
        p.length = static_cast<std::uint16_t>(get());
        p.action = static_cast<ActionKind>(get());
        p.group = get() != 0;
        p.nodeType = static_cast<std::int32_t>(get());
    }
    symbolKinds_.resize(get());
    for (auto& k : symbolKinds_) k = static_cast<SymbolKind>(get());
    terminalKinds_.resize(get());
    for (auto& k : terminalKinds_) k = static_cast<TerminalKind>(get());
    getRefs(symbolNames_), getRefs(terminalTexts_), getRefs(nodeTypes_);
}

}  // namespace glr
