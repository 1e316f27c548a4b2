/*
 * Runs the array stack's plain LR path. planLevel simulates the reductions before a token on state
 * numbers alone, recording each as a step, and runLevel replays that plan on the real values,
 * running each production's action and then shifting the token. The two must be called in that
 * order for the same token, because runLevel relies on plan_, shiftTarget_ and accepts_ as
 * planLevel left them. When planning fails, states_ and values_ are unchanged. reset and clear
 * manage the start entry and release the node lists the stack still holds.
 */
#include "LrStack.h"

#include <algorithm>

namespace glr {

void LrStack::reset() {
    clear();
    push(0, Value{});
}

void LrStack::clear() {
    // Values still on the stack own their node lists, so these are deleted before the vectors are
    // emptied.
    for (const Value& value : values_)
        if (!value.nodes.empty()) syntaxtree::SyntaxTreeNodeList::deleteNodes(value.nodes);
    states_.clear();
    values_.clear();
}

bool LrStack::planLevel(const Token& token) {
    if (tables_.cyclic()) return false;
    accepts_ = false;
    plan_.clear();
    pushed_.clear();
    // kept counts the entries of states_ not yet popped by planned reductions, and pushed_ holds
    // the simulated states above them, so states_ itself stays untouched until runLevel.
    std::size_t kept = states_.size();
    for (;;) {
        const std::uint32_t state = pushed_.empty() ? states_[kept - 1] : pushed_.back();
        const ParserTables::Actions actions = tables_.actionsOn(state, token.terminal);
        if (actions.count == 0) {
            if (actions.shift == ParserTables::noState) return false;
            shiftTarget_ = actions.shift;
            return true;
        }
        const std::uint32_t production = actions.reductions[0];
        // A second reduction, or a shift beside the reduction, is a choice, so the level is left
        // to the general parser.
        if (actions.count > 1 || actions.shift != ParserTables::noState) return false;
        if (production == 0) {
            // The start production accepts the text when its body stands on the start state alone.
            accepts_ = kept + pushed_.size() == 2;
            return accepts_;
        }
        const ParserTables::ProductionInfo& info = tables_.production(production);
        std::size_t length = info.length;
        // Example: a production of length 3 with two simulated states in pushed_ pops both of them
        // and one real entry, so kept drops by 1.
        const std::size_t fromPushed = std::min(length, pushed_.size());
        pushed_.resize(pushed_.size() - fromPushed);
        length -= fromPushed;
        // The reduction would reach down into the start entry, which leaves no base state.
        if (length >= kept) return false;
        kept -= length;
        const std::uint32_t base = pushed_.empty() ? states_[kept - 1] : pushed_.back();
        const std::uint32_t target = tables_.transition(base, info.lhs);
        pushed_.push_back(target);
        plan_.push_back(Step{production, target});
    }
}

std::size_t LrStack::runLevel(TreeBuilder& builder, const Token& token) {
    for (const Step& step : plan_) {
        const ParserTables::ProductionInfo& info = tables_.production(step.production);
        const std::size_t length = info.length;
        // The production's kids are the last `length` values, which the action reads by index.
        Value* kids = values_.data() + (values_.size() - length);
        Value out;
        out.nodes = syntaxtree::SyntaxTreeNodeList{};
        out.symbol = info.lhs;
        out.itemCount = 0;
        if (length) {
            out.start = kids[0].start;
            out.end = kids[length - 1].end;
            out.line = kids[0].line;
            std::uint32_t height = 0;
            for (std::size_t i = 0; i < length; ++i) height = std::max(height, kids[i].height);
            out.height = height + 1;
        } else {
            out.start = out.end = token.start;
            out.line = token.line;
            out.height = 0;
        }
        builder.act(info, out, static_cast<std::uint16_t>(length), [kids](std::uint16_t i) -> Value& { return kids[i]; });
        // The action may take nodes from its kids, and whatever it leaves is released here before
        // the kids are popped.
        for (std::size_t i = 0; i < length; ++i)
            if (!kids[i].nodes.empty()) syntaxtree::SyntaxTreeNodeList::deleteNodes(kids[i].nodes);
        states_.resize(states_.size() - length);
        values_.resize(values_.size() - length);
        push(step.target, out);
    }
    // Acceptance ends the text, so there is no token to shift.
    if (accepts_) return plan_.size();
    Value shifted{};
    // A terminal's symbol number is its index offset by firstTerminal().
    shifted.symbol = tables_.firstTerminal() + token.terminal;
    shifted.start = token.start;
    shifted.end = token.end;
    shifted.line = token.line;
    push(shiftTarget_, shifted);
    return plan_.size();
}

}  // namespace glr
