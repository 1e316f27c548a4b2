import pytest

import ttcnsyntax


def walk(node):
    """The children of a node object, read through its cursor."""
    children = []
    child = node.firstChild
    while child is not None:
        children.append(child)
        child = node.nextChild
    return children


def dump(node, depth=0):
    """A tree written one node a line: type «text» tokenId, two blanks a level."""
    line = "  " * depth + "%s «%s»" % (node.type, node.text)
    if node.tokenId:
        line += " " + node.tokenId
    lines = [line]
    for child in walk(node):
        lines.extend(dump(child, depth + 1))
    return lines


def check(text):
    """Checks a text under a fresh root and gives the root."""
    root = ttcnsyntax.cSyntaxTreeNode("ROOT")
    ttcnsyntax.checkSyntax(text, root)
    return root


def error(text):
    """The NoMatch message for a text that must fail."""
    root = ttcnsyntax.cSyntaxTreeNode("ROOT")
    with pytest.raises(ttcnsyntax.NoMatch) as raised:
        ttcnsyntax.checkSyntax(text, root)
    assert root.text == "" and root.firstChild is None
    return str(raised.value)
