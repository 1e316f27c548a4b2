"""Patterns that contain themselves are freed by the cycle collector, in whatever order it clears
them, and never while a match that may reach them runs or waits; a pattern the collector has
cleared, or not yet, stays a pattern that Python code may use."""

import gc
import sys
import threading
import weakref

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


def optional_in_itself(x):
    alternative = t.AlternativeToken(x)
    optional = t.OptionalToken(alternative)
    alternative.add(optional)
    return optional


def repetition_in_itself(x):
    group = t.GroupToken(x)
    repeated = t.RepeatedToken(group)
    group.add(repeated)
    return repeated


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


def test_patterns_without_members_stay_out_of_the_collector():
    leaves = [t.Token("X"), t.LookupToken("X", "x"), t.WarningToken("w"), t.InvalidToken()]
    assert not any(gc.is_tracked(leaf) for leaf in leaves)
    composites = [t.GroupToken(), t.AlternativeToken(), t.OptionalToken(leaves[0]), t.RepeatedToken(leaves[0])]
    assert all(gc.is_tracked(composite) for composite in composites)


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


def waiting_root(waiting, resume):
    """A root whose addChildNode sets `waiting`, then waits for `resume`."""
    class Waiting(HostNode):
        def addChildNode(self, type, text, tokenId):
            waiting.set()
            resume.wait()
            return super().addChildNode(type, text, tokenId)

    return Waiting("ROOT")


def on_another_thread_while_one_waits(held, let_go):
    waiting, resume = threading.Event(), threading.Event()
    root = waiting_root(waiting, resume)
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


# Python code may run while the collector takes a cycle apart, and reach its objects, whether the
# collector has cleared them or not yet: a finalizer that the release of one object runs, with a
# weak reference made while finalizing. A cleared pattern has let go of its members.


def reached_while_collecting(before_host, after_host, act):
    """Collects a host object in a cycle and the pattern it holds, which `after_host` makes (after
    the host) from what `before_host` made (before it), and calls `act` on the pattern from a
    finalizer that runs while the host is cleared. The collector clears objects in the order they
    were made: then, what before_host made is cleared, what after_host made not yet. Gives what
    `act` gave."""
    refs, outcome = [], []

    class Trigger:  # made while finalizing, so not garbage: it goes as its host is cleared
        def __del__(self):
            outcome.append(act(refs[0]().pattern))

    class Host:
        def __init__(self, pattern):
            self.trigger, self.pattern, self.me = None, pattern, self  # the trigger goes first

        def __del__(self):
            refs.append(weakref.ref(self))
            self.trigger = Trigger()

    gc.collect()
    gc.disable()  # so that nothing collects these objects before they are all made
    try:
        early = before_host()
        host = Host(None)
        host.pattern = after_host(early)
        del early, host
        gc.collect()
    finally:
        gc.enable()
    return outcome[0]


def answer_of(pattern, tokens):
    try:
        return pattern.match(tokens)
    except t.NoMatch as error:
        return "NoMatch", str(error)


# What to do with a pattern reached in the middle of the collection: each gives a check, to run
# then and again after the collection.
def matching(pattern):
    return lambda: answer_of(pattern, [("X", "x")])


def adding(pattern):
    pattern.add(t.Token("Y"))
    return lambda: answer_of(pattern, [("Y", "y")])


def holding(pattern):
    holder = t.GroupToken(pattern)
    return lambda: answer_of(holder, [("X", "x")])


def checked(act):
    """`act`, and its check run at once: what it gives then, and the check."""
    def run(pattern):
        check = act(pattern)
        return check(), check
    return run


NOTHING_CONSUMED = ([("X", "x")], [])
# Each kind of composite in a cycle through itself, and what it answers once cleared. Uncleared,
# each would answer otherwise: the group would fail at the end of the sequence, the others match X.
CLEARED = [
    (group_in_itself, {matching: NOTHING_CONSUMED, adding: ([], []), holding: NOTHING_CONSUMED}),
    (alternative_in_itself, {matching: ("NoMatch", "Unexpected X token"), adding: ([], []),
                             holding: ("NoMatch", "Unexpected X token")}),
    (optional_in_itself, {matching: NOTHING_CONSUMED, adding: ([("Y", "y")], []), holding: NOTHING_CONSUMED}),
    (repetition_in_itself, {matching: NOTHING_CONSUMED, adding: ([("Y", "y")], []), holding: NOTHING_CONSUMED}),
]


@pytest.mark.parametrize("act", [matching, adding, holding])
@pytest.mark.parametrize("make,answers", CLEARED)
def test_a_cleared_pattern_stays_a_pattern(make, answers, act):
    x = t.Token("X")
    before = sys.getrefcount(x)
    during, check = reached_while_collecting(lambda: make(x), lambda made: made, checked(act))
    assert during == answers[act]
    assert check() == answers[act]  # after the collection
    del check
    gc.collect()
    assert sys.getrefcount(x) == before


@pytest.mark.parametrize("make,answers", CLEARED)
def test_a_pattern_whose_member_is_cleared_stays_a_pattern(make, answers):
    x = t.Token("X")
    before = sys.getrefcount(x)
    during, check = reached_while_collecting(lambda: make(x), t.GroupToken, checked(matching))
    assert during == answers[matching]
    assert check() == NOTHING_CONSUMED  # after the collection, which has cleared the group as well
    del check
    gc.collect()
    assert sys.getrefcount(x) == before


def test_a_match_waiting_on_another_thread_keeps_the_patterns_it_runs_through():
    """The collector clears the patterns that a waiting match has not entered yet, and leaves those
    it runs through to a later release: the match goes on and fails cleanly."""
    x = t.Token("X", nodeType="x")
    before = sys.getrefcount(x)
    waiting, resume = threading.Event(), threading.Event()
    root = waiting_root(waiting, resume)
    outcome = []

    def start(pattern):
        thread = threading.Thread(target=lambda: outcome.append(
            outcome_of(lambda: pattern.match([("X", "x"), ("Y", "y")], root), root)))
        thread.start()
        waiting.wait()  # the match waits in the node of x, inside the group
        return thread

    def entered_and_not(made):
        rest = t.AlternativeToken(t.Token("Y"))
        rest.add(rest)
        return t.GroupToken(made, rest)

    thread = reached_while_collecting(lambda: x, entered_and_not, start)
    resume.set()
    thread.join()
    assert outcome == [(("NoMatch", "Unexpected Y token"), "Unexpected Y token", None,
                        [("addChildNode", "ROOT", ("x", "x", None)), ("delete", "ROOT", ())])]
    del thread, outcome
    gc.collect()
    assert sys.getrefcount(x) == before
