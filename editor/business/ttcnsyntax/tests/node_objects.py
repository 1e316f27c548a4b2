"""Checks of the node object type, which ttcnsyntax and tokmatch both compile in: each module's
tests run them on node objects of its own, through a class of theirs that names the nodes:

    class TestNodeObjects(NodeObjectChecks):
        tree = staticmethod(tree)

`tree` gives a new node with two children or more (three in ttcnsyntax's tests, two in tokmatch's),
its cursor on the first child. Each check takes `tree`, except `check_no_other_names`, which takes a
node that `tree` gave."""

import pytest

ATTRIBUTES = ["type", "text", "tokenId", "firstChild", "nextChild"]


class Name(str):
    """A str subclass, as an attribute name."""

    def __repr__(self):
        return "Name(%s)" % str.__repr__(self)


# The names assigned and deleted: the attributes, also as a str subclass; names that are none of
# them (also a prefix of one, a longer name, one that goes on after a NUL, one without a UTF-8 form,
# and one that the type holds as it does for any built-in type); names that are no str.
NAMES = ATTRIBUTES + [Name("type"), Name("nextChild"), "foo", Name("foo"), "typ", "types", "type\0", "type\udcff",
                      "__doc__", 5, None, b"type"]

# Every way of assigning or deleting an attribute, as change(object, name).
PATHS = {
    "assignment": lambda o, name: exec("o.%s = 1" % name, {"o": o}),
    "del": lambda o, name: exec("del o.%s" % name, {"o": o}),
    "setattr": lambda o, name: setattr(o, name, 1),
    "delattr": lambda o, name: delattr(o, name),
    "type.__setattr__": lambda o, name: type(o).__setattr__(o, name, 1),
    "type.__delattr__": lambda o, name: type(o).__delattr__(o, name),
    "object.__setattr__": lambda o, name: object.__setattr__(o, name, 1),
    "object.__delattr__": lambda o, name: object.__delattr__(o, name),
}

# (path, name): the statements only with names that can be written in them.
CHANGES = [pytest.param(path, name, id="%s %r" % (path, name)) for path in PATHS for name in NAMES
           if path not in ("assignment", "del") or type(name) is str and name.isidentifier()]

# The built-in type whose errors the node type's are compared with: like it, it has read-only
# attributes that are getset descriptors without a setter, the generic setattr and no __dict__.
REFERENCE_TYPE, REFERENCE_ATTRIBUTE = memoryview, "format"


def outcome(change, target, name):
    """What change(target, name) raises: the exception's type and arguments (None for nothing)."""
    try:
        change(target, name)
    except Exception as error:
        return type(error), error.args
    return None


def cpython_error(path, name):
    """The error CPython gives for the change on a read-only attribute of a built-in type: the same
    change on a reference object, an attribute of ours as its read-only attribute, with the type's
    and the attribute's names then made ours in the message."""
    reference = REFERENCE_TYPE(b"")
    assert type(vars(REFERENCE_TYPE)[REFERENCE_ATTRIBUTE]).__name__ == "getset_descriptor"
    assert not hasattr(reference, "__dict__") and REFERENCE_TYPE.__setattr__ is object.__setattr__
    ours = isinstance(name, str) and name in ATTRIBUTES
    kind, (message,) = outcome(PATHS[path], reference, type(name)(REFERENCE_ATTRIBUTE) if ours else name)
    # A message names the type when the name is a str, and then our attribute by its own name.
    assert ("'%s'" % REFERENCE_TYPE.__name__ in message) == isinstance(name, str)
    assert ("'%s'" % REFERENCE_ATTRIBUTE in message) == ours
    message = message.replace("'%s'" % REFERENCE_TYPE.__name__, "'cSyntaxTreeNode'")
    return kind, (message.replace("'%s'" % REFERENCE_ATTRIBUTE, "'%s'" % name) if ours else message,)


def read(node, name, get=getattr):
    """An attribute's value: a text as it is, a node as (type, text), None."""
    value = get(node, name)
    return value if value is None or isinstance(value, str) else (value.type, value.text)


def state(node):
    """The node's texts and where its cursor is: nextChild is read before firstChild."""
    return [read(node, name) for name in ("type", "text", "tokenId", "nextChild", "firstChild")]


def check_change_refused(tree, path, name):
    """Assigning or deleting `name` on a node of `tree` by `path` gives CPython's own error and
    changes nothing, which a second node of `tree` shows."""
    node, untouched = tree(), tree()
    assert outcome(PATHS[path], node, name) == cpython_error(path, name)
    # The texts and the cursor are as they were: nextChild gives the second child.
    expected = state(untouched)
    assert expected[3] is not None and state(node) == expected
    if isinstance(name, str) and name not in ATTRIBUTES:
        with pytest.raises(AttributeError) as raised:
            getattr(node, name)
        assert raised.value.args == (name,)
    assert not hasattr(node, "__dict__")


# Every way of reading one of the attributes, as get(node, name).
READS = {
    "getattr": getattr,
    "type.__getattribute__": lambda node, name: type(node).__getattribute__(node, name),
    "object.__getattribute__": object.__getattribute__,
    "the type's descriptor": lambda node, name: vars(type(node))[name].__get__(node, type(node)),
}


def check_reads(tree, get):
    """Reading the attributes by `get` gives what getattr gives, each read of nextChild moving the
    cursor one child on and each of firstChild back to the first."""
    node, reference = tree(), tree()
    names = ATTRIBUTES + ["nextChild", "nextChild", "nextChild", "firstChild", "nextChild"]
    assert [read(node, name, get) for name in names] == [read(reference, name) for name in names]


def check_no_other_names(node):
    """A node shows no name but the five, not even those its type inherits; a name that is no str,
    which only the type's own __getattribute__ lets through, gives CPython's own error."""
    for name in ("__class__", "__dict__", "__doc__", "__setattr__", "__dir__", "__reduce_ex__"):
        with pytest.raises(AttributeError) as raised:
            getattr(node, name)
        assert raised.value.args == (name,)
    assert dir(node) == []
    get = READS["type.__getattribute__"]
    for name in (5, None, b"type"):
        assert outcome(get, node, name) == outcome(get, REFERENCE_TYPE(b""), name)


class NodeObjectChecks:
    """The checks as tests on the nodes that the class attribute `tree` gives."""

    @pytest.mark.parametrize("path, name", CHANGES)
    def test_attributes_cannot_be_assigned_or_deleted(self, path, name):
        check_change_refused(self.tree, path, name)

    @pytest.mark.parametrize("get", READS.values(), ids=READS)
    def test_every_way_of_reading_moves_the_cursor_alike(self, get):
        check_reads(self.tree, get)

    def test_node_shows_no_other_names(self):
        check_no_other_names(self.tree())
