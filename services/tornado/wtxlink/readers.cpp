// Readers of the Velkar runtime's tables on the target.  Each sends a memory-walk program to
// the target server and reads the values of its answer.  The offsets in the programs are those
// of the runtime's and the kernel's records; the programs are sent as written.
#include "module.h"

namespace wtxlink {

namespace {

// Requires exactly one str argument and throws PythonError otherwise. The returned pointer is the
// str's own UTF-8 buffer, so it stays valid only while the argument tuple lives, which is the
// whole module call.
const char *argumentText(PyObject *args) {
    const char *value;
    parseArguments(args, "s", &value);
    return value;
}

// A value read as a signed 32-bit integer.
int32_t number(const Value &value) { return static_cast<int32_t>(value.word); }

// The difference of two values modulo 2^32, read as a signed 32-bit integer.
int32_t difference(const Value &later, const Value &earlier) {
    // The unsigned subtraction wraps before the cast. For example, a later value of 0x00000005 and
    // an earlier one of 0xFFFFFFFE give 7, so a tick counter that wrapped still yields the right
    // distance. A later value that lies before the earlier one comes out negative.
    return static_cast<int32_t>(later.word - earlier.word);
}

// A task name as the debugger shows it: up to its first ';'.
std::string taskName(const Value &value) {
    std::string name;
    getFieldFromString(value.rendering, 0, ';', name);
    return name;
}

// Whether a value has the kind that a letter of an AnswerShape asks for.
bool fits(const Value &value, char kind) {
    // Only 't' asks for text; 'w', and any other letter, asks for an integer.
    return kind == 't' ? value.kind == Value::Kind::text : value.kind == Value::Kind::integer;
}

}  // namespace

// Ignores the program and the rendering; only the reader's name and the reason reach the message.
std::string plainGopherMessage(const char *where, const std::string &, const std::string *,
                               const std::string &reason) {
    return format("gopher error in %s: %s", where, reason.c_str());
}

std::vector<Value> query(const std::string &program, AnswerShape shape,
                         const GopherReport &report) {
    // Held gives the answer back on every path, so an exception from rendering leaves no record
    // held.
    Held<WTX_GOPHER_TAPE> answer(wtxGopherEval(wtxh, program.c_str()));
    // A null answer means the program failed. The platform's text is taken right away, while it
    // still describes this failure.
    if (!answer)
        throw Failure(report.message(report.where, program, nullptr, report.platformError()));
    std::string rendering;
    Rendered rendered;
    // Read before giveBack(), which clears the held pointer, so len cannot be read afterwards.
    const bool empty = answer->len == 0;
    if (!empty)
        rendered = renderAnswer(answer.get(), rendering);
    // Giving back before the shape is checked means every failure thrown below, and every Python
    // object the caller makes afterwards, comes with no record held.
    if (!answer.giveBack())
        throw Failure(withErrorCode(format("wtxResultFree unsuccessfull in %s", report.where)));
    // Without mayBeEmpty, an empty answer falls through with no values. Then needed is at least
    // the fixed count, so a shape such as {"w"} throws "answer cut short: 0 of 1 values".
    if (empty && shape.mayBeEmpty)
        return {};

    // The values that have the kinds of their places, from the first on.
    std::vector<Value> &values = rendered.values;
    const std::size_t fixed = shape.fixed.size(), group = shape.group.size();
    std::size_t fitting = 0;
    for (; fitting < values.size(); ++fitting) {
        // With no group, values past the fixed ones are neither checked nor kept; resize below
        // drops them.
        if (fitting >= fixed && group == 0)
            break;  // beyond what the program makes
        // A place past the fixed ones takes its letter cyclically from the group. With fixed "w"
        // and group "wwww", place 6 uses group[(6-1)%4], which is group[1].
        char kind = fitting < fixed ? shape.fixed[fitting] : shape.group[(fitting - fixed) % group];
        if (!fits(values[fitting], kind))
            break;
    }
    // How far the answer reaches into what the program makes: one value further when those
    // values end at a value of another kind or where the answer ends inside a value.
    const std::size_t reached = fitting < values.size() || rendered.cutShort ? fitting + 1 : fitting;
    // Rounds the reach past the fixed values up to whole groups. With fixed 1 and group 4: seven
    // fitting values at the answer's end give needed 1+8=9 and throw "7 of 9". Five fitting values
    // followed by a text give reached 6, needed 9, and throw "5 of 9". Five fitting values at a
    // clean end give needed 5 and pass.
    std::size_t needed = fixed;
    if (group > 0 && reached > fixed)
        needed += (reached - fixed + group - 1) / group * group;
    if (fitting < needed)
        throw Failure(report.message(
            report.where, program, &rendering,
            format("answer cut short: %zu of %zu values", fitting, needed)));
    // fitting is at least needed here, so this only drops trailing values beyond the shape.
    values.resize(needed);
    // values refers into rendered rather than being a local, so it is moved explicitly; a plain
    // return would copy it.
    return std::move(values);
}

std::vector<Value> queryAt(const std::string &address, const std::string &program,
                           AnswerShape shape, const GopherReport &report) {
    // The address is checked before the program is sent. A rejected address fails with the
    // reader's message, and no platform error is involved.
    if (!isTargetAddress(address))
        throw Failure(report.message(report.where, program, nullptr,
                                     format("not a target address: \"%s\"", address.c_str())));
    return query(program, shape, report);
}

PyObject *getTraceInfo(PyObject *) {
    // The shape guarantees at least six integers, so indexes 0 to 5 are in range.
    std::vector<Value> trace = query(
        format("0x%x @ 0x%x { @ @ @ @ @ 0 }", globalVxTicksAddress, globalTraceInfoAddress),
        {"wwwwww"}, {"getTraceInfo"});
    // traceParam2 is returned as the decimal text of the signed value, while the two rendering
    // fields pass through as the answer rendered them.
    return listOf(integer(number(trace[0])),                   // systemTime
                  integer(number(trace[1])),                   // traceEventId
                  text(trace[2].rendering),                    // traceParam1
                  text(format("%d", number(trace[3]))),        // traceParam2
                  text(trace[4].rendering),                    // involvedSdlInstanceId
                  integer(number(trace[5])))                   // sdlProcessNumber
        .release();
}

PyObject *getMessageInformation(PyObject *args) {
    const char *message = argumentText(args);
    // The argument is both checked as a target address and spliced into the program as its base.
    std::vector<Value> info = queryAt(message, format("%s { @ @ @ +0x004 @ @ 0 }", message),
                                      {"wwwww"}, {"getMessageInformation"});
    return listOf(text(info[0].rendering),   // signalId
                  text(info[1].rendering),   // timerUniqueId
                  text(info[2].rendering),   // messageUniqueId
                  integer(number(info[3])),  // signalParameterLength
                  text(info[4].rendering))   // signalParameterAddress
        .release();
}

PyObject *getProcessInformation(PyObject *args) {
    const char *task = argumentText(args);
    // An empty argument answers ["Unknown", 0] without asking the target.
    if (!*task)
        return listOf(text("Unknown"), integer(0)).release();
    std::vector<Value> info = queryAt(task, format("%s <+0x040 @> <+0x034 *$> ", task), {"wt"},
                                      {"getProcessInformation"});
    // The answer gives the priority first and the name second; the list returns them in the
    // opposite order.
    return listOf(text(taskName(info[1])), integer(number(info[0]))).release();  // name, priority
}

PyObject *wtxListProcess(PyObject *) {
    // Any number of whole groups of three integers; the loop below steps by three, which the shape
    // makes safe.
    std::vector<Value> values = query(
        format("0x%x * { <+0x008 @> <* +0x040 @> <+0x004 @> +0x028 * }", globalProcessInfoAddress),
        {"", "www"}, {"wtxListProcess"});
    Ref processes = newList();
    for (std::size_t i = 0; i < values.size(); i += 3) {
        // tokenTID, tokenTaskNumber, tokenPriority
        append(processes, listOf(text(values[i].rendering), text(values[i + 2].rendering),
                                 text(values[i + 1].rendering)));
    }
    return processes.release();
}

PyObject *wtxGetProcessInstanceQueueId(PyObject *args) {
    // The argument must be one str, but the program does not depend on it.
    argumentText(args);  // accepted, not used
    std::vector<Value> queue = query(format("0x%x @", globalProcessInfoAddress),
                                     {.fixed = "w", .mayBeEmpty = true},
                                     {"wtxGetProcessInstanceQueueId"});
    // An empty answer, which the shape allows, becomes "N/A".
    return text(queue.empty() ? "N/A" : queue[0].rendering).release();
}

PyObject *wtxGetProcessInstanceRtosId(PyObject *args) {
    std::string sdlId = argumentText(args);
    // Puts the program and its rendered answer into the failure message; "(no answer)" is used
    // when the program itself failed.
    auto message = [](const char *where, const std::string &program, const std::string *rendering,
                      const std::string &reason) {
        return format("gopher error in %s:\n  Cmd: %s,\n  Result: %s,\n  Error msg: %s", where,
                      program.c_str(), rendering ? rendering->c_str() : "(no answer)",
                      reason.c_str());
    };
    std::vector<Value> values =
        query(format("0x%x * { < +0x008 @ > < @ > +0x028 * }", globalProcessInfoAddress),
              {"", "ww"}, {"wtxGetProcessInstanceRtosId", message});
    for (std::size_t i = 0; i < values.size(); i += 2)
        if (values[i].rendering == sdlId)
            return text(values[i + 1].rendering).release();
    return text("N/A").release();
}

PyObject *wtxGetMessageQueueContents(PyObject *args) {
    const char *queue = argumentText(args);
    auto message = [](const char *where, const std::string &program, const std::string *,
                      const std::string &reason) {
        return format("gopher error in %s: cmd: %s, Error message: %s", where, program.c_str(),
                      reason.c_str());
    };
    std::vector<Value> values =
        queryAt(queue, format("%s * <+0x004 * { <+0x008 !> <+0x004 @> *} >", queue), {"", "ww"},
                {"wtxGetMessageQueueContents", message});
    Ref messages = newList();
    // Both values of each pair are returned as their rendered text.
    for (std::size_t i = 0; i < values.size(); i += 2)  // address, length
        append(messages, listOf(text(values[i].rendering), text(values[i + 1].rendering)));
    return messages.release();
}

PyObject *wtxGetProcessInstanceSystemState(PyObject *args) {
    const char *task = argumentText(args);
    auto message = [](const char *where, const std::string &program, const std::string *,
                      const std::string &reason) {
        return format("gopher error in %s: Cmd: %s, Error: %s", where, program.c_str(),
                      reason.c_str());
    };
    std::vector<Value> state = queryAt(task, format("%s +0x03C @ >", task), {"w"},
                                       {"wtxGetProcessInstanceSystemState", message});
    // One integer, read as signed.
    return integer(number(state[0])).release();
}

PyObject *wtxGetProcessInstanceSdlState(PyObject *args) {
    std::string sdlId = argumentText(args);
    std::vector<Value> values =
        query(format("0x%x * { <<+0x008 @> +0x014 @> +0x028 * }", globalProcessInfoAddress),
              {"", "ww"}, {"wtxGetProcessInstanceSdlState"});
    // Returns the second value of the first pair whose rendering equals the argument, or -1 when
    // no pair matches.
    for (std::size_t i = 0; i < values.size(); i += 2)
        if (values[i].rendering == sdlId)
            return integer(number(values[i + 1])).release();
    return integer(-1).release();
}

PyObject *wtxGetTimers(PyObject *) {
    std::vector<Value> values =
        query(format("0x%x @ 0x%x * { <<@> <* +0x040 @> <+0x004 @> +0x01C * ! > +0x028 * }",
                     globalVxTicksAddress, globalProcessInfoAddress),
              {.fixed = "w", .group = "wwww", .mayBeEmpty = true}, {"wtxGetTimers(1)"});
    if (values.empty())
        return newList().release();
    // Every program runs, and gives its answer back, before any Python object is made.
    struct Running {
        // Points at the first of three consecutive values in `values`, which is not resized
        // afterwards, so the pointer stays valid.
        const Value *process;  // tokenTID, tokenProcessPriority, tokenProcessNumber
        Value timer, timeout;
    };
    std::vector<Running> running;
    for (std::size_t i = 1; i < values.size(); i += 4) {
        const std::string &timerList = values[i + 3].rendering;
        // One program per process. A list value that is not a target address fails the whole call.
        std::vector<Value> list =
            queryAt(timerList, format("%s {<@> <+0x008 @> <+0x010 @> +0x018 * }", timerList.c_str()),
                    {"", "www"}, {"wtxGetTimers(2)"});
        for (std::size_t n = 0; n < list.size(); n += 3)
            if (list[n + 2].word == 1)  // only running timers
                running.push_back({&values[i], std::move(list[n]), std::move(list[n + 1])});
    }

    Ref timers = newList();
    const Value &vxTicks = values[0];
    for (const Running &r : running)
        append(timers, listOf(text(r.process[0].rendering),  // tokenTID
                              text(r.process[2].rendering),  // tokenProcessNumber
                              text(r.process[1].rendering),  // tokenProcessPriority
                              integer(number(r.timer)),
                              integer(difference(r.timeout, vxTicks))));
    return timers.release();
}

PyObject *getTimerInformation(PyObject *args) {
    const char *timer = argumentText(args);
    // This reader names the platform's error by its code.
    auto errorOfCode = [] {
        // Uses the text for the error code rather than the connection's last message; a null text
        // becomes the empty string.
        const char *error = wtxErrToMsg(wtxh, wtxErrGet(wtxh));
        return std::string(error ? error : "");
    };
    std::vector<Value> info =
        queryAt(timer, format("0x%x @ %s { @ @ @ 0 } ", globalVxTicksAddress, timer), {"wwww"},
                {"getTimerInformation", plainGopherMessage, errorOfCode});
    // Time left is the timeout minus the tick count: ticks 1000 and timeout 1250 give 250.
    return listOf(text(info[1].rendering),               // timerNumber
                  text(info[2].rendering),               // timerUniqueId
                  integer(difference(info[3], info[0]))) // time left
        .release();
}

PyObject *wtxListSemaphore(PyObject *) {
    std::vector<Value> values = query(format("0x%x * { @ @ * }", globalSemaphoreInfoAddress),
                                      {"", "ww"}, {"wtxListSemaphore"});
    Ref semaphores = newList();
    // Both values of each pair are returned as text.
    for (std::size_t i = 0; i < values.size(); i += 2)  // id, number
        append(semaphores, listOf(text(values[i].rendering), text(values[i + 1].rendering)));
    return semaphores.release();
}

PyObject *wtxGetSemaphoreInfo(PyObject *args) {
    const char *semaphore = argumentText(args);
    // Four fixed values (ticks, two bytes, count), then any number of integers, each the base of a
    // waiting task.
    std::vector<Value> values =
        queryAt(semaphore,
                format("0x%x @ %s <+0x004 @b> <+0x005 @b> <+0x018 @> +0x008 * { ! *} ",
                       globalVxTicksAddress, semaphore),
                {"wwww", "w"}, {"wtxGetSemaphoreInfo(1)"});

    // Every program runs, and gives its answer back, before any Python object is made.
    const Value &vxTicks = values[0];
    std::vector<std::vector<Value>> infos;
    // infos[k] belongs to values[k + 4]; every follow-up program runs before any list is built.
    for (std::size_t i = 4; i < values.size(); ++i) {
        const std::string &process = values[i].rendering;
        infos.push_back(
            queryAt(process,
                    format("%s <+0x018 @> <+0x03c @> <+0x040 @> <+0x034 *$> ", process.c_str()),
                    {"wwwt"}, {"wtxGetSemaphoreInfo(2)"}));
    }

    Ref waiting = newList();
    for (std::size_t i = 4; i < values.size(); ++i) {
        const std::vector<Value> &info = infos[i - 4];
        // The time left is counted only when the second word has the bit of value 4 set; otherwise
        // it is 0.
        int32_t timeLeft = info[1].word & 4 ? difference(info[0], vxTicks) : 0;
        append(waiting, listOf(text(values[i].rendering), text(taskName(info[3])),
                               integer(number(info[2])), integer(timeLeft)));
    }
    return listOf(integer(number(values[1])),                             // type
                  text(format("%d", static_cast<int>(values[2].word & 3))),  // options
                  integer(number(values[3])),                             // count
                  waiting)
        .release();
}

PyObject *wtxGetSystemTime(PyObject *) {
    std::vector<Value> time = query(format("0x%x @", globalVxTicksAddress), {"w"},
                                    {"wtxGetSystemTime"});
    // The tick count, read as a signed 32-bit integer.
    return integer(number(time[0])).release();
}

}  // namespace wtxlink
