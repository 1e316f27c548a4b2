"""A call that fails inside an `except` block, in a daemon thread that the interpreter ends at exit
while the module sets the error (WTXError, or MemoryError): the exception is made at once there, to
take the handled one as its context, and making it starts a collection whose finalizer or gc
callback waits until the interpreter exits.  The thread must end quietly.

Each case runs in an interpreter of its own (this file run as a program); the cases run side by
side."""
import _thread
import concurrent.futures
import os
import resource
import subprocess
import sys
import threading
import time

import pytest
import targetsim
import wtxlink
from conftest import FAULTS, MODULE, SERVER, Board, lift_application
from test_ended_mid_call import ByCallback, ByFinalizer, collection_at
from test_readers import failure_cases


def refused(call, arguments=lambda board: ()):
    """Plans the failure of the next `call` of the platform; gives the arguments of the call."""
    def plan(board):
        FAULTS.next(call, "refused")
        return arguments(board)
    return plan


UNLIMITED = resource.getrlimit(resource.RLIMIT_AS)
TOO_LONG = []


def out_of_memory(board):
    """Plans a module name that fits in memory once but not twice: the address space ends 8 MB
    above what the process holds, until the call is over."""
    if not TOO_LONG:
        TOO_LONG.append("m" * (32 << 20))
    size = int(open("/proc/self/statm").read().split()[0]) * resource.getpagesize()
    resource.setrlimit(resource.RLIMIT_AS, (size + (8 << 20), UNLIMITED[1]))
    return tuple(TOO_LONG)


def failing_calls():
    """Each module function that can fail -> what makes its next call fail, given the board;
    returns the arguments of the call."""
    calls = {
        "wtxInitialize": refused("wtxInitialize"),
        "toolAttach": lambda board: ("vxsim9@nowhere",),
        "load": lambda board: ("/nowhere/missing.o",),
        "infoQ": refused("wtxInfoQ"),
        "directCallRef": lambda board: ("ORVO_nothing", ""),
        "targetReset": refused("wtxTargetReset"),
    }
    # The readers fail as their first program does.
    for reader, argument, call, skip, _ in failure_cases():
        if call == "wtxGopherEval" and skip == 0:
            calls.setdefault(reader, refused(call, lambda board, argument=argument: tuple(
                value for value in [argument(board)] if value is not None)))
    return calls


FAILING = failing_calls()

# The cases: a function and what makes it fail.  Memory runs out only without the sanitizers,
# which reserve more address space than the limit leaves.
CASES = {name: (name, plan) for name, plan in FAILING.items()}
if "libasan" not in os.environ.get("LD_PRELOAD", ""):
    CASES["load runs out of memory"] = ("load", out_of_memory)

WAITS = {
    "a finalizer waits": ByFinalizer,
    "a gc callback waits": ByCallback,
}


class Marked:
    """Tells whether the thread is inside a call of `function` (set as the thread's profiler)."""

    def __init__(self, function):
        self.function = function
        self.inside = False

    def profile(self, frame, event, argument):
        if argument is self.function:
            self.inside = event == "c_call"


class Counted:
    """An object that the collector counts (not one reused from a stock)."""


class CountedAhead:
    """Arms `ending`, then makes objects that the collector counts, so that the first rounds'
    collections start at the first object that the call makes."""

    def __init__(self, ending):
        self.ending = ending

    def arm(self):
        self.ending.arm()
        self.counted = [Counted() for _ in range(8)]

    def disarm(self):
        self.ending.disarm()


class HoldsExit:
    """Kept by sys, so let go late in the interpreter's exit: lets the waiting thread go on then,
    and waits for the interpreter to end it."""

    def __init__(self, release):
        self.release = release
        self.threads = len(os.listdir("/proc/self/task"))

    def __del__(self, listdir=os.listdir, sleep=time.sleep, monotonic=time.monotonic):
        self.release()
        deadline = monotonic() + 10
        while len(listdir("/proc/self/task")) > self.threads and monotonic() < deadline:
            sleep(0.001)


def fail_at_exit(case, wait):
    """Calls the function of `case` so that it fails, in rounds whose collections start at the
    1st to the 40th object made, until the collection starts inside the call; `wait` then waits
    there until the interpreter exits.  Prints whether that happened."""
    board = Board(targetsim.BIG, *lift_application())
    wtxlink.wtxInitialize()
    wtxlink.toolAttach(SERVER)
    wtxlink.load(MODULE)
    name, plan = CASES[case]
    function = getattr(wtxlink, name)
    marked = Marked(function)
    gate, inside = _thread.allocate_lock(), threading.Event()
    gate.acquire()
    # Every MemoryError is made anew, not taken from the interpreter's stock of them, so that
    # making one is counted; what the calls raise is kept for the same reason.
    raised = [MemoryError() for _ in range(20)]

    def waiting():
        if marked.inside:
            resource.setrlimit(resource.RLIMIT_AS, UNLIMITED)
            inside.set()
            gate.acquire()

    def worker():
        sys.setprofile(marked.profile)
        try:
            raise LookupError("being handled")
        except LookupError:
            for threshold in range(1, 41):
                ending = CountedAhead(WAITS[wait](waiting))
                arguments = plan(board)
                restore = collection_at(threshold, ending)
                try:
                    function(*arguments)
                except (wtxlink.WTXError, MemoryError) as error:
                    raised.append(error)
                finally:
                    resource.setrlimit(resource.RLIMIT_AS, UNLIMITED)
                    restore()
                    ending.disarm()
        inside.set()

    sys.holds_exit = HoldsExit(gate.release)
    threading.Thread(target=worker, daemon=True).start()
    inside.wait()
    print("waits inside" if marked.inside else "never inside")


def run_child(case, wait):
    path = os.environ["TARGETSIM_DIR"] + os.pathsep + os.environ["PYTHONPATH"]
    return subprocess.run([sys.executable, __file__, case, wait], capture_output=True, text=True,
                          timeout=120, env=dict(os.environ, PYTHONPATH=path))


@pytest.fixture(scope="module")
def children():
    """The child of every case, run side by side."""
    cases = [(case, wait) for case in CASES for wait in WAITS]
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count()) as pool:
        return dict(zip(cases, pool.map(lambda case: run_child(*case), cases)))


def test_every_function_that_can_fail_is_a_case():
    functions = [name for name, value in vars(wtxlink).items()
                 if callable(value) and not isinstance(value, type)]
    assert sorted(FAILING) == sorted(set(functions) - {"appTerminate", "verifyHandle"})


@pytest.mark.parametrize("wait", WAITS)
@pytest.mark.parametrize("case", CASES)
def test_a_call_failing_at_exit_ends_its_thread_quietly(children, case, wait):
    child = children[case, wait]
    assert (child.returncode, child.stderr) == (0, ""), child.stderr
    assert child.stdout == "waits inside\n"


if __name__ == "__main__":
    fail_at_exit(*sys.argv[1:])
