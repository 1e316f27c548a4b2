"""Trees of a match: on the module's own node objects and on objects of the host application."""

import gc

import pytest
import tokmatch as t

from conftest import HostNode, describe_host, describe_native
from node_objects import NodeObjectChecks


def test_module_node_objects():
    node = t.cSyntaxTreeNode("t")
    assert (node.type, node.text, node.tokenId) == ("t", "", "")
    assert t.cSyntaxTreeNode("t", "x", "3", ignored=1).tokenId == "3"
    assert node.firstChild is None and node.nextChild is None
    with pytest.raises(AttributeError, match="^foo$"):
        node.foo
    with pytest.raises(TypeError, match="cSyntaxTreeNode"):
        t.cSyntaxTreeNode()
    assert type(node).__name__ == "cSyntaxTreeNode"


@pytest.mark.parametrize("name", ["type\0junk", "text\0", "tokenId\0x", "firstChild\0", "nextChild\0x",
                                  "typ", "texts", "tokenI", "firstChildren", "nextChil", "text\udcff"])
def test_module_node_attributes_are_looked_up_by_their_whole_name(name):
    with pytest.raises(AttributeError) as raised:
        getattr(t.cSyntaxTreeNode("t", "x", "3"), name)
    assert raised.value.args == (name,)


def module_node_tree():
    """The node all[x y]{a[x] a[y]} (token id 1), its cursor on the first child."""
    root = t.cSyntaxTreeNode("ROOT")
    pattern = t.RepeatedToken(t.Token("A", nodeType="a"), nodeType="all")
    pattern.match([("A", "x", "1"), ("A", "y", "2")], root)
    node = root.firstChild
    node.firstChild
    return node


class TestModuleNodeObjects(NodeObjectChecks):
    tree = staticmethod(module_node_tree)


def test_native_tree_outlives_its_root_object_where_pinned():
    root = t.cSyntaxTreeNode("ROOT")
    t.RepeatedToken(t.GroupToken(t.Token("A", nodeType="a"), nodeType="g")).match([("A", "x"), ("A", "y")], root)
    first = root.firstChild
    assert root.nextChild.text == "y"
    assert root.nextChild is None and root.nextChild is None
    del root
    gc.collect()
    assert (first.type, first.text, first.firstChild.text) == ("g", "x", "x")


def test_node_arguments_given_to_host_nodes(host_root):
    pattern = t.GroupToken(t.Token("A", nodeType="a"), t.OptionalToken(t.Token("B"), nodeType="opt"),
                           t.LookupToken("C", nodeType="upto"), nodeType="group")
    assert pattern.match([("A", "a", "1"), ("X", "x"), ("C", "c", "3")], host_root) == ([], [])
    assert host_root.log == [
        ("addChildNode", "ROOT", ("group", None, "1")),
        ("addChildNode", "group", ("a", "a", "1")),
        ("addChildNode", "group", ("opt", "", None)),
        ("setText", "opt", ("",)),
        ("addChildNode", "group", ("upto", "x c", "3")),
        ("setText", "group", ("a x c",)),
        ("delete", "ROOT", ()),
    ]
    assert describe_host(host_root) == "group[a x c]{a[a] opt[] upto[x c]}"


def test_failed_group_deletes_its_host_node_once(host_root):
    pattern = t.AlternativeToken(t.GroupToken(t.Token("A", nodeType="a"), t.Token("B"), nodeType="ab"),
                                 t.Token("A", nodeType="a"))
    assert pattern.match([("A", "x"), ("C", "y")], host_root) == ([("C", "y")], [])
    assert [args for node, args in host_root.calls("delete")] == [(), ()]
    assert [node for node, args in host_root.calls("delete")] == ["ab", "ROOT"]
    assert describe_host(host_root) == "a[x]"


class Failing(HostNode):
    """Host nodes whose methods raise."""

    def __init__(self, *args, failing=(), **kwargs):
        super().__init__(*args, **kwargs)
        self.failing = failing

    def addChildNode(self, type, text, tokenId):
        if "addChildNode" in self.failing:
            self.log.append(("addChildNode", self.type, "raised"))
            raise ValueError("no children here")
        child = Failing(type, text, tokenId, log=self.log, parent=self, failing=self.failing)
        self.children.append(child)
        return child

    def setText(self, text):
        super().setText(text)
        if "setText" in self.failing:
            raise KeyError(text)

    def delete(self):
        super().delete()
        if "delete" in self.failing:
            raise RuntimeError("cannot delete")


def grouped():
    return t.GroupToken(t.Token("A", nodeType="a"), t.WarningToken("w"), nodeType="g")


@pytest.mark.parametrize("failing", [("addChildNode",), ("setText",), ("delete",),
                                     ("addChildNode", "setText", "delete")])
def test_host_methods_that_raise_are_silenced(failing):
    root = Failing("ROOT", failing=failing)
    sequence = [("A", "x", "1"), ("B", "y", "2")]
    assert grouped().match(sequence, root) == grouped().match(sequence)
    assert root.deleted == 1
    with pytest.raises(t.NoMatch, match="Expected A but found B"):
        grouped().match(sequence[1:], root)
    assert root.deleted == 2


@pytest.mark.parametrize("root", [object(), None, 5, "text"], ids=["object", "None", "int", "str"])
def test_roots_without_node_methods_build_nothing(root):
    assert grouped().match([("A", "x", "1")], root) == ([], [(None, "w")])


def test_child_that_is_not_a_node():
    class Root(HostNode):
        def addChildNode(self, type, text, tokenId):
            super().addChildNode(type, text, tokenId)
            return None

    root = Root("ROOT")
    assert grouped().match([("A", "x")], root) == ([], [(None, "w")])
    # The group's node is None: nothing is hung below it, and no method of it is called.
    assert [op for op, _, _ in root.log] == ["addChildNode", "delete"]


def test_node_objects_of_another_module_are_host_objects():
    ttcnsyntax = pytest.importorskip("ttcnsyntax")
    foreign = ttcnsyntax.cSyntaxTreeNode("ROOT")
    assert grouped().match([("A", "x")], foreign) == ([], [(None, "w")])
    assert foreign.firstChild is None
    with pytest.raises(AssertionError):
        ttcnsyntax.checkSyntax("module M {}", t.cSyntaxTreeNode("ROOT"))


def test_texts_keep_every_byte(host_root):
    # Texts that came from undecodable bytes go to the nodes and come back unchanged.
    text = b"caf\xe9 \xe2\x82\xac".decode("utf-8", "surrogateescape")
    pattern = t.RepeatedToken(t.Token("W", nodeType="w"), nodeType="all")
    remaining, _ = pattern.match([("W", text, "1"), ("W", "\u20ac")], host_root)
    assert remaining == []
    assert describe_host(host_root) == "all[%s \u20ac]{w[%s] w[\u20ac]}" % (text, text)
    native = t.cSyntaxTreeNode("ROOT")
    pattern.match([("W", text, "1")], native)
    assert native.firstChild.text == text
    with pytest.raises(t.NoMatch) as error:
        t.Token("X").match([("W", text, "1")])
    assert str(error.value) == "1: Expected X but found W '%s'" % text
