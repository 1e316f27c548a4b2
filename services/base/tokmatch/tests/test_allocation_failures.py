"""Memory that runs out at each allocation of a match on a host root in turn: the match raises
MemoryError or gives its answer, and the host sees its tree taken down as for a failed match."""

import json
import os

import pytest

from conftest import in_sanitizer_build, run_child

# In a child interpreter with an operator new that fails at the allocation asked for. The host's
# delete tries to start a match, which must be refused like any match started from a host node
# method. Prints the number of failure points and what went wrong at them.
SWEEP = r"""
import ctypes, json, os
import tokmatch as t
from conftest import HostNode

allocations = ctypes.CDLL(os.environ["TOKMATCH_FAILING_NEW"])
COMPOSITES = {"top", "rep", "alt", "a", "b", "opt"}
made, nested = [], []
NESTED = t.Token("A")

class Recording(HostNode):
    def addChildNode(self, type, text, tokenId):
        child = Recording(type, text, tokenId, self.log, self)
        self.children.append(child)
        made.append(child)
        return child

    def setText(self, text):
        super().setText(text)
        self.given = getattr(self, "given", 0) + 1

    def delete(self):
        super().delete()
        try:
            NESTED.match([("A", "x")])
            nested.append("a match ran")
        except RuntimeError as error:
            nested.append(str(error))

def describe(node):
    return [(c.type, c.text, describe(c)) for c in node.children]

def statement(keyword, *middle, nodeType):
    return t.GroupToken(t.Token("KW", keyword), t.Token("NAME", nodeType="name"), *middle, t.Token("SEMI"),
                        nodeType=nodeType)

pattern = t.GroupToken(
    t.RepeatedToken(t.AlternativeToken(
        statement("a", nodeType="a"),
        statement("b", t.OptionalToken(t.Token("NUM", nodeType="num"), nodeType="opt"), t.WarningToken("b"),
                  nodeType="b"),
        nodeType="alt"), nodeType="rep"),
    t.Token("END"), nodeType="top")
tokens = [("KW", "a", "1"), ("NAME", "x", "1"), ("SEMI", ";", "1"), ("KW", "b", "2"), ("NAME", "y", "2"),
          ("NUM", "1", "2"), ("SEMI", ";", "2"), ("KW", "b", "3"), ("NAME", "z", "3"), ("SEMI", ";", "3"),
          ("END", "end", "4")]

def run(fail_at):
    del made[:], nested[:]
    root = Recording("ROOT")
    allocations.failAllocation(fail_at)
    try:
        answer = pattern.match(tokens, root)
    except MemoryError:
        answer = "MemoryError"
    failed = bool(allocations.allocationFailed())
    allocations.failAllocation(0)
    return root, answer, failed

root, expected, _ = run(0)
tree = describe(root)
problems, points, memory_errors = [], 0, 0
while True:
    root, answer, failed = run(points + 1)
    if not failed:
        break
    points += 1
    memory_errors += answer == "MemoryError"
    found = []
    if answer not in (expected, "MemoryError"):
        found.append("answer %r" % (answer,))
    # Until the root is taken into the match (after the tokens are read), no host method is called.
    calls = [(operation, node) for operation, node, _ in root.log]
    if calls and (root.deleted != 1 or calls[-1] != ("delete", "ROOT")):
        found.append("root deleted %d times, last call %r" % (root.deleted, calls[-1]))
    for node in made:
        if node.deleted > 1:
            found.append("%s deleted %d times" % (node.type, node.deleted))
        elif node.type in COMPOSITES and node.deleted + getattr(node, "given", 0) != 1:
            found.append("%s deleted %d times, given its text %d times" % (node.type, node.deleted,
                                                                        getattr(node, "given", 0)))
    if any(outcome != "match cannot be started while another match is running" for outcome in nested):
        found.append("from a delete: %s" % ", ".join(sorted(set(nested))))
    again, answer, _ = run(0)
    if answer != expected or describe(again) != tree:
        found.append("next match: %r" % (answer,))
    problems += ["at %d: %s" % (points, problem) for problem in found]
print(json.dumps({"points": points, "memory errors": memory_errors, "problems": problems}))
"""


@pytest.mark.skipif(in_sanitizer_build(), reason="the sanitizers' operator new comes before the one preloaded")
def test_every_allocation_of_a_match_on_a_host_root_may_fail():
    child = run_child(SWEEP, environment={"LD_PRELOAD": os.environ["TOKMATCH_FAILING_NEW"]}, timeout=300)
    assert (child.returncode, child.stderr) == (0, "")
    outcome = json.loads(child.stdout)
    assert outcome["problems"] == []
    # Every point is a real one: the tokens, the adapters, the warnings and the texts all allocate.
    assert outcome["points"] >= 40 and outcome["memory errors"] == outcome["points"]
