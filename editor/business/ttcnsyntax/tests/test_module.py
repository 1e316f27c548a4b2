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


def test_node_attributes():
    node = ttcnsyntax.cSyntaxTreeNode("t")
    assert (node.type, node.text, node.tokenId) == ("t", "", "")
    assert node.firstChild is None and node.nextChild is None
    node = ttcnsyntax.cSyntaxTreeNode("t", "x", "3")
    assert (node.type, node.text, node.tokenId) == ("t", "x", "3")
    with pytest.raises(AttributeError, match="^foo$"):
        node.foo
    with pytest.raises(AttributeError):
        node.type = "u"


ATTRIBUTES = ["type", "text", "tokenId", "firstChild", "nextChild"]


@pytest.mark.parametrize("name", [a + tail for a in ATTRIBUTES for tail in ("\0junk", "\0", "s")] +
                         [a[:-1] for a in ATTRIBUTES] + ["type\udcff"])
def test_attributes_are_looked_up_by_their_whole_name(name):
    node = ttcnsyntax.cSyntaxTreeNode("t", "x", "3")
    with pytest.raises(AttributeError) as raised:
        getattr(node, name)
    assert raised.value.args == (name,)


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


OUT_OF_MEMORY = r"""
import resource
import ttcnsyntax

def address_space():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmSize:"):
                return int(line.split()[1]) * 1024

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


DEEP_NESTING = r"""
import resource
import sys
import ttcnsyntax

def address_space():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmSize:"):
                return int(line.split()[1]) * 1024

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


# A call that runs out of memory inside an `except` block, in a daemon thread: MemoryError is made
# at once there, to take the handled exception as its context, and making it starts a collection
# whose finalizer or gc callback waits until the interpreter exits, which ends the thread there.
# It waits inside a call of a module that guards its calls into the interpreter (tokmatch's, from
# the length of a sequence), whose catch-all takes the forced unwind of the thread: the C++ runtime
# cannot do that while an exception caught below is still being handled. The rounds start the
# collection at the 1st, 2nd, ... object made from the call on, until one starts inside the call
# (the thread's profiler tells). Every MemoryError is made anew, not taken from the interpreter's
# stock of them, so that making one is counted towards a collection.
AT_EXIT = r"""
import _thread, gc, os, resource, sys, threading, time
import tokmatch, ttcnsyntax

def address_space():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmSize:"):
                return int(line.split()[1]) * 1024

if sys.argv[1] == "node":
    function, arguments = ttcnsyntax.cSyntaxTreeNode, ("T", "x" * (128 << 20))
else:
    module = "module M {\n" + "  const integer c := f(a, {b := 1}, (2));\n" * 20000 + "}\n"
    function, arguments = ttcnsyntax.checkSyntax, (module, ttcnsyntax.cSyntaxTreeNode("ROOT"))
unlimited, thresholds = resource.getrlimit(resource.RLIMIT_AS), gc.get_threshold()
raised = [MemoryError() for _ in range(20)]
gate, waiting = _thread.allocate_lock(), threading.Event()
gate.acquire()
inside = False

def profile(frame, event, argument):
    global inside
    if argument is function:
        inside = event == "c_call"

class Waits:
    def __len__(self):
        waiting.set()
        gate.acquire()
        return 0

def wait():
    if inside:
        resource.setrlimit(resource.RLIMIT_AS, unlimited)
        tokmatch.Token("A").match(Waits())

class Garbage:
    def __init__(self):
        self.me = self
    def __del__(self):
        wait()

class Counted:
    pass

def worker():
    sys.setprofile(profile)
    try:
        raise LookupError("being handled")
    except LookupError:
        for threshold in range(1, 41):
            resource.setrlimit(resource.RLIMIT_AS, (address_space() + (8 << 20), unlimited[1]))
            gc.disable()
            gc.collect(0)
            if sys.argv[2] == "finalizer":
                Garbage()
            # Objects counted ahead, so that the first rounds' collections start at the first
            # object that the call makes.
            counted = [Counted() for _ in range(8)]
            gc.set_threshold(threshold)
            gc.enable()
            try:
                function(*arguments)
            except MemoryError as error:
                raised.append(error)
            finally:
                resource.setrlimit(resource.RLIMIT_AS, unlimited)
                gc.set_threshold(*thresholds)
                del counted
    waiting.set()

class HoldsExit:
    # Let go late in the interpreter's exit: lets the thread go on, and waits for it to be ended.
    def __init__(self):
        self.threads = len(os.listdir("/proc/self/task"))
    def __del__(self, listdir=os.listdir, sleep=time.sleep, monotonic=time.monotonic):
        gate.release()
        deadline = monotonic() + 10
        while len(listdir("/proc/self/task")) > self.threads and monotonic() < deadline:
            sleep(0.001)

if sys.argv[2] == "callback":
    gc.callbacks.append(lambda phase, info: phase == "start" and wait())
sys.holds_exit = HoldsExit()
threading.Thread(target=worker, daemon=True).start()
waiting.wait()
print("waits inside" if inside else "never inside")
"""


@pytest.mark.skipif("libasan" in os.environ.get("LD_PRELOAD", ""),
                    reason="the sanitizers end the process when memory runs out")
@pytest.mark.parametrize("wait", ["finalizer", "callback"])
@pytest.mark.parametrize("call", ["node", "check"])
def test_memory_that_runs_out_in_a_thread_ended_at_exit(call, wait):
    env = dict(os.environ, PYTHONPATH=os.path.dirname(os.path.abspath(ttcnsyntax.__file__)))
    result = subprocess.run([sys.executable, "-c", AT_EXIT, call, wait], capture_output=True, text=True, env=env,
                            timeout=120)
    assert (result.returncode, result.stderr) == (0, ""), result.stderr
    assert result.stdout == "waits inside\n"
