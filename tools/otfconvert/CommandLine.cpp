/*
 * Turns the argument list into a CommandLine. parseCommandLine walks the arguments once,
 * converting option values with readDecimal32, readDecimal64 or IdSet::parse, and returns early
 * for help, version or an unknown option. The first argument not starting with '-' is the trace
 * name, and every argument after it is kept in trailing without being parsed. helpText and
 * versionText give the texts those actions print, and readBufferSize adjusts a -b value for the
 * trace library.
 */
#include "CommandLine.h"

#include <algorithm>
#include <array>

namespace otfconvert {

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Skips white space and reads the sign; returns true for '-'.
bool readSign(std::string_view text, size_t& pos) {
    while (pos < text.size() && isSpace(text[pos])) ++pos;
    // A sign, when present, is consumed; "+" and no sign both read as positive.
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) return text[pos++] == '-';
    return false;
}

}  // namespace

int32_t readDecimal32(std::string_view text) {
    size_t pos = 0;
    bool negative = readSign(text, pos);
    uint32_t value = 0;
    // Unsigned arithmetic makes overflow wrap modulo 2^32 rather than being undefined. Example:
    // "-5" accumulates 5, negates to 0xFFFFFFFB and converts to -5.
    for (; pos < text.size() && isDigit(text[pos]); ++pos) value = value * 10u + uint32_t(text[pos] - '0');
    if (negative) value = 0u - value;
    return static_cast<int32_t>(value);
}

uint64_t readDecimal64(std::string_view text) {
    size_t pos = 0;
    bool negative = readSign(text, pos);
    uint64_t value = 0;
    bool overflow = false;
    for (; pos < text.size() && isDigit(text[pos]); ++pos) {
        uint64_t digit = uint64_t(text[pos] - '0');
        // True exactly when value * 10 + digit would not fit in 64 bits. Once it is set, the
        // wrapped value that keeps accumulating is discarded below, and a '-' sign is not applied.
        if (value > (UINT64_MAX - digit) / 10) overflow = true;
        value = value * 10 + digit;
    }
    if (overflow) return UINT64_MAX;
    return negative ? 0 - value : value;
}

uint32_t readBufferSize(int32_t requested) {
    uint32_t size = static_cast<uint32_t>(requested);
    constexpr uint32_t leastTaken = 50;
    // The comparison is unsigned, so a negative request becomes a huge size and passes unchanged.
    // Examples: 30 stays 30, 60 becomes 100, 200 stays 200.
    return size >= leastTaken && size < leastReadBufferSize ? leastReadBufferSize : size;
}

IdSet IdSet::parse(std::string_view text) {
    IdSet set;
    for (;;) {
        size_t comma = text.find(',');
        // With npos, substr takes the rest of the text for the last item. An empty item reads as 0
        // and is dropped. Example: "3,,5,3" yields {3, 5}.
        uint32_t id = static_cast<uint32_t>(readDecimal32(text.substr(0, comma)));
        if (id != 0) set.ids_.push_back(id);
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    // Sorting and removing duplicates keep the invariant that contains needs for its binary
    // search.
    std::sort(set.ids_.begin(), set.ids_.end());
    set.ids_.erase(std::unique(set.ids_.begin(), set.ids_.end()), set.ids_.end());
    return set;
}

bool IdSet::contains(uint32_t id) const {
    return std::binary_search(ids_.begin(), ids_.end(), id);
}

CommandLine parseCommandLine(std::span<const char* const> args) {
    CommandLine result;
    Settings& s = result.settings;
    // No arguments at all means help.
    if (args.empty()) {
        result.action = CommandLine::Action::Help;
        return result;
    }
    size_t i = 0;
    // This is only valid while i < args.size(). An option whose values are missing fails its test
    // and falls to the unknown-option branch. Example: "-b" as the last argument is reported as
    // unknown.
    auto remaining = [&] { return args.size() - i - 1; };  // arguments after args[i]
    while (i < args.size()) {
        std::string_view arg = args[i];
        if (arg == "-b" && remaining() >= 1) {
            s.bufferSize = readDecimal32(args[i + 1]);
            i += 2;
        } else if (arg == "--help" || arg == "-h") {
            result.action = CommandLine::Action::Help;
            return result;
        } else if (arg == "-V") {
            result.action = CommandLine::Action::Version;
            return result;
        } else if (arg == "-f" && remaining() >= 1) {
            s.maxOpenFiles = static_cast<uint32_t>(readDecimal32(args[i + 1]));
            i += 2;
        } else if (arg == "--num" && remaining() >= 2) {
            s.firstRecord = readDecimal64(args[i + 1]);
            s.lastRecord = readDecimal64(args[i + 2]);
            i += 3;
        } else if (arg == "--time" && remaining() >= 2) {
            s.firstTime = readDecimal64(args[i + 1]);
            s.lastTime = readDecimal64(args[i + 2]);
            i += 3;
        } else if (arg == "--proc" && remaining() >= 1) {
            s.processList = IdSet::parse(args[i + 1]);
            i += 2;
        } else if (arg == "--fgrp" && remaining() >= 1) {
            s.groupList = IdSet::parse(args[i + 1]);
            i += 2;
        } else if (arg == "--analyse") {
            s.analyse = true;
            i += 1;
        } else if (arg.starts_with('-')) {
            result.action = CommandLine::Action::UnknownOption;
            result.unknownOption = arg;
            return result;
        } else {
            s.traceName = std::string(arg);
            // This leaves i at args.size(), which ends the loop, so options after the trace name
            // are never read.
            for (++i; i < args.size(); ++i) s.trailing.emplace_back(args[i]);
        }
    }
    return result;
}

std::string helpText() {
    static constexpr std::array<std::string_view, 17> lines = {
        " otfconvert - convert OTF traces or parts of them into Halvorn Sekvo",
        "           diagram files.",
        "",
        " Options:",
        "     -h, --help     show this help message",
        "     -V             show OTF version",
        "     --analyse      only outputs names of processes and function groups,",
        "                    total number of significant events and minimum and",
        "                    maximum times.",
        "     --num <a> <b>  output only records no. [a,b]",
        "     --time <a> <b> output only records with time stamp in [a,b]",
        "     --proc i,j,... output only events impacting processes with id i,",
        "                    j, ...",
        "     --noproc       does not output any event on any process",
        "     --fgrp i,j,... output only events impacting function groups with id",
        "                    i, j, ...",
        "     --nofgrp       does not output any event on any function group",
    };
    constexpr size_t width = 74;
    std::string text;
    // Every line must be at most width characters, or the padding count below wraps; the reserve
    // fits 17 lines of 74 characters plus a newline each.
    text.reserve(lines.size() * (width + 1));
    for (std::string_view line : lines) {
        text += line;
        text.append(width - line.size(), ' ');
        text += '\n';
    }
    return text;
}

std::string versionText() {
    // The trace library version the converter was made for; tools that call -V expect it.
    return "1.2.18 \"pufferfish\"\n";
}

}  // namespace otfconvert
