"""The connection ended while a call makes its Python objects: by a finalizer or a callback of
the collection that making an object starts, or by another thread that a finalizer lets in.
The call has taken what it read out of the platform's records and given them back by then, so
it returns the value it read, or raises WTXError when the connection ended before it read.

Each case runs in an interpreter of its own (this file run as a program), so that a report of
the sanitizers reaches the test whole."""
import gc
import json
import os
import subprocess
import sys
import threading

import pytest
import targetsim
import wtxlink
from conftest import (MODULE, PROCESS_INFO, SEMAPHORE_INFO, SERVER, TRACE_ENTRY, Board,
                      lift_application, rendered)

MANY_UNDEFINED = "/home/velkar/projects/lift/obj/liftPanel.o"
UNDEFINED = ["panel_key%02d" % n for n in range(50)]

CALLS = {
    "load": lambda b: wtxlink.load(MANY_UNDEFINED),
    "infoQ": lambda b: wtxlink.infoQ(),
    "listProcess": lambda b: wtxlink.listProcess(),
    "getTimers": lambda b: wtxlink.getTimers(),
    "getSemaphoreInfo": lambda b: wtxlink.getSemaphoreInfo(rendered(b.semaphores[0].address)),
}


def ignoring_failures(end):
    """`end`, whose failure (the connection may have ended already) a finalizer cannot report."""
    def run():
        try:
            end()
        except wtxlink.WTXError:
            pass
    return run


class Garbage:
    """A cycle that only a collection frees; its finalizer runs `action` once."""

    def __init__(self, action):
        self.me, self.action = self, action

    def __del__(self):
        self.action()


class Ending:
    """Ends the connection during the next collection, and tells whether that happened while the
    call ran."""

    def __init__(self, end):
        self.end = ignoring_failures(end)
        self.active = True
        self.calling = False
        self.during_call = None

    def ended(self):
        if self.active:
            self.during_call = self.calling
            self.end()

    def prepare(self):
        pass

    def arm(self):
        pass

    def disarm(self):
        self.active = False


class ByFinalizer(Ending):
    def arm(self):
        Garbage(self.ended)


class ByCallback(Ending):
    def arm(self):
        self.armed = True
        gc.callbacks.append(self.collecting)

    def collecting(self, phase, info):
        if phase == "start" and self.armed:
            self.armed = False
            self.ended()

    def disarm(self):
        self.active = False
        gc.callbacks.remove(self.collecting)


class ByOtherThread(Ending):
    """A finalizer lets the other thread in, and waits for it to end the connection."""

    def prepare(self):
        self.go, self.done = threading.Event(), threading.Event()
        self.thread = threading.Thread(target=self.other)
        self.thread.start()

    def arm(self):
        Garbage(self.let_in)

    def other(self):
        if self.go.wait(10):
            self.end()
            self.done.set()

    def let_in(self):
        if self.active:
            self.during_call = self.calling
            self.go.set()
            assert self.done.wait(10)

    def disarm(self):
        self.active = False
        self.go.set()
        self.thread.join()


VARIANTS = {
    "a finalizer ends the connection": lambda: ByFinalizer(wtxlink.appTerminate),
    "a finalizer initializes anew": lambda: ByFinalizer(wtxlink.wtxInitialize),
    "a callback resets the target": lambda: ByCallback(wtxlink.targetReset),
    "another thread ends the connection": lambda: ByOtherThread(wtxlink.appTerminate),
}


def collection_at(threshold, ending):
    """Makes the next collection start at an object made from here on, one further on for each
    higher threshold: the objects made from `ending.arm()` on are counted from 0 towards the
    threshold.
    Lists kept aside empty the interpreter's stock of lists to reuse, which are not counted.
    Returns what puts the collector back; nothing is let go before the caller goes on."""
    thresholds = gc.get_threshold()

    def restore():
        gc.set_threshold(*thresholds)
        kept_aside.clear()

    gc.disable()
    kept_aside = [[] for _ in range(100)]
    gc.collect(0)
    ending.arm()
    gc.set_threshold(threshold)
    gc.enable()
    return restore


def rounds(call, variant):
    """Runs `call` in rounds whose collections start at the 1st to the 40th object made, each
    time with the connection ended by `variant`; returns per round whether the connection ended
    while the call ran and whether the call gave the value it gives on a steady connection."""
    board = Board(targetsim.BIG, *lift_application())
    application = {"ORVO_globalProcessInfo": PROCESS_INFO,
                   "ORVO_globalSemaphoreInfo": SEMAPHORE_INFO,
                   "ORVO_globalTraceEntry": TRACE_ENTRY}
    targetsim.module(SERVER, MANY_UNDEFINED, UNDEFINED, application)
    for n in range(49):
        targetsim.addServer("vxsim%02d@labhost" % n, targetsim.LITTLE)
    wtxlink.wtxInitialize()
    wtxlink.toolAttach(SERVER)
    wtxlink.load(MODULE)
    run = lambda: CALLS[call](board)
    expected = run()
    assert len(expected) >= 3

    outcomes = []
    for threshold in range(1, 41):
        ending = VARIANTS[variant]()
        ending.prepare()
        restore = collection_at(threshold, ending)
        ending.calling = True
        try:
            result = run()
        except wtxlink.WTXError:
            result = wtxlink.WTXError
        finally:
            ending.calling = False
            restore()
            ending.disarm()
        del restore
        assert result in (expected, wtxlink.WTXError), (threshold, result)
        # Nothing was held when the connection ended.
        assert targetsim.notGivenBack() == 0, threshold
        outcomes.append([threshold, ending.during_call, result == expected])
        wtxlink.wtxInitialize()
        wtxlink.toolAttach(SERVER)
    wtxlink.appTerminate()
    return outcomes


@pytest.mark.parametrize("variant", VARIANTS)
@pytest.mark.parametrize("call", CALLS)
def test_a_connection_ended_while_the_objects_are_made(call, variant):
    path = os.environ["TARGETSIM_DIR"] + os.pathsep + os.environ["PYTHONPATH"]
    child = subprocess.run([sys.executable, __file__, call, variant], capture_output=True,
                           text=True, timeout=300, env=dict(os.environ, PYTHONPATH=path))
    assert child.returncode == 0 and child.stderr == "", child.stderr
    outcomes = json.loads(child.stdout)
    assert len(outcomes) == 40
    # The connection ended inside the call, and the call still gave what it had read.
    assert any(during and read for _, during, read in outcomes), outcomes


if __name__ == "__main__":
    print(json.dumps(rounds(*sys.argv[1:])))
