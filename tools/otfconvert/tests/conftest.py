"""Fixtures for driving otfconvert on traces written at run time by otftrace_gen."""
import os
import shutil
import subprocess
import urllib.parse

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
OTFCONVERT = os.environ.get("OTFCONVERT", "otfconvert")
OTFTRACE_GEN = os.environ.get("OTFTRACE_GEN", "otftrace_gen")
XMLLINT = os.environ.get("XMLLINT", "xmllint")
# The diagram document type, as the xmldoc module compiles it.
DTD = os.path.join(HERE, "..", "..", "..", "services", "xml", "xmldoc", "dtd", "orvoDiagram.dtd")


def child_env():
    env = dict(os.environ)
    if "LD_PRELOAD" in env:
        # A sanitizer build: the program links the runtime itself; let it check for leaks.
        env["ASAN_OPTIONS"] = "detect_leaks=1:abort_on_error=1"
    return env


def name(text):
    """A name for the trace script: percent-encoded, a lone % for the empty name."""
    if isinstance(text, str):
        text = text.encode("utf-8", "surrogateescape")
    return urllib.parse.quote_from_bytes(text, safe="") or "%"


@pytest.fixture
def trace(tmp_path):
    """trace(script, streams=1) writes a trace from the script lines and returns its name."""
    count = 0

    def make(script, streams=1):
        nonlocal count
        count += 1
        stub = str(tmp_path / f"trace{count}")
        text = f"streams {streams}\n" + "\n".join(line.strip() for line in script.strip().splitlines()) + "\n"
        made = subprocess.run([OTFTRACE_GEN, stub], input=text.encode(), capture_output=True,
                              env=child_env(), timeout=120)
        assert (made.returncode, made.stderr) == (0, b""), made.stderr.decode(errors="replace")
        return stub

    return make


# What the sanitizers and the runtime print when something went wrong, whatever the test expects.
REPORTS = (b"AddressSanitizer", b"LeakSanitizer", b"UndefinedBehaviorSanitizer", b"runtime error:",
           b"terminate called")


class Run:
    def __init__(self, completed):
        report = next((r for r in REPORTS if r in completed.stderr), None)
        assert report is None, completed.stderr.decode(errors="replace")
        self.rc = completed.returncode
        self.out = completed.stdout
        self.err = completed.stderr

    @property
    def text(self):
        return self.out.decode("utf-8")


def otfconvert(*args, stdout=subprocess.PIPE):
    completed = subprocess.run([OTFCONVERT, *args], stdout=stdout, stderr=subprocess.PIPE,
                               env=child_env(), timeout=120)
    return Run(completed)


@pytest.fixture
def run():
    return otfconvert


@pytest.fixture
def validate(tmp_path):
    """validate(document) checks the bytes against the diagram document type with xmllint."""
    shutil.copy(DTD, tmp_path / "orvoDiagram.dtd")

    def check(document):
        path = tmp_path / "diagram.xml"
        path.write_bytes(document)
        result = subprocess.run([XMLLINT, "--noout", "--nonet", "--dtdvalid", DTD, str(path)],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        return result.returncode, result.stderr.decode(errors="replace")

    return check
