"""Matching through the module: a grammar of declarations on native and host roots, scores and
messages, start texts, warnings, the last error and the conversion of arguments."""

import pytest
import tokmatch as t

from conftest import HostNode, describe_host, describe_native


def declarations():
    """var NAME [: TYPE] [= VALUE] ;  |  const NAME = VALUE ;  repeated.

    A variable without a type gets a warning.
    """
    init = t.GroupToken(t.Token("EQUALS"),
                        t.AlternativeToken(t.Token("NUMBER", nodeType="value"),
                                           t.Token("STRING", nodeType="value")))
    var = t.GroupToken(t.Token("KEYWORD", "var"), t.Token("NAME", nodeType="name"),
                       t.AlternativeToken(t.GroupToken(t.Token("COLON"), t.Token("NAME", nodeType="type")),
                                          t.WarningToken("variable without type")),
                       t.OptionalToken(init, nodeType="init"),
                       t.Token("SEMI"), nodeType="var")
    const = t.GroupToken(t.Token("KEYWORD", "const"), t.Token("NAME", nodeType="name"), init, t.Token("SEMI"),
                         nodeType="const")
    return t.RepeatedToken(t.AlternativeToken(var, const), nodeType="declarations")


def tokens(text):
    """Tokens of a line of the declaration language, with ids counted from 1."""
    kinds = {":": "COLON", "=": "EQUALS", ";": "SEMI", "var": "KEYWORD", "const": "KEYWORD", "end": "KEYWORD",
             "VAR": "KEYWORD"}
    result = []
    for number, word in enumerate(text.split(), 1):
        kind = kinds.get(word) or ("NUMBER" if word.isdigit() else "STRING" if word.startswith('"') else "NAME")
        result.append((kind, word, str(number)))
    return result


SOURCE = 'var a : int ; const b = 3 ; VAR c = "x" ; end'
TREE = ('declarations[var a : int ; const b = 3 ; VAR c = "x" ;]{'
        'var[var a : int ;]{name[a] type[int] init[]} '
        'const[const b = 3 ;]{name[b] value[3]} '
        'var[VAR c = "x" ;]{name[c] init[= "x"]{value["x"]}}}')


def test_declarations_on_a_native_root():
    root = t.cSyntaxTreeNode("ROOT")
    remaining, warnings = declarations().match(tokens(SOURCE), root)
    assert remaining == [("KEYWORD", "end", "16")]
    assert warnings == [("13", "13: variable without type")]
    assert describe_native(root) == TREE
    assert root.firstChild.tokenId == "1"
    # The repetition ended at "end", where both declarations failed after one token: the first
    # alternative reports.
    assert t.getLastMatchErrorMessage() == "16: Expected KEYWORD 'var' but found KEYWORD 'end'"
    assert t.getLastMatchErrorNodeId() == "16"


def test_declarations_on_a_host_root():
    root = HostNode("ROOT")
    remaining, warnings = declarations().match(tokens(SOURCE), root)
    assert remaining == [("KEYWORD", "end", "16")]
    assert warnings == [("13", "13: variable without type")]
    assert describe_host(root) == TREE
    assert root.children[0].tokenId == "1"
    # The nodes of the declarations tried in vain (a var at "const", both at "end") were deleted
    # again, and the root itself is told once that the match is over.
    deleted = [node for node, _ in root.calls("delete")]
    assert deleted == ["var", "var", "const", "ROOT"]
    assert root.deleted == 1


def test_declarations_without_a_root_and_a_failure():
    pattern = t.GroupToken(declarations(), t.Token("KEYWORD", "end"))
    assert pattern.match(tokens(SOURCE)) == ([], [("13", "13: variable without type")])
    with pytest.raises(t.NoMatch) as error:
        pattern.match(tokens("var a : ; end"))
    assert str(error.value) == "1: Expected KEYWORD 'end' but found KEYWORD 'var'"
    assert t.getLastMatchErrorNodeId() == "1"


@pytest.mark.parametrize("pattern, sequence, message, node_id", [
    (lambda: t.Token("NAME"), [("NUM", "1", "3")], "3: Expected NAME but found NUM '1'", "3"),
    (lambda: t.Token("NAME"), [], "Empty sequence does not match a NAME", None),
    (lambda: t.Token("KW", "if"), [("KW", "else")], "Expected KW 'if' but found KW 'else'", None),
    (lambda: t.LookupToken("SEMI", ";"), [("X", "a", "1")], "No SEMI token ';' in sequence", None),
    (lambda: t.InvalidToken(), [("X", "a", "2")], "2: Invalid token", "2"),
    (lambda: t.AlternativeToken(), [("X", "a", "5")], "5: Unexpected X token", "5"),
    (lambda: t.AlternativeToken(), [], "Unexpected end of sequence", None),
    # A tie between two alternatives: the first one reports.
    (lambda: t.AlternativeToken(t.GroupToken(t.Token("NAME"), t.Token("EQUALS")),
                                t.GroupToken(t.Token("NAME"), t.Token("COLON"))),
     [("NAME", "x"), ("VALUE", "1", "2")], "2: Expected EQUALS but found VALUE '1'", "2"),
    # The alternative that got furthest reports, wherever it stands.
    (lambda: t.AlternativeToken(t.Token("NUMBER"), t.GroupToken(t.Token("NAME"), t.Token("COLON")),
                                t.GroupToken(t.Token("NAME"), t.Token("EQUALS"), t.Token("VALUE"))),
     [("NAME", "x", "1"), ("EQUALS", "=", "2"), ("SEMI", ";", "3")], "3: Expected VALUE but found SEMI ';'", "3"),
])
def test_failures(pattern, sequence, message, node_id):
    with pytest.raises(t.NoMatch) as error:
        pattern().match(sequence)
    assert error.value.args == (message,)
    assert t.getLastMatchErrorMessage() == message
    assert t.getLastMatchErrorNodeId() == node_id


def test_success_returns_the_rest_and_clears_the_last_error():
    with pytest.raises(t.NoMatch):
        t.Token("NAME").match([])
    assert t.Token("NAME").match([("NAME", "x"), ("SEMI", ";")]) == ([("SEMI", ";")], [])
    assert t.getLastMatchErrorMessage() is None
    assert t.getLastMatchErrorNodeId() is None
    # After a success through a failed alternative, that alternative's message stays readable.
    assert t.AlternativeToken(t.Token("A"), t.Token("B")).match([("B", "b", "4")]) == ([], [])
    assert t.getLastMatchErrorMessage() == "4: Expected A but found B 'b'"


def test_start_texts():
    pair = t.GroupToken(t.Token("KW"), t.Token("NAME", nodeType="name"))
    sequence = [("NAME", "x"), ("KW", "BEGIN"), ("NAME", "y"), ("KW", "begin"), ("NAME", "z")]
    root = t.cSyntaxTreeNode("ROOT")
    assert pair.match(sequence, root, ["begin"]) == ([], [])
    assert describe_native(root) == "name[y] name[z]"
    # Nothing remains even where no start text was seen, and the pattern runs nowhere.
    assert pair.match(sequence, None, []) == ([], [])
    assert pair.match(sequence, None, ["nothere"]) == ([], [])
    # A start text the pattern cannot match there ends the walk with the failure.
    with pytest.raises(t.NoMatch, match="Expected NAME but found KW 'begin'"):
        pair.match([("KW", "begin"), ("KW", "begin"), ("NAME", "a")], None, ["BEGIN"])
    # A match that consumes nothing goes on at the next token.
    warn = t.WarningToken("seen")
    assert warn.match([("A", "x", "1"), ("A", "x", "2"), ("B", "y", "3")], None, ("X",)) == (
        [], [("1", "1: seen"), ("2", "2: seen")])


def test_warnings_at_the_end_of_the_sequence_have_no_id():
    pattern = t.GroupToken(t.Token("A"), t.WarningToken("missing semicolon"))
    assert pattern.match([("A", "a", "7")]) == ([], [(None, "missing semicolon")])
    assert pattern.match([("A", "a", "7"), ("B", "b", "8")]) == ([("B", "b", "8")], [("8", "8: missing semicolon")])


def test_warnings_of_failed_branches_remain():
    pattern = t.AlternativeToken(t.GroupToken(t.WarningToken("tried"), t.Token("A")), t.Token("B"))
    assert pattern.match([("B", "b")]) == ([], [(None, "tried")])


def test_token_items():
    # Items are any sequences; a third element is the id, elements beyond it are ignored.
    sequence = [["NAME", "x"], ("NAME", "y", "2", "ignored"), ("NAME", "z")]
    remaining, _ = t.Token("NAME").match(sequence)
    assert remaining == [("NAME", "y", "2"), ("NAME", "z")]
    # bytes are taken as they are, and what the host gave comes back unchanged.
    remaining, _ = t.Token("NAME").match([(b"NAME", b"x"), (b"NAME", b"\xff", b"9")])
    assert remaining == [(b"NAME", b"\xff", b"9")]


@pytest.mark.parametrize("sequence, start_texts, error", [
    (5, None, TypeError),
    ([("NAME",)], None, IndexError),
    ([5], None, TypeError),
    ([("NAME", 1)], None, TypeError),
    ([("NAME", "x", None)], None, TypeError),
    ([("NAME", "x")], 5, TypeError),
    ([("NAME", "x")], [None], TypeError),
])
def test_bad_arguments_of_match(sequence, start_texts, error):
    root = HostNode("ROOT")
    with pytest.raises(error):
        t.Token("NAME").match(sequence, root, start_texts)
    assert root.log == []


def test_wrong_argument_counts():
    with pytest.raises(TypeError, match="Token"):
        t.Token()
    with pytest.raises(TypeError, match="WarningToken"):
        t.WarningToken("a", "b")
    with pytest.raises(TypeError, match="InvalidToken"):
        t.InvalidToken(1)
    with pytest.raises(TypeError, match="match"):
        t.Token("A").match()
    with pytest.raises(TypeError, match="match"):
        t.Token("A").match([], None, None, None)
    with pytest.raises(TypeError, match="add"):
        t.GroupToken().add()


def test_node_type_keyword():
    root = t.cSyntaxTreeNode("ROOT")
    t.Token("A", nodeType="a", other="ignored").match([("A", "x", "1")], root)
    t.Token("A", nodeType=None).match([("A", "y")], root)
    t.WarningToken("w", nodeType="ignored").match([], root)
    assert describe_native(root) == "a[x]"
    with pytest.raises(TypeError, match="nodeType"):
        t.Token("A", nodeType=1)


def test_add_appends_members():
    group = t.GroupToken(t.Token("A"))
    group.add(t.Token("B"))
    assert group.match([("A", "a"), ("B", "b"), ("C", "c")]) == ([("C", "c")], [])
    alternative = t.AlternativeToken()
    alternative.add(t.Token("B"))
    assert alternative.match([("B", "b")]) == ([], [])
    # Kinds without members ignore add, whatever it is given.
    token = t.Token("A")
    assert token.add() is None
    assert token.add(1, 2, 3) is None
    assert token.match([("A", "a")]) == ([], [])


def test_members_outlive_the_objects_the_application_drops():
    member = t.Token("A", nodeType="a")
    group = t.GroupToken(member, t.OptionalToken(t.Token("B")))
    del group
    root = t.cSyntaxTreeNode("ROOT")
    assert member.match([("A", "x")], root) == ([], [])
    # ...and composites keep the members the application no longer holds.
    group = t.GroupToken(t.Token("A"), t.RepeatedToken(t.Token("B")))
    assert group.match([("A", "a"), ("B", "b"), ("B", "b")]) == ([], [])


def test_pattern_objects():
    pattern = t.Token("A")
    assert type(pattern).__name__ == "TokenMatcher"
    assert not hasattr(t, "TokenMatcher")
    with pytest.raises(AttributeError):
        pattern.missing
    with pytest.raises(TypeError):
        type(pattern)()
    assert issubclass(t.NoMatch, Exception)
    assert t.NoMatch.__module__ == "tokmatch"
    # The accessors ignore what they are given.
    assert t.getLastMatchErrorMessage(1, x=2) == t.getLastMatchErrorMessage()
