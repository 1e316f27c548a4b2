/*
 * Converts the records of an OTF trace into a sequence diagram document, or into a short summary
 * in analyse mode. registerHandlers gives the library a static handler per record type with this
 * object as first argument. Handlers run their work through guarded, which turns out-of-memory
 * exceptions and output failure into a sticky stop answered with OTF_RETURN_ABORT. Definitions
 * fill the name tables of shown processes and groups and the function table. Each event passes
 * eventPrologue, which numbers it, applies the record and time windows and writes the diagram
 * header before the first event inside. begin precedes reading the trace and finish follows it.
 */
#include "Converter.h"

#include "XmlText.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace otfconvert {

namespace {

// The library hands a null name for a definition without one.
std::string_view nameOf(const char* name) { return name ? std::string_view(name) : std::string_view(); }

// With no list the option was not given and every id is shown; a list that names no id shows
// nothing.
bool shown(const std::optional<IdSet>& list, uint32_t id) { return !list || list->contains(id); }

constexpr char rowEnd[] = "</MscEventRow>\n";

// Id 0 never gets a lifeline.
std::vector<uint32_t> lifelineIds(const IdMap<std::string>& names) {
    std::vector<uint32_t> ids = names.sortedIds();
    // Only the first id is tested, so id 0 is dropped when sortedIds puts it first.
    if (!ids.empty() && ids.front() == 0) ids.erase(ids.begin());
    return ids;
}

// Registers `handler` for `recordType`, checked against the library's type for that record.
template <typename LibraryType, typename Handler>
void setHandler(OTF_HandlerArray* handlers, Handler* handler, uint32_t recordType, void* first) {
    // A handler whose signature differs from the library's typedef fails to compile here; the
    // casts below would accept any function pointer.
    static_assert(std::is_same_v<Handler, LibraryType>, "handler does not match the record");
    auto generic = reinterpret_cast<void (*)()>(handler);
    OTF_HandlerArray_setHandler(handlers, reinterpret_cast<OTF_FunctionPointer*>(generic), recordType);
    OTF_HandlerArray_setFirstHandlerArg(handlers, first, recordType);
}

}  // namespace

// Only the filtering settings are copied; buffer size, open-file limit and trace name are not used
// by the converter.
Converter::Converter(const Settings& settings, Output& out) : out_(out) {
    ctx_.firstRecord = settings.firstRecord;
    ctx_.lastRecord = settings.lastRecord;
    ctx_.firstTime = settings.firstTime;
    ctx_.lastTime = settings.lastTime;
    ctx_.processList = settings.processList;
    ctx_.groupList = settings.groupList;
    ctx_.analyse = settings.analyse;
}

void Converter::registerHandlers(OTF_HandlerArray* h) {
    setHandler<OTF_Handler_DefTimerResolution>(h, handleDefTimerResolution, OTF_DEFTIMERRESOLUTION_RECORD, this);
    setHandler<OTF_Handler_DefProcessGroup>(h, handleDefProcessGroup, OTF_DEFPROCESSGROUP_RECORD, this);
    setHandler<OTF_Handler_DefProcess>(h, handleDefProcess, OTF_DEFPROCESS_RECORD, this);
    setHandler<OTF_Handler_DefFunctionGroup>(h, handleDefFunctionGroup, OTF_DEFFUNCTIONGROUP_RECORD, this);
    setHandler<OTF_Handler_DefFunction>(h, handleDefFunction, OTF_DEFFUNCTION_RECORD, this);
    setHandler<OTF_Handler_Enter>(h, handleEnter, OTF_ENTER_RECORD, this);
    setHandler<OTF_Handler_Leave>(h, handleLeave, OTF_LEAVE_RECORD, this);
    setHandler<OTF_Handler_SendMsg>(h, handleSendMsg, OTF_SEND_RECORD, this);
    setHandler<OTF_Handler_RecvMsg>(h, handleRecvMsg, OTF_RECEIVE_RECORD, this);
    setHandler<OTF_Handler_BeginProcess>(h, handleBeginProcess, OTF_BEGINPROCESS_RECORD, this);
    setHandler<OTF_Handler_EndProcess>(h, handleEndProcess, OTF_ENDPROCESS_RECORD, this);
}

void Converter::begin() {
    // Analyse mode prints plain lines and no XML at all.
    if (ctx_.analyse) return;
    out_ << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n"
            "<!DOCTYPE Diagram SYSTEM \"orvoDiagram.dtd\">\n\n"
            "<MscDiagram>\n";
}

void Converter::finish() {
    if (ctx_.analyse) {
        out_ << "total_events:" << ctx_.eventCount << "\nmin_time:" << ctx_.minTime
             << "\nmax_time:" << ctx_.maxTime << "\n";
        return;
    }
    // The document type wants a lifeline ordering even when no event passed the windows.
    if (!headerWritten_) writeLifelineOrdering();
    out_ << "</MscDiagram>\n";
}

// Runs a handler body; the reader is C and must not see an exception.
template <typename Body>
int Converter::guarded(void* ctx, Body body) {
    Converter& self = *static_cast<Converter*>(ctx);
    try {
        body(self);
        // stopRequested_ is never cleared, so once it is set every later guarded handler returns
        // abort.
        if (self.out_.failed()) self.stopRequested_ = true;
    } catch (const std::bad_alloc&) {
        self.outOfMemory_ = self.stopRequested_ = true;
    } catch (const std::length_error&) {
        self.outOfMemory_ = self.stopRequested_ = true;
    }
    return self.stopRequested_ ? OTF_RETURN_ABORT : OTF_RETURN_OK;
}

// ---- definitions ----

int Converter::handleDefTimerResolution(void*, uint32_t, uint64_t, OTF_KeyValueList*) {
    return OTF_RETURN_OK;
}

int Converter::handleDefProcessGroup(void*, uint32_t, uint32_t, const char*, uint32_t,
                                     const uint32_t*, OTF_KeyValueList*) {
    return OTF_RETURN_OK;
}

int Converter::handleDefProcess(void* ctx, uint32_t, uint32_t process, const char* name, uint32_t,
                                OTF_KeyValueList*) {
    return guarded(ctx, [&](Converter& c) { c.defineProcess(process, name); });
}

int Converter::handleDefFunctionGroup(void* ctx, uint32_t, uint32_t group, const char* name,
                                      OTF_KeyValueList*) {
    return guarded(ctx, [&](Converter& c) { c.defineFunctionGroup(group, name); });
}

int Converter::handleDefFunction(void* ctx, uint32_t, uint32_t function, const char* name,
                                 uint32_t group, uint32_t, OTF_KeyValueList*) {
    return guarded(ctx, [&](Converter& c) { c.defineFunction(function, name, group); });
}

void Converter::defineProcess(uint32_t process, const char* name) {
    if (ctx_.analyse) {
        out_ << "process:" << process << ':' << nameOf(name) << '\n';
    } else if (shown(ctx_.processList, process)) {
        processNames_.assign(process, attributeText(nameOf(name)));
    }
}

void Converter::defineFunctionGroup(uint32_t group, const char* name) {
    if (ctx_.analyse) {
        out_ << "function_group:" << group << ':' << nameOf(name) << '\n';
    } else if (shown(ctx_.groupList, group)) {
        groupNames_.assign(group, attributeText(nameOf(name)));
    }
}

void Converter::defineFunction(uint32_t function, const char* name, uint32_t group) {
    if (ctx_.analyse) return;
    // Functions are kept whatever their group; the group filter applies when an event uses the
    // function.
    functions_.assign(function, Function{group, attributeText(nameOf(name))});
}

// ---- events ----

Converter::Placement Converter::eventPrologue(uint64_t time) {
    // Counting comes before the window test, so records are numbered from 1. Only enter, leave,
    // send, receive and process-end events come here.
    ++ctx_.eventCount;
    if (ctx_.analyse) {
        ctx_.maxTime = std::max(ctx_.maxTime, time);
        ctx_.minTime = std::min(ctx_.minTime, time);
        return Placement::Counted;
    }
    // Example: with --num 3 5 the third to fifth events are Inside and the first two Outside; a
    // time window narrows this further without changing the numbering.
    if (ctx_.eventCount < ctx_.firstRecord || ctx_.eventCount > ctx_.lastRecord ||
        time < ctx_.firstTime || time > ctx_.lastTime)
        return Placement::Outside;
    // Only the first Inside event writes the header, so the header row carries that event's time.
    writeDiagramHeader(time);
    return Placement::Inside;
}

void Converter::afterEvent() {
    // No later event can fall into the record window: the rest of the trace need not be read.
    if (!ctx_.analyse && ctx_.eventCount >= ctx_.lastRecord) stopRequested_ = true;
}

int Converter::handleEnter(void* ctx, uint64_t time, uint32_t function, uint32_t process, uint32_t,
                           OTF_KeyValueList*) {
    return guarded(ctx, [&](Converter& c) {
        // Outside events are only counted and write nothing.
        if (c.eventPrologue(time) == Placement::Inside) c.operation(time, function, process, true);
        c.afterEvent();
    });
}

int Converter::handleLeave(void* ctx, uint64_t time, uint32_t function, uint32_t process, uint32_t,
                           OTF_KeyValueList*) {
    return guarded(ctx, [&](Converter& c) {
        if (c.eventPrologue(time) == Placement::Inside) c.operation(time, function, process, false);
        c.afterEvent();
    });
}

int Converter::handleSendMsg(void* ctx, uint64_t time, uint32_t sender, uint32_t receiver,
                             uint32_t, uint32_t tag, uint32_t length, uint32_t,
                             OTF_KeyValueList*) {
    return guarded(ctx, [&](Converter& c) {
        c.message(c.eventPrologue(time), time, true, sender, receiver, tag, length);
        c.afterEvent();
    });
}

int Converter::handleRecvMsg(void* ctx, uint64_t time, uint32_t receiver, uint32_t sender,
                             uint32_t, uint32_t tag, uint32_t length, uint32_t,
                             OTF_KeyValueList*) {
    return guarded(ctx, [&](Converter& c) {
        // The receive record arrives with the receiver first, so the two are passed on in sender,
        // receiver order.
        c.message(c.eventPrologue(time), time, false, sender, receiver, tag, length);
        c.afterEvent();
    });
}

int Converter::handleBeginProcess(void*, uint64_t, uint32_t, OTF_KeyValueList*) {
    return OTF_RETURN_OK;
}

int Converter::handleEndProcess(void* ctx, uint64_t time, uint32_t process, OTF_KeyValueList*) {
    return guarded(ctx, [&](Converter& c) {
        if (c.eventPrologue(time) == Placement::Inside) c.endProcess(time, process);
        c.afterEvent();
    });
}

void Converter::operation(uint64_t time, uint32_t function, uint32_t process, bool call) {
    // An event is drawn only when its process is shown, its function was defined and the
    // function's group is shown.
    if (!processNames_.contains(process)) return;
    const Function* f = functions_.find(function);
    if (!f || !groupNames_.contains(f->group)) return;
    // The function name is written into the row, so its length is reserved on top of rowRoom.
    Output::Room room = row(time, f->name.size());
    room << "<MscEvent lifeline_ids=\"_FG_" << f->group << " _LL_" << process;
    if (call)
        room << "\" event_type=\"OPERATION_CALL\" color=\"#000000\" text=\"" << f->name << "\"/>\n";
    else
        room << "\" event_type=\"OPERATION_RETURN\" color=\"#000000\" text=\"(" << f->name << ")\"/>\n";
    room << rowEnd;
}

void Converter::message(Placement placement, uint64_t time, bool send, uint32_t sender,
                        uint32_t receiver, uint32_t tag, uint32_t length) {
    // Analyse mode does no pairing.
    if (placement == Placement::Counted) return;
    // Every message is paired, shown or not: a send of a hidden process still takes its link
    // number, and a message outside the windows pairs unnumbered, so that its partner inside
    // does not take another message's link.
    bool inside = placement == Placement::Inside;
    uint32_t link = send ? links_.send(time, sender, receiver, tag, inside)
                         : links_.receive(time, sender, receiver, tag, inside);
    uint32_t lifeline = send ? sender : receiver;
    // The link is taken before this test, so hidden and outside messages keep the numbering of the
    // shown ones in step.
    if (!inside || !processNames_.contains(lifeline)) return;
    Output::Room room = row(time);
    room << "<MscEvent lifeline_ids=\"_LL_" << lifeline;
    if (send)
        room << "\" event_type=\"MESSAGE_SEND\"";
    else
        room << "\" event_type=\"MESSAGE_RECEIVE\"";
    room << " color=\"#000000\" text=\"" << tag << '(' << length << ")\" identifier=\"_LNK_" << link
         << "\"/>\n" << rowEnd;
}

void Converter::endProcess(uint64_t time, uint32_t process) {
    if (!processNames_.contains(process)) return;
    row(time) << "<MscEvent lifeline_ids=\"_LL_" << process
              << "\" event_type=\"PROCESS_END\" color=\"#000000\"/>\n" << rowEnd;
}

// ---- diagram ----

void Converter::writeLifelineOrdering() {
    // Process lifelines come first and then function-group lifelines, with the ids of each kind
    // listed in sortedIds order without id 0 and separated by single blanks. With no names the
    // attribute is written empty.
    out_ << "<LifelineOrdering identifiers=\"";
    const char* separator = "";
    for (uint32_t id : lifelineIds(processNames_)) {
        out_ << separator << "_LL_" << id;
        separator = " ";
    }
    for (uint32_t id : lifelineIds(groupNames_)) {
        out_ << separator << "_FG_" << id;
        separator = " ";
    }
    out_ << "\"/>\n";
}

void Converter::writeDiagramHeader(uint64_t time) {
    if (headerWritten_) return;
    // The ordering comes before the first row, and the row that follows starts every lifeline at
    // the time of the first shown event.
    writeLifelineOrdering();
    row(time);
    for (uint32_t id : lifelineIds(processNames_))
        out_ << "<MscEvent lifeline_ids=\"_LL_" << id
             << "\" event_type=\"PROCESS_START\" color=\"#000000\" text=\"" << *processNames_.find(id)
             << "\" background=\"#ffffff\"/>\n";
    for (uint32_t id : lifelineIds(groupNames_))
        out_ << "<MscEvent lifeline_ids=\"_FG_" << id
             << "\" event_type=\"PROCESS_START\" color=\"#000000\" text=\"" << *groupNames_.find(id)
             << "\" background=\"#ffffff\"/>\n";
    out_ << rowEnd;
    headerWritten_ = true;
}

Output::Room Converter::row(uint64_t time, size_t namesSize) {
    // The row is left open: the caller writes its events and then rowEnd.
    Output::Room room = out_.room(rowRoom + namesSize);
    room << "<MscEventRow>\n<MscEvent event_type=\"ABSOLUTE_TIME\" color=\"#000000\" text=\"" << time
         << "\"/>\n";
    return room;
}

}  // namespace otfconvert
