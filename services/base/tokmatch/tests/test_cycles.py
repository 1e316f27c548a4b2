"""Patterns that contain themselves are freed by the cycle collector, in whatever order it clears
them, and never while a match that may reach them runs or waits."""

import gc
import sys
import threading

import pytest
import tokmatch as t

from conftest import HostNode, in_sanitizer_build, run_child


def recursive(x):
    """e = "(" e ")" | WARN x, with a node for each: a cycle through a group and an alternative."""
    e = t.AlternativeToken(nodeType="e")
    e.add(t.GroupToken(t.Token("LP"), e, t.Token("RP"), nodeType="paren"))
    e.add(t.GroupToken(t.WarningToken("bare"), x, nodeType="bare"))
    return e


def group_in_itself(x):
    group = t.GroupToken(x)
    group.add(group)
    return group


def alternative_in_itself(x):
    alternative = t.AlternativeToken(x)
    alternative.add(alternative)
    return alternative


def through_an_optional(x):
    alternative = t.AlternativeToken(x)
    alternative.add(t.OptionalToken(alternative))
    return alternative


def through_a_repetition(x):
    group = t.GroupToken(x)
    group.add(t.RepeatedToken(group))
    return group


def through_a_long_chain(x):
    """A cycle through 100 000 nested groups: freeing it keeps the stack flat."""
    head = t.AlternativeToken(x)
    pattern = head
    for _ in range(100000):
        pattern = t.GroupToken(pattern)
    head.add(pattern)
    return head


def without_a_cycle(x):
    return t.GroupToken(t.OptionalToken(x), t.AlternativeToken(x))


@pytest.mark.parametrize("make", [recursive, group_in_itself, alternative_in_itself, through_an_optional,
                                  through_a_repetition, through_a_long_chain])
def test_a_cycle_nothing_outside_reaches_is_freed_by_a_collection(make):
    x = t.Token("X")
    before = sys.getrefcount(x)
    pattern = make(x)
    assert gc.is_tracked(pattern)
    del pattern
    gc.collect()
    assert sys.getrefcount(x) == before


def test_patterns_without_a_cycle_are_freed_at_once():
    x = t.Token("X")
    before = sys.getrefcount(x)
    gc.disable()
    try:
        pattern = without_a_cycle(x)
        assert sys.getrefcount(x) == before + 2
        del pattern
        assert sys.getrefcount(x) == before
    finally:
        gc.enable()


def test_members_reached_from_outside_stay_usable():
    x = t.Token("X")
    inner = through_a_repetition(x)
    outer = t.AlternativeToken(inner)
    outer.add(outer)
    del outer
    gc.collect()
    assert inner.match([("X", "x"), ("Y", "y")]) == ([("Y", "y")], [])


# «( ( x ) ) end»: the alternative that looks for another «(» at x fails, which the last error keeps.
SEQUENCE = [("LP", "(", "1"), ("LP", "(", "2"), ("X", "x", "3"), ("RP", ")", "4"), ("RP", ")", "5"),
            ("END", "end", "6")]


def outcome_of(call, root):
    """What a match gives: its answer or exception, the last error and the host's calls."""
    try:
        answer = call()
    except BaseException as error:
        answer = (type(error).__name__, str(error))
    return answer, t.getLastMatchErrorMessage(), t.getLastMatchErrorNodeId(), root.log


class LetsGo:
    """Called in the middle of a match: drops the only outside reference on the grammar when told
    to, then collects. Without dropping it, the collection finds nothing of the grammar."""

    def __init__(self, held, dropping):
        self.held, self.dropping = held, dropping

    def __call__(self):
        if self.dropping:
            self.held.clear()
        gc.collect()


def in_a_host_method(held, let_go):
    class Host(HostNode):
        def addChildNode(self, type, text, tokenId):
            let_go()
            return super().addChildNode(type, text, tokenId)

    root = Host("ROOT")
    return outcome_of(lambda: held[0].match(SEQUENCE, root), root)


def in_the_sequence(held, let_go):
    class Sequence:
        def __len__(self):
            return len(SEQUENCE)

        def __getitem__(self, index):
            let_go()
            return SEQUENCE[index]

    root = HostNode("ROOT")
    return outcome_of(lambda: held[0].match(Sequence(), root), root)


def in_the_start_texts(held, let_go):
    class StartTexts:
        def __len__(self):
            return 1

        def __getitem__(self, index):
            let_go()
            return "("

    root = HostNode("ROOT")
    return outcome_of(lambda: held[0].match(SEQUENCE, root, StartTexts()), root)


def in_a_finalizer(held, let_go):
    class Finalized:
        def __init__(self):
            self.me = self

        def __del__(self):
            let_go()

    class Host(HostNode):
        def addChildNode(self, type, text, tokenId):
            Finalized()
            gc.collect()  # finalizes the object, which lets go; the next collection finds the grammar
            gc.collect()
            return super().addChildNode(type, text, tokenId)

    root = Host("ROOT")
    return outcome_of(lambda: held[0].match(SEQUENCE, root), root)


def on_another_thread_while_one_waits(held, let_go):
    waiting, resume = threading.Event(), threading.Event()

    class Host(HostNode):
        def addChildNode(self, type, text, tokenId):
            waiting.set()
            resume.wait()
            return super().addChildNode(type, text, tokenId)

    root = Host("ROOT")
    outcome = []
    thread = threading.Thread(target=lambda: outcome.append(outcome_of(lambda: held[0].match(SEQUENCE, root), root)))
    thread.start()
    waiting.wait()
    let_go()
    resume.set()
    thread.join()
    return outcome[0]


@pytest.mark.parametrize("where", [in_a_host_method, in_the_sequence, in_the_start_texts, in_a_finalizer,
                                   on_another_thread_while_one_waits])
def test_a_collection_in_the_middle_of_a_match_leaves_its_grammar_whole(where):
    x = t.Token("X", nodeType="x")
    before = sys.getrefcount(x)
    held = [recursive(x)]
    kept = where(held, LetsGo(held, dropping=False))
    dropped_held = [recursive(x)]
    dropped = where(dropped_held, LetsGo(dropped_held, dropping=True))
    assert dropped == kept
    answer, message, node_id, log = kept
    if where is in_the_start_texts:
        assert answer == ([], [("3", "3: bare")])
    else:
        assert answer == ([("END", "end", "6")], [("3", "3: bare")])
    assert (message, node_id) == ("3: Expected LP but found X 'x'", "3")
    assert log[-1] == ("delete", "ROOT", ())
    # The grammar dropped in the middle of the match was freed once the match was over.
    assert not dropped_held
    del held
    gc.collect()
    assert sys.getrefcount(x) == before


def test_a_finalizer_matches_on_a_grammar_of_the_same_garbage():
    x = t.Token("X", nodeType="x")
    before = sys.getrefcount(x)
    seen = []

    class Owner:
        def __del__(self):
            root = HostNode("ROOT")
            seen.append(outcome_of(lambda: self.grammar.match(SEQUENCE, root), root)[:3])

    owner = Owner()
    owner.grammar, owner.me = recursive(x), owner
    del owner
    gc.collect()
    assert seen == [(([("END", "end", "6")], [("3", "3: bare")]), "3: Expected LP but found X 'x'", "3")]
    assert sys.getrefcount(x) == before


# A match on a greenlet waits in a host method; the main greenlet drops the grammar (or keeps it),
# collects and drops the greenlet, which ends the match: both ways must give the same.
GREENLET = r"""
import gc, sys
import greenlet
import tokmatch as t
from conftest import HostNode
from test_cycles import SEQUENCE, recursive

class Waiting(HostNode):
    def addChildNode(self, type, text, tokenId):
        greenlet.getcurrent().parent.switch("waits")
        return super().addChildNode(type, text, tokenId)

def run(x, dropping):
    held = [recursive(x)]
    root = Waiting("ROOT")
    outcome = []
    def request():
        try:
            outcome.append(held[0].match(SEQUENCE, root))
        except BaseException as error:
            outcome.append(type(error).__name__)
        outcome.append((t.getLastMatchErrorMessage(), t.getLastMatchErrorNodeId(), root.log))
    waiting = greenlet.greenlet(request)
    assert waiting.switch() == "waits"
    if dropping:
        held.clear()
    gc.collect()
    del waiting
    gc.collect()
    return outcome

x = t.Token("X", nodeType="x")
before = sys.getrefcount(x)
kept = run(x, False)
dropped = run(x, True)
assert dropped == kept, (dropped, kept)
assert kept[0] == "GreenletExit" and kept[1][2][-1] == ("delete", "ROOT", ()), kept
gc.collect()
assert sys.getrefcount(x) == before
print("ok")
"""


@pytest.mark.skipif(in_sanitizer_build(), reason="greenlet's stack copies upset the sanitizers")
def test_a_greenlet_dropped_while_its_match_waits():
    pytest.importorskip("greenlet")
    child = run_child(GREENLET)
    assert (child.returncode, child.stdout, child.stderr) == (0, "ok\n", "")
