"""The readers of the application's tables, end to end on the simulated board."""
import pytest
import targetsim
import wtxlink
from conftest import (PROCESS_INFO, SEMAPHORE_INFO, SERVER, TRACE_ENTRY, VX_TICKS, Board,
                      Process, Semaphore, Timer, Trace, rendered, signed)


def cut(name):
    return name.split(";")[0]


def test_get_trace_info(attached):
    assert wtxlink.getTraceInfo() == [attached.ticks, 0x15, "0xdeadbeef", "-1", "0x103", 3]
    assert attached.programs() == ["0x%x @ 0x%x { @ @ @ @ @ 0 }" % (VX_TICKS, TRACE_ENTRY)]


def test_get_system_time(attached):
    assert wtxlink.getSystemTime() == attached.ticks
    assert attached.programs() == ["0x%x @" % VX_TICKS]


def test_list_process(attached):
    assert wtxlink.listProcess() == [
        [rendered(p.instance), rendered(p.number), rendered(p.priority)]
        for p in attached.processes]
    assert attached.programs() == [
        "0x%x * { <+0x008 @> <* +0x040 @> <+0x004 @> +0x028 * }" % PROCESS_INFO]


def test_get_process_information(attached):
    for p in attached.processes:
        task = rendered(p.task)
        assert wtxlink.getProcessInformation(task) == [cut(p.name), p.priority]
    assert attached.programs() == ["%s <+0x040 @> <+0x034 *$> " % rendered(p.task)
                                   for p in attached.processes]
    assert wtxlink.getProcessInformation(str(attached.processes[0].task)) == ["tLiftCtrl", 100]


def test_get_process_information_of_no_task(attached):
    assert wtxlink.getProcessInformation("") == ["Unknown", 0]
    assert targetsim.log() == []


def test_get_process_instance_queue_id(attached):
    first = rendered(attached.processes[0].record)
    assert wtxlink.getProcessInstanceQueueId("0x2") == first
    assert wtxlink.getProcessInstanceQueueId("anything at all") == first
    assert attached.programs() == ["0x%x @" % PROCESS_INFO] * 2


def test_get_process_instance_rtos_id(attached):
    for p in attached.processes:
        assert wtxlink.getProcessInstanceRtosId(rendered(p.instance)) == rendered(p.task)
    # Only the module's own spelling of the identifier is found.
    for spelling in ("259", "0x0103", "0X103", "0x103 ", "", "0xFFFFFFFF", "-1"):
        assert wtxlink.getProcessInstanceRtosId(spelling) == "N/A", spelling
    assert set(attached.programs()) == {
        "0x%x * { < +0x008 @ > < @ > +0x028 * }" % PROCESS_INFO}


def test_get_process_instance_sdl_state(attached):
    for p in attached.processes:
        assert wtxlink.getProcessInstanceSdlState(rendered(p.instance)) == signed(p.sdl_state)
    assert wtxlink.getProcessInstanceSdlState("1") == -1
    assert wtxlink.getProcessInstanceSdlState("0x1 ") == -1
    assert set(attached.programs()) == {
        "0x%x * { <<+0x008 @> +0x014 @> +0x028 * }" % PROCESS_INFO}


def test_get_process_instance_system_state(attached):
    for p in attached.processes:
        assert wtxlink.getProcessInstanceSystemState(rendered(p.task)) == p.status
    assert attached.programs() == ["%s +0x03C @ >" % rendered(p.task) for p in attached.processes]


def test_message_queue_and_messages(attached):
    lift = attached.processes[0]
    queue = wtxlink.getProcessInstanceQueueId("")
    assert wtxlink.getMessageQueueContents(queue) == [
        [rendered(m.address), "0x18"] for m in lift.messages]
    for m in lift.messages:
        assert wtxlink.getMessageInformation(rendered(m.address)) == [
            rendered(m.signal), rendered(m.timer_unique), rendered(m.unique), m.length,
            rendered(m.params)]
    assert attached.programs()[1:] == [
        "%s * <+0x004 * { <+0x008 !> <+0x004 @> *} >" % queue] + [
        "%s { @ @ @ +0x004 @ @ 0 }" % rendered(m.address) for m in lift.messages]


def test_empty_message_queue(attached):
    assert wtxlink.getMessageQueueContents(rendered(attached.processes[1].record)) == []


def test_get_timers(attached):
    expected = [[rendered(p.task), rendered(p.number), rendered(p.priority), t.number,
                 signed((t.timeout - attached.ticks) & 0xFFFFFFFF)]
                for p in attached.processes for t in p.timers if t.state == 1]
    assert wtxlink.getTimers() == expected
    assert [row[3:] for row in expected] == [[7, 250], [9, -5], [0, 1]]
    timer_lists = [rendered(p.timers[0].address) if p.timers else "0" for p in attached.processes]
    assert attached.programs() == [
        "0x%x @ 0x%x * { <<@> <* +0x040 @> <+0x004 @> +0x01C * ! > +0x028 * }"
        % (VX_TICKS, PROCESS_INFO)] + [
        "%s {<@> <+0x008 @> <+0x010 @> +0x018 * }" % address for address in timer_lists]


def test_get_timer_information(attached):
    for t in attached.processes[0].timers:
        assert wtxlink.getTimerInformation(rendered(t.address)) == [
            rendered(t.number), rendered(t.unique), signed((t.timeout - attached.ticks) & 0xFFFFFFFF)]
    assert attached.programs() == ["0x%x @ %s { @ @ @ 0 } " % (VX_TICKS, rendered(t.address))
                                   for t in attached.processes[0].timers]


def test_list_semaphore(attached):
    assert wtxlink.listSemaphore() == [[rendered(s.address), rendered(s.number)]
                                      for s in attached.semaphores]
    assert attached.programs() == ["0x%x * { @ @ * }" % SEMAPHORE_INFO]


def test_get_semaphore_info(attached):
    ticks = attached.ticks
    door, motor = attached.processes[1], attached.processes[2]
    busy, free = attached.semaphores
    assert wtxlink.getSemaphoreInfo(rendered(busy.address)) == [1, "2", 0, [
        [rendered(door.task), "tDoor", 90, door.timeout - ticks],  # waits with a timeout
        [rendered(motor.task), "tMotor", 120, 0],                 # waits for ever
    ]]
    assert wtxlink.getSemaphoreInfo(rendered(free.address)) == [0, "1", 1, []]
    assert attached.programs() == [
        "0x%x @ %s <+0x004 @b> <+0x005 @b> <+0x018 @> +0x008 * { ! *} "
        % (VX_TICKS, rendered(busy.address))] + [
        "%s <+0x018 @> <+0x03c @> <+0x040 @> <+0x034 *$> " % rendered(p.task)
        for p in (door, motor)] + [
        "0x%x @ %s <+0x004 @b> <+0x005 @b> <+0x018 @> +0x008 * { ! *} "
        % (VX_TICKS, rendered(free.address))]


def loaded(board):
    wtxlink.wtxInitialize()
    wtxlink.toolAttach(SERVER)
    wtxlink.load("/home/velkar/projects/lift/obj/liftControl.o")
    targetsim.clearLog()
    return board


def test_an_application_without_processes_or_semaphores(byte_order):
    loaded(Board(byte_order, 1000, [], [], Trace(0, 0, 0, 0, 0)))
    assert wtxlink.listProcess() == []
    assert wtxlink.getTimers() == []
    assert wtxlink.getProcessInstanceRtosId("0x1") == "N/A"
    assert wtxlink.getProcessInstanceSdlState("0x1") == -1
    assert wtxlink.listSemaphore() == []
    assert wtxlink.getProcessInstanceQueueId("") == "0"
    assert wtxlink.getTraceInfo() == [1000, 0, "0", "0", "0", 0]


def test_times_across_the_wrap_of_the_tick_counter(byte_order):
    ticks = 0xFFFFFF00
    timer = Timer(3, 0x31, 0x10, 1)
    waiter = Process(0x7, 7, 50, "tWrap", 0, status=4, timeout=0x20, timers=[timer])
    board = loaded(Board(byte_order, ticks, [waiter], [Semaphore(1, 1, 0, 0, waiting=[0])],
                         Trace(1, 2, 0x80000000, 4, 5)))
    assert wtxlink.getSystemTime() == ticks - (1 << 32)
    assert wtxlink.getTraceInfo()[:4] == [ticks - (1 << 32), 1, "0x2", "-2147483648"]
    assert wtxlink.getTimers() == [[rendered(waiter.task), "0x7", "0x32", 3, 0x110]]
    assert wtxlink.getTimerInformation(rendered(timer.address)) == ["0x3", "0x31", 0x110]
    assert wtxlink.getSemaphoreInfo(rendered(board.semaphores[0].address))[3] == [
        [rendered(waiter.task), "tWrap", 50, 0x120]]


def test_names_are_passed_whole_and_byte_for_byte(byte_order):
    long_name = "t" + "VeryLongTaskName" * 400
    odd_name = "tCapteur-\udce9t\udcc3"  # bytes that are not UTF-8 come back as they were
    processes = [Process(1, 1, 10, long_name, 0), Process(2, 2, 20, odd_name, 0)]
    board = loaded(Board(byte_order, 5, processes, [Semaphore(1, 1, 0, 0, waiting=[0, 1])],
                         Trace(0, 0, 0, 0, 0)))
    assert wtxlink.getProcessInformation(rendered(processes[0].task)) == [long_name, 10]
    assert wtxlink.getProcessInformation(rendered(processes[1].task)) == [odd_name, 20]
    waiting = wtxlink.getSemaphoreInfo(rendered(board.semaphores[0].address))[3]
    assert [row[1] for row in waiting] == [long_name, odd_name]


ADDRESS_READERS = [
    ("getMessageInformation", "gopher error in getMessageInformation: %s"),
    ("getProcessInformation", "gopher error in getProcessInformation: %s"),
    ("getMessageQueueContents",
     "gopher error in wtxGetMessageQueueContents: cmd: %s * <+0x004 * { <+0x008 !> <+0x004 @> *} >,"
     " Error message: %s"),
    ("getProcessInstanceSystemState",
     "gopher error in wtxGetProcessInstanceSystemState: Cmd: %s +0x03C @ >, Error: %s"),
    ("getTimerInformation", "gopher error in getTimerInformation: %s"),
    ("getSemaphoreInfo", "gopher error in wtxGetSemaphoreInfo(1): %s"),
]


@pytest.mark.parametrize("reader, message", ADDRESS_READERS)
@pytest.mark.parametrize("text", ["0x1000 @ 0", "0x3a0000 } { ", "lift", "0x", "0x123456789",
                                  "4294967296", "-16", " 0x10", "0X10", "0x10\n@"])
def test_host_texts_in_programs_must_be_addresses(attached, reader, message, text):
    with pytest.raises(wtxlink.WTXError) as error:
        getattr(wtxlink, reader)(text)
    why = 'not a target address: "%s"' % text
    assert str(error.value) == (message % (text, why) if message.count("%s") == 2
                                else message % why)
    assert attached.programs() == []


def failure_cases():
    """(reader, argument maker, failing call, calls of it to let through, message)"""
    task = lambda b: rendered(b.processes[0].task)
    message = lambda b: rendered(b.processes[0].messages[0].address)
    queue = lambda b: rendered(b.processes[0].record)
    timer = lambda b: rendered(b.processes[0].timers[0].address)
    semaphore = lambda b: rendered(b.semaphores[0].address)
    none = lambda b: None
    gopher, free = "wtxGopherEval", "wtxResultFree"
    give_back = "wtxResultFree unsuccessfull in %s. Error code is: -1 - refused"
    return [
        ("getTraceInfo", none, gopher, 0, "gopher error in getTraceInfo: refused"),
        ("getTraceInfo", none, free, 0, give_back % "getTraceInfo"),
        ("getMessageInformation", message, gopher, 0,
         "gopher error in getMessageInformation: refused"),
        ("getMessageInformation", message, free, 0, give_back % "getMessageInformation"),
        ("getProcessInformation", task, gopher, 0, "gopher error in getProcessInformation: refused"),
        ("getProcessInformation", task, free, 0, give_back % "getProcessInformation"),
        ("listProcess", none, gopher, 0, "gopher error in wtxListProcess: refused"),
        ("listProcess", none, free, 0, give_back % "wtxListProcess"),
        ("getProcessInstanceQueueId", task, gopher, 0,
         "gopher error in wtxGetProcessInstanceQueueId: refused"),
        ("getProcessInstanceQueueId", task, free, 0, give_back % "wtxGetProcessInstanceQueueId"),
        ("getProcessInstanceRtosId", lambda b: "0x1", gopher, 0,
         "gopher error in wtxGetProcessInstanceRtosId:\n  Cmd: 0x%x * { < +0x008 @ > < @ > "
         "+0x028 * },\n  Result: (no answer),\n  Error msg: refused" % PROCESS_INFO),
        ("getProcessInstanceRtosId", lambda b: "0x1", free, 0,
         give_back % "wtxGetProcessInstanceRtosId"),
        ("getMessageQueueContents", queue, gopher, 0, None),
        ("getMessageQueueContents", queue, free, 0, give_back % "wtxGetMessageQueueContents"),
        ("getProcessInstanceSystemState", task, gopher, 0, None),
        ("getProcessInstanceSystemState", task, free, 0,
         give_back % "wtxGetProcessInstanceSystemState"),
        ("getProcessInstanceSdlState", lambda b: "0x1", gopher, 0,
         "gopher error in wtxGetProcessInstanceSdlState: refused"),
        ("getProcessInstanceSdlState", lambda b: "0x1", free, 0,
         give_back % "wtxGetProcessInstanceSdlState"),
        ("getTimers", none, gopher, 0, "gopher error in wtxGetTimers(1): refused"),
        ("getTimers", none, free, 0, give_back % "wtxGetTimers(1)"),
        ("getTimers", none, gopher, 1, "gopher error in wtxGetTimers(2): refused"),
        ("getTimers", none, free, 1, give_back % "wtxGetTimers(2)"),
        ("getTimerInformation", timer, gopher, 0, "gopher error in getTimerInformation: refused"),
        ("getTimerInformation", timer, free, 0, give_back % "getTimerInformation"),
        ("listSemaphore", none, gopher, 0, "gopher error in wtxListSemaphore: refused"),
        ("listSemaphore", none, free, 0, give_back % "wtxListSemaphore"),
        ("getSemaphoreInfo", semaphore, gopher, 0, "gopher error in wtxGetSemaphoreInfo(1): refused"),
        ("getSemaphoreInfo", semaphore, free, 0, give_back % "wtxGetSemaphoreInfo(1)"),
        ("getSemaphoreInfo", semaphore, gopher, 1, "gopher error in wtxGetSemaphoreInfo(2): refused"),
        ("getSemaphoreInfo", semaphore, free, 1, give_back % "wtxGetSemaphoreInfo(2)"),
        ("getSystemTime", none, gopher, 0, "gopher error in wtxGetSystemTime: refused"),
        ("getSystemTime", none, free, 0, give_back % "wtxGetSystemTime"),
    ]


@pytest.mark.parametrize("reader, argument, call, skip, message", failure_cases(),
                         ids=lambda v: v if isinstance(v, str) and v.startswith(("get", "list", "wtx")) else "")
def test_failure_messages(attached, faults, reader, argument, call, skip, message):
    arg = argument(attached)
    faults.next(call, "refused", skip=skip)
    with pytest.raises(wtxlink.WTXError) as error:
        getattr(wtxlink, reader)(*([] if arg is None else [arg]))
    if message is None:  # the messages that show the program
        program = attached.programs()[-1]
        message = {
            "getMessageQueueContents":
                "gopher error in wtxGetMessageQueueContents: cmd: %s, Error message: refused",
            "getProcessInstanceSystemState":
                "gopher error in wtxGetProcessInstanceSystemState: Cmd: %s, Error: refused",
        }[reader] % program
    assert str(error.value) == message


def test_reading_unmapped_memory_fails_cleanly(attached):
    with pytest.raises(wtxlink.WTXError) as error:
        wtxlink.getMessageInformation("0x10")
    assert str(error.value) == "gopher error in getMessageInformation: memory access error at 0x10"
    with pytest.raises(wtxlink.WTXError) as error:
        wtxlink.getTimerInformation("0x7f000000")
    assert str(error.value) == ("gopher error in getTimerInformation: "
                                "memory access error at 0x7f000000")


def test_a_cyclic_process_list_cannot_hang_the_debugger(attached):
    first = attached.processes[0].record
    targetsim.writeWord(SERVER, attached.processes[-1].record + 0x28, first)
    with pytest.raises(wtxlink.WTXError, match="^gopher error in wtxListProcess: gopher tape full"):
        wtxlink.listProcess()
    targetsim.writeWord(SERVER, first + 0x28, first)
    with pytest.raises(wtxlink.WTXError, match="^gopher error in wtxGetProcessInstanceSdlState: "):
        wtxlink.getProcessInstanceSdlState("0x1")


def test_long_error_texts_are_passed_whole(attached, faults):
    text = "target server says: " + "%s%n" * 2000
    faults.next("wtxGopherEval", text)
    with pytest.raises(wtxlink.WTXError) as error:
        wtxlink.getSystemTime()
    assert str(error.value) == "gopher error in wtxGetSystemTime: " + text


def cut_short_cases():
    """(reader, argument maker, answers to let through, bytes kept, name in the message, whole
    values, values needed)

    The bytes kept are those of the answer as the simulated server cuts it: 0 for an empty
    answer, -1 for an answer that loses its last byte (ending inside its last value), -5 for one
    that loses its last 32-bit value whole."""
    task = lambda b: rendered(b.processes[0].task)
    message = lambda b: rendered(b.processes[0].messages[0].address)
    queue = lambda b: rendered(b.processes[0].record)
    timer = lambda b: rendered(b.processes[0].timers[0].address)
    semaphore = lambda b: rendered(b.semaphores[0].address)
    instance = lambda b: "0x1"
    none = lambda b: None
    return [
        # Readers of one record: every value of the program is needed.
        ("getTraceInfo", none, 0, 0, "getTraceInfo", 0, 6),
        ("getTraceInfo", none, 0, -1, "getTraceInfo", 5, 6),
        ("getMessageInformation", message, 0, 0, "getMessageInformation", 0, 5),
        ("getMessageInformation", message, 0, -5, "getMessageInformation", 4, 5),
        ("getProcessInformation", task, 0, 0, "getProcessInformation", 0, 2),
        ("getProcessInformation", task, 0, -1, "getProcessInformation", 1, 2),  # name without NUL
        ("getProcessInstanceQueueId", task, 0, -1, "wtxGetProcessInstanceQueueId", 0, 1),
        ("getProcessInstanceSystemState", task, 0, 0, "wtxGetProcessInstanceSystemState", 0, 1),
        ("getProcessInstanceSystemState", task, 0, -1, "wtxGetProcessInstanceSystemState", 0, 1),
        ("getTimerInformation", timer, 0, -1, "getTimerInformation", 3, 4),
        ("getSystemTime", none, 0, 0, "wtxGetSystemTime", 0, 1),
        ("getSystemTime", none, 0, -1, "wtxGetSystemTime", 0, 1),
        # Readers of lists: whole groups of values, after the values that come once.
        ("listProcess", none, 0, -1, "wtxListProcess", 11, 12),
        ("listProcess", none, 0, -5, "wtxListProcess", 11, 12),
        ("getProcessInstanceRtosId", instance, 0, -5, "wtxGetProcessInstanceRtosId", 7, 8),
        ("getMessageQueueContents", queue, 0, -1, "wtxGetMessageQueueContents", 3, 4),
        ("getProcessInstanceSdlState", instance, 0, -1, "wtxGetProcessInstanceSdlState", 7, 8),
        ("getTimers", none, 0, 2, "wtxGetTimers(1)", 0, 1),      # not even the tick count
        ("getTimers", none, 0, -5, "wtxGetTimers(1)", 16, 17),
        ("getTimers", none, 1, -1, "wtxGetTimers(2)", 8, 9),     # the first process's timers
        ("listSemaphore", none, 0, -5, "wtxListSemaphore", 3, 4),
        ("getSemaphoreInfo", semaphore, 0, 0, "wtxGetSemaphoreInfo(1)", 0, 4),
        ("getSemaphoreInfo", semaphore, 0, -1, "wtxGetSemaphoreInfo(1)", 5, 6),
        ("getSemaphoreInfo", semaphore, 1, 0, "wtxGetSemaphoreInfo(2)", 0, 4),  # a waiting process
        ("getSemaphoreInfo", semaphore, 1, -1, "wtxGetSemaphoreInfo(2)", 3, 4),
    ]


# The readers whose message shows more than the reason (see test_failure_messages).
CUT_SHORT_FORMS = {
    "getProcessInstanceRtosId": lambda where, program, rendering, reason: (
        "gopher error in %s:\n  Cmd: %s,\n  Result: %s,\n  Error msg: %s"
        % (where, program, rendering, reason)),
    "getMessageQueueContents": lambda where, program, rendering, reason: (
        "gopher error in %s: cmd: %s, Error message: %s" % (where, program, reason)),
    "getProcessInstanceSystemState": lambda where, program, rendering, reason: (
        "gopher error in %s: Cmd: %s, Error: %s" % (where, program, reason)),
}


def plain_form(where, program, rendering, reason):
    return "gopher error in %s: %s" % (where, reason)


@pytest.mark.parametrize("reader, argument, skip, keep, where, whole, needed", cut_short_cases(),
                         ids=lambda v: v if isinstance(v, str) else str(v) if isinstance(v, int) else "")
def test_an_answer_cut_short_is_the_readers_failure(attached, reader, argument, skip, keep, where,
                                                     whole, needed):
    arg = argument(attached)
    targetsim.cutNextAnswer(keep, skip)
    with pytest.raises(wtxlink.WTXError) as error:
        getattr(wtxlink, reader)(*([] if arg is None else [arg]))
    program = attached.programs()[-1]
    # Only getProcessInstanceRtosId shows what came back: the pairs of the first processes.
    pairs = [v for p in attached.processes for v in (rendered(p.instance), rendered(p.task))]
    shown = "".join(value + ";" for value in pairs[:whole])
    reason = "answer cut short: %d of %d values" % (whole, needed)
    assert str(error.value) == CUT_SHORT_FORMS.get(reader, plain_form)(where, program, shown, reason)


@pytest.mark.parametrize("keep", [0, -1, 2])
def test_a_direct_call_whose_argument_is_cut_short_is_not_made(attached, keep):
    targetsim.cutNextAnswer(keep)
    with pytest.raises(wtxlink.WTXError) as error:
        wtxlink.directCallRef("ORVO_start", "ORVO_startArgument")
    assert str(error.value) == "gopher error in directCallRef: answer cut short: 0 of 1 values"
    assert targetsim.directCalls(SERVER) == []


def timers_after_the_first_process(board):
    return [[rendered(p.task), rendered(p.number), rendered(p.priority), t.number,
             signed((t.timeout - board.ticks) & 0xFFFFFFFF)]
            for p in board.processes[1:] for t in p.timers if t.state == 1]


@pytest.mark.parametrize("reader, argument, skip, empty", [
    ("listProcess", lambda b: [], 0, []),
    ("getProcessInstanceQueueId", lambda b: ["0x1"], 0, "N/A"),
    ("getProcessInstanceRtosId", lambda b: ["0x1"], 0, "N/A"),
    ("getMessageQueueContents", lambda b: [rendered(b.processes[0].record)], 0, []),
    ("getProcessInstanceSdlState", lambda b: ["0x1"], 0, -1),
    ("getTimers", lambda b: [], 0, []),
    ("listSemaphore", lambda b: [], 0, []),
    # The first process's timer list answered empty: the other processes' timers only.
    ("getTimers", lambda b: [], 1, timers_after_the_first_process),
], ids=lambda v: v if isinstance(v, str) else "")
def test_an_empty_answer_gives_the_readers_empty_result(attached, reader, argument, skip, empty):
    targetsim.cutNextAnswer(0, skip)
    expected = empty(attached) if callable(empty) else empty
    assert getattr(wtxlink, reader)(*argument(attached)) == expected
    assert len(attached.programs()) == (1 if skip == 0 else 1 + len(attached.processes))


def test_answers_of_whole_groups_still_read(attached):
    # Answers as the programs make them for a list one whole pair shorter.
    targetsim.cutNextAnswer(5)  # the tick count alone: no process
    assert wtxlink.getTimers() == []
    targetsim.cutNextAnswer(-10)
    assert wtxlink.listSemaphore() == [[rendered(attached.semaphores[0].address), "0x1"]]
