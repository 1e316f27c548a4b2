"""Differential check of the compiled document types against libxml2's validator.

The .dtd files from which the tables are compiled are given unchanged to
`xmllint --noout --dtdvalid`. Every realistic document under data/<type>/ and a few hundred
mutations of them (elements dropped, repeated, swapped, renamed, moved or emptied; attributes
dropped, mistyped or added; text put where it may not stand) must be accepted or rejected alike
by both validators.

The mutations stay inside the subset of XML that the reader reads (no comments, no character
references, attributes in double quotes, no whitespace inside empty elements), because outside
it the two differ by design; those differences are pinned down at the end of this file. The defaults
outside their enumeration (the "-" of three GenerationOptions attributes) behave alike in both: an
absent attribute passes, a "-" written out is rejected.
"""

import copy
import os
import random
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET

import pytest

import xmldoc
from conftest import DATA_DIR, DECLARATION, DOCUMENT_TYPES, DTD_DIR

sys.path.insert(0, DTD_DIR)
import compile_dtd  # noqa: E402  (reads the .dtd files; used here to pick mutations)

XMLLINT = shutil.which('xmllint')
pytestmark = pytest.mark.skipif(not XMLLINT, reason='xmllint (libxml2-utils) is not installed')

MUTANTS_PER_SEED = 80


def seeds(dtd_name):
    folder = os.path.join(DATA_DIR, dtd_name)
    if not os.path.isdir(folder):
        return []
    return sorted(os.path.join(folder, f) for f in os.listdir(folder) if f.endswith('.xml'))


# --- writing documents ----------------------------------------------------------------------

def escape(text, quote=False):
    text = text.replace('&', '&amp;').replace('<', '&lt;').replace('>', '&gt;')
    return text.replace('"', '&quot;') if quote else text


def serialize(element, out, indent=''):
    attributes = ''.join(' %s="%s"' % (k, escape(v, True)) for k, v in element.attrib.items())
    mixed = (element.text or '').strip() or any((c.tail or '').strip() for c in element)
    if not len(element) and not element.text:
        out.append('%s<%s%s/>\n' % (indent, element.tag, attributes))
    elif mixed or not len(element):
        out.append('%s%s\n' % (indent, inline(element)))
    else:
        out.append('%s<%s%s>\n' % (indent, element.tag, attributes))
        for child in element:
            serialize(child, out, indent + '  ')
        out.append('%s</%s>\n' % (indent, element.tag))


def inline(element):
    attributes = ''.join(' %s="%s"' % (k, escape(v, True)) for k, v in element.attrib.items())
    if not len(element) and not element.text:
        return '<%s%s/>' % (element.tag, attributes)
    inner = escape(element.text or '') + ''.join(inline(c) + escape(c.tail or '') for c in element)
    return '<%s%s>%s</%s>' % (element.tag, attributes, inner, element.tag)


def document(root):
    out = [DECLARATION]
    serialize(root, out)
    return ''.join(out)


# --- mutations --------------------------------------------------------------------------------

class Mutator:
    def __init__(self, dtd_name, rng):
        elements, attributes = compile_dtd.read_dtd(os.path.join(DTD_DIR, dtd_name + '.dtd'))
        self.names = [name for name, _ in elements]
        self.attributes = attributes
        self.rng = rng

    def nodes(self, root):
        """(element, parent) pairs below the root."""
        return [(child, parent) for parent in root.iter() for child in parent]

    def mutate(self, root):
        operations = [self.drop, self.duplicate, self.swap, self.drop_attribute, self.wrong_value,
                      self.default_value, self.unknown_attribute, self.add_text, self.rename,
                      self.unknown_element, self.move, self.empty]
        for _ in range(20):
            if self.rng.choice(operations)(root):
                return True
        return False

    def drop(self, root):
        nodes = self.nodes(root)
        if not nodes:
            return False
        child, parent = self.rng.choice(nodes)
        parent.remove(child)
        return True

    def duplicate(self, root):
        nodes = self.nodes(root)
        if not nodes:
            return False
        child, parent = self.rng.choice(nodes)
        parent.insert(list(parent).index(child) + 1, copy.deepcopy(child))
        return True

    def swap(self, root):
        pairs = [(p, i) for p in root.iter() for i in range(len(p) - 1) if p[i].tag != p[i + 1].tag]
        if not pairs:
            return False
        parent, i = self.rng.choice(pairs)
        a, b = parent[i], parent[i + 1]
        parent.remove(b)
        parent.insert(i, b)
        return True

    def drop_attribute(self, root):
        candidates = [(e, k) for e in root.iter() for k in e.attrib]
        if not candidates:
            return False
        element, key = self.rng.choice(candidates)
        del element.attrib[key]
        return True

    def declared(self, element):
        return self.attributes.get(element.tag, [])

    def wrong_value(self, root):
        candidates = [(e, a) for e in root.iter() for a in self.declared(e) if a[1]]
        if not candidates:
            return False
        element, (name, values, default) = self.rng.choice(candidates)
        element.set(name, self.rng.choice(['bogus', values[0].lower(), values[-1] + 'X', '']))
        return True

    def default_value(self, root):
        candidates = [(e, a) for e in root.iter() for a in self.declared(e)
                      if a[2] is not None and a[0] not in e.attrib]
        if not candidates:
            return False
        element, (name, values, default) = self.rng.choice(candidates)
        element.set(name, default)
        return True

    def unknown_attribute(self, root):
        element = self.rng.choice(list(root.iter()))
        element.set(self.rng.choice(['bogus', 'Name', 'id2']), 'x')
        return True

    def add_text(self, root):
        element = self.rng.choice(list(root.iter()))
        if len(element) and self.rng.random() < 0.5:
            child = self.rng.choice(list(element))
            child.tail = (child.tail or '') + 'tail text'
        else:
            element.text = (element.text or '') + 'some text'
        return True

    def rename(self, root):
        element = self.rng.choice(list(root.iter()))
        element.tag = self.rng.choice(self.names)
        return True

    def unknown_element(self, root):
        nodes = self.nodes(root)
        if not nodes:
            return False
        self.rng.choice(nodes)[0].tag = 'Bogus'
        return True

    def move(self, root):
        nodes = self.nodes(root)
        if not nodes:
            return False
        child, parent = self.rng.choice(nodes)
        targets = [e for e in root.iter() if e not in set(child.iter())]
        parent.remove(child)
        target = self.rng.choice(targets)
        target.insert(self.rng.randint(0, len(target)), child)
        return True

    def empty(self, root):
        candidates = [e for e in root.iter() if len(e) or e.text]
        if not candidates:
            return False
        element = self.rng.choice(candidates)
        for child in list(element):
            element.remove(child)
        element.text = None
        return True


# --- running both validators ------------------------------------------------------------------

def libxml2_verdicts(dtd_name, paths):
    """Whether xmllint accepts each file (one run for all of them)."""
    run = subprocess.run([XMLLINT, '--noout', '--nonet', '--dtdvalid',
                          os.path.join(DTD_DIR, dtd_name + '.dtd')] + paths,
                         capture_output=True, text=True, errors='replace')
    # Its messages are on standard error; a crash or a sanitizer's report is none of them.
    assert run.returncode >= 0 and 'Sanitizer' not in run.stderr and 'runtime error' not in run.stderr, run.stderr
    rejected = set()
    for line in run.stderr.splitlines():
        for path in paths:
            if line.startswith(path + ':') or ('Document %s does not validate' % path) in line:
                rejected.add(path)
    assert rejected or run.returncode == 0, run.stderr
    return {path: path not in rejected for path in paths}


def xmldoc_verdict(dtd_name, path):
    try:
        xmldoc.parse(dtd_name, {}, path, xmldoc.PARSE_STRICT)
        return True
    except xmldoc.ParseError:
        return False


@pytest.mark.parametrize('dtd_name', [t for t in DOCUMENT_TYPES if seeds(t)])
def test_same_verdicts_as_libxml2(dtd_name, tmp_path):
    rng = random.Random(dtd_name)
    mutator = Mutator(dtd_name, rng)
    files = {}
    for seed in seeds(dtd_name):
        original = ET.parse(seed).getroot()
        path = str(tmp_path / ('seed-' + os.path.basename(seed)))
        files[path] = document(original)
        for i in range(MUTANTS_PER_SEED):
            root = copy.deepcopy(original)
            for _ in range(1 if rng.random() < 0.7 else 2):
                mutator.mutate(root)
            path = str(tmp_path / ('%s-%03d.xml' % (os.path.basename(seed)[:-4], i)))
            files[path] = document(root)
    for path, content in files.items():
        with open(path, 'w', encoding='utf-8') as f:
            f.write(content)

    expected = libxml2_verdicts(dtd_name, list(files))
    seed_paths = [p for p in files if os.path.basename(p).startswith('seed-')]
    assert all(expected[p] for p in seed_paths), 'a realistic document is invalid for libxml2'
    mismatches = [p for p in files if xmldoc_verdict(dtd_name, p) != expected[p]]
    accepted = sum(expected.values())
    print('%s: %d documents, %d valid' % (dtd_name, len(files), accepted))
    assert 0 < accepted < len(files)  # both kinds are represented
    assert not mismatches, '\n\n'.join('%s (libxml2 %s):\n%s' % (
        p, 'accepts' if expected[p] else 'rejects', files[p]) for p in mismatches[:3])


# --- where the two differ by design -------------------------------------------------------------

DIFFERENCES = [
    # Whitespace between tags is never checked, even inside an element declared EMPTY.
    ('whitespace in an empty element',
     '<MscDiagram><LifelineOrdering> </LifelineOrdering></MscDiagram>', True, False),
    # A repeated attribute: the later value wins; for XML it is not well-formed.
    ('repeated attribute', '<Text id="1" id="2">x</Text>', True, False),
    # Comments are not read: one is taken for a start tag with an empty name.
    ('comment', '<MscDiagram><!-- c --><LifelineOrdering/></MscDiagram>', False, True),
]


@pytest.mark.skipif('orvoDiagram' not in DOCUMENT_TYPES, reason='diagram type not built')
@pytest.mark.parametrize('what, body, ours, theirs', DIFFERENCES, ids=[d[0] for d in DIFFERENCES])
def test_documented_differences(what, body, ours, theirs, write):
    path = write(DECLARATION + body + '\n')
    assert xmldoc_verdict('orvoDiagram', path) is ours
    assert libxml2_verdicts('orvoDiagram', [path])[path] is theirs


@pytest.mark.skipif('orvoProject' not in DOCUMENT_TYPES, reason='project type not built')
@pytest.mark.parametrize('attribute, accepted', [('', True), (' genOrvoEnv="-"', False),
                                                 (' genOrvoEnv="TRUE"', True)])
def test_defaults_outside_their_enumeration_behave_alike(write, attribute, accepted):
    path = write(DECLARATION + (
        '<GenerationOptions%s><GenerationDir/><MakeOptions><PreprocessorCommand/><PreprocessorOptions/>'
        '<CompilerCommand/><CompilerOptions/><LinkerCommand/><LinkerOptions/><ExternalMakefile/></MakeOptions>'
        '<CompileOptions><BeforeCompilCommand/><CompilationCommand/><AfterCompilCommand/></CompileOptions>'
        '</GenerationOptions>\n') % attribute)
    assert xmldoc_verdict('orvoProject', path) is accepted
    assert libxml2_verdicts('orvoProject', [path])[path] is accepted
