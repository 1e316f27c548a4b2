"""Patterns that contain themselves, long messages, host code that runs in the middle of a match,
and objects that are no patterns."""

import gc
import sys

import pytest
import tokmatch as t

from conftest import Fresh, HandsOut, HostNode, describe_host, on_a_thread


def left_recursive():
    """list = list "," NAME | NAME, written the way it reads."""
    names = t.AlternativeToken(nodeType="list")
    names.add(t.GroupToken(names, t.Token("COMMA"), t.Token("NAME")))
    names.add(t.Token("NAME"))
    return names


def self_containing_group():
    group = t.GroupToken(t.OptionalToken(t.Token("A")))
    group.add(group)
    return group


def optional_through_alternative():
    # Would turn the abort into a success if the optional swallowed it.
    alternative = t.AlternativeToken()
    alternative.add(t.OptionalToken(alternative))
    return alternative


@pytest.mark.parametrize("make", [left_recursive, self_containing_group, optional_through_alternative])
@pytest.mark.parametrize("limit", [None, 1000000], ids=["default-limit", "raised-limit"])
def test_endless_recursion_raises_recursion_error(make, limit):
    pattern = make()
    root = HostNode("ROOT")
    native = t.cSyntaxTreeNode("ROOT")
    old = sys.getrecursionlimit()
    try:
        if limit:
            sys.setrecursionlimit(limit)
        with pytest.raises(RecursionError):
            pattern.match([("NAME", "a"), ("COMMA", ","), ("NAME", "b")], root)
        with pytest.raises(RecursionError):
            pattern.match([("NAME", "a")], native)
    finally:
        sys.setrecursionlimit(old)
    # Every node made on the way down went again, and the host root was told the match is over.
    assert describe_host(root) == ""
    assert root.deleted == 1
    assert native.firstChild is None
    # The module goes on working.
    assert t.Token("NAME").match([("NAME", "a")]) == ([], [])


def test_deep_nesting_within_the_limit():
    pattern = t.Token("A", nodeType="a")
    for _ in range(300):
        pattern = t.GroupToken(pattern, nodeType="g")
    root = t.cSyntaxTreeNode("ROOT")
    assert pattern.match([("A", "x")], root) == ([], [])
    node = root
    for _ in range(301):
        node = node.firstChild
    assert (node.type, node.text) == ("a", "x")


def test_a_composite_entered_again_goes_on_where_it_was():
    expr = t.AlternativeToken(nodeType="expr")
    expr.add(t.GroupToken(t.Token("LP"), expr, t.Token("RP")))
    expr.add(t.Token("NAME"))
    with pytest.raises(t.NoMatch, match="^Empty sequence does not match a RP$"):
        expr.match([("LP", "("), ("LP", "("), ("NAME", "x"), ("RP", ")")])
    root = HostNode("ROOT")
    sequence = [("LP", "("), ("LP", "("), ("NAME", "x"), ("RP", ")"), ("RP", ")"), ("NAME", "y")]
    assert expr.match(sequence, root) == ([("NAME", "y")], [])
    assert describe_host(root) == "expr[( ( x ) )]{expr[( x )]{expr[x]}}"


def test_long_messages_are_cut_on_a_character_boundary():
    text = "\u00e9" * 600
    with pytest.raises(t.NoMatch) as error:
        t.Token("A").match([("B", text)])
    message = str(error.value)
    full = "Expected A but found B '%s'" % text
    assert len(message.encode()) == 1022 and full.startswith(message)
    assert t.getLastMatchErrorMessage() == message
    # The node id is kept whole.
    long_id = "7" * 2000
    with pytest.raises(t.NoMatch) as error:
        t.InvalidToken().match([("B", "b", long_id)])
    assert str(error.value) == ("%s: Invalid token" % long_id)[:1023]
    assert t.getLastMatchErrorNodeId() == long_id


def fresh(text):
    """A str object of its own, released as soon as nobody holds it."""
    return "".join([text, ""])


def fresh_sequence():
    sequence = [[fresh("NAME"), fresh("name%d" % i), fresh(str(i))] for i in range(40)]
    return sequence + [[fresh("END"), fresh("end"), fresh("40")]]


def test_token_texts_stay_alive_while_host_code_changes_the_sequence():
    sequence = fresh_sequence()
    start_texts = [fresh("name0")]

    class Vandal(HostNode):
        def addChildNode(self, type, text, tokenId):
            for item in sequence:
                item[0] = item[1] = item[2] = "gone"
            sequence.clear()
            start_texts.clear()
            gc.collect()
            return super().addChildNode(type, text, tokenId)

    root = Vandal("ROOT")
    pattern = t.RepeatedToken(t.Token("NAME", nodeType="n"), nodeType="names")
    remaining, _ = pattern.match(sequence, root)
    assert remaining == [("END", "end", "40")]
    names = root.children[0]
    assert [child.text for child in names.children] == ["name%d" % i for i in range(40)]
    assert [child.tokenId for child in names.children] == [str(i) for i in range(40)]

    sequence[:] = fresh_sequence()
    start_texts.append(fresh("name0"))
    assert pattern.match(sequence, Vandal("ROOT"), start_texts) == ([], [])


@pytest.mark.parametrize("call, message", [
    (lambda: t.GroupToken(t.Token("A"), 1), "GroupToken() argument 2 must be TokenMatcher, not int"),
    (lambda: t.AlternativeToken("x"), "AlternativeToken() argument 1 must be TokenMatcher, not str"),
    (lambda: t.GroupToken().add(None), "add() argument must be TokenMatcher, not NoneType"),
    (lambda: t.AlternativeToken().add(t.cSyntaxTreeNode("T")),
     "add() argument must be TokenMatcher, not cSyntaxTreeNode"),
    (lambda: t.OptionalToken(3), "OptionalToken"),
    (lambda: t.RepeatedToken("x"), "RepeatedToken"),
])
def test_objects_that_are_no_patterns_are_refused(call, message):
    with pytest.raises(TypeError) as error:
        call()
    assert message in str(error.value)


def test_a_match_started_by_a_host_node_method_is_refused():
    inner = t.Token("Q")
    refused = []

    class Meddler(HostNode):
        def addChildNode(self, type, text, tokenId):
            try:
                inner.match([("X", "x", "99")])
            except RuntimeError as error:
                refused.append(str(error))
            return super().addChildNode(type, text, tokenId)

    pattern = t.AlternativeToken(t.Token("B"), t.Token("A", nodeType="a"))
    assert pattern.match([("A", "x", "1")], Meddler("ROOT")) == ([], [])
    assert refused and "match" in refused[0]
    assert t.getLastMatchErrorMessage() == "1: Expected B but found A 'x'"
    assert t.getLastMatchErrorNodeId() == "1"
    # Once the match is over, matching works again.
    with pytest.raises(t.NoMatch):
        inner.match([("X", "x", "99")])


def test_patterns_that_contain_themselves_can_be_dropped():
    group = self_containing_group()
    alternative = left_recursive()
    del group, alternative
    gc.collect()
    assert t.Token("A").match([("A", "a")]) == ([], [])


def test_endless_recursion_on_a_thread_with_a_small_stack():
    def run():
        old = sys.getrecursionlimit()
        sys.setrecursionlimit(1000000)
        try:
            return left_recursive().match([("NAME", "a")])
        finally:
            sys.setrecursionlimit(old)

    assert on_a_thread(512 * 1024, run) == "RecursionError"


class Alive:
    """The objects of the classes below that are alive."""
    count = 0

    def __del__(self):
        Alive.count -= 1


class AliveNode(Alive, HostNode):
    def __init__(self, *args):
        super().__init__(*args)
        Alive.count += 1


class AliveStr(Alive, str):
    def __init__(self, *args):
        Alive.count += 1


class AliveTuple(Alive, tuple):
    def __init__(self, *args):
        Alive.count += 1


A = [("A", "a", "1")]


@pytest.mark.parametrize("pattern, args, result", [
    (t.Token("A"), (Fresh(A, AliveTuple),), ([], [])),
    (t.Token("A"), ([Fresh(A[0], AliveStr)],), ([], [])),
    (t.Token("B"), ([Fresh(A[0], AliveStr)],), "NoMatch"),
    (t.Token("A"), (A, None, Fresh(["a"], AliveStr)), ([], [])),
    (t.Token("A", nodeType="a"), (A, HandsOut("addChildNode", AliveNode, "ROOT")), ([], [])),
    (t.GroupToken(t.Token("B"), nodeType="g"), (A, HandsOut("addChildNode", AliveNode, "ROOT")), "NoMatch"),
    (t.GroupToken(t.Token("A"), nodeType="g"), (A, HandsOut("setText", AliveNode, "ROOT")), ([], [])),
    (t.GroupToken(t.Token("B"), nodeType="g"), (A, HandsOut("delete", AliveNode, "ROOT")), "NoMatch"),
    (t.Token("A"), (A, HandsOut("delete", AliveNode, "ROOT")), ([], [])),
], ids=["item of the sequence", "element of a token", "element of a token, no match", "start text",
        "child kept by the adapter alone", "child of a failed group", "result of setText",
        "result of delete of a node", "result of delete of the root"])
def test_objects_that_only_the_match_keeps_are_finalized_before_it_returns(pattern, args, result):
    # Their finalizers run where the match lets go of them, or once it is over.
    Alive.count = 0
    try:
        outcome = pattern.match(*args)
    except t.NoMatch:
        outcome = "NoMatch"
    assert (outcome, Alive.count) == (result, 0)
