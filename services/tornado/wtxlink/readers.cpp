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

// A text of the host that goes into a program must be a target address, so that it cannot
// change what the program does; anything else fails as the program would.
void requireAddress(const char *text, const std::string &program, const GopherReport &report) {
    if (!isTargetAddress(text))
        throw Failure(report.message(report.where, program, nullptr,
                                     format("not a target address: \"%s\"", text)));
}

// Runs a program whose text holds the host's address text.
std::string queryAt(const char *address, const std::string &program, AnswerShape shape,
                    const GopherReport &report) {
    requireAddress(address, program, report);
    return query(program, shape, report);
}

const char *argumentText(PyObject *args) {
    const char *value;
    if (!PyArg_ParseTuple(args, "s", &value))
        throw PythonError{};
    return value;
}

// The values of a list reader, one after another.
std::vector<std::string> listQuery(const std::string &program, AnswerShape shape,
                                   const GopherReport &report) {
    return splitFields(query(program, shape, report));
}

}  // namespace

std::string plainGopherMessage(const char *where, const std::string &, const std::string *,
                               const std::string &reason) {
    return format("gopher error in %s: %s", where, reason.c_str());
}

std::size_t AnswerShape::needed(std::size_t seen) const {
    if (seen <= fixed)
        return fixed;
    if (group == 0)
        return seen;
    return fixed + (seen - fixed + group - 1) / group * group;
}

std::string query(const std::string &program, AnswerShape shape, const GopherReport &report) {
    Held<WTX_GOPHER_TAPE> answer(wtxGopherEval(wtxh, program.c_str()));
    if (!answer)
        throw Failure(report.message(report.where, program, nullptr, report.platformError()));
    std::string rendering;
    Rendered rendered;
    if (answer->len > 0)
        rendered = renderAnswer(answer.get(), rendering);
    if (!answer.giveBack())
        throw Failure(withErrorCode(format("wtxResultFree unsuccessfull in %s", report.where)));
    const std::size_t needed = shape.needed(rendered.values + (rendered.cutShort ? 1 : 0));
    if (rendered.values != needed)
        throw Failure(report.message(
            report.where, program, &rendering,
            format("answer cut short: %zu of %zu values", rendered.values, needed)));
    return rendering;
}

PyObject *getTraceInfo(PyObject *) {
    Record trace(query(format("0x%x @ 0x%x { @ @ @ @ @ 0 }", globalVxTicksAddress,
                              globalTraceInfoAddress),
                       {6}, {"getTraceInfo"}));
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
    Record info(queryAt(message, format("%s { @ @ @ +0x004 @ @ 0 }", message), {5},
                        {"getMessageInformation"}));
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
    Record info(queryAt(task, format("%s <+0x040 @> <+0x034 *$> ", task), {2},
                        {"getProcessInformation"}));
    return listOf(text(info.text(1)), integer(info.number(0))).release();  // name, priority
}

PyObject *wtxListProcess(PyObject *) {
    std::vector<std::string> values = listQuery(
        format("0x%x * { <+0x008 @> <* +0x040 @> <+0x004 @> +0x028 * }", globalProcessInfoAddress),
        {0, 3}, {"wtxListProcess"});
    Ref processes = newList();
    for (std::size_t i = 0; i + 2 < values.size(); i += 3) {
        // tokenTID, tokenTaskNumber, tokenPriority
        append(processes, listOf(text(values[i]), text(values[i + 2]), text(values[i + 1])));
    }
    return processes.release();
}

PyObject *wtxGetProcessInstanceQueueId(PyObject *args) {
    argumentText(args);  // accepted, not used
    Record queue(query(format("0x%x @", globalProcessInfoAddress), {1},
                       {"wtxGetProcessInstanceQueueId"}));
    return text(queue.text(0)).release();
}

PyObject *wtxGetProcessInstanceRtosId(PyObject *args) {
    std::string sdlId = argumentText(args);
    auto message = [](const char *where, const std::string &program, const std::string *rendering,
                      const std::string &reason) {
        return format("gopher error in %s:\n  Cmd: %s,\n  Result: %s,\n  Error msg: %s", where,
                      program.c_str(), rendering ? rendering->c_str() : "(no answer)",
                      reason.c_str());
    };
    std::vector<std::string> values =
        listQuery(format("0x%x * { < +0x008 @ > < @ > +0x028 * }", globalProcessInfoAddress),
                  {0, 2}, {"wtxGetProcessInstanceRtosId", message});
    for (std::size_t i = 0; i + 1 < values.size(); i += 2)
        if (values[i] == sdlId)
            return text(values[i + 1]).release();
    return text("N/A").release();
}

PyObject *wtxGetMessageQueueContents(PyObject *args) {
    const char *queue = argumentText(args);
    auto message = [](const char *where, const std::string &program, const std::string *,
                      const std::string &reason) {
        return format("gopher error in %s: cmd: %s, Error message: %s", where, program.c_str(),
                      reason.c_str());
    };
    std::vector<std::string> values = splitFields(
        queryAt(queue, format("%s * <+0x004 * { <+0x008 !> <+0x004 @> *} >", queue), {0, 2},
                {"wtxGetMessageQueueContents", message}));
    Ref messages = newList();
    for (std::size_t i = 0; i + 1 < values.size(); i += 2)
        append(messages, listOf(text(values[i]), text(values[i + 1])));  // address, length
    return messages.release();
}

PyObject *wtxGetProcessInstanceSystemState(PyObject *args) {
    const char *task = argumentText(args);
    auto message = [](const char *where, const std::string &program, const std::string *,
                      const std::string &reason) {
        return format("gopher error in %s: Cmd: %s, Error: %s", where, program.c_str(),
                      reason.c_str());
    };
    Record state(queryAt(task, format("%s +0x03C @ >", task), {1},
                         {"wtxGetProcessInstanceSystemState", message}));
    return integer(state.number(0)).release();
}

PyObject *wtxGetProcessInstanceSdlState(PyObject *args) {
    std::string sdlId = argumentText(args);
    std::vector<std::string> values =
        listQuery(format("0x%x * { <<+0x008 @> +0x014 @> +0x028 * }", globalProcessInfoAddress),
                  {0, 2}, {"wtxGetProcessInstanceSdlState"});
    for (std::size_t i = 0; i + 1 < values.size(); i += 2)
        if (values[i] == sdlId)
            return integer(signedWordOf(values[i + 1])).release();
    return integer(-1).release();
}

PyObject *wtxGetTimers(PyObject *) {
    std::vector<std::string> values =
        listQuery(format("0x%x @ 0x%x * { <<@> <* +0x040 @> <+0x004 @> +0x01C * ! > +0x028 * }",
                         globalVxTicksAddress, globalProcessInfoAddress),
                  {1, 4}, {"wtxGetTimers(1)"});
    Ref timers = newList();
    const uint32_t vxTicks = wordOf(values[0]);
    for (std::size_t i = 1; i + 3 < values.size(); i += 4) {
        const std::string &tid = values[i];
        const std::string &priority = values[i + 1];
        const std::string &processNumber = values[i + 2];
        const std::string &timerList = values[i + 3];
        Record list(query(format("%s {<@> <+0x008 @> <+0x010 @> +0x018 * }", timerList.c_str()),
                          {0, 3}, {"wtxGetTimers(2)"}));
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
    // This reader names the platform's error by its code.
    auto errorOfCode = [] {
        const char *error = wtxErrToMsg(wtxh, wtxErrGet(wtxh));
        return std::string(error ? error : "");
    };
    Record info(queryAt(timer, format("0x%x @ %s { @ @ @ 0 } ", globalVxTicksAddress, timer), {4},
                        {"getTimerInformation", plainGopherMessage, errorOfCode}));
    return listOf(text(info.text(1)),                                         // timerNumber
                  text(info.text(2)),                                         // timerUniqueId
                  integer(static_cast<int32_t>(info.word(3) - info.word(0)))) // time left
        .release();
}

PyObject *wtxListSemaphore(PyObject *) {
    std::vector<std::string> values =
        listQuery(format("0x%x * { @ @ * }", globalSemaphoreInfoAddress), {0, 2},
                  {"wtxListSemaphore"});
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
                {4, 1}, {"wtxGetSemaphoreInfo(1)"}));

    const uint32_t vxTicks = wordOf(values[0]);
    Ref waiting = newList();
    for (std::size_t i = 4; i < values.size(); ++i) {
        const std::string &process = values[i];
        Record info(
            query(format("%s <+0x018 @> <+0x03c @> <+0x040 @> <+0x034 *$> ", process.c_str()),
                  {4}, {"wtxGetSemaphoreInfo(2)"}));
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
    Record time(query(format("0x%x @", globalVxTicksAddress), {1}, {"wtxGetSystemTime"}));
    return integer(time.number(0)).release();
}

}  // namespace wtxlink
