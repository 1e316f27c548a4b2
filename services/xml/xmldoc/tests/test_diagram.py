"""The diagram document type: sequence charts as the trace converter writes them, and the
editors' diagrams."""

import os

import pytest

import xmldoc
from conftest import DATA_DIR, DECLARATION, parse_error, rebuild, record

T = 'orvoDiagram'
pytestmark = pytest.mark.skipif(not os.path.exists(os.path.join(DATA_DIR, T)), reason='no data')


def data(name):
    return os.path.join(DATA_DIR, T, name)


def children(node, name=None):
    return [c for c in node[2] if isinstance(c, tuple) and (name is None or c[0] == name)]


def test_sequence_chart_as_the_converter_writes_it():
    warnings, events = record(T, data('trace.xml'))
    assert warnings == ''
    [chart] = rebuild(events)
    assert chart[0] == 'MscDiagram'
    ordering, *rows = children(chart)
    assert ordering == ('LifelineOrdering', {'identifiers': '_LL_1 _LL_2 _FG_1'}, [])
    assert [r[0] for r in rows] == ['MscEventRow'] * 6
    events = [children(r, 'MscEvent') for r in rows]
    assert all(row[0][1]['event_type'] == 'ABSOLUTE_TIME' for row in events)
    assert [row[0][1]['text'] for row in events] == ['1000', '1000', '1200', '1250', '1400', '2000']
    send, receive = events[2][1][1], events[4][1][1]
    assert (send['event_type'], receive['event_type']) == ('MESSAGE_SEND', 'MESSAGE_RECEIVE')
    assert send['identifier'] == receive['identifier'] == '_LNK_1'
    # Every event carries all nine attributes, defaults filled in.
    time = events[0][0][1]
    assert time == {'model_id': '', 'event_type': 'ABSOLUTE_TIME', 'color': '#000000', 'text': '1000',
                    'background': '#ffffff', 'lifeline_ids': '', 'text_size': '', 'identifier': '',
                    'type': ''}
    assert events[0][1][1]['lifeline_ids'] == '_LL_1'


def test_editor_diagram_with_symbols_texts_and_links():
    warnings, events = record(T, data('editor.xml'))
    assert warnings == ''
    [diagram] = rebuild(events)
    attributes = diagram[1]
    assert (attributes['type'], attributes['name'], attributes['showMsgData'],
            attributes['linksCrossingAllowed']) == ('prcs', 'Controller', 'full', 'FALSE')
    page, frame, link1, link2, publication, diagram_publication = children(diagram)
    assert page[1]['pageFooter'] == 'FALSE' and page[1]['topMargin'] == '1.5'
    texts = {s[1]['symbolId']: children(s, 'Text')[0][2] for s in children(frame, 'Symbol')}
    assert texts == {'SYMB2': ['DCL\n  count INTEGER := 0,\n  limit INTEGER := 10;'], 'SYMB3': [],
                     'SYMB4': ['Idle'], 'SYMB5': ['tick(n)'], 'SYMB6': ['count < limit']}
    suffix = children(children(frame, 'Symbol')[3], 'PRCodeSuffix')[0]
    assert suffix[2] == ['/* count < limit && n > 0 */']
    assert [c[0] for c in children(link2)] == ['Text', 'Connector', 'Connector'] + ['LinkSegment'] * 3
    assert children(link2, 'Connector')[0][1]['connectorId'] == ''
    assert children(children(link2, 'Connector')[0], 'Text')[1][2] == ['"yes"']
    assert link1[1]['reverseRead'] == 'FALSE' and link1[1]['oriented'] == 'TRUE'
    assert publication[1]['autoSelectGroup'] == 'TRUE'


def test_diagram_of_partitions_with_styled_text():
    warnings, events = record(T, data('partitions.xml'))
    assert warnings == ''
    [diagram] = rebuild(events)
    assert [c[0] for c in children(diagram)] == [
        'DiagramPartition', 'ExternalDiagramPartition', 'DiagramPartition', 'UnifiedPublication']
    assert children(diagram)[3][1] == {'scaleFactor': '0.5', 'type': 'doc', 'name': 'second',
                                       'fileName': 'handshake.doc'}


MINIMAL_SYMBOL = '<Symbol symbolId="S" type="sdlTask" xCenter="0" yCenter="0">%s</Symbol>'


@pytest.mark.parametrize('body, message', [
    ('<MscDiagram/>', "Missing first child for container element 'MscDiagram'"),
    ('<MscDiagram></MscDiagram>', "Missing first child for container element 'MscDiagram'"),
    ('<MscDiagram><MscEventRow/></MscDiagram>', "Element is invalid as first child of container element 'MscDiagram'"),
    ('<MscEventRow><MscEvent color="#000000"/></MscEventRow>', "No value found for mandatory attribute 'event_type'"),
    ('<MscEventRow></MscEventRow>', "Missing first child for container element 'MscEventRow'"),
    (MINIMAL_SYMBOL % '', "Missing first child for container element 'Symbol'"),
    (MINIMAL_SYMBOL % '<Description/>', "Missing successor for current element 'Description' in this context (0)"),
    ('<Diagram type="prcs"/>', "Missing first child for container element 'Diagram'"),
    ('<Diagram type="prcs"><PageSpecification/></Diagram>',
     "Missing successor for current element 'PageSpecification' in this context (1)"),
    ('<Diagram type="prcs"><DiagramPartition><PageSpecification/>' + MINIMAL_SYMBOL % '<Text/>' +
     '</DiagramPartition><Publication type="png" fileName="f"><ExportedSymbol symbolId="S"/></Publication></Diagram>',
     None),
    ('<Connector isOutside="TRUE" attachedSymbolId="S" endType="arrow" position="0" type="void" side="n">'
     '<Text/><Text/><Text/></Connector>', None),
    ('<Link type="msg" textSegmentNum="0"><Text/><Connector isOutside="TRUE" attachedSymbolId="S" endType="arrow" '
     'position="0" type="void" side="n"><Text/><Text/></Connector><LinkSegment orientation="h" length="1"/></Link>',
     None),
    ('<PageSpecification>x</PageSpecification>', "Element is invalid as first child of container element 'PageSpecification'"),
])
def test_content_models(write, body, message):
    path = write(DECLARATION + body)
    error = parse_error(T, path)
    if message:
        assert error.split('\n')[0] == message
    assert error.split('\n')[-1].startswith('File %s, line 2: ' % path)


def test_symbol_parts_that_may_not_be_mixed(write):
    path = write(DECLARATION + MINIMAL_SYMBOL % (
        '<Text/><LifelineComponent type="norm" height="1"/>' + MINIMAL_SYMBOL % '<Text/>'))
    assert parse_error(T, path).split('\n')[0] == (
        "Element is invalid as successor of current element 'LifelineComponent' in this context (0)")
    for tail in ['<SpannedLifeline lifelineId="L"/><Zone zoneSymbolId="Z"/>',
                 '<LifelineComponent type="norm" height="1"/><TimeInterval type="end" startpos="0" offset="1">'
                 '<Text/></TimeInterval>',
                 MINIMAL_SYMBOL % '<Text/>' + MINIMAL_SYMBOL % '<Text/><Text/>', '']:
        path = write(DECLARATION + MINIMAL_SYMBOL % ('<Description>d</Description><Text/><ShortcutText/>'
                                                    '<PRCodeSuffix/>' + tail))
        assert xmldoc.parse(T, {}, path, 0) == ''


def test_text_defaults_reach_the_start_callback(write):
    warnings, events = record(T, write(DECLARATION + '<Text>a</Text>'))
    assert events[0] == ('start', 'Text', {'hidden': 'FALSE', 'id': '0'})


def test_empty_text_element_is_complete(write):
    assert xmldoc.parse(T, {}, write(DECLARATION + '<Description></Description>'), 0) == ''
