"""Token matching speed: statements through a repeated alternative of 30 statement patterns.

Each statement is five tokens, «kwN name = 1 ;». The statements are matched once with the
matching alternative first and once with it last (29 alternatives fail at every statement
before it), without a root, with a native root and with a root of the host application.
Sizes of 25 000, 50 000 and 100 000 tokens show whether the time grows linearly. Times are the
processor time of the match call (converting the tokens and building the result included), the
best of five runs, so that other work on a shared machine disturbs them less.

Then a grammar that contains itself is built and dropped 50 000 times, and the growth of the
resident memory is printed: the cycle collector frees such grammars, so it stays flat.

Last, a full collection is timed (the median of five) with a grammar of a million patterns alive,
rows of seven of which four are tokens, and with the same shape built of Python lists: the
collector walks only the patterns that may hold members.
"""

import gc
import sys
import time

import tokmatch as t

ALTERNATIVES = 30


class HostNode:
    __slots__ = ("type", "text", "tokenId", "children", "parent")

    def __init__(self, type, text=None, tokenId=None, parent=None):
        self.type, self.text, self.tokenId, self.parent = type, text, tokenId, parent
        self.children = []

    def addChildNode(self, type, text, tokenId):
        child = HostNode(type, text, tokenId, self)
        self.children.append(child)
        return child

    def setText(self, text):
        self.text = text

    def delete(self):
        # The node deleted is the one added last (a failed alternative's), so look from the end.
        if self.parent is not None:
            siblings = self.parent.children
            if siblings and siblings[-1] is self:
                siblings.pop()
            else:
                siblings.remove(self)
            self.parent = None


def grammar():
    statements = []
    for n in range(ALTERNATIVES):
        assignment = t.OptionalToken(t.GroupToken(t.Token("EQUALS"), t.Token("NUMBER", nodeType="value")))
        statements.append(t.GroupToken(t.Token("KEYWORD", "kw%d" % n), t.Token("NAME", nodeType="name"),
                                       assignment, t.Token("SEMI"), nodeType="statement%d" % n))
    return t.RepeatedToken(t.AlternativeToken(*statements), nodeType="statements")


def tokens(count, keyword):
    result = []
    for i in range(count // 5):
        line = str(i + 1)
        result += [("KEYWORD", keyword, line), ("NAME", "x%d" % i, line), ("EQUALS", "=", line),
                   ("NUMBER", "1", line), ("SEMI", ";", line)]
    return result


def seconds(pattern, sequence, make_root):
    best = None
    for _ in range(5):
        root = make_root()
        start = time.process_time()
        remaining, _ = pattern.match(sequence, root)
        elapsed = time.process_time() - start
        assert remaining == []
        del root
        best = elapsed if best is None else min(best, elapsed)
    return best


def recursive_grammar():
    """e = "(" e ")" | NAME: a grammar that contains itself."""
    e = t.AlternativeToken(nodeType="e")
    e.add(t.GroupToken(t.Token("LP"), e, t.Token("RP")))
    e.add(t.Token("NAME", nodeType="name"))
    return e


def resident_megabytes():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * 4096 / 1e6


def built_and_dropped(count):
    """The growth of the resident memory over `count` grammars built and dropped, with the
    collections the interpreter starts of itself, then after one more."""
    gc.collect()
    start = resident_megabytes()
    for _ in range(count):
        recursive_grammar()
    grown = resident_megabytes() - start
    gc.collect()
    return grown, resident_megabytes() - start


PATTERNS_ALIVE = 1000000


def pattern_rows(count):
    """Rows of seven patterns, four of them tokens: «A B [C D]»."""
    return [t.GroupToken(t.Token("A"), t.Token("B"), t.OptionalToken(t.GroupToken(t.Token("C"), t.Token("D"))))
            for _ in range(count)]


def list_rows(count):
    """The same shape of Python lists."""
    return [[[], [], [[[], []]]] for _ in range(count)]


def collection_seconds(make_rows):
    """The median processor time of a full collection while the rows that `make_rows` gives for a
    million patterns are alive."""
    rows = make_rows(PATTERNS_ALIVE // 7)
    times = []
    for _ in range(5):
        start = time.process_time()
        gc.collect()
        times.append(time.process_time() - start)
    del rows
    return sorted(times)[2]


def main():
    sizes = [int(arg) for arg in sys.argv[1:]] or [25000, 50000, 100000]
    pattern = grammar()
    roots = [("no root", lambda: None), ("native root", lambda: t.cSyntaxTreeNode("ROOT")),
             ("host root", lambda: HostNode("ROOT"))]
    print("%-18s %-12s %8s %10s %14s" % ("matching", "root", "tokens", "seconds", "tokens/s"))
    for place, keyword in (("first", "kw0"), ("last", "kw%d" % (ALTERNATIVES - 1))):
        for name, make_root in roots:
            for size in sizes:
                elapsed = seconds(pattern, tokens(size, keyword), make_root)
                print("%-18s %-12s %8d %10.4f %14.0f" % ("alternative " + place, name, size, elapsed,
                                                         size / elapsed))
    count = 50000
    grown, collected = built_and_dropped(count)
    print("recursive grammar built and dropped %d times: resident memory %+.1f MB, %+.1f MB after "
          "gc.collect()" % (count, grown, collected))
    print("full collection with %d patterns alive: %.4f s; with the same shape of lists: %.4f s"
          % (PATTERNS_ALIVE, collection_seconds(pattern_rows), collection_seconds(list_rows)))


if __name__ == "__main__":
    main()
