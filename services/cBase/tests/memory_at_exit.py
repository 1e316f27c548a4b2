"""Child interpreter shared by the modules' tests: a call that runs out of memory inside an
`except` block, in a daemon thread, ended at exit while its MemoryError is made.

    python3 memory_at_exit.py finalizer|callback SETUP

SETUP is code that defines prepare(), which gives the call of a round as (function, arguments).

MemoryError is made at once inside `except`, to take the handled exception as its context, and
making it starts a collection whose finalizer or gc callback (the first argument) waits until the
interpreter exits, which ends the thread there. It waits inside a call of a module that guards its
calls into the interpreter (tokmatch's, from the length of a sequence), whose catch-all takes the
forced unwind of the thread: the C++ runtime cannot do that while an exception caught below is
still being handled. The rounds start the collection at the 1st, 2nd, ... object made from the
call on, until one starts inside the call (the thread's profiler tells). Every MemoryError is made
anew, not taken from the interpreter's stock of them, so that making one is counted towards a
collection. Prints whether a collection waited inside the call.
"""

import _thread
import gc
import os
import resource
import sys
import threading
import time

import tokmatch


def address_space():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmSize:"):
                return int(line.split()[1]) * 1024


exec(sys.argv[2])
function = None
unlimited, thresholds = resource.getrlimit(resource.RLIMIT_AS), gc.get_threshold()
raised = [MemoryError() for _ in range(20)]
gate, waiting = _thread.allocate_lock(), threading.Event()
gate.acquire()
inside = False


def profile(frame, event, argument):
    global inside
    if argument is function:
        inside = event == "c_call"


class Waits:
    def __len__(self):
        waiting.set()
        gate.acquire()
        return 0


def wait():
    if inside:
        resource.setrlimit(resource.RLIMIT_AS, unlimited)
        tokmatch.Token("A").match(Waits())


class Garbage:
    def __init__(self):
        self.me = self

    def __del__(self):
        wait()


class Counted:
    pass


def worker():
    global function
    sys.setprofile(profile)
    try:
        raise LookupError("being handled")
    except LookupError:
        for threshold in range(1, 41):
            function, arguments = prepare()
            resource.setrlimit(resource.RLIMIT_AS, (address_space() + (8 << 20), unlimited[1]))
            gc.disable()
            gc.collect(0)
            if sys.argv[1] == "finalizer":
                Garbage()
            # Objects counted ahead, so that the first rounds' collections start at the first
            # object that the call makes.
            counted = [Counted() for _ in range(8)]
            gc.set_threshold(threshold)
            gc.enable()
            try:
                function(*arguments)
            except MemoryError as error:
                raised.append(error)
            finally:
                resource.setrlimit(resource.RLIMIT_AS, unlimited)
                gc.set_threshold(*thresholds)
                del counted
    waiting.set()


class HoldsExit:
    # Let go late in the interpreter's exit: lets the thread go on, and waits for it to be ended.
    def __init__(self):
        self.threads = len(os.listdir("/proc/self/task"))

    def __del__(self, listdir=os.listdir, sleep=time.sleep, monotonic=time.monotonic):
        gate.release()
        deadline = monotonic() + 10
        while len(listdir("/proc/self/task")) > self.threads and monotonic() < deadline:
            sleep(0.001)


if sys.argv[1] == "callback":
    gc.callbacks.append(lambda phase, info: phase == "start" and wait())
sys.holds_exit = HoldsExit()
threading.Thread(target=worker, daemon=True).start()
waiting.wait()
print("waits inside" if inside else "never inside")
