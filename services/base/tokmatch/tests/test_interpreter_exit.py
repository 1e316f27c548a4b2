"""A daemon thread in the middle of a match when the interpreter exits: the interpreter ends the
thread as soon as it wants the interpreter back, and the process must still exit normally."""

import os
import subprocess
import sys

import pytest
import tokmatch as t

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

class HoldsShutdown:
    def __del__(self, sleep=time.sleep):
        sleep(0.5)

sys.modules["holder"] = HoldsShutdown()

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
    env = dict(os.environ, PYTHONPATH=os.path.dirname(os.path.abspath(t.__file__)))
    result = subprocess.run([sys.executable, "-c", CHILD % match], capture_output=True, text=True, env=env,
                            cwd=os.path.dirname(os.path.abspath(__file__)), timeout=60)
    # The thread was ended in the middle of the match, and nothing else went wrong.
    assert (result.returncode, result.stdout, result.stderr) == (0, "main thread ends\n", "")
