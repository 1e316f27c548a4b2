"""Exceptions that are not an Exception (Ctrl-C, SystemExit, a coroutine's kill) raised in a host
node method end the match and reach its caller; an Exception is silenced as always."""

import pytest
import tokmatch as t

from conftest import HostNode, describe_host, in_sanitizer_build, run_child


class Own(BaseException):
    pass


class Raising(HostNode):
    """Host nodes of which the one of type `where` raises `kind` in its method `method`, once."""

    def __init__(self, *args, method=None, where=None, kind=None, **kwargs):
        super().__init__(*args, **kwargs)
        self.method, self.where, self.kind = method, where, kind

    def raise_here(self, method):
        if method == self.method and self.type == self.where and self.kind is not None:
            kind, self.kind = self.kind, None
            self.log.append(("raised", self.type, (method,)))
            raise kind("from " + method)

    def addChildNode(self, type, text, tokenId):
        self.raise_here("addChildNode")
        child = Raising(type, text, tokenId, log=self.log, parent=self, method=self.method, where=self.where,
                        kind=self.kind)
        self.children.append(child)
        self.log.append(("addChildNode", self.type, (type, text, tokenId)))
        return child

    def setText(self, text):
        self.raise_here("setText")  # before the text is taken: the node was not given it
        super().setText(text)

    def delete(self):
        super().delete()
        self.raise_here("delete")


def pattern():
    # On «A C» the first alternative's group makes its node, fails and deletes it; the second
    # makes its own and keeps it.
    return t.GroupToken(t.AlternativeToken(t.GroupToken(t.Token("A", nodeType="a"), t.Token("B"), nodeType="ab"),
                                           t.GroupToken(t.Token("A", nodeType="a"), t.Token("C"), nodeType="ac")),
                        nodeType="top")


SEQUENCE = [("A", "x", "1"), ("C", "y", "2")]
TREE = "top[x y]{ac[x y]{a[x]}}"

# The host method that raises: (method, type of the node whose method it is).
METHODS = {
    "root's addChildNode": ("addChildNode", "ROOT"),
    "child's addChildNode": ("addChildNode", "top"),
    "setText": ("setText", "ac"),
    "delete of a failing group's node": ("delete", "ab"),
    "root's delete": ("delete", "ROOT"),
}


@pytest.mark.parametrize("kind", [KeyboardInterrupt, SystemExit, Own, ValueError])
@pytest.mark.parametrize("method", METHODS)
def test_an_exception_that_is_not_an_exception_ends_the_match(method, kind):
    name, where = METHODS[method]
    root = Raising("ROOT", method=name, where=where, kind=kind)
    if issubclass(kind, Exception):
        assert pattern().match(SEQUENCE, root) == ([], [])
    else:
        with pytest.raises(kind, match="^from " + name + "$"):
            pattern().match(SEQUENCE, root)
    assert ("raised", where, (name,)) in root.log
    deleted = [node for operation, node, _ in root.log if operation == "delete"]
    calls = [entry for entry in root.log if entry[0] != "raised"]
    assert root.deleted == 1 and calls[-1] == ("delete", "ROOT", ())
    assert len(deleted) == len(set(deleted)), "a host node was deleted twice"
    # Every node made is kept (it was given its text) or deleted, never both. (A silenced
    # exception leaves the node as if the host had done what was asked.)
    made = [args[0] for operation, _, args in root.log if operation == "addChildNode"]
    for node in ("top", "ab", "ac"):
        if node in made and not issubclass(kind, Exception):
            given_text = node in [n for operation, n, _ in root.log if operation == "setText"]
            assert given_text != (node in deleted), node
    # The thread's next match builds its tree.
    again = HostNode("ROOT")
    assert pattern().match(SEQUENCE, again) == ([], [])
    assert describe_host(again) == TREE


def test_the_first_exception_wins_over_those_of_the_deletions():
    class Deleting(Raising):
        def delete(self):
            super().delete()
            raise SystemExit("from delete of " + self.type)

    root = Deleting("ROOT", method="setText", where="ac", kind=KeyboardInterrupt)
    with pytest.raises(KeyboardInterrupt, match="^from setText$"):
        pattern().match(SEQUENCE, root)
    # The match was taken down all the same: the nodes cut short, then the root.
    assert [node for operation, node, _ in root.log if operation == "delete"] == ["ab", "ac", "top", "ROOT"]


# A match on a greenlet whose host nodes switch back to the main greenlet at every addChildNode of
# a node below the root, as a request of a gevent-style server waits on I/O. The main greenlet then
# does `end` to it, and the thread's next match must give its answer.
GREENLETS = r"""
import gc, sys
import greenlet
import tokmatch as t
from conftest import HostNode, describe_host

class Waiting(HostNode):
    def addChildNode(self, type, text, tokenId):
        if self.parent is not None:
            greenlet.getcurrent().parent.switch("waits")
        child = Waiting(type, text, tokenId, self.log, self)
        self.children.append(child)
        return child

pattern = t.RepeatedToken(t.GroupToken(t.Token("A", nodeType="a"), nodeType="g"), nodeType="all")
sequence = [("A", "x"), ("A", "y")]
root = Waiting("ROOT")
request = greenlet.greenlet(lambda: pattern.match(sequence, root))
assert request.switch() == "waits"
end = sys.argv[1]
if end == "kill":
    assert isinstance(request.throw(greenlet.GreenletExit), greenlet.GreenletExit)
    assert request.dead
elif end == "drop":
    del request
    gc.collect()
elif end == "match on another greenlet":
    other = greenlet.greenlet(lambda: t.Token("A").match([("A", "x")]))
    try:
        other.switch()
        raise AssertionError("a second match ran")
    except RuntimeError as error:
        assert str(error) == "match cannot be started while another match is running", error
    while not request.dead:
        request.switch()
    assert describe_host(root) == "all[x y]{g[x]{a[x]} g[y]{a[y]}}", describe_host(root)
assert root.deleted == 1
again = HostNode("ROOT")
assert pattern.match(sequence, again) == ([], [])
assert describe_host(again) == "all[x y]{g[x]{a[x]} g[y]{a[y]}}"
print("ok")
"""


@pytest.mark.skipif(in_sanitizer_build(), reason="greenlet's stack copies upset the sanitizers")
@pytest.mark.parametrize("end", ["kill", "drop", "match on another greenlet"])
def test_a_greenlet_whose_match_waits_in_a_host_method(end):
    pytest.importorskip("greenlet")
    child = run_child(GREENLETS, end)
    assert (child.returncode, child.stdout, child.stderr) == (0, "ok\n", "")
