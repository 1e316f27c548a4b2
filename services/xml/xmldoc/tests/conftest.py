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


class Released:
    """An object that only the parse keeps: `on_release` is called when it goes."""
    on_release = staticmethod(lambda: None)

    def __del__(self):
        Released.on_release()


class ReleasedCallable(Released):
    def __call__(self, *args):
        pass


class ReleasedTuple(Released, tuple):
    pass


def returns_released(*args):
    return Released()


def keeps_released(name, attributes):
    attributes['kept'] = Released()


class HandsOut:
    """A sequence of callbacks that hands out a new `kind()` for each slot."""

    def __init__(self, kind):
        self.kind = kind

    def __len__(self):
        return 3

    def __getitem__(self, index):
        return self.kind()


def forgetting(kind):
    """Callbacks whose entry for Text, a `kind`, has a start callback that takes it out of them."""
    callbacks = {}
    callbacks['Text'] = kind((lambda name, attributes: callbacks.clear(),))
    return callbacks


# Callbacks for a document <Text>a</Text> that leave the parse the last reference on a Released
# (what a callback returns, what the sequence hands out for each slot, what the start callback
# keeps in the attributes, the sequence taken out of the callbacks), with the number of them.
RELEASING_CALLBACKS = {
    'result of start': ("{'Text': (returns_released,)}", 1),
    'result of text': ("{'Text': (None, returns_released)}", 1),
    'result of end': ("{'Text': (None, None, returns_released)}", 1),
    'callable of a sequence': ("{'Text': HandsOut(ReleasedCallable)}", 3),
    'item of a sequence that is not callable': ("{'Text': HandsOut(Released)}", 3),
    'attributes': ("{'Text': (keeps_released,)}", 1),
    'sequence dropped from the callbacks': ('forgetting(ReleasedTuple)', 1),
}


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
