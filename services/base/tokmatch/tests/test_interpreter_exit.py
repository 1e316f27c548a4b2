"""A daemon thread in the middle of a match when the interpreter exits: the interpreter ends the
thread as soon as it wants the interpreter back, and the process must still exit normally."""

import pytest

from conftest import in_sanitizer_build, run_child

# The daemon thread runs `match` (an expression) and waits in `wait` until the main thread has
# gone into the interpreter's shutdown, which the object left in sys.modules holds up long enough
# for the thread to wake in it.
CHILD = r"""
import sys, threading, time
import tokmatch as t
from conftest import Fresh, HandsOut, HostNode

waiting = threading.Event()

def wait(*args):
    waiting.set()
    for _ in range(200):
        time.sleep(0.05)

class Waits(HostNode):
    def __init__(self, method, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.method = method
    def addChildNode(self, type, text, tokenId):
        child = Waits(self.method, type, text, tokenId, self.log, self)
        self.children.append(child)
        if self.method == "addChildNode": wait()
        return child
    def setText(self, text):
        if self.method == "setText": wait()
    def delete(self):
        if self.method == "delete": wait()

class Sequence:
    def __init__(self, items, method):
        self.items, self.method = items, method
    def __len__(self):
        if self.method == "__len__": wait()
        return len(self.items)
    def __getitem__(self, index):
        if self.method == "__getitem__": wait()
        return self.items[index]

# Objects whose finalizer waits, released by the match alone: the thread is ended in the middle of
# letting go of them.
class Finalized(HostNode):
    def __del__(self):
        wait()

class FinalizedStr(str):
    def __del__(self):
        wait()

class FinalizedTuple(tuple):
    def __del__(self):
        wait()

class WaitsAsRoot(HostNode):
    # A root whose own delete waits; the nodes made under it are plain ones.
    def delete(self):
        wait()

class HoldsShutdown:
    def __del__(self, sleep=time.sleep):
        sleep(0.5)

sys.modules["holder"] = HoldsShutdown()

def limit_memory(megabytes=64):
    # From here on, the process may take only that much more memory.
    import resource
    with open("/proc/self/statm") as statm:
        size = int(statm.read().split()[0]) * resource.getpagesize()
    hard = resource.getrlimit(resource.RLIMIT_AS)[1]
    resource.setrlimit(resource.RLIMIT_AS, (size + (megabytes << 20), hard))

A, B = [("A", "a", "1")], [("B", "b", "2")]

def run():
    %s
    print("the match returned")

threading.Thread(target=run, daemon=True).start()
waiting.wait()
print("main thread ends")
"""


@pytest.mark.parametrize("match", [
    't.Token("A", nodeType="a").match(A, Waits("addChildNode", "ROOT"))',
    't.GroupToken(t.Token("A"), nodeType="g").match(A, Waits("setText", "ROOT"))',
    # A group that fails deletes its node.
    't.GroupToken(t.Token("B"), nodeType="g").match(A, Waits("delete", "ROOT"))',
    # The root is told at the end of the match.
    't.Token("A").match(A, Waits("delete", "ROOT"))',
    't.Token("A", nodeType="a").match(Sequence(A, "__getitem__"), HostNode("ROOT"))',
    't.Token("A").match(Sequence(A, "__len__"))',
    't.Token("A").match([Sequence(A[0], "__getitem__")])',
    't.Token("A").match(A, None, Sequence(["a"], "__getitem__"))',
    't.AlternativeToken(t.GroupToken(t.Token("A", nodeType="a"), t.Token("B"), nodeType="g"), t.Token("A"))'
    '.match(A + B, Waits("delete", "ROOT"))',
    # The thread is ended in the finalizer of an object whose last reference the match lets go of.
    't.Token("A").match(Fresh(A, FinalizedTuple))',
    't.Token("A").match([Fresh(A[0], FinalizedStr)])',
    't.Token("A").match(A, None, Fresh(["a"], FinalizedStr))',
    't.Token("A", nodeType="a").match(A, HandsOut("addChildNode", Finalized, "ROOT"))',
    't.GroupToken(t.Token("B"), nodeType="g").match(A, HandsOut("addChildNode", Finalized, "ROOT"))',
    't.GroupToken(t.Token("A"), nodeType="g").match(A, HandsOut("setText", Finalized, "ROOT"))',
    't.GroupToken(t.Token("B"), nodeType="g").match(A, HandsOut("delete", Finalized, "ROOT"))',
    't.Token("A").match(A, HandsOut("delete", Finalized, "ROOT"))',
], ids=["addChildNode", "setText", "delete of a node", "delete of the root", "item of the sequence",
        "length of the sequence", "element of a token", "start text", "delete inside an alternative",
        "released item of the sequence", "released element of a token", "released start text",
        "released child at the end", "released child of a failed group", "released result of setText",
        "released result of delete of a node", "released result of delete of the root"])
def test_the_process_exits_normally(match):
    result = run_child(CHILD % match)
    # The thread was ended in the middle of the match, and nothing else went wrong.
    assert (result.returncode, result.stdout, result.stderr) == (0, "main thread ends\n", "")


# The text of the group's node outgrows memory, and the exception unwinds the match: the host's
# delete of the group's node, then of the root, waits. The C++ runtime cannot take the thread's
# unwind on top of another exception, so those deletions wait for the exception to be handled.
HOST_TEXT_OUT_OF_MEMORY = ('limit_memory(); t.GroupToken(t.RepeatedToken(t.Token("X")), t.Token("END"), nodeType="g")'
                           '.match([("X", "x" * (1 << 20))] * 400 + [("END", "e")], %s)')


@pytest.mark.skipif(in_sanitizer_build(), reason="the sanitizers end the process when memory runs out")
@pytest.mark.parametrize("root", ['Waits("delete", "ROOT")', 'WaitsAsRoot("ROOT")'],
                         ids=["delete of the group's node", "delete of the root"])
def test_the_process_exits_normally_when_memory_ran_out(root):
    result = run_child(CHILD % (HOST_TEXT_OUT_OF_MEMORY % root))
    assert (result.returncode, result.stdout, result.stderr) == (0, "main thread ends\n", "")


# The daemon thread's match is ended inside an object that the interpreter makes for it: a part of
# its answer, or the exception it raises. Making an object may start a collection, and here a
# gc.callbacks entry then waits until the main thread has gone into the interpreter's shutdown.
# The match runs inside an `except` block, where the interpreter makes an exception object at once.
# The object in sys.modules then tells how many references on SENTINEL, the type of the first
# token, the match still holds: its cleanups must let go of none once the thread is ended, as
# they no longer have the interpreter.
GC_CHILD = r"""
import gc, os, resource, sys, threading, time
import tokmatch as t
from conftest import HostNode, address_space

waiting = threading.Event()
armed = False
limits = resource.getrlimit(resource.RLIMIT_AS)
kept = []

def wait_at_collection(phase, info):
    if armed and phase == "start":
        resource.setrlimit(resource.RLIMIT_AS, limits)
        waiting.set()
        for _ in range(200):
            time.sleep(0.05)

gc.callbacks.append(wait_at_collection)

def arm(lists=3, tuples=(), memory=False):
    # From here on, the first object that no free list of the interpreter gives starts a collection.
    # The free list of lists is left with `lists` of them, those of tuples of the sizes in `tuples`
    # are emptied. With `memory`, memory runs out soon, and the free list of MemoryError is empty.
    global armed
    gc.disable()
    gc.set_threshold(1)
    kept.append([[] for _ in range(100)])
    spare = [[] for _ in range(lists)]
    kept.append(spare)
    spare.clear()
    for size in tuples:
        kept.append([tuple(range(i, i + size)) for i in range(2100)])
    if memory:
        kept.append([MemoryError() for _ in range(20)])
        resource.setrlimit(resource.RLIMIT_AS, (address_space() + (2 << 20), limits[1]))
    armed = True
    gc.enable()

class ArmsAtEnd(HostNode):
    # A root whose delete, the match's last call into the host before it makes its result, arms.
    def __init__(self, **arming):
        super().__init__("ROOT")
        self.arming = arming
    def delete(self):
        super().delete()
        arm(**self.arming)

class ArmsOnRead:
    # A token (or start texts) of type (or first text) "X", whose text is read last and arms.
    def __init__(self, text, **arming):
        self.text, self.arming = text, arming
    def __len__(self):
        return 2
    def __getitem__(self, index):
        if index == 0:
            return "X"
        arm(**self.arming)
        return self.text

def left_recursive():
    names = t.AlternativeToken(nodeType="list")
    names.add(t.GroupToken(names, t.Token("COMMA"), t.Token("NAME")))
    names.add(t.Token("NAME"))
    return names

SENTINEL = "".join(["SENT", "INEL"])
S, B = (SENTINEL, "s", "1"), ("B", "b", "2")

def references(count=sys.getrefcount, sentinel=SENTINEL):
    return count(sentinel)

before = []

class HoldsShutdown:
    def __del__(self, sleep=time.sleep, write=os.write, references=references, before=before):
        sleep(0.5)
        write(1, b"references held: %%d\n" %% (references() - before[0]))

sys.modules["holder"] = HoldsShutdown()

def run():
    try:
        raise LookupError
    except LookupError:
        before.append(references())
        %s
    print("the match returned")

threading.Thread(target=run, daemon=True).start()
waiting.wait()
print("main thread ends")
"""


@pytest.mark.parametrize("match, held", [
    ('t.Token("SENTINEL").match([S], ArmsAtEnd(lists=0))', 1),
    ('t.Token("SENTINEL").match([S, B], ArmsAtEnd(tuples=[3]))', 1),
    ('t.Token("SENTINEL").match([S], ArmsAtEnd(lists=1))', 1),
    ('t.GroupToken(t.Token("SENTINEL"), t.WarningToken("w")).match([S], ArmsAtEnd(tuples=[2]))', 1),
    ('t.Token("SENTINEL").match([S], ArmsAtEnd(tuples=[2]))', 1),
    ('t.GroupToken(t.Token("SENTINEL"), t.Token("B")).match([S], ArmsAtEnd())', 1),
    ('left_recursive().match([S], ArmsAtEnd())', 1),
    ('t.Token("SENTINEL").match([S, ArmsOnRead("\\udcff")])', 1),
    ('t.Token("SENTINEL").match([S, ArmsOnRead(5)])', 1),
    ('t.Token("SENTINEL").match([S], None, ArmsOnRead(5))', 1),
    # The C++ exception left the match, which let go of everything while it had the interpreter,
    # and the handler was left before the error is made.
    pytest.param('t.GroupToken(t.Token("SENTINEL"), t.Token("X", nodeType="x"))'
                 '.match([S, ArmsOnRead(b"x" * (64 << 20), memory=True)], t.cSyntaxTreeNode("ROOT"))', 0,
                 marks=pytest.mark.skipif(in_sanitizer_build(),
                                          reason="the sanitizers end the process when memory runs out")),
], ids=["list of the tokens left", "tuple of a token left", "list of the warnings", "tuple of a warning",
        "tuple of the answer", "NoMatch", "RecursionError", "UnicodeEncodeError of a token text",
        "TypeError of a token text", "TypeError of a start text", "MemoryError"])
def test_the_process_exits_normally_when_a_collection_waits(match, held):
    result = run_child(GC_CHILD % match)
    assert (result.returncode, result.stdout, result.stderr) == (
        0, "main thread ends\nreferences held: %d\n" % held, "")
