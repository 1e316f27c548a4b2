// The trace record handlers: name tables, selection of events, message links and the rows of
// the sequence-chart diagram (or the summary of analyse mode).
#pragma once

#include "CommandLine.h"
#include "IdMap.h"
#include "LinkPairing.h"
#include "Output.h"

#include <open-trace-format/otf.h>

#include <cstdint>
#include <optional>
#include <string>

namespace otfconvert {

// What every handler reads and updates; it lives for the whole run.
struct ConvertContext {
    uint64_t eventCount = 0;  // enter, leave, send, receive and process-end records seen
    uint64_t firstRecord = 0;
    uint64_t lastRecord = UINT64_MAX;
    uint64_t firstTime = 0;
    uint64_t lastTime = UINT64_MAX;
    std::optional<IdSet> processList;  // none: all processes are shown
    std::optional<IdSet> groupList;    // none: all function groups are shown
    bool analyse = false;
    uint64_t minTime = UINT64_MAX;  // analyse mode: smallest event time
    uint64_t maxTime = 0;           // analyse mode: largest event time
};

class Converter {
public:
    Converter(const Settings& settings, Output& out);

    // Registers the handlers with this converter as their first argument.
    void registerHandlers(OTF_HandlerArray* handlers);

    // Writes the document head (conversion) or nothing (analyse mode).
    void begin();
    // Writes the document tail (conversion) or the summary (analyse mode).
    void finish();

    // True when a handler asked the reader to stop: the record window is over, the output
    // failed or memory ran out. Only the last two are failures.
    bool stopRequested() const { return stopRequested_; }
    bool outOfMemory() const { return outOfMemory_; }

    const ConvertContext& context() const { return ctx_; }
    // The slots and entries that finding every id and message key present once in the name tables
    // and the message queues passes, in all: the work of their look-ups.
    size_t findCost() const {
        return processNames_.findCost() + groupNames_.findCost() + functions_.findCost() + links_.findCost();
    }

    // The handlers, in the form the reader calls them.
    static int handleDefTimerResolution(void* ctx, uint32_t stream, uint64_t ticksPerSecond,
                                        OTF_KeyValueList* list);
    static int handleDefProcessGroup(void* ctx, uint32_t stream, uint32_t group, const char* name,
                                     uint32_t memberCount, const uint32_t* members,
                                     OTF_KeyValueList* list);
    static int handleDefProcess(void* ctx, uint32_t stream, uint32_t process, const char* name,
                                uint32_t parent, OTF_KeyValueList* list);
    static int handleDefFunctionGroup(void* ctx, uint32_t stream, uint32_t group, const char* name,
                                      OTF_KeyValueList* list);
    static int handleDefFunction(void* ctx, uint32_t stream, uint32_t function, const char* name,
                                 uint32_t group, uint32_t source, OTF_KeyValueList* list);
    static int handleEnter(void* ctx, uint64_t time, uint32_t function, uint32_t process,
                           uint32_t source, OTF_KeyValueList* list);
    static int handleLeave(void* ctx, uint64_t time, uint32_t function, uint32_t process,
                           uint32_t source, OTF_KeyValueList* list);
    static int handleSendMsg(void* ctx, uint64_t time, uint32_t sender, uint32_t receiver,
                             uint32_t group, uint32_t tag, uint32_t length, uint32_t source,
                             OTF_KeyValueList* list);
    static int handleRecvMsg(void* ctx, uint64_t time, uint32_t receiver, uint32_t sender,
                             uint32_t group, uint32_t tag, uint32_t length, uint32_t source,
                             OTF_KeyValueList* list);
    static int handleBeginProcess(void* ctx, uint64_t time, uint32_t process,
                                  OTF_KeyValueList* list);
    static int handleEndProcess(void* ctx, uint64_t time, uint32_t process, OTF_KeyValueList* list);

private:
    struct Function {
        uint32_t group;
        std::string name;  // ready for an attribute value
    };

    template <typename Body>
    static int guarded(void* ctx, Body body);

    void defineProcess(uint32_t process, const char* name);
    void defineFunctionGroup(uint32_t group, const char* name);
    void defineFunction(uint32_t function, const char* name, uint32_t group);

    // Where an event stands: analyse mode only counts it; outside the windows it is not drawn,
    // but its message is still paired.
    enum class Placement { Counted, Outside, Inside };
    Placement eventPrologue(uint64_t time);
    void afterEvent();
    void operation(uint64_t time, uint32_t function, uint32_t process, bool call);
    // A send (drawn on the sender) or a receive (drawn on the receiver).
    void message(Placement placement, uint64_t time, bool send, uint32_t sender, uint32_t receiver,
                 uint32_t tag, uint32_t length);
    void endProcess(uint64_t time, uint32_t process);

    void writeLifelineOrdering();
    void writeDiagramHeader(uint64_t time);
    // Starts a row with its time line; the event line and the row's end follow in the room
    // returned, which holds the text of any row besides `namesSize` bytes of names.
    Output::Room row(uint64_t time, size_t namesSize = 0);
    static constexpr size_t rowRoom = 512;

    ConvertContext ctx_;
    Output& out_;
    // Names of the shown processes and function groups, and of every function, by id.
    IdMap<std::string> processNames_;
    IdMap<std::string> groupNames_;
    IdMap<Function> functions_;
    LinkPairing links_;
    bool headerWritten_ = false;
    bool stopRequested_ = false;
    bool outOfMemory_ = false;
};

}  // namespace otfconvert
