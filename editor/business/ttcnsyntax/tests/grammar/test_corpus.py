"""A corpus of TTCN-3 modules of the kind engineers write, which must parse, and mutated copies
of them, which must fail with the line of the mutation.

The mutations are made here from the modules: a second ";" after a line that ends with one, a
stray ")" on a line of its own after such a line, and the module cut off after such a line. In
each case the parse stops on a token that no construct can take after ";", so the report names
the line of that token (or the line where the text ends) and quotes the ";".
"""
import os
import re

import pytest

import ttcnsyntax
from shape import children, parse

CORPUS = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "corpus")
MODULES = sorted(name for name in os.listdir(CORPUS) if name.endswith(".ttcn"))


def source(name):
    with open(os.path.join(CORPUS, name), encoding="utf-8") as stream:
        return stream.read()


def every_node(root):
    stack = [root]
    while stack:
        node = stack.pop()
        yield node
        stack.extend(children(node))


def definition_lines(text, pattern):
    return sorted(number for number, line in enumerate(text.split("\n"), 1) if re.match(pattern, line))


@pytest.mark.parametrize("name", MODULES)
def test_corpus_module_parses(name):
    text = source(name)
    root = parse(text)
    assert root.text == text[text.index("module"):]
    top = children(root)
    assert top[0].type == "moduleId" and top[0].text.split()[0] == name[:-len(".ttcn")]
    assert [node.type for node in top[1:]] in (
        ["cmpnddecl"], ["cmpnddecl", "controlPart"], ["cmpnddecl", "withStatement"],
        ["cmpnddecl", "controlPart", "withStatement"])
    nodes = list(every_node(root))
    # Every definition node lies on the line of its name, wherever it stands in the module.
    for type_, pattern in [("testCaseDecl", r"\s*testcase \w+\("), ("altstepDecl", r"\s*altstep \w+\("),
                           ("functionDecl", r"\s*function \w+\("), ("signatureDecl", r"\s*signature \w+\(")]:
        assert sorted(int(n.tokenId) for n in nodes if n.type == type_) == definition_lines(text, pattern), type_
    # A second parse gives the same tree.
    again = list(every_node(parse(text)))
    assert [(n.type, n.text, n.tokenId) for n in again] == [(n.type, n.text, n.tokenId) for n in nodes]


def mutation_points(text):
    """Lines (1-based) that end with a ";" outside comments, every third one."""
    points = []
    for number, line in enumerate(text.split("\n"), 1):
        stripped = line.strip()
        if stripped.endswith(";") and "//" not in stripped and not stripped.startswith(("*", "/*")):
            points.append(number)
    return points[::3]


def mutations(name):
    text = source(name)
    lines = text.split("\n")
    for number in mutation_points(text):
        doubled = lines[:number - 1] + [lines[number - 1] + ";"] + lines[number:]
        yield "%s:%d doubled ;" % (name, number), "\n".join(doubled), number
        stray = lines[:number] + [")"] + lines[number:]
        yield "%s:%d stray )" % (name, number), "\n".join(stray), number + 1
        cut = "\n".join(lines[:number]) + "\n"
        yield "%s:%d cut" % (name, number), cut, number + 1


CASES = [case for name in MODULES for case in mutations(name)]


@pytest.mark.parametrize("mutated, line", [pytest.param(text, line, id=label) for label, text, line in CASES])
def test_mutated_module_fails_at_the_mutation(mutated, line):
    root = ttcnsyntax.cSyntaxTreeNode("ROOT")
    with pytest.raises(ttcnsyntax.NoMatch) as raised:
        ttcnsyntax.checkSyntax(mutated, root)
    assert str(raised.value) == ":%d: syntax error after ';'\n" % line
    assert root.firstChild is None


def test_the_corpus_is_of_working_size():
    sizes = [source(name).count("\n") for name in MODULES]
    assert len(MODULES) >= 3 and min(sizes) >= 250 and len(CASES) >= 300
