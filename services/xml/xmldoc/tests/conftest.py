"""Helpers for the xmldoc tests: writing documents and recording callbacks."""

import os

import pytest

import xmldoc

DTD_DIR = os.environ.get('XMLDOC_DTD_DIR', os.path.join(os.path.dirname(__file__), '..', 'dtd'))
DATA_DIR = os.path.join(os.path.dirname(__file__), 'data')
DOCUMENT_TYPES = [t for t in os.environ.get('XMLDOC_DOCUMENT_TYPES', '').split(',') if t]

DECLARATION = '<?xml version="1.0" encoding="UTF-8"?>\n'


class Recorder:
    """Callbacks for every element name that record the events as tuples."""

    def __init__(self, names):
        self.events = []
        self.callbacks = {name: (self.start, self.text, self.end) for name in names}

    def start(self, name, attributes):
        self.events.append(('start', name, attributes))

    def text(self, name, text):
        self.events.append(('text', name, text))

    def end(self, name):
        self.events.append(('end', name))


@pytest.fixture
def write(tmp_path):
    """write(content, name='doc.xml') -> path; str content is encoded as UTF-8."""
    def write(content, name='doc.xml'):
        path = tmp_path / name
        path.write_bytes(content.encode('utf-8') if isinstance(content, str) else content)
        return str(path)
    return write


def element_names(dtd_name):
    """The element names declared in a document type's .dtd file, in declaration order."""
    import re
    with open(os.path.join(DTD_DIR, dtd_name + '.dtd'), encoding='utf-8') as f:
        return re.findall(r'<!ELEMENT\s+(\S+)', f.read())


def record(dtd_name, path, flags=0):
    """Parses with callbacks for every element; returns (warnings, events)."""
    recorder = Recorder(element_names(dtd_name))
    warnings = xmldoc.parse(dtd_name, recorder.callbacks, path, flags)
    return warnings, recorder.events


def parse_error(dtd_name, path, flags=0):
    """The text of the ParseError that parsing raises."""
    with pytest.raises(xmldoc.ParseError) as info:
        xmldoc.parse(dtd_name, {}, path, flags)
    return str(info.value)


def rebuild(events):
    """Rebuilds the element tree from recorded events: (name, attributes, [children and texts])."""
    root = ('#document', {}, [])
    stack = [root]
    for event in events:
        if event[0] == 'start':
            node = (event[1], event[2], [])
            stack[-1][2].append(node)
            stack.append(node)
        elif event[0] == 'text':
            assert event[1] == stack[-1][0]
            stack[-1][2].append(event[2])
        else:
            assert stack.pop()[0] == event[1]
    assert len(stack) == 1
    return root[2]
