"""Compact tree shapes for the grammar tests.

A tree is written one node a line, two blanks a level: type «text» tokenId (the token id left out
when it is empty, a line end in a text written \\n). The 28 nodes of the operator ladder that an
expression gets when no operator is written at a level would drown every case, so a chain of
ladder nodes (binoptn, unoptn, operand1, operand2) that each hold exactly one child and share one
text and token id, and that begins at a binoptn or unoptn, is written as one line
"ladder×N «text» tokenId" for its N nodes. A bare `x` is therefore "ladder×28 «x» 1" over its
primary; an operand1 or operand2 that starts an operand is written out, with the folded rest of
its operand below it.
"""
import textwrap

import pytest

import ttcnsyntax

LADDER = frozenset(("binoptn", "unoptn", "operand1", "operand2"))


def children(node):
    result = []
    child = node.firstChild
    while child is not None:
        result.append(child)
        child = node.nextChild
    return result


def _label(node):
    line = "%s «%s»" % (node.type, node.text.replace("\n", "\\n"))
    return line + " " + node.tokenId if node.tokenId else line


def lines(node, depth=0, out=None):
    """The compact lines of a node and everything below it."""
    out = [] if out is None else out
    kids = children(node)
    if node.type in ("binoptn", "unoptn") and len(kids) == 1:
        count = 1
        text, token = node.text, node.tokenId
        while len(kids) == 1 and kids[0].type in LADDER and kids[0].text == text and kids[0].tokenId == token \
                and len(children(kids[0])) == 1:
            node = kids[0]
            kids = children(node)
            count += 1
        out.append("  " * depth + "ladder×%d «%s»%s" % (count, text.replace("\n", "\\n"), " " + token if token else ""))
        for kid in kids:
            _continue(kid, depth + 1, out)
        return out
    out.append("  " * depth + _label(node))
    for kid in kids:
        lines(kid, depth + 1, out)
    return out


def _continue(node, depth, out):
    # Below a folded run the chain goes on with the same operand (only its text or id changed).
    if node.type in LADDER and len(children(node)) == 1:
        kids = children(node)
        count = 1
        text, token = node.text, node.tokenId
        while kids[0].type in LADDER and kids[0].text == text and kids[0].tokenId == token \
                and len(children(kids[0])) == 1:
            node = kids[0]
            kids = children(node)
            count += 1
        out.append("  " * depth + "ladder×%d «%s»%s" % (count, text.replace("\n", "\\n"), " " + token if token else ""))
        for kid in kids:
            _continue(kid, depth + 1, out)
    else:
        lines(node, depth, out)


def forest(nodes):
    out = []
    for node in nodes:
        lines(node, 0, out)
    return out


def table(rows):
    """Parameter sets named after their first value, the source fragment."""
    return [pytest.param(*row, id=row[0].replace("\n", "\\n")) for row in rows]


def expect(text):
    """The lines of an expected shape written as an indented block."""
    return [line for line in textwrap.dedent(text).strip("\n").split("\n") if line.strip()]


def parse(text):
    root = ttcnsyntax.cSyntaxTreeNode("ROOT")
    ttcnsyntax.checkSyntax(text, root)
    return root


def find(node, type_, index=0):
    """The index-th node of a type below a node, in document order."""
    found = []
    stack = [node]
    while stack:
        current = stack.pop()
        if current is not node and current.type == type_:
            found.append(current)
            if len(found) > index:
                return current
        stack.extend(reversed(children(current)))
    raise AssertionError("no %s number %d" % (type_, index))


def shape_below(text, type_, index=0):
    """The compact lines of the children of the index-th node of a type in the tree of a text."""
    return forest(children(find(parse(text), type_, index)))


def shape_of(text, type_, index=0):
    """The compact lines of the index-th node of a type in the tree of a text, with its subtree."""
    return lines(find(parse(text), type_, index))


def fails(text):
    """The NoMatch message of a text that must not parse."""
    root = ttcnsyntax.cSyntaxTreeNode("ROOT")
    with pytest.raises(ttcnsyntax.NoMatch) as raised:
        ttcnsyntax.checkSyntax(text, root)
    assert root.text == "" and root.firstChild is None
    return str(raised.value)
