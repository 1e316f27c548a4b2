// The memory-walk ("gopher") evaluator of the simulated target server.
#include "wtxsim.h"

#include <cctype>
#include <cstdio>

namespace wtxsim {

namespace {

// Both emit and text throw errGopherTapeFull before the tape would grow past this many bytes, so
// an answer always fits the 16-bit length.
constexpr std::size_t tapeLimit = UINT16_MAX;  // the answer's length is 16 bits
// Once this many pointers are saved, a further '<' fails with errGopherTooLong.
constexpr std::size_t saveLimit = 1024;        // pointers saved by < at one time

// Always throws; the message carries the offset and the whole program, so a caller can locate the
// bad item.
[[noreturn]] void syntaxError(std::string_view program, std::size_t at, const char *what) {
    throw Failure(errGopherSyntax, std::string("gopher syntax error at offset ") +
                                       std::to_string(at) + " of \"" + std::string(program) +
                                       "\": " + what);
}

// Runs one program once. It keeps a single 32-bit pointer register and appends each emitted item
// to tape_ as a code byte followed by the value's bytes.
class Evaluator {
  public:
    // loopEnd_ gets one slot per program character so that any '{' position can index it directly;
    // slots of other characters stay unused.
    Evaluator(std::string_view program, const Target &target)
        : program_(program), target_(target), loopEnd_(program.size()) {}

    std::string run() {
        // The braces must be paired before running, because a '{' whose pointer is zero jumps
        // straight past its '}'.
        matchBraces();
        std::vector<std::size_t> loops;  // position after each open '{'
        std::vector<uint32_t> saved;
        std::size_t steps = 0;
        for (std::size_t pc = 0; pc < program_.size();) {
            // Every character visited counts as a step, whitespace included, so a loop that never
            // reaches zero, such as "1{}", ends with errGopherTooLong instead of hanging.
            if (++steps > gopherStepLimit)
                throw Failure(errGopherTooLong, "gopher program exceeded " +
                                                    std::to_string(gopherStepLimit) + " steps");
            char c = program_[pc];
            if (std::isspace(static_cast<unsigned char>(c))) {
                ++pc;
            } else if (std::isdigit(static_cast<unsigned char>(c))) {
                // number leaves pc on the first non-digit. A leading "0x" selects hexadecimal, so
                // "0x10" sets the pointer to 16, while "010" is decimal 10.
                pointer_ = number(pc);
            } else if (c == '+') {
                ++pc;
                // "+ 4" is rejected because the digit must follow directly; "+0x10" is accepted
                // because its first character is a digit.
                if (pc >= program_.size() || !std::isdigit(static_cast<unsigned char>(program_[pc])))
                    syntaxError(program_, pc, "a number must follow '+'");
                // The sum wraps modulo 2^32 because pointer_ is 32 bits.
                pointer_ += number(pc);
            } else if (c == '*') {
                pointer_ = target_.readWord(pointer_);
                ++pc;
            } else if (c == '@') {
                ++pc;
                // "@b" emits one byte, and a bare '@' emits a word. Both move the pointer past
                // what they read, so repeated '@' items walk through consecutive memory.
                if (pc < program_.size() && program_[pc] == 'b') {
                    ++pc;
                    uint8_t byte;
                    if (!target_.memory().read(pointer_, &byte, 1))
                        memoryError();
                    emit(WTX_GOPHER_UINT8, std::string(1, static_cast<char>(byte)));
                    pointer_ += 1;
                } else {
                    emit(WTX_GOPHER_UINT32, target_.encodeWord(target_.readWord(pointer_)));
                    pointer_ += 4;
                }
            } else if (c == '!') {
                // Emits the pointer's own value and reads no memory.
                emit(WTX_GOPHER_UINT32, target_.encodeWord(pointer_));
                ++pc;
            } else if (c == '$') {
                // The text already ends in its NUL, and the pointer stays where it was.
                emit(WTX_GOPHER_STRING, text());
                ++pc;
            } else if (c == '{') {
                // For a zero pointer, control jumps one past the matching '}' and the body is
                // skipped. Otherwise the body's start is pushed so that '}' can return to it.
                if (pointer_ == 0) {
                    pc = loopEnd_[pc] + 1;
                } else {
                    ++pc;
                    loops.push_back(pc);
                }
            } else if (c == '}') {
                // loops is not empty here: a '}' is reached only through the body its '{' entered,
                // because a skipped '{' jumps past it. The loop repeats while the pointer is
                // nonzero.
                if (pointer_ != 0) {
                    pc = loops.back();
                } else {
                    loops.pop_back();
                    ++pc;
                }
            } else if (c == '<') {
                if (saved.size() == saveLimit)
                    throw Failure(errGopherTooLong, "gopher program saved too many pointers");
                saved.push_back(pointer_);
                ++pc;
            } else if (c == '>') {
                // A '>' with nothing saved leaves the pointer unchanged and is not an error.
                if (!saved.empty()) {
                    pointer_ = saved.back();
                    saved.pop_back();
                }
                ++pc;
            } else {
                // Any other character is rejected, including a 'b' that does not follow '@'.
                syntaxError(program_, pc, "unknown item");
            }
        }
        return std::move(tape_);
    }

  private:
    // Pairs every '{' with its '}' before anything runs.
    void matchBraces() {
        // A stack of open '{' positions makes each '}' pair with the nearest unmatched '{'. For an
        // unclosed brace, the error names the last one opened.
        std::vector<std::size_t> open;
        for (std::size_t i = 0; i < program_.size(); ++i) {
            if (program_[i] == '{') {
                open.push_back(i);
            } else if (program_[i] == '}') {
                if (open.empty())
                    syntaxError(program_, i, "'}' without '{'");
                loopEnd_[open.back()] = i;
                open.pop_back();
            }
        }
        if (!open.empty())
            syntaxError(program_, open.back(), "'{' without '}'");
    }

    uint32_t number(std::size_t &pc) {
        std::size_t start = pc;
        int base = 10;
        // Only a leading "0x" or "0X" switches the base. A decimal call always starts on a digit,
        // so only the hexadecimal case can have no digits.
        if (program_.substr(pc, 2) == "0x" || program_.substr(pc, 2) == "0X") {
            base = 16;
            pc += 2;
        }
        std::size_t digitsAt = pc;
        uint64_t value = 0;
        for (; pc < program_.size(); ++pc) {
            int c = static_cast<unsigned char>(program_[pc]);
            int digit;
            if (std::isdigit(c))
                digit = c - '0';
            else if (base == 16 && std::isxdigit(c))
                digit = std::tolower(c) - 'a' + 10;
            else
                break;
            // value is 64 bits and is at most UINT32_MAX before this step, so the multiply cannot
            // overflow before the check. For example, "4294967296" fails at its last digit.
            value = value * base + digit;
            if (value > UINT32_MAX)
                syntaxError(program_, start, "number out of 32 bits");
        }
        if (pc == digitsAt)
            syntaxError(program_, start, "hexadecimal digits must follow 0x");
        return static_cast<uint32_t>(value);
    }

    // Reads one byte at a time from the pointer up to a NUL. An unreadable byte fails with the
    // start address in the message.
    std::string text() {
        std::string bytes;
        for (uint32_t at = pointer_;; ++at) {
            char c;
            if (!target_.memory().read(at, &c, 1))
                throw Failure(errMemoryAccess, "memory access error reading text at " +
                                                   hex(pointer_));
            if (c == '\0')
                break;
            bytes += c;
            // The read stops as soon as the text could no longer fit on the tape, rather than
            // scanning on toward a distant NUL.
            if (tape_.size() + bytes.size() >= tapeLimit)
                tapeFull();
        }
        // The NUL is kept in the value because it is what ends the text on the tape.
        bytes += '\0';
        return bytes;
    }

    void emit(int code, const std::string &value) {
        // The size is checked before appending, so a failed emit leaves the tape unchanged.
        if (tape_.size() + 1 + value.size() > tapeLimit)
            tapeFull();
        tape_ += static_cast<char>(code);
        tape_ += value;
    }

    [[noreturn]] void memoryError() const {
        throw Failure(errMemoryAccess, "memory access error at " + hex(pointer_));
    }

    [[noreturn]] static void tapeFull() {
        throw Failure(errGopherTapeFull, "gopher tape full");
    }

    static std::string hex(uint32_t value) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%x", value);
        return text;
    }

    // This is only a view, so the caller's text must outlive the Evaluator.
    std::string_view program_;
    const Target &target_;
    // For each '{' position, the position of its matching '}', filled by matchBraces.
    std::vector<std::size_t> loopEnd_;
    uint32_t pointer_ = 0;
    std::string tape_;
};

}  // namespace

std::string evaluateGopher(std::string_view program, const Target &target) {
    // A fresh Evaluator per call means the pointer and tape start at zero and empty. A Failure
    // thrown during the run reaches the caller.
    return Evaluator(program, target).run();
}

}  // namespace wtxsim
