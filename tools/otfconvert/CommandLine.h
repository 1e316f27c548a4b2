// Command line of otfconvert: options, their values and the id lists.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace otfconvert {

// A set of 32-bit ids given as a comma-separated list ("3,0,5"). Empty items and items that read
// as 0 name no id; a list that names no id selects nothing.
class IdSet {
public:
    IdSet() = default;
    static IdSet parse(std::string_view text);

    bool contains(uint32_t id) const;
    bool empty() const { return ids_.empty(); }
    const std::vector<uint32_t>& ids() const { return ids_; }

private:
    std::vector<uint32_t> ids_;  // sorted, without duplicates
};

// The classic decimal conversion: leading white space, an optional sign, then digits up to the
// first other character, accumulated modulo 2^32 as a signed 32-bit value (no digits: 0).
int32_t readDecimal32(std::string_view text);

// The same syntax read as an unsigned 64-bit value: a leading '-' negates modulo 2^64, so "-1" is
// the largest value; a magnitude beyond 64 bits saturates to the largest value.
uint64_t readDecimal64(std::string_view text);

// The trace library takes read buffer sizes from 50 bytes up (below that it keeps its own), but
// a buffer smaller than this makes it end the process inside its reading, with nothing said.
constexpr uint32_t leastReadBufferSize = 100;

// The read buffer size to give the library for `requested` (-b): the same number, except that a
// size the library would take but cannot read with is raised to leastReadBufferSize.
uint32_t readBufferSize(int32_t requested);

struct Settings {
    int32_t bufferSize = 4096;
    uint32_t maxOpenFiles = 100;
    uint64_t firstRecord = 0;
    uint64_t lastRecord = UINT64_MAX;
    uint64_t firstTime = 0;
    uint64_t lastTime = UINT64_MAX;
    std::optional<IdSet> processList;  // none: every process is shown
    std::optional<IdSet> groupList;    // none: every function group is shown
    bool analyse = false;
    std::optional<std::string> traceName;
    std::vector<std::string> trailing;  // arguments after the trace name, ignored
};

struct CommandLine {
    enum class Action { Convert, Help, Version, UnknownOption };

    Action action = Action::Convert;
    Settings settings;
    std::string unknownOption;  // the argument, when action is UnknownOption
};

// Reads the arguments after the program name.
CommandLine parseCommandLine(std::span<const char* const> args);

// The help text: 17 lines, each padded with blanks to 74 characters.
std::string helpText();

// The version line printed by -V.
std::string versionText();

}  // namespace otfconvert
