"""Helpers shared by the tokmatch tests: a host node class, tree descriptions and matches on
threads of their own."""

import threading

import pytest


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


@pytest.fixture
def host_root():
    return HostNode("ROOT")
