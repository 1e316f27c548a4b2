"""Checks of the node object type, which ttcnsyntax and tokmatch both compile in: each module's
tests run them on node objects of its own."""

import pytest

ATTRIBUTES = ["type", "text", "tokenId", "firstChild", "nextChild"]
NOT_WRITABLE = "attribute '%s' of 'cSyntaxTreeNode' objects is not writable"  # CPython's words
NO_ATTRIBUTE = "'cSyntaxTreeNode' object has no attribute '%s'"

# What assigning or deleting a name gives: the five attributes are read-only, other names are none.
CHANGES = ([(a, NOT_WRITABLE % a) for a in ATTRIBUTES] +
           [(n, NO_ATTRIBUTE % n) for n in ("foo", "types", "type\0", "type\udcff")])


def read(node, name):
    """An attribute's value: a text as it is, a node as (type, text), None."""
    value = getattr(node, name)
    return value if value is None or isinstance(value, str) else (value.type, value.text)


def check_change_refused(tree, name, message, change):
    """Assigning or deleting (`change`) `name` on a node that `tree` gives (one with two children,
    its cursor on the first) raises AttributeError(message) and changes nothing, which a second
    node of `tree` shows."""
    node, untouched = tree(), tree()
    with pytest.raises(AttributeError) as raised:
        if change == "assign":
            setattr(node, name, "u")
        else:
            delattr(node, name)
    assert raised.value.args == (message,)
    if name in ATTRIBUTES:
        # The value and the cursor are as they were: nextChild gives the second child.
        value = read(untouched, name)
        assert value is not None and read(node, name) == value
    else:
        with pytest.raises(AttributeError) as raised:
            getattr(node, name)
        assert raised.value.args == (name,)
    assert not hasattr(node, "__dict__")
