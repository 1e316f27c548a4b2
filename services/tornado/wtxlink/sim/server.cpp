// The calls of platform/wtx.h over the simulated world: a registry of target servers and the
// connections (handles) that tools open to them.
#include "wtxsim.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <list>

namespace {

using namespace wtxsim;

// A record handed out to a tool; it stays with the connection until given back.
struct Result {
    // The virtual destructor lets a unique_ptr<Result> delete the derived record together with the
    // strings it owns.
    virtual ~Result() = default;
    // The returned address is what the tool receives and also the key under which the connection
    // holds the result, so wtxResultFree finds it by that address.
    virtual void *record() = 0;
};

struct SymbolResult final : Result {
    // Owns the text that symbol.name points into.
    std::string name;
    WTX_SYMBOL symbol{};
    void *record() override { return &symbol; }
};

struct TapeResult final : Result {
    // Owns the bytes that tape.data points at.
    std::string bytes;
    WTX_GOPHER_TAPE tape{};
    void *record() override { return &tape; }
};

struct RegistryResult final : Result {
    // texts owns the strings that the entries point into, and the entries are chained through
    // pNext. Neither vector grows after the pointers are taken.
    std::vector<std::array<std::string, 3>> texts;
    std::vector<WTX_DESC_Q> entries;
    void *record() override { return entries.data(); }
};

struct LoadResult final : Result {
    std::string fileName;
    // names owns the strings that the undefined list points into, and the list is chained through
    // next.
    std::vector<std::string> names;
    std::vector<WTX_SYMBOL> undefined;
    WTX_LD_M_FILE_DESC desc{};
    void *record() override { return &desc; }
};

struct Server {
    // These are the three fields that wtxInfoQ matches against its patterns.
    std::string name, type, key;
    Target target;
};

// A tool's connection.  Its handle is a serial number that is never used again, so that a
// handle kept after its connection ended can never reach another connection.
struct Connection {
    // Points into World::servers, a std::list, so adding servers does not move it; reset clears
    // servers and connections together.
    Server *server = nullptr;  // attached target server
    // Holds the last failure on this connection; a successful call does not clear it.
    WTX_ERROR_T errorCode = 0;
    std::string errorText;
    // Keyed by the record address handed out, and owning each result until it is given back or the
    // connection ends.
    std::unordered_map<void *, std::unique_ptr<Result>> results;
};

struct PlannedFailure {
    // How many calls of this name pass before this failure is applied.
    unsigned skip;
    WTX_ERROR_T code;
    std::string text;
};

// A planned change of an answer: cut to `keep` bytes, or replaced by `bytes`.
struct PlannedAnswer {
    unsigned skip;
    // A negative keep drops that many bytes from the end, and the result is clamped to the
    // answer's size. With 10 bytes, keep -3 leaves 7, keep 20 leaves all 10, and keep -20 leaves
    // none.
    long keep;
    std::optional<std::string> bytes;
};

struct World {
    std::list<Server> servers;
    std::map<uintptr_t, Connection> connections;
    // Each wtxInitialize adds 0x10 first, so the first handle is 0x5a010. reset leaves this
    // counter alone, so handles keep growing across resets.
    uintptr_t lastHandle = 0x5a000;
    bool registryReachable = true;
    // Queued failures per call name, applied in order.
    std::map<std::string, std::deque<PlannedFailure>> plans;
    // One queue shared by replacements and cuts, consumed one entry per wtxGopherEval.
    std::deque<PlannedAnswer> answers;
    std::vector<LoggedCall> log;
    // The text of the latest failure for each code, which wtxErrToMsg returns.
    std::map<WTX_ERROR_T, std::string> codeTexts;
    // Results still held when their connection was terminated.
    std::size_t abandonedResults = 0;
    // Each load adds 0x120 before use, so the first id is 0x3a9030. reset does not rewind it.
    uint32_t nextModuleId = 0x3a8f10;
    // Error left by calls that had no valid connection to leave it in.
    WTX_ERROR_T errorCode = 0;
    std::string errorText;

    Connection *connection(HWTX handle) {
        // Unknown or terminated handles yield null.
        auto found = connections.find(reinterpret_cast<uintptr_t>(handle));
        return found == connections.end() ? nullptr : &found->second;
    }
};

World &world() {
    // A function-local static, built on first use.
    static World instance;
    return instance;
}

std::string hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

// Lets a null argument show in the call log as "(null)".
std::string shown(const char *text) { return text ? text : "(null)"; }

[[noreturn]] void fail(WTX_ERROR_T code, const std::string &text) {
    throw Failure(code, text);
}

// Runs one call: logs it, applies a planned failure, and turns a Failure into the call's
// failure value with the error left on the connection.
template <class R, class Body>
R run(const char *call, std::string detail, R failed, HWTX handle, bool needsTarget, Body body) {
    // The call is logged first, so failing calls appear too. The handle is checked before any
    // plan, so a bad handle does not use up a planned failure.
    World &w = world();
    w.log.push_back({call, std::move(detail)});
    Connection *c = w.connection(handle);
    try {
        if (!c)
            fail(errInvalidHandle, "invalid connection handle");
        auto plan = w.plans.find(call);
        // A plan applies even to an unattached connection, because it is checked before
        // needsTarget. Each call that reaches a plan lowers its skip by one.
        if (plan != w.plans.end() && !plan->second.empty()) {
            PlannedFailure &next = plan->second.front();
            if (next.skip > 0) {
                --next.skip;
            } else {
                PlannedFailure f = std::move(next);
                plan->second.pop_front();
                fail(f.code, f.text);
            }
        }
        if (needsTarget && !c->server)
            fail(errNotAttached, "connection is not attached to a target server");
        // Only Failure is caught here; any other exception from body leaves run.
        return body(*c);
    } catch (const Failure &f) {
        w.codeTexts[f.code] = f.what();
        // With no valid connection, the error is left in the world, where wtxErrGet and
        // wtxErrMsgGet find it for an unknown handle.
        if (c) {
            c->errorCode = f.code;
            c->errorText = f.what();
        } else {
            w.errorCode = f.code;
            w.errorText = f.what();
        }
        return failed;
    }
}

// Whether all of `text` matches a regular expression made of characters, '.' (any
// character) and '*' (any number of the item before); the registry's patterns use no more.
bool matches(const char *pattern, const char *text) {
    // Recursion over both strings, anchored at both ends. For example, "tg.*" against "tgA"
    // matches 't' and 'g', then ".*" takes "A".
    if (*pattern == '\0')
        return *text == '\0';
    // Tries zero repetitions first, then consumes one matching character and tries again, so the
    // shortest match is found first.
    if (pattern[1] == '*') {
        for (;; ++text) {
            if (matches(pattern + 2, text))
                return true;
            if (*text == '\0' || (*pattern != '.' && *pattern != *text))
                return false;
        }
    }
    if (*text != '\0' && (*pattern == '.' || *pattern == *text))
        return matches(pattern + 1, text + 1);
    return false;
}

// The next planned change of an answer, when it is due now.
std::optional<PlannedAnswer> dueChange() {
    // Each call lowers the front entry's skip by one until it reaches zero, and only then takes
    // the entry.
    auto &answers = world().answers;
    if (answers.empty())
        return std::nullopt;
    if (answers.front().skip > 0) {
        --answers.front().skip;
        return std::nullopt;
    }
    PlannedAnswer change = std::move(answers.front());
    answers.pop_front();
    return change;
}

// Puts a planned answer in place of running the program; false when none is due.  A planned
// cut stays planned for cutShort.
bool replacedAnswer(std::string &bytes) {
    auto &answers = world().answers;
    // This only looks at the front entry. A skipping entry or a cut is left for cutShort, so skip
    // still drops once per evaluation.
    if (answers.empty() || answers.front().skip > 0 || !answers.front().bytes)
        return false;
    // Here the front entry has skip zero and bytes, so dueChange surely returns it.
    bytes = std::move(*dueChange()->bytes);
    return true;
}

// Applies a planned cut to the bytes of an answer that the program made.
void cutShort(std::string &bytes) {
    std::optional<PlannedAnswer> cut = dueChange();
    if (!cut)
        return;
    long size = static_cast<long>(bytes.size());
    long keep = cut->keep;
    // For example, a size of 10 with keep -3 gives 7.
    bytes.resize(static_cast<std::size_t>(std::clamp(keep < 0 ? size + keep : keep, 0L, size)));
}

template <class R>
R *handOut(Connection &c, std::unique_ptr<R> result) {
    // The address is taken before the move; the object stays at the same heap location, so
    // pointers inside it remain valid.
    void *record = result->record();
    c.results.emplace(record, std::move(result));
    return static_cast<R *>(c.results[record].get());
}

}  // namespace

namespace wtxsim {

// lastHandle and nextModuleId are kept, so handles from before the reset stay invalid and are
// never handed out again.
void reset() {
    World &w = world();
    w.servers.clear();
    w.connections.clear();
    w.plans.clear();
    w.answers.clear();
    w.log.clear();
    w.codeTexts.clear();
    w.registryReachable = true;
    w.abandonedResults = 0;
    w.errorCode = 0;
    w.errorText.clear();
}

Target &addServer(const std::string &name, int byteOrder, const std::string &type,
                  const std::string &key) {
    // The returned reference stays valid until reset, because list elements never move. Names are
    // not checked for duplicates, and lookups take the first match.
    return world().servers.emplace_back(Server{name, type, key, Target(byteOrder)}).target;
}

Target &server(const std::string &name) {
    for (auto &s : world().servers)
        if (s.name == name)
            return s.target;
    // Throws std::out_of_range rather than a Failure, since this is not a WTX call.
    throw std::out_of_range("no target server named " + name);
}

void setRegistryReachable(bool reachable) { world().registryReachable = reachable; }

void failNext(const std::string &call, WTX_ERROR_T code, const std::string &text,
              unsigned skip) {
    // skip is the number of calls of this name that succeed before this failure.
    world().plans[call].push_back({skip, code, text});
}

void cutNextAnswer(long keep, unsigned skip) { world().answers.push_back({skip, keep, {}}); }

void replaceNextAnswer(const std::string &bytes, unsigned skip) {
    world().answers.push_back({skip, 0, bytes});
}

const std::vector<LoggedCall> &callLog() { return world().log; }
void clearCallLog() { world().log.clear(); }

// Counts results held by live connections plus those abandoned when connections were terminated.
std::size_t resultsNotGivenBack() {
    std::size_t count = world().abandonedResults;
    for (auto &[handle, c] : world().connections)
        count += c.results.size();
    return count;
}

std::size_t liveConnections() { return world().connections.size(); }

}  // namespace wtxsim

extern "C" {

// This call does not go through run because no handle exists yet, so its errors are left in the
// world.
STATUS wtxInitialize(HWTX *phWtx) {
    World &w = world();
    w.log.push_back({"wtxInitialize", ""});
    auto plan = w.plans.find("wtxInitialize");
    // The planned failure is checked before the null-pointer check, and it also records the code's
    // text.
    if (plan != w.plans.end() && !plan->second.empty()) {
        PlannedFailure &next = plan->second.front();
        if (next.skip > 0) {
            --next.skip;
        } else {
            w.errorCode = next.code;
            w.errorText = next.text;
            w.codeTexts[next.code] = next.text;
            plan->second.pop_front();
            return WTX_ERROR;
        }
    }
    if (!phWtx) {
        w.errorCode = errInvalidArgument;
        w.errorText = "no place for the handle";
        return WTX_ERROR;
    }
    w.lastHandle += 0x10;
    w.connections.emplace(w.lastHandle, Connection{});
    *phWtx = reinterpret_cast<HWTX>(w.lastHandle);
    return WTX_OK;
}

STATUS wtxTerminate(HWTX hWtx) {
    // Results never given back are counted as abandoned before the connection is erased.
    // Afterwards the handle is unknown, so error queries fall back to the world.
    return run("wtxTerminate", "", WTX_ERROR, hWtx, false, [&](Connection &c) {
        World &w = world();
        w.abandonedResults += c.results.size();
        w.connections.erase(reinterpret_cast<uintptr_t>(hWtx));
        return WTX_OK;
    });
}

STATUS wtxToolAttach(HWTX hWtx, const char *targetName, const char *toolName) {
    return run("wtxToolAttach", shown(targetName) + " " + shown(toolName), WTX_ERROR, hWtx, false,
               [&](Connection &c) {
                   if (c.server)
                       fail(errAlreadyAttached, "connection is already attached");
                   // A null targetName matches no server.
                   for (auto &s : world().servers)
                       if (targetName && s.name == targetName) {
                           c.server = &s;
                           return WTX_OK;
                       }
                   // fail throws, so control never falls off the end of the lambda.
                   fail(errNoServer, "target server not found");
               });
}

STATUS wtxToolDetach(HWTX hWtx) {
    return run("wtxToolDetach", "", WTX_ERROR, hWtx, true, [&](Connection &c) {
        c.server = nullptr;
        return WTX_OK;
    });
}

// This does not go through run, so no planned failure applies and no error is left.
BOOL32 wtxVerify(HWTX hWtx) {
    world().log.push_back({"wtxVerify", ""});
    return world().connection(hWtx) != nullptr;
}

WTX_DESC_Q *wtxInfoQ(HWTX hWtx, const char *namePat, const char *typePat, const char *keyPat) {
    std::string detail = shown(namePat) + " " + shown(typePat) + " " + shown(keyPat);
    return run("wtxInfoQ", detail, static_cast<WTX_DESC_Q *>(nullptr), hWtx, false, [&](Connection &c) {
        World &w = world();
        // An unreachable registry is reported before any missing pattern is.
        if (!w.registryReachable)
            fail(WTX_ERR_API_REGISTRY_UNREACHABLE, "registry unreachable");
        if (!namePat || !typePat || !keyPat)
            fail(errInvalidArgument, "missing pattern");
        auto result = std::make_unique<RegistryResult>();
        for (auto &s : w.servers)
            if (matches(namePat, s.name.c_str()) && matches(typePat, s.type.c_str()) &&
                matches(keyPat, s.key.c_str()))
                result->texts.push_back({s.name, s.type, s.key});
        // No match is a failure, not an empty list.
        if (result->texts.empty())
            fail(errNoRegistryEntry, "no registry entry matches");
        // The entries are sized only after texts is complete, so the string pointers taken below
        // stay valid.
        result->entries.resize(result->texts.size());
        for (std::size_t i = 0; i < result->texts.size(); ++i) {
            auto &e = result->entries[i];
            e.wpwrName = result->texts[i][0].data();
            e.wpwrType = result->texts[i][1].data();
            e.wpwrKey = result->texts[i][2].data();
            e.pNext = i + 1 < result->texts.size() ? &result->entries[i + 1] : nullptr;
        }
        // The head of the chain is the record, so freeing it gives back the whole list.
        return handOut(c, std::move(result))->entries.data();
    });
}

WTX_LD_M_FILE_DESC *wtxObjModuleLoad(HWTX hWtx, WTX_LD_M_FILE_DESC *pFileDesc) {
    std::string detail = "(null)";
    if (pFileDesc)
        detail = shown(pFileDesc->filename) + " loadFlag=" + std::to_string(pFileDesc->loadFlag) +
                 " moduleId=" + std::to_string(pFileDesc->moduleId) +
                 " nSections=" + std::to_string(pFileDesc->nSections) +
                 (pFileDesc->section ? " section" : "");
    return run("wtxObjModuleLoad", detail, static_cast<WTX_LD_M_FILE_DESC *>(nullptr), hWtx, true,
               [&](Connection &c) {
                   if (!pFileDesc || !pFileDesc->filename)
                       fail(errInvalidArgument, "no object module named");
                   Target &target = c.server->target;
                   const ObjectModule *module = target.module(pFileDesc->filename);
                   if (!module)
                       fail(errModuleNotFound, "object module not found");
                   // The module's symbols are defined before the result is built. Loading the same
                   // file twice gets a new moduleId each time.
                   for (auto &[name, value] : module->defines)
                       target.defineSymbol(name, value);

                   auto result = std::make_unique<LoadResult>();
                   result->fileName = pFileDesc->filename;
                   result->names = module->undefined;
                   result->undefined.resize(result->names.size());
                   for (std::size_t i = 0; i < result->names.size(); ++i) {
                       result->undefined[i].name = result->names[i].data();
                       result->undefined[i].next =
                           i + 1 < result->names.size() ? &result->undefined[i + 1] : nullptr;
                   }
                   WTX_LD_M_FILE_DESC &d = result->desc;
                   d.filename = result->fileName.data();
                   d.loadFlag = pFileDesc->loadFlag;
                   d.moduleId = world().nextModuleId += 0x120;
                   // The list is null when nothing is undefined.
                   d.undefSymList.pSymbol = result->undefined.empty() ? nullptr
                                                                      : result->undefined.data();
                   return &handOut(c, std::move(result))->desc;
               });
}

WTX_SYMBOL *wtxSymFind(HWTX hWtx, const char *symName, TGT_ADDR_T symValue, BOOL32 exactName,
                       uint8_t symType, uint8_t typeMask) {
    std::string detail = shown(symName) + " " + std::to_string(symValue) + " " +
                         std::to_string(exactName) + " " + std::to_string(symType) + " " +
                         std::to_string(typeMask);
    return run("wtxSymFind", detail, static_cast<WTX_SYMBOL *>(nullptr), hWtx, true,
               [&](Connection &c) {
                   if (!symName)
                       fail(errInvalidArgument, "no symbol named");
                   // Only symName is used in the search; the other arguments only appear in the
                   // log.
                   auto value = c.server->target.symbol(symName);
                   if (!value)
                       fail(errSymbolNotFound, "symbol not found");
                   auto result = std::make_unique<SymbolResult>();
                   result->name = symName;
                   result->symbol.name = result->name.data();
                   result->symbol.value = *value;
                   return &handOut(c, std::move(result))->symbol;
               });
}

WTX_GOPHER_TAPE *wtxGopherEval(HWTX hWtx, const char *inputString) {
    return run("wtxGopherEval", shown(inputString), static_cast<WTX_GOPHER_TAPE *>(nullptr), hWtx,
               true, [&](Connection &c) {
                   if (!inputString)
                       fail(errInvalidArgument, "no gopher program");
                   auto result = std::make_unique<TapeResult>();
                   // A replacement stands in for the run, so no target memory is read. A cut is
                   // applied only to an answer the program made.
                   if (!replacedAnswer(result->bytes)) {
                       result->bytes = evaluateGopher(inputString, c.server->target);
                       cutShort(result->bytes);
                   }
                   // Only a replacement can reach this check, since the evaluator keeps the tape
                   // within UINT16_MAX and a cut only shrinks it.
                   if (result->bytes.size() > UINT16_MAX)
                       fail(errGopherTapeFull, "gopher tape full");
                   result->tape.len = static_cast<uint16_t>(result->bytes.size());
                   result->tape.data = result->bytes.data();
                   return &handOut(c, std::move(result))->tape;
               });
}

STATUS wtxResultFree(HWTX hWtx, void *pResult) {
    char detail[32];
    std::snprintf(detail, sizeof detail, "%p", pResult);
    return run("wtxResultFree", detail, WTX_ERROR, hWtx, false, [&](Connection &c) {
        // Only this connection's results can be given back, and giving one back twice fails the
        // second time.
        if (c.results.erase(pResult) == 0)
            fail(errInvalidArgument, "not a result held by this connection");
        return WTX_OK;
    });
}

STATUS wtxDirectCall(HWTX hWtx, TGT_ADDR_T entry, void *pRetVal, TGT_ARG_T arg0, TGT_ARG_T arg1,
                     TGT_ARG_T arg2, TGT_ARG_T arg3, TGT_ARG_T arg4, TGT_ARG_T arg5,
                     TGT_ARG_T arg6, TGT_ARG_T arg7, TGT_ARG_T arg8, TGT_ARG_T arg9) {
    DirectCall call{entry, {arg0, arg1, arg2, arg3, arg4, arg5, arg6, arg7, arg8, arg9}};
    std::string detail = hex(entry);
    for (TGT_ARG_T a : call.args)
        detail += " " + hex(a);
    return run("wtxDirectCall", detail, WTX_ERROR, hWtx, true, [&](Connection &c) {
        auto result = c.server->target.call(call);
        if (!result)
            fail(errNoFunction, "no function at " + hex(entry));
        // pRetVal may be null, and when present it is written as a TGT_INT_T.
        if (pRetVal)
            *static_cast<TGT_INT_T *>(pRetVal) = *result;
        return WTX_OK;
    });
}

STATUS wtxTargetReset(HWTX hWtx) {
    return run("wtxTargetReset", "", WTX_ERROR, hWtx, true, [&](Connection &c) {
        // This only counts the reset on the target.
        ++c.server->target.resets;
        return WTX_OK;
    });
}

int wtxTargetEndianGet(HWTX hWtx) {
    // An unattached connection yields WTX_ENDIAN_UNKNOWN, which renderAnswer then treats as a byte
    // order that is not little-endian.
    return run("wtxTargetEndianGet", "", WTX_ENDIAN_UNKNOWN, hWtx, true,
               [&](Connection &c) { return c.server->target.byteOrder(); });
}

WTX_ERROR_T wtxErrGet(HWTX hWtx) {
    Connection *c = world().connection(hWtx);
    return c ? c->errorCode : world().errorCode;
}

const char *wtxErrMsgGet(HWTX hWtx) {
    Connection *c = world().connection(hWtx);
    return c ? c->errorText.c_str() : world().errorText.c_str();
}

const char *wtxErrToMsg(HWTX, WTX_ERROR_T errCode) {
    // The handle is ignored. An unknown code gets an "unknown error" text stored, so the returned
    // pointer lasts until that code's text is replaced or reset clears it.
    auto &texts = world().codeTexts;
    auto found = texts.find(errCode);
    if (found == texts.end())
        found = texts.emplace(errCode, "unknown error " + hex(errCode)).first;
    return found->second.c_str();
}

}  // extern "C"
