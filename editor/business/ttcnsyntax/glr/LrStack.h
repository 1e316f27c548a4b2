// The plain LR core: an array stack of states and values on which a level (the reductions
// before one token, then its shift) runs with its actions directly, whenever the tables leave
// no choice at any step of it.
#pragma once

#include <cstdint>
#include <vector>

#include "Actions.h"
#include "Forest.h"
#include "Scanner.h"
#include "Tables.h"

namespace glr {

class LrStack {
public:
    explicit LrStack(const ParserTables& tables) : tables_(tables) {}
    LrStack(const LrStack&) = delete;
    LrStack& operator=(const LrStack&) = delete;
    ~LrStack() { clear(); }

    // The stack of a new parse: the start state alone.
    void reset();
    // Releases every value and empties the stack.
    void clear();

    std::size_t size() const { return states_.size(); }
    std::uint32_t topState() const { return states_.back(); }
    Value& top() { return values_.back(); }
    // Pushes a value whose nodes pass to the stack only if it returns (it may run out of memory).
    void push(std::uint32_t state, const Value& value) {
        states_.push_back(state);
        values_.push_back(value);
    }
    // Drops the top entry, whose nodes have passed on.
    void pop() {
        states_.pop_back();
        values_.pop_back();
    }

    // Works out the steps before `token` on the state stack alone: true when every step leaves
    // no choice and the level ends with the token's shift, or, at the end of the text, with its
    // acceptance. Otherwise the level needs the general parser.
    bool planLevel(const Token& token);
    // Runs the planned reductions with their actions, then shifts the token (unless the text is
    // accepted). Gives the number of reductions.
    std::size_t runLevel(TreeBuilder& builder, const Token& token);

private:
    struct Step {
        std::uint32_t production;
        std::uint32_t target;
    };

    const ParserTables& tables_;
    std::vector<std::uint32_t> states_;  // states_[0] is the start state, with an unused value
    std::vector<Value> values_;
    std::vector<Step> plan_;
    std::uint32_t shiftTarget_ = 0;
    bool accepts_ = false;  // the plan ends with the acceptance of the text
    std::vector<std::uint32_t> pushed_;  // planning: states pushed over the stack's first `kept` entries
};

}  // namespace glr
