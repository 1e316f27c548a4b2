"""A debugging session as the debugger runs it, each answer feeding the next call."""
import targetsim
import wtxlink
from conftest import MODULE, SERVER, START_ARGUMENT, START_FUNCTION


def test_debugging_session(board):
    wtxlink.wtxInitialize()
    assert wtxlink.infoQ()[0] == "OK"
    wtxlink.toolAttach(SERVER)
    assert wtxlink.verifyHandle() == 1
    assert wtxlink.load(MODULE) == ["lift_motorOn", "lift_doorOpen"]

    # The process list, then each process by the identifiers that the list gave.
    processes = wtxlink.listProcess()
    assert [p[0] for p in processes] == ["0x1", "0x2", "0x103", "0xffffffff"]
    names = []
    for instance, number, priority in processes:
        task = wtxlink.getProcessInstanceRtosId(instance)
        name, task_priority = wtxlink.getProcessInformation(task)
        assert "%#x" % task_priority == priority
        names.append((name, wtxlink.getProcessInstanceSdlState(instance),
                      wtxlink.getProcessInstanceSystemState(task)))
    assert names == [("tLiftCtrl", 2, 0), ("tDoor", 1, 5), ("tMotor", 0, 1), ("tIdle", -1, 0)]

    # The queue of the first process and the messages in it.
    queue = wtxlink.getProcessInstanceQueueId(processes[0][0])
    messages = wtxlink.getMessageQueueContents(queue)
    details = [wtxlink.getMessageInformation(address) for address, _ in messages]
    assert details == [["0xc", "0", "0x2a01", 4, "0x350000"], ["0xd", "0x71", "0x2a02", 0, "0"]]

    # Running timers, and the semaphores with the processes waiting on them.
    timers = wtxlink.getTimers()
    assert [(t[1], t[3], t[4]) for t in timers] == [("0x1", 7, 250), ("0x1", 9, -5), ("0x3", 0, 1)]
    semaphores = wtxlink.listSemaphore()
    infos = [wtxlink.getSemaphoreInfo(address) for address, _ in semaphores]
    assert [(info[0], info[1], info[2], [w[1:] for w in info[3]]) for info in infos] == [
        (1, "2", 0, [["tDoor", 90, 60], ["tMotor", 120, 0]]),
        (0, "1", 1, []),
    ]

    assert wtxlink.getTraceInfo() == [board.ticks, 0x15, "0xdeadbeef", "-1", "0x103", 3]
    targetsim.writeWord(SERVER, 0x0011A4C0, board.ticks + 17)  # the board runs on
    assert wtxlink.getSystemTime() == board.ticks + 17

    targetsim.writeWord(SERVER, START_ARGUMENT, 0x2A)
    wtxlink.directCallRef("ORVO_start", "ORVO_startArgument")
    assert targetsim.directCalls(SERVER) == [(START_FUNCTION, (0x2A,) + (0,) * 9)]

    wtxlink.appTerminate()
    assert wtxlink.verifyHandle() == 0
    assert targetsim.connections() == 0
    assert targetsim.notGivenBack() == 0
