// Readers of the Velkar runtime's tables on the target.  Each sends a memory-walk program to
// the target server, renders the answer and cuts it into fields.  The offsets in the programs
// are those of the runtime's and the kernel's records; the programs are sent as written.
#include "module.h"

#include <vector>

namespace wtxlink {

namespace {

// The fields of a rendering picked by position, counted from 0, empty fields included; a
// field beyond the last is empty.
class Record {
  public:
    explicit Record(std::string_view rendering) : fields_(fieldsByPosition(rendering)) {}

    const std::string &text(std::size_t n) const { return n < fields_.size() ? fields_[n] : none_; }
    uint32_t word(std::size_t n) const { return wordOf(text(n)); }
    int32_t number(std::size_t n) const { return static_cast<int32_t>(word(n)); }

  private:
    std::vector<std::string> fields_;
    std::string none_;
};

// "gopher error in <where>: <error>"
GopherMessage gopherError(const char *where) {
    return [where](const std::string &, const std::string &error) {
        return format("gopher error in %s: %s", where, error.c_str());
    };
}

// A text of the host that goes into a program must be a target address, so that it cannot
// change what the program does; anything else fails as the program would.
void requireAddress(const char *text, const std::string &program, const GopherMessage &onFailure) {
    if (!isTargetAddress(text))
        throw Failure(onFailure(program, format("not a target address: \"%s\"", text)));
}

// Runs a program whose text holds the host's address text.
std::string queryAt(const char *address, const std::string &program,
                    const GopherMessage &onFailure, const char *where) {
    requireAddress(address, program, onFailure);
    return query(program, onFailure, where);
}

const char *argumentText(PyObject *args) {
    const char *value;
    if (!PyArg_ParseTuple(args, "s", &value))
        throw PythonError{};
    return value;
}

// The values of a list reader, one after another.
std::vector<std::string> listQuery(const std::string &program, const char *where) {
    return splitFields(query(program, gopherError(where), where));
}

}  // namespace

std::string query(const std::string &program, const GopherMessage &onFailure, const char *where) {
    Held<WTX_GOPHER_TAPE> answer(wtxGopherEval(wtxh, program.c_str()));
    if (!answer)
        throw Failure(onFailure(program, lastErrorText()));
    std::string rendering;
    if (answer->len > 0)
        formatResult(answer.get(), rendering);
    if (!answer.giveBack())
        throw Failure(withErrorCode(format("wtxResultFree unsuccessfull in %s", where)));
    return rendering;
}

PyObject *getTraceInfo(PyObject *) {
    Record trace(query(format("0x%x @ 0x%x { @ @ @ @ @ 0 }", globalVxTicksAddress,
                              globalTraceInfoAddress),
                       gopherError("getTraceInfo"), "getTraceInfo"));
    return listOf(integer(trace.number(0)),                 // systemTime
                  integer(trace.number(1)),                 // traceEventId
                  text(trace.text(2)),                      // traceParam1
                  text(format("%d", trace.number(3))),      // traceParam2
                  text(trace.text(4)),                      // involvedSdlInstanceId
                  integer(trace.number(5)))                 // sdlProcessNumber
        .release();
}

PyObject *getMessageInformation(PyObject *args) {
    const char *message = argumentText(args);
    GopherMessage onFailure = gopherError("getMessageInformation");
    Record info(queryAt(message, format("%s { @ @ @ +0x004 @ @ 0 }", message), onFailure,
                        "getMessageInformation"));
    return listOf(text(info.text(0)),      // signalId
                  text(info.text(1)),      // timerUniqueId
                  text(info.text(2)),      // messageUniqueId
                  integer(info.number(3)), // signalParameterLength
                  text(info.text(4)))      // signalParameterAddress
        .release();
}

PyObject *getProcessInformation(PyObject *args) {
    const char *task = argumentText(args);
    if (!*task)
        return listOf(text("Unknown"), integer(0)).release();
    GopherMessage onFailure = gopherError("getProcessInformation");
    Record info(queryAt(task, format("%s <+0x040 @> <+0x034 *$> ", task), onFailure,
                        "getProcessInformation"));
    return listOf(text(info.text(1)), integer(info.number(0))).release();  // name, priority
}

PyObject *wtxListProcess(PyObject *) {
    std::vector<std::string> values = listQuery(
        format("0x%x * { <+0x008 @> <* +0x040 @> <+0x004 @> +0x028 * }", globalProcessInfoAddress),
        "wtxListProcess");
    Ref processes = newList();
    for (std::size_t i = 0; i + 2 < values.size(); i += 3) {
        // tokenTID, tokenTaskNumber, tokenPriority
        append(processes, listOf(text(values[i]), text(values[i + 2]), text(values[i + 1])));
    }
    return processes.release();
}

PyObject *wtxGetProcessInstanceQueueId(PyObject *args) {
    argumentText(args);  // accepted, not used
    std::vector<std::string> values =
        listQuery(format("0x%x @", globalProcessInfoAddress), "wtxGetProcessInstanceQueueId");
    return text(values.empty() ? "N/A" : values[0]).release();
}

PyObject *wtxGetProcessInstanceRtosId(PyObject *args) {
    std::string sdlId = argumentText(args);
    const char *where = "wtxGetProcessInstanceRtosId";
    GopherMessage onFailure = [](const std::string &program, const std::string &error) {
        return format("gopher error in wtxGetProcessInstanceRtosId:\n  Cmd: %s,\n  Result: %s,\n"
                      "  Error msg: %s",
                      program.c_str(), "(no answer)", error.c_str());
    };
    std::vector<std::string> values = splitFields(
        query(format("0x%x * { < +0x008 @ > < @ > +0x028 * }", globalProcessInfoAddress),
              onFailure, where));
    for (std::size_t i = 0; i + 1 < values.size(); i += 2)
        if (values[i] == sdlId)
            return text(values[i + 1]).release();
    return text("N/A").release();
}

PyObject *wtxGetMessageQueueContents(PyObject *args) {
    const char *queue = argumentText(args);
    GopherMessage onFailure = [](const std::string &program, const std::string &error) {
        return format("gopher error in wtxGetMessageQueueContents: cmd: %s, Error message: %s",
                      program.c_str(), error.c_str());
    };
    std::vector<std::string> values = splitFields(
        queryAt(queue, format("%s * <+0x004 * { <+0x008 !> <+0x004 @> *} >", queue), onFailure,
                "wtxGetMessageQueueContents"));
    Ref messages = newList();
    for (std::size_t i = 0; i + 1 < values.size(); i += 2)
        append(messages, listOf(text(values[i]), text(values[i + 1])));  // address, length
    return messages.release();
}

PyObject *wtxGetProcessInstanceSystemState(PyObject *args) {
    const char *task = argumentText(args);
    GopherMessage onFailure = [](const std::string &program, const std::string &error) {
        return format("gopher error in wtxGetProcessInstanceSystemState: Cmd: %s, Error: %s",
                      program.c_str(), error.c_str());
    };
    Record state(queryAt(task, format("%s +0x03C @ >", task), onFailure,
                         "wtxGetProcessInstanceSystemState"));
    return integer(state.number(0)).release();
}

PyObject *wtxGetProcessInstanceSdlState(PyObject *args) {
    std::string sdlId = argumentText(args);
    std::vector<std::string> values =
        listQuery(format("0x%x * { <<+0x008 @> +0x014 @> +0x028 * }", globalProcessInfoAddress),
                  "wtxGetProcessInstanceSdlState");
    for (std::size_t i = 0; i + 1 < values.size(); i += 2)
        if (values[i] == sdlId)
            return integer(signedWordOf(values[i + 1])).release();
    return integer(-1).release();
}

PyObject *wtxGetTimers(PyObject *) {
    std::vector<std::string> values =
        listQuery(format("0x%x @ 0x%x * { <<@> <* +0x040 @> <+0x004 @> +0x01C * ! > +0x028 * }",
                         globalVxTicksAddress, globalProcessInfoAddress),
                  "wtxGetTimers(1)");
    Ref timers = newList();
    if (values.empty())
        return timers.release();
    const uint32_t vxTicks = wordOf(values[0]);
    for (std::size_t i = 1; i + 3 < values.size(); i += 4) {
        const std::string &tid = values[i];
        const std::string &priority = values[i + 1];
        const std::string &processNumber = values[i + 2];
        const std::string &timerList = values[i + 3];
        Record list(query(format("%s {<@> <+0x008 @> <+0x010 @> +0x018 * }", timerList.c_str()),
                          gopherError("wtxGetTimers(2)"), "wtxGetTimers(2)"));
        for (std::size_t n = 0; !list.text(n).empty(); n += 3) {
            if (list.word(n + 2) != 1)  // only running timers
                continue;
            append(timers, listOf(text(tid), text(processNumber), text(priority),
                                  integer(list.number(n)),
                                  integer(static_cast<int32_t>(list.word(n + 1) - vxTicks))));
        }
    }
    return timers.release();
}

PyObject *getTimerInformation(PyObject *args) {
    const char *timer = argumentText(args);
    std::string program = format("0x%x @ %s { @ @ @ 0 } ", globalVxTicksAddress, timer);
    requireAddress(timer, program, gopherError("getTimerInformation"));
    // This reader names the platform's error by its code.
    GopherMessage onFailure = [](const std::string &, const std::string &) {
        const char *error = wtxErrToMsg(wtxh, wtxErrGet(wtxh));
        return format("gopher error in getTimerInformation: %s", error ? error : "");
    };
    Record info(query(program, onFailure, "getTimerInformation"));
    return listOf(text(info.text(1)),                                         // timerNumber
                  text(info.text(2)),                                         // timerUniqueId
                  integer(static_cast<int32_t>(info.word(3) - info.word(0)))) // time left
        .release();
}

PyObject *wtxListSemaphore(PyObject *) {
    std::vector<std::string> values =
        listQuery(format("0x%x * { @ @ * }", globalSemaphoreInfoAddress), "wtxListSemaphore");
    Ref semaphores = newList();
    for (std::size_t i = 0; i + 1 < values.size(); i += 2)
        append(semaphores, listOf(text(values[i]), text(values[i + 1])));  // id, number
    return semaphores.release();
}

PyObject *wtxGetSemaphoreInfo(PyObject *args) {
    const char *semaphore = argumentText(args);
    std::vector<std::string> values = splitFields(
        queryAt(semaphore,
                format("0x%x @ %s <+0x004 @b> <+0x005 @b> <+0x018 @> +0x008 * { ! *} ",
                       globalVxTicksAddress, semaphore),
                gopherError("wtxGetSemaphoreInfo(1)"), "wtxGetSemaphoreInfo(1)"));
    values.resize(std::max<std::size_t>(values.size(), 4));  // missing values read as empty

    const uint32_t vxTicks = wordOf(values[0]);
    Ref waiting = newList();
    for (std::size_t i = 4; i < values.size(); ++i) {
        const std::string &process = values[i];
        Record info(
            query(format("%s <+0x018 @> <+0x03c @> <+0x040 @> <+0x034 *$> ", process.c_str()),
                  gopherError("wtxGetSemaphoreInfo(2)"), "wtxGetSemaphoreInfo(2)"));
        int32_t timeLeft = info.word(1) & 4 ? static_cast<int32_t>(info.word(0) - vxTicks) : 0;
        append(waiting, listOf(text(process), text(info.text(3)), integer(info.number(2)),
                               integer(timeLeft)));
    }
    return listOf(integer(signedWordOf(values[1])),                     // type
                  text(format("%d", static_cast<int>(wordOf(values[2]) & 3))),  // options
                  integer(signedWordOf(values[3])),                     // count
                  waiting)
        .release();
}

PyObject *wtxGetSystemTime(PyObject *) {
    Record time(query(format("0x%x @", globalVxTicksAddress), gopherError("wtxGetSystemTime"),
                      "wtxGetSystemTime"));
    return integer(time.number(0)).release();
}

}  // namespace wtxlink
