"""Helpers shared by the tokmatch tests: a host node class, tree descriptions and matches on
threads of their own."""

import os
import subprocess
import sys
import threading

import pytest
import tokmatch

# The checks of the node object type, which the module compiles in from ttcnsyntax's node library.
sys.path.append(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "editor",
                             "business", "ttcnsyntax", "tests"))


class HostNode:
    """A node of the host application: what a match builds when given one as its root.

    Every call is logged in `log` (shared by a whole tree) as (operation, node, arguments).
    """

    def __init__(self, type, text=None, tokenId=None, log=None, parent=None):
        self.type, self.text, self.tokenId = type, text, tokenId
        self.parent = parent
        self.children = []
        self.log = [] if log is None else log
        self.deleted = 0

    def addChildNode(self, type, text, tokenId):
        child = HostNode(type, text, tokenId, self.log, self)
        self.children.append(child)
        self.log.append(("addChildNode", self.type, (type, text, tokenId)))
        return child

    def setText(self, text):
        self.log.append(("setText", self.type, (text,)))
        self.text = text

    def delete(self):
        self.log.append(("delete", self.type, ()))
        self.deleted += 1
        if self.parent is not None:
            self.parent.children.remove(self)
            self.parent = None

    def calls(self, operation):
        return [(node, args) for op, node, args in self.log if op == operation]


class HandsOut(HostNode):
    """A host node whose method named `method` gives back a new object of `kind` that nothing else
    keeps: the child that addChildNode makes (no HandsOut, so it has no children of its own), or
    what setText or delete return."""

    def __init__(self, method, kind, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.method, self.kind = method, kind

    def addChildNode(self, type, text, tokenId):
        if self.method == "addChildNode":
            return self.kind(type, text, tokenId)
        child = HandsOut(self.method, self.kind, type, text, tokenId, self.log, self)
        self.children.append(child)
        return child

    def setText(self, text):
        super().setText(text)
        if self.method == "setText":
            return self.kind("value")

    def delete(self):
        super().delete()
        if self.method == "delete":
            return self.kind("value")


class Fresh:
    """A sequence whose every item is a new object of `kind` over the item given, which nothing
    else keeps."""

    def __init__(self, items, kind):
        self.items, self.kind = items, kind

    def __len__(self):
        return len(self.items)

    def __getitem__(self, index):
        return self.kind(self.items[index])


def describe_host(node):
    """The tree below a host node as type[text]{children}."""
    parts = []
    for child in node.children:
        inner = describe_host(child)
        parts.append("%s[%s]" % (child.type, child.text) + ("{%s}" % inner if inner else ""))
    return " ".join(parts)


def describe_native(node):
    """The tree below a native node, walked with firstChild and nextChild."""
    parts = []
    child = node.firstChild
    while child is not None:
        inner = describe_native(child)
        parts.append("%s[%s]" % (child.type, child.text) + ("{%s}" % inner if inner else ""))
        child = node.nextChild
    return " ".join(parts)


def on_a_thread(stack_size, call):
    """Runs `call` on a new thread with a stack of the given size: its result, or the name of the
    exception it raised."""
    outcome = []

    def run():
        try:
            outcome.append(call())
        except BaseException as error:
            outcome.append(type(error).__name__)

    old = threading.stack_size(stack_size)
    try:
        thread = threading.Thread(target=run)
        thread.start()
        thread.join()
    finally:
        threading.stack_size(old)
    return outcome[0]


def run_child(script, *args, environment=(), timeout=60, **options):
    """Runs `script` with `args` in a child interpreter that imports this module and these helpers,
    with `environment` added to the test's own; its outcome, with the output as text."""
    env = dict(os.environ, PYTHONPATH=os.path.dirname(os.path.abspath(tokmatch.__file__)), **dict(environment))
    return subprocess.run([sys.executable, "-c", script, *args], capture_output=True, text=True, env=env,
                          cwd=os.path.dirname(os.path.abspath(__file__)), timeout=timeout, **options)


def address_space():
    """The bytes of address space the process holds, for a limit set just above it."""
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmSize:"):
                return int(line.split()[1]) * 1024


def in_sanitizer_build():
    return "libasan" in os.environ.get("LD_PRELOAD", "")


@pytest.fixture
def host_root():
    return HostNode("ROOT")
