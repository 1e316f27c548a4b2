"""Fixtures: a simulated target server serving a board that runs a Velkar application.

The application's tables are laid out in the board's memory as the runtime and the kernel keep
them, at addresses of a typical board, in the board's byte order.
"""
import os
import sys
from dataclasses import dataclass, field

import pytest

sys.path.insert(0, os.environ["TARGETSIM_DIR"])
import targetsim  # noqa: E402
import wtxlink  # noqa: E402

SERVER = "vxsim0@buildhost"
MODULE = "/home/velkar/projects/lift/obj/liftControl.o"


def rendered(value):
    """A word as the module renders it."""
    return "%#x" % value if value else "0"


def signed(value):
    return value - (1 << 32) if value & 0x80000000 else value


@dataclass
class Timer:
    number: int
    unique: int
    timeout: int
    state: int  # 1: running
    address: int = 0


@dataclass
class Message:
    signal: int
    timer_unique: int
    unique: int
    length: int
    params: int
    address: int = 0  # of the message, as getMessageQueueContents gives it


@dataclass
class Process:
    instance: int
    number: int
    priority: int
    name: str
    sdl_state: int
    status: int = 0
    timeout: int = 0
    timers: list = field(default_factory=list)
    messages: list = field(default_factory=list)
    record: int = 0
    task: int = 0


@dataclass
class Semaphore:
    number: int
    type: int
    options: int
    count: int
    waiting: list = field(default_factory=list)  # indices of processes
    address: int = 0


@dataclass
class Trace:
    event: int
    param1: int
    param2: int
    instance: int
    process: int


# Kernel symbols and where the loaded module puts the runtime's tables.
VX_TICKS = 0x0011A4C0
ACTIVE_Q_HEAD = 0x0011A510
PROCESS_INFO = 0x00203F10
SEMAPHORE_INFO = 0x00203F14
TRACE_ENTRY = 0x00203F20
START_FUNCTION = 0x00204A40
START_ARGUMENT = 0x00203F40


class Board:
    """The simulated board: its server, its application and where everything lies."""

    def __init__(self, byte_order, ticks, processes, semaphores, trace, symbols=None):
        self.byte_order = byte_order
        self.ticks = ticks
        self.processes = processes
        self.semaphores = semaphores
        self.trace = trace
        self.next_free = 0x00310000
        targetsim.addServer(SERVER, byte_order)
        kernel = {"vxTicks": VX_TICKS, "activeQHead": ACTIVE_Q_HEAD}
        application = {
            "ORVO_globalProcessInfo": PROCESS_INFO,
            "ORVO_globalSemaphoreInfo": SEMAPHORE_INFO,
            "ORVO_globalTraceEntry": TRACE_ENTRY,
            "ORVO_startArgument": START_ARGUMENT,
        }
        if symbols is not None:  # a board whose symbols are named otherwise
            kernel, application = symbols
        for name, value in kernel.items():
            targetsim.symbol(SERVER, name, value)
        targetsim.module(SERVER, MODULE, ["lift_motorOn", "lift_doorOpen"], application)
        targetsim.function(SERVER, "ORVO_start", START_FUNCTION)
        self.lay_out()

    def alloc(self, size):
        address = self.next_free
        self.next_free += (size + 0x1F) & ~0x1F
        return address

    def word(self, address, value):
        targetsim.writeWord(SERVER, address, value & 0xFFFFFFFF)

    def text(self, value):
        data = value.encode("utf-8", "surrogateescape") + b"\0"
        address = self.alloc(len(data))
        targetsim.write(SERVER, address, data)
        return address

    def lay_out(self):
        self.word(VX_TICKS, self.ticks)
        self.word(ACTIVE_Q_HEAD, 0)
        self.word(START_ARGUMENT, 0)
        t = self.trace
        for i, value in enumerate([t.event, t.param1, t.param2, t.instance, t.process]):
            self.word(TRACE_ENTRY + 4 * i, value)

        for p in self.processes:
            p.record = self.alloc(0x30)
            p.task = self.alloc(0x120)
        for i, p in enumerate(self.processes):
            # Process-instance record of the runtime.
            self.word(p.record + 0x00, p.task)
            self.word(p.record + 0x04, p.number)
            self.word(p.record + 0x08, p.instance)
            self.word(p.record + 0x14, p.sdl_state)
            self.word(p.record + 0x1C, self.timer_list(p.timers))
            following = self.processes[i + 1].record if i + 1 < len(self.processes) else 0
            self.word(p.record + 0x28, following)
            # Task record: pend-queue link, message queue, timeout, name, status, priority.
            self.word(p.task + 0x00, 0)
            self.word(p.task + 0x04, self.message_list(p.messages))
            self.word(p.task + 0x18, p.timeout)
            self.word(p.task + 0x34, self.text(p.name))
            self.word(p.task + 0x3C, p.status)
            self.word(p.task + 0x40, p.priority)
        self.word(PROCESS_INFO, self.processes[0].record if self.processes else 0)

        nodes = [self.alloc(0x0C) for _ in self.semaphores]
        for i, s in enumerate(self.semaphores):
            s.address = self.alloc(0x20)
            self.word(nodes[i] + 0x00, s.address)
            self.word(nodes[i] + 0x04, s.number)
            self.word(nodes[i] + 0x08, nodes[i + 1] if i + 1 < len(nodes) else 0)
            targetsim.write(SERVER, s.address + 4, bytes([s.type, s.options]))
            self.word(s.address + 0x18, s.count)
            tasks = [self.processes[w].task for w in s.waiting]
            self.word(s.address + 0x08, tasks[0] if tasks else 0)
            for task, following in zip(tasks, tasks[1:] + [0]):
                self.word(task, following)
        self.word(SEMAPHORE_INFO, nodes[0] if nodes else 0)

    def timer_list(self, timers):
        for t in timers:
            t.address = self.alloc(0x1C)
        for i, t in enumerate(timers):
            self.word(t.address + 0x00, t.number)
            self.word(t.address + 0x04, t.unique)
            self.word(t.address + 0x08, t.timeout)
            self.word(t.address + 0x10, t.state)
            self.word(t.address + 0x18, timers[i + 1].address if i + 1 < len(timers) else 0)
        return timers[0].address if timers else 0

    def message_list(self, messages):
        nodes = [self.alloc(0x20) for _ in messages]
        for i, m in enumerate(messages):
            node = nodes[i]
            m.address = node + 8
            self.word(node + 0x00, nodes[i + 1] if i + 1 < len(nodes) else 0)
            self.word(node + 0x04, 0x18)
            for offset, value in [(0x00, m.signal), (0x04, m.timer_unique), (0x08, m.unique),
                                  (0x0C, 0xA5A5A5A5), (0x10, m.length), (0x14, m.params)]:
                self.word(m.address + offset, value)
        return nodes[0] if nodes else 0

    def programs(self):
        """The memory-walk programs sent since the log was last cleared."""
        return [detail for call, detail in targetsim.log() if call == "wtxGopherEval"]

    def calls(self):
        return [call for call, _ in targetsim.log()]


def lift_application():
    """The processes, semaphores and trace entry of a small lift controller."""
    ticks = 0x0001E240
    processes = [
        Process(0x0001, 1, 100, "tLiftCtrl", 2,
                timers=[Timer(7, 0x71, ticks + 250, 1), Timer(8, 0x72, ticks + 10, 0),
                        Timer(9, 0x73, ticks - 5, 1)],
                messages=[Message(0x0C, 0, 0x2A01, 4, 0x00350000),
                          Message(0x0D, 0x71, 0x2A02, 0, 0)]),
        Process(0x0002, 2, 90, "tDoor;front", 1, status=4 | 1, timeout=ticks + 60),
        Process(0x0103, 3, 120, "tMotor", 0, status=1, timeout=ticks + 999,
                timers=[Timer(0, 0x74, ticks + 1, 1)]),
        Process(0xFFFFFFFF, 4, 255, "tIdle", 0xFFFFFFFF),
    ]
    semaphores = [
        Semaphore(1, 0x01, 0x06, 0, waiting=[1, 2]),
        Semaphore(2, 0x00, 0x01, 1),
    ]
    trace = Trace(0x15, 0xDEADBEEF, 0xFFFFFFFF, 0x0103, 3)
    return ticks, processes, semaphores, trace


@pytest.fixture(params=[targetsim.BIG, targetsim.LITTLE], ids=["big", "little"])
def byte_order(request):
    return request.param


@pytest.fixture
def board(byte_order):
    ticks, processes, semaphores, trace = lift_application()
    return Board(byte_order, ticks, processes, semaphores, trace)


@pytest.fixture
def attached(board):
    """The module connected to the board's server, the application loaded."""
    wtxlink.wtxInitialize()
    wtxlink.toolAttach(SERVER)
    wtxlink.load(MODULE)
    targetsim.clearLog()
    return board


class Faults:
    """Plans failures of platform calls; remembers whether a give-back may fail."""

    def __init__(self):
        self.results_kept = False

    def next(self, call, text, code=0x1FFF0, skip=0):
        if call == "wtxResultFree":
            self.results_kept = True
        targetsim.failNext(call, code, text, skip)


FAULTS = Faults()


@pytest.fixture
def faults():
    return FAULTS


@pytest.fixture(autouse=True)
def simulation():
    """A fresh simulated world for every test; afterwards every result must have been given
    back, unless the test made a give-back fail."""
    targetsim.reset()
    FAULTS.results_kept = False
    yield
    wtxlink.appTerminate()
    if not FAULTS.results_kept:
        assert targetsim.notGivenBack() == 0
    targetsim.reset()
