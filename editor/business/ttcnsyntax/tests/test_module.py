"""The ttcnsyntax module seen from Python: nodes, checkSyntax, reports and lifetimes."""
import concurrent.futures
import functools
import gc
import os
import subprocess
import sys

import pytest

import ttcnsyntax
from conftest import check, dump, error, walk
from node_objects import ATTRIBUTES, NodeObjectChecks


def test_node_attributes():
    node = ttcnsyntax.cSyntaxTreeNode("t")
    assert (node.type, node.text, node.tokenId) == ("t", "", "")
    assert node.firstChild is None and node.nextChild is None
    node = ttcnsyntax.cSyntaxTreeNode("t", "x", "3")
    assert (node.type, node.text, node.tokenId) == ("t", "x", "3")
    with pytest.raises(AttributeError, match="^foo$"):
        node.foo


@pytest.mark.parametrize("name", [a + tail for a in ATTRIBUTES for tail in ("\0junk", "\0", "s")] +
                         [a[:-1] for a in ATTRIBUTES] + ["type\udcff"])
def test_attributes_are_looked_up_by_their_whole_name(name):
    node = ttcnsyntax.cSyntaxTreeNode("t", "x", "3")
    with pytest.raises(AttributeError) as raised:
        getattr(node, name)
    assert raised.value.args == (name,)


def tree():
    """A root with three children, its cursor on the first."""
    root = check("module M { import from N all; control { } }")
    root.firstChild
    return root


class TestNodeObjects(NodeObjectChecks):
    tree = staticmethod(tree)


@pytest.mark.parametrize("args", [(), (1,), ("t", 2), ("t", "x", "3", "4")])
def test_node_argument_errors(args):
    with pytest.raises(TypeError, match="cSyntaxTreeNode"):
        ttcnsyntax.cSyntaxTreeNode(*args)


def test_node_type_is_not_in_the_namespace():
    assert not hasattr(ttcnsyntax, "cSyntaxTreeNodeType")
    assert type(ttcnsyntax.cSyntaxTreeNode("t")).__name__ == "cSyntaxTreeNode"


def test_module_frame():
    root = check("module M {}")
    assert (root.type, root.text, root.tokenId) == ("ROOT", "module M {}", "")
    assert dump(root)[1:] == ["  moduleId «M » 1", "    globalModuleId «M» 1"]
    assert check("module M {}\n").text == "module M {}\n"
    root = check("// x\nmodule M {}\n")
    assert root.text == "module M {}\n"
    assert root.firstChild.tokenId == "2"


def test_cursor_walks_in_order_and_stays_at_the_end():
    root = check("module M { import from N all; control { } } with { variant \"v\" }")
    assert [c.type for c in walk(root)] == ["moduleId", "cmpnddecl", "controlPart", "withStatement"]
    assert root.nextChild is None
    assert root.firstChild.type == "moduleId"
    first, second = root.firstChild, root.firstChild
    assert first is not second and first.text == second.text


@pytest.mark.parametrize("text, message", [
    ("modul M {}", ":1: syntax error\n"),
    ("module M { x }", ":1: syntax error after '{'\n"),
    ("module M {} module N {}", ":1: syntax error after '}'\n"),
    ("module M {\n  const integer x := 1 +\n\n  ;\n}", ":4: syntax error after '+'\n"),
    ('#line 40 "a.ttcn"\nmodule M { x }', "a.ttcn:40: syntax error after '{'\n"),
    ('# 10 "x.ttcn"\nmodule M {\n x }', "x.ttcn:11: syntax error after '{'\n"),
    ("", ":1: syntax error\n"),
    ("module M {\n\n", ":3: syntax error after '{'\n"),
    # The line count stops at its largest value instead of running over.
    ("module M\n#2147483647\n\n\n{ x }", ":2147483647: syntax error after '{'\n"),
])
def test_syntax_error_reports(text, message):
    assert error(text) == message


def test_failed_check_leaves_the_root_unchanged():
    root = check("module M {}")
    with pytest.raises(ttcnsyntax.NoMatch):
        ttcnsyntax.checkSyntax("module N { x }", root)
    assert root.text == "module M {}"
    assert [c.type for c in walk(root)] == ["moduleId"]


def test_two_checks_on_one_root():
    root = ttcnsyntax.cSyntaxTreeNode("ROOT", "old", "9")
    ttcnsyntax.checkSyntax("module A {}", root)
    ttcnsyntax.checkSyntax("module B { import from C all; }", root)
    assert root.text == "module B { import from C all; }" and root.tokenId == "9"
    assert [(c.type, c.text) for c in walk(root)] == [
        ("moduleId", "A "), ("moduleId", "B "), ("cmpnddecl", "import from C all; ")]


@pytest.mark.parametrize("root", [1, None, "text", object()])
def test_root_must_be_a_node_object(root):
    with pytest.raises(AssertionError, match="^Top-level node is not a C syntax tree node!$"):
        ttcnsyntax.checkSyntax("module M {}", root)


@pytest.mark.parametrize("args", [(), ("module M {}",), (1, ttcnsyntax.cSyntaxTreeNode("R"))])
def test_check_argument_errors(args):
    with pytest.raises(TypeError):
        ttcnsyntax.checkSyntax(*args)


def test_bytes_and_undecodable_text():
    root = ttcnsyntax.cSyntaxTreeNode("ROOT")
    ttcnsyntax.checkSyntax(b'module M { const charstring s := "\xff\x00"; }', root)
    assert root.text == 'module M { const charstring s := "\udcff\x00"; }'
    assert root.text.encode("utf-8", "surrogateescape").endswith(b'"\xff\x00"; }')
    with pytest.raises(ttcnsyntax.NoMatch) as raised:
        ttcnsyntax.checkSyntax(b"module M { \xff }", ttcnsyntax.cSyntaxTreeNode("R"))
    assert str(raised.value) == ":1: syntax error after '{'\n"


def test_child_outlives_its_tree():
    root = check("module M { import from N all; }")
    decl = walk(root)[1]
    importDecl = decl.firstChild
    del root, decl
    gc.collect()
    assert importDecl.type == "importDecl" and importDecl.text == "from N all"
    assert [c.type for c in walk(importDecl)] == ["moduleId", "allWithExcepts"]
    assert importDecl.firstChild.firstChild.text == "N"


def test_walking_many_times_keeps_memory_flat():
    # Node objects taken from a tree give their pin back: walking must not grow memory.
    import resource
    root = check("module M { " + "const integer a := 1; " * 200 + "}")

    def walk_all():
        for _ in range(20):
            stack = [root]
            while stack:
                stack.extend(walk(stack.pop()))

    walk_all()
    before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    walk_all()
    walk_all()
    assert resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before < 4096  # KiB


# What the child interpreters below share: the bytes of address space the process holds, for a
# limit set just above it.
ADDRESS_SPACE = r"""
def address_space():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmSize:"):
                return int(line.split()[1]) * 1024
"""

OUT_OF_MEMORY = ADDRESS_SPACE + r"""
import resource
import ttcnsyntax

big = "x" * (256 << 20)
module = "module M {\n" + "  const integer c := f(a, {b := 1}, (2));\n" * 20000 + "}\n"
root = ttcnsyntax.cSyntaxTreeNode("ROOT")
soft, hard = resource.getrlimit(resource.RLIMIT_AS)
for name, call in [("node", lambda: ttcnsyntax.cSyntaxTreeNode("T", big)),
                   ("check", lambda: ttcnsyntax.checkSyntax(module, root))]:
    resource.setrlimit(resource.RLIMIT_AS, (address_space() + (32 << 20), hard))
    try:
        call()
        outcome = "done"
    except MemoryError:
        outcome = "MemoryError"
    finally:
        resource.setrlimit(resource.RLIMIT_AS, (soft, hard))
    print(name, outcome)
# The root is as it was, and the module goes on working.
print(repr(root.text), root.firstChild)
ttcnsyntax.checkSyntax(module, root)
print(root.firstChild.type)
"""


@pytest.mark.skipif("libasan" in os.environ.get("LD_PRELOAD", ""),
                    reason="the sanitizers end the process when memory runs out")
def test_memory_that_runs_out_is_memory_error():
    env = dict(os.environ, PYTHONPATH=os.path.dirname(os.path.abspath(ttcnsyntax.__file__)))
    result = subprocess.run([sys.executable, "-c", OUT_OF_MEMORY], capture_output=True, text=True, env=env, timeout=120)
    assert (result.returncode, result.stderr) == (0, "")
    assert result.stdout.splitlines() == ["node MemoryError", "check MemoryError", "'' None", "moduleId"]


DEEP_NESTING = ADDRESS_SPACE + r"""
import resource
import sys
import ttcnsyntax

def tree(node):
    children, child = [], node.firstChild
    while child is not None:
        children.append(tree(child))
        child = node.nextChild
    return (node.type, node.text, node.tokenId, children)

def check(text):
    root = ttcnsyntax.cSyntaxTreeNode("ROOT")
    ttcnsyntax.checkSyntax(text, root)
    return tree(root)

depth, megabytes = int(sys.argv[1]), int(sys.argv[2])
normal = "module M {\n  const integer c := f(a, {b := 1}, (2));\n  template R t := {{1}, 2};\n}\n"
expected = check(normal)
text = b"module M { template T t := " + b"{" * depth + b"1" + b"}" * depth + b"; }"
root = ttcnsyntax.cSyntaxTreeNode("ROOT")
soft, hard = resource.getrlimit(resource.RLIMIT_AS)
resource.setrlimit(resource.RLIMIT_AS, (address_space() + (megabytes << 20), hard))
try:
    ttcnsyntax.checkSyntax(text, root)
    outcome = "tree" if root.text.startswith("module M {") and root.firstChild is not None else "a wrong tree"
except MemoryError:
    outcome = "MemoryError" if (root.text, root.firstChild) == ("", None) else "MemoryError, the root changed"
finally:
    resource.setrlimit(resource.RLIMIT_AS, (soft, hard))
print(outcome, check(normal) == expected)
"""

# Nested braces, as deep as 300,000 levels, under limits of the address space: memory runs out at
# different points of the parse, which is then taken down without asking for memory.
DEEP_NESTING_LIMITS = [(300000, megabytes) for megabytes in (256, 512, 768, 1024, 1536)] + [
    (100000, 512), (100000, 1024), (50000, 100), (50000, 1024), (20000, 100), (20000, 1024)]


@functools.lru_cache(maxsize=None)
def deep_nesting_runs():
    # Each case in a child interpreter of its own, a few at a time.
    env = dict(os.environ, PYTHONPATH=os.path.dirname(os.path.abspath(ttcnsyntax.__file__)))
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        runs = {case: pool.submit(subprocess.run, [sys.executable, "-c", DEEP_NESTING, *map(str, case)],
                                  capture_output=True, text=True, env=env, timeout=300)
                for case in DEEP_NESTING_LIMITS}
    return {case: run.result() for case, run in runs.items()}


@pytest.mark.skipif("libasan" in os.environ.get("LD_PRELOAD", ""),
                    reason="the sanitizers end the process when memory runs out")
@pytest.mark.parametrize("depth, megabytes", DEEP_NESTING_LIMITS)
def test_memory_that_runs_out_in_a_deep_parse(depth, megabytes):
    # MemoryError with the root as it was, or the tree; then the module parses as before.
    result = deep_nesting_runs()[depth, megabytes]
    assert (result.returncode, result.stderr) == (0, "")
    assert result.stdout.split() in (["MemoryError", "True"], ["tree", "True"])


# A call that runs out of memory in a daemon thread that is ended at exit while its MemoryError is
# made (see memory_at_exit.py of cbase): making a node of a long text, and checking a long module.
MEMORY_AT_EXIT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "services",
                              "cBase", "tests", "memory_at_exit.py")
MEMORY_AT_EXIT_CALLS = {
    "node": 'import ttcnsyntax\ntext = "x" * (128 << 20)\n'
            'def prepare():\n    return ttcnsyntax.cSyntaxTreeNode, ("T", text)\n',
    "check": 'import ttcnsyntax\n'
             'module = "module M {\\n" + "  const integer c := f(a, {b := 1}, (2));\\n" * 20000 + "}\\n"\n'
             'root = ttcnsyntax.cSyntaxTreeNode("ROOT")\n'
             'def prepare():\n    return ttcnsyntax.checkSyntax, (module, root)\n',
}


@pytest.mark.skipif("libasan" in os.environ.get("LD_PRELOAD", ""),
                    reason="the sanitizers end the process when memory runs out")
@pytest.mark.parametrize("wait", ["finalizer", "callback"])
@pytest.mark.parametrize("call", ["node", "check"])
def test_memory_that_runs_out_in_a_thread_ended_at_exit(call, wait):
    env = dict(os.environ, PYTHONPATH=os.path.dirname(os.path.abspath(ttcnsyntax.__file__)))
    result = subprocess.run([sys.executable, MEMORY_AT_EXIT, wait, MEMORY_AT_EXIT_CALLS[call]], capture_output=True,
                            text=True, env=env, timeout=120)
    assert (result.returncode, result.stderr) == (0, ""), result.stderr
    assert result.stdout == "waits inside\n"
