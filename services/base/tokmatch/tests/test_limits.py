"""Lengths that callers overstate, memory that runs out, patterns nested as deeply as the stack
allows, the release of deeply nested patterns, and matches on several threads."""

import os
import resource
import sys
import threading

import pytest
import tokmatch as t

from conftest import HostNode, in_sanitizer_build, on_a_thread, run_child


class Overstated:
    """A sequence whose length is far beyond the items it can give."""

    def __init__(self, items, length):
        self.items, self.length = items, length

    def __len__(self):
        return self.length

    def __getitem__(self, index):
        if index < len(self.items):
            return self.items[index]
        raise IndexError("no item %d" % index)


@pytest.mark.parametrize("length", [sys.maxsize, 2**40, 3])
@pytest.mark.parametrize("where", ["sequence", "start texts"])
def test_an_item_a_sequence_cannot_give_is_the_interpreters_error(where, length):
    tokens = [("A", "a"), ("A", "b")]
    sequence = Overstated(tokens, length) if where == "sequence" else tokens
    start_texts = Overstated(["a", "b"], length) if where == "start texts" else None
    root = HostNode("ROOT")
    with pytest.raises(IndexError, match="^no item 2$"):
        t.RepeatedToken(t.Token("A", nodeType="a")).match(sequence, root, start_texts)
    assert root.log == []
    # An understated length only limits the items read.
    assert t.RepeatedToken(t.Token("A")).match(Overstated(tokens, 1)) == ([], [])


OUT_OF_MEMORY = r"""
import resource
import tokmatch as t
from conftest import HostNode, address_space

big = "x" * (1 << 20)
host = HostNode("ROOT")
cases = [
    # The chain of tokens outgrows memory.
    ("chain", t.Token("A"), [("A", "a")] * 5000000, None),
    # The text of a node, in a native tree and in a tree of host nodes.
    ("native text", t.LookupToken("END", nodeType="skipped"), [("X", big)] * 400 + [("END", "e")],
     t.cSyntaxTreeNode("ROOT")),
    ("host text", t.GroupToken(t.RepeatedToken(t.Token("X")), t.Token("END"), nodeType="g"),
     [("X", big)] * 400 + [("END", "e")], host),
]
soft, hard = resource.getrlimit(resource.RLIMIT_AS)
for name, pattern, sequence, root in cases:
    resource.setrlimit(resource.RLIMIT_AS, (address_space() + (64 << 20), hard))
    try:
        pattern.match(sequence, root)
        outcome = "matched"
    except MemoryError:
        outcome = "MemoryError"
    finally:
        resource.setrlimit(resource.RLIMIT_AS, (soft, hard))
    print(name, outcome)
# The node made for the group went again, and the root was told the match is over.
print(len(host.children), host.deleted)
print(t.Token("A").match([("A", "a")]))
"""


@pytest.mark.skipif(in_sanitizer_build(), reason="the sanitizers end the process when memory runs out")
def test_memory_that_runs_out_is_memory_error():
    result = run_child(OUT_OF_MEMORY)
    assert (result.returncode, result.stderr) == (0, "")
    assert result.stdout.splitlines() == ["chain MemoryError", "native text MemoryError", "host text MemoryError",
                                          "0 1", "([], [])"]


def right_recursive_list():
    """list = NAME ["," list], each list with a node."""
    names = t.GroupToken(t.Token("NAME"), nodeType="list")
    names.add(t.OptionalToken(t.GroupToken(t.Token("COMMA"), names)))
    return names


def list_tokens(count):
    return [("NAME", "x"), ("COMMA", ",")] * (count - 1) + [("NAME", "x")]


def nested_parentheses():
    """expr = "(" expr ")" | NAME, each expr with a node."""
    expr = t.AlternativeToken(nodeType="expr")
    expr.add(t.GroupToken(t.Token("LP"), expr, t.Token("RP")))
    expr.add(t.Token("NAME"))
    return expr


def parenthesis_tokens(depth):
    return [("LP", "(")] * depth + [("NAME", "x")] + [("RP", ")")] * depth + [("END", ";")]


def native_depth(root):
    """How deeply the first children of the root nest."""
    depth, node = 0, root.firstChild
    while node is not None:
        depth, node = depth + 1, node.firstChild
    return depth


def host_depth(root):
    """How deeply the last children of the root nest."""
    depth, node = 0, root
    while node.children:
        depth, node = depth + 1, node.children[-1]
    return depth


@pytest.mark.parametrize("make, sequence, remaining, depth", [
    (right_recursive_list, list_tokens(5000), [], 5000),
    (nested_parentheses, parenthesis_tokens(2000), [("END", ";")], 2001),
], ids=["list", "parentheses"])
@pytest.mark.parametrize("root_kind", ["none", "native", "host"])
def test_deep_nesting_within_the_stack(make, sequence, remaining, depth, root_kind):
    root = {"none": lambda: None, "native": lambda: t.cSyntaxTreeNode("ROOT"),
            "host": lambda: HostNode("ROOT")}[root_kind]()
    assert make().match(sequence, root) == (remaining, [])
    if root_kind == "native":
        assert native_depth(root) == depth
    elif root_kind == "host":
        assert host_depth(root) == depth
        assert root.deleted == 1


@pytest.mark.parametrize("stack_size, outcome", [
    (64 << 20, ([], [])),
    (1 << 20, "RecursionError"),
    (256 << 10, "RecursionError"),
], ids=["64MiB", "1MiB", "256KiB"])
def test_nesting_follows_the_stack_of_the_thread(stack_size, outcome):
    # Deeper than the stack of the main thread holds: only the thread's own stack tells.
    pattern = right_recursive_list()
    sequence = list_tokens(20000)
    assert on_a_thread(stack_size, lambda: pattern.match(sequence)) == outcome


# Patterns nested far deeper than a stack of some MiB holds, but not so deep that a stack without
# a guard could not hold them either, then shallow ones, in a process whose stack limit is
# argv[2], set before the interpreter starts or after a first match.
STACK_LIMIT = r"""
import resource, sys
import tokmatch as t
from test_limits import list_tokens, right_recursive_list

if sys.argv[1] == "after a first match":
    print(right_recursive_list().match(list_tokens(100)))
    resource.setrlimit(resource.RLIMIT_STACK, (int(sys.argv[2]), resource.getrlimit(resource.RLIMIT_STACK)[1]))
try:
    right_recursive_list().match(list_tokens(200000))
except RecursionError:
    print("RecursionError")
print(right_recursive_list().match(list_tokens(100)))
"""


@pytest.mark.parametrize("limit, when", [
    # The main thread's stack is then reported as all the room below it, terabytes.
    (resource.RLIM_INFINITY, "at start"),
    (2 * os.sysconf("SC_PHYS_PAGES") * os.sysconf("SC_PAGE_SIZE"), "at start"),
    (1 << 20, "after a first match"),
], ids=["unlimited", "beyond memory", "lowered"])
def test_the_guard_follows_the_stack_the_main_thread_can_really_have(limit, when):
    hard = resource.getrlimit(resource.RLIMIT_STACK)[1]
    if when == "at start" and hard != resource.RLIM_INFINITY:
        pytest.skip("the stack limit cannot be raised")
    result = run_child(
        STACK_LIMIT, when, str(limit), timeout=120,
        preexec_fn=(lambda: resource.setrlimit(resource.RLIMIT_STACK, (limit, hard))) if when == "at start" else None)
    matched = "([], [])"
    expected = [matched] * (when != "at start") + ["RecursionError", matched]
    assert (result.returncode, result.stdout.splitlines(), result.stderr) == (0, expected, "")


def test_deeply_nested_patterns_are_released():
    kinds = [t.OptionalToken, t.RepeatedToken, t.GroupToken, t.AlternativeToken]
    pattern = t.Token("A")
    for i in range(300000):
        pattern = kinds[i % len(kinds)](pattern)
    with pytest.raises(RecursionError):
        pattern.match([("A", "a")])
    del pattern
    assert t.Token("A").match([("A", "a")]) == ([], [])


def test_a_match_on_another_thread_runs_while_a_host_node_method_waits():
    outcome = {}

    def other():
        try:
            outcome["match"] = t.Token("B").match([("B", "b", "5")], HostNode("OTHER"))
            try:
                t.Token("B").match([("C", "c", "6")])
            except t.NoMatch as error:
                outcome["failure"] = (str(error), t.getLastMatchErrorMessage(), t.getLastMatchErrorNodeId())
        except BaseException as error:
            outcome["error"] = error

    class Waiting(HostNode):
        def addChildNode(self, type, text, tokenId):
            thread = threading.Thread(target=other)
            thread.start()
            thread.join()
            return super().addChildNode(type, text, tokenId)

    # The first alternative fails before the second one makes its node and waits for the thread.
    pattern = t.AlternativeToken(t.Token("B"), t.Token("A", nodeType="a"))
    assert pattern.match([("A", "x", "1")], Waiting("ROOT")) == ([], [])
    assert outcome == {"match": ([], []),
                       "failure": ("6: Expected B but found C 'c'", "6: Expected B but found C 'c'", "6")}
    # The failures of the other thread's matches did not become this thread's.
    assert t.getLastMatchErrorMessage() == "1: Expected B but found A 'x'"
    assert t.getLastMatchErrorNodeId() == "1"


def test_the_last_failure_is_that_of_the_match_that_ended_last():
    entered, go_on = threading.Event(), threading.Event()
    outcome = {}

    class Waiting(HostNode):
        def addChildNode(self, type, text, tokenId):
            entered.set()
            go_on.wait()
            return super().addChildNode(type, text, tokenId)

    def other():
        # The first alternative fails before the second one makes its node and waits.
        pattern = t.AlternativeToken(t.Token("B"), t.Token("A", nodeType="a"))
        outcome["match"] = pattern.match([("A", "a", "2")], Waiting("ROOT"))

    with pytest.raises(t.NoMatch):
        t.Token("B").match([("C", "c", "1")])
    thread = threading.Thread(target=other)
    thread.start()
    try:
        assert entered.wait(60)
        # A match that has only started changes nothing.
        assert (t.getLastMatchErrorMessage(), t.getLastMatchErrorNodeId()) == ("1: Expected B but found C 'c'", "1")
    finally:
        go_on.set()
        thread.join()
    assert outcome["match"] == ([], [])
    assert (t.getLastMatchErrorMessage(), t.getLastMatchErrorNodeId()) == ("2: Expected B but found A 'a'", "2")
