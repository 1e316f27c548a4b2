"""The print-language and translation-dictionary document types."""

import os

import pytest

import xmldoc
from conftest import DATA_DIR, DECLARATION, parse_error, rebuild, record


def children(node, name=None):
    return [c for c in node[2] if isinstance(c, tuple) and (name is None or c[0] == name)]


def test_print_description():
    warnings, events = record('PrintLanguage', os.path.join(DATA_DIR, 'PrintLanguage', 'print.xml'))
    assert warnings == ''
    [multidoc] = rebuild(events)
    first, second = children(multidoc)
    page, empty = children(first)
    assert page[1] == {'label': '1/2', 'col': '0', 'row': '0'} and empty[2] == []
    assert [c[0] for c in children(page)] == ['line', 'arc', 'path', 'text']
    line, arc, path, text = children(page)
    assert arc[1] == {'color': '#ff0000', 'dashed': '0', 'xcenter': '50', 'start': '90', 'radius': '20',
                      'extent': '180', 'border': '1', 'ycenter': '50'}
    assert path[1]['gradientspec'] == '-' and path[1]['transparent'] == '0'
    assert text[1]['justify'] == 'LEFT' and text[1]['vAlign'] == '0' and text[1]['width'] == 'none'
    # Mixed content: runs of text between the line breaks, blanks and coloured areas.
    shape = [c if isinstance(c, str) else (c[0], [d if isinstance(d, str) else d[0] for d in c[2]])
             for c in text[2]]
    assert shape == ['PROCESS Controller', ('cr', []), 'DCL', ('space', []), 'count INTEGER;',
                     ('area', ['tick', 'space', '(n)', 'cr', '<limit>']), ' done']


def test_text_with_a_line_break_gives_two_text_callbacks(write):
    warnings, events = record('PrintLanguage', write(DECLARATION + '<text x="0" y="0">one<cr/>two</text>'))
    assert [e[:3] if e[0] != 'start' else e[:2] for e in events] == [
        ('start', 'text'), ('text', 'text', 'one'), ('start', 'cr'), ('end', 'cr'), ('text', 'text', 'two'),
        ('end', 'text')]


def test_text_runs_separated_by_an_ignored_element(write):
    # Both character-data contexts may follow themselves.
    path = write(DECLARATION + '<text x="0" y="0">one<b>bold</b>two<area>a<i/>b</area></text>')
    warnings, events = record('PrintLanguage', path, xmldoc.PARSE_IGNORE_WRONG_ELEMENTS)
    assert [e[2] for e in events if e[0] == 'text'] == ['one', 'two', 'a', 'b']
    assert len(warnings.split('\n')) == 4


@pytest.mark.parametrize('body, message', [
    ('<multidoc totalPages="0"/>', "Missing first child for container element 'multidoc'"),
    ('<doc pagecols="1" pagerows="1" pageheight="1" pagewidth="1"/>', None),
    ('<page row="0" col="0"/>', None),
    ('<path><text x="0" y="0"/></path>', "Element is invalid as first child of container element 'path'"),
    ('<page row="0" col="0"><text x="0" y="0"/><path/><line xfrom="0" yfrom="0" xto="1" yto="1"/>'
     '<arc xcenter="0" ycenter="0" radius="1"/><text x="1" y="1"/></page>', None),
    ('<text x="0" y="0" hAlign="2"/>', "Invalid attribute value '2' for attribute 'hAlign'"),
    ('<text x="0" y="0" vAlign="-1" hAlign="1" justify="RIGHT"/>', None),
    ('<text x="0" y="0" justify="center"/>', "Invalid attribute value 'center' for attribute 'justify'"),
    ('<area>x<area/></area>', "Element is invalid within character data in this context (0)"),
])
def test_print_language(write, body, message):
    path = write(DECLARATION + body)
    if message is None:
        assert xmldoc.parse('PrintLanguage', {}, path, 0) == ''
    else:
        assert parse_error('PrintLanguage', path).split('\n')[0] == message


def test_text_defaults(write):
    warnings, events = record('PrintLanguage', write(DECLARATION + '<text x="1" y="2"/>'))
    assert events[0][2] == {'hShrink': '0', 'width': 'none', 'color': '#000000', 'height': 'none', 'hAlign': '0',
                            'background': '#ffffff', 'vAlign': '0', 'y': '2', 'x': '1', 'font': '',
                            'underline': '0', 'justify': 'CENTER'}


def test_translation_dictionary():
    warnings, events = record('dictionary', os.path.join(DATA_DIR, 'dictionary', 'fr.xml'))
    [dictionary] = rebuild(events)
    pairs = [tuple(''.join(c[2]) for c in children(t)) for t in children(dictionary)]
    assert pairs == [('Open project...', 'Ouvrir un projet…'), ('Save & close', 'Enregistrer & fermer'),
                     ('%d errors', '%d erreurs'), ('', '')]


@pytest.mark.parametrize('body, message', [
    ('<dictionary/>', None),
    ('<translation><target/><source/></translation>', "Element is invalid as first child of container element "
                                                      "'translation'"),
    ('<translation><source/></translation>', "Missing successor for current element 'source' in this context (0)"),
    ('<dictionary version="2"/>', "Unknown attribute 'version'"),
])
def test_dictionary(write, body, message):
    path = write(DECLARATION + body)
    if message is None:
        assert xmldoc.parse('dictionary', {}, path, 0) == ''
    else:
        assert parse_error('dictionary', path).split('\n')[0] == message
    if body == '<dictionary version="2"/>':
        assert xmldoc.parse('dictionary', {}, path, xmldoc.PARSE_IGNORE_UNKNOWN_ATTRIBUTES) == (
            "Unknown attribute 'version'")
