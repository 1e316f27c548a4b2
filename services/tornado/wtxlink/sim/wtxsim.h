// The simulated target server behind platform/wtx.h, and the controls that tests use to set it
// up: target servers in a registry, each serving one simulated target with a sparse memory of
// 32-bit addresses in either byte order, a symbol table, a table of object modules that can be
// loaded and functions that can be called directly.  A test can make a chosen call fail with a
// chosen code and text, and read back which calls were made.
//
// Only tests and the simulated server use this header; the module sees platform/wtx.h alone.
#pragma once

#include "wtx.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#define WTXSIM_API __attribute__((visibility("default")))

namespace wtxsim {

// Error codes of the simulated server (besides WTX_ERR_API_REGISTRY_UNREACHABLE).
enum : WTX_ERROR_T {
    errInvalidHandle = 0x20001,
    errNotAttached,
    errAlreadyAttached,
    errNoServer,
    errNoRegistryEntry,
    errInvalidArgument,
    errSymbolNotFound,
    errModuleNotFound,
    errNoFunction,
    errMemoryAccess,
    errGopherSyntax,
    errGopherTapeFull,
    errGopherTooLong,
};

// A failure inside the simulated server: the code and text that the failing call leaves.
class WTXSIM_API Failure : public std::runtime_error {
  public:
    Failure(WTX_ERROR_T code, const std::string &text) : std::runtime_error(text), code(code) {}
    WTX_ERROR_T code;
};

// Target memory: 4 KiB pages, mapped when first written.  Page 0 is never mapped, so that
// reading through a null pointer fails as it does on the target.
class WTXSIM_API Memory {
  public:
    static constexpr uint32_t pageSize = 4096;

    // Writes bytes, mapping the pages they need; throws Failure for page 0 or the address wrap.
    void write(uint32_t address, std::string_view bytes);
    // Reads bytes; false when any of them is not mapped.
    bool read(uint32_t address, void *out, std::size_t count) const;

  private:
    using Page = std::array<uint8_t, pageSize>;
    const Page *page(uint32_t address) const;
    std::unordered_map<uint32_t, std::unique_ptr<Page>> pages_;
};

struct DirectCall {
    TGT_ADDR_T entry;
    std::array<TGT_ARG_T, 10> args;
};

struct ObjectModule {
    std::vector<std::string> undefined;                          // in the loader's order
    std::vector<std::pair<std::string, TGT_ADDR_T>> defines;     // entered when loaded
};

class WTXSIM_API Target {
  public:
    // byteOrder is WTX_ENDIAN_BIG, WTX_ENDIAN_LITTLE or WTX_ENDIAN_UNKNOWN (which stores
    // words most significant byte first).
    explicit Target(int byteOrder) : byteOrder_(byteOrder) {}

    int byteOrder() const { return byteOrder_; }
    Memory &memory() { return memory_; }
    const Memory &memory() const { return memory_; }

    // Word access in the target's byte order; readWord throws Failure on unmapped memory.
    uint32_t readWord(uint32_t address) const;
    void writeWord(uint32_t address, uint32_t value);
    std::string encodeWord(uint32_t value) const;

    void defineSymbol(const std::string &name, TGT_ADDR_T value) { symbols_[name] = value; }
    void removeSymbol(const std::string &name) { symbols_.erase(name); }
    std::optional<TGT_ADDR_T> symbol(const std::string &name) const;

    void defineModule(const std::string &fileName, ObjectModule module);
    const ObjectModule *module(const std::string &fileName) const;

    // A function that wtxDirectCall may call at `entry`, returning `result`; also a symbol.
    void defineFunction(const std::string &name, TGT_ADDR_T entry, TGT_INT_T result = 0);
    std::optional<TGT_INT_T> call(const DirectCall &call);

    const std::vector<DirectCall> &calls() const { return calls_; }
    int resets = 0;

  private:
    int byteOrder_;
    Memory memory_;
    std::map<std::string, TGT_ADDR_T> symbols_;
    std::map<std::string, ObjectModule> modules_;
    std::map<TGT_ADDR_T, TGT_INT_T> functions_;
    std::vector<DirectCall> calls_;
};

// Runs a memory-walk program on the target and returns the bytes of its answer, or throws
// Failure.  The program works on one 32-bit pointer:
//   a number (decimal or 0x hex) sets it;  +n adds n;  * loads the word it points to;
//   @ emits the word it points to and advances it by 4;  @b emits the byte and advances by 1;
//   ! emits the pointer itself;  $ emits the NUL-terminated text it points to;
//   { ... } repeats while the pointer is not 0 (tested before each round);
//   < ... > saves and restores the pointer (a > with nothing saved does nothing).
// Blanks between items are optional.  The answer is bounded by the tape's 16-bit length and
// the number of steps is bounded, so a cyclic list on the target cannot hang the server.
WTXSIM_API std::string evaluateGopher(std::string_view program, const Target &target);

constexpr std::size_t gopherStepLimit = 1'000'000;

// Controls of the simulated world.

struct LoggedCall {
    std::string call;    // e.g. "wtxGopherEval"
    std::string detail;  // the call's arguments as text (the program, the symbol name, ...)
};

// Forgets every server, connection, planned failure and logged call.
WTXSIM_API void reset();
// Adds a target server to the registry and returns its target.
WTXSIM_API Target &addServer(const std::string &name, int byteOrder,
                             const std::string &type = "tgtsvr",
                             const std::string &key = "rpc/0x1f4b/buildhost");
// The target of a server; throws std::out_of_range for an unknown name.
WTXSIM_API Target &server(const std::string &name);
WTXSIM_API void setRegistryReachable(bool reachable);
// Makes call `call` fail with `code` and `text` after `skip` more successful calls of it.
WTXSIM_API void failNext(const std::string &call, WTX_ERROR_T code, const std::string &text,
                         unsigned skip = 0);
// Cuts the answer of wtxGopherEval after `skip` more answers short, as a faulty server or link
// would: to its first `keep` bytes, or without its last -keep bytes when keep is negative.
WTXSIM_API void cutNextAnswer(long keep, unsigned skip = 0);
// Makes wtxGopherEval answer `bytes` after `skip` more answers, whatever the program, as a
// faulty or hostile target might; the program is not run.
WTXSIM_API void replaceNextAnswer(const std::string &bytes, unsigned skip = 0);
WTXSIM_API const std::vector<LoggedCall> &callLog();
WTXSIM_API void clearCallLog();
// Results handed out and not given back, counting those still held when their connection ended.
WTXSIM_API std::size_t resultsNotGivenBack();
WTXSIM_API std::size_t liveConnections();

}  // namespace wtxsim
