"""The dictionary-objects document type."""

import os

import pytest

import xmldoc
from conftest import DATA_DIR, DECLARATION, parse_error, rebuild, record

T = 'orvoDictionaryObjects'


def children(node, name=None):
    return [c for c in node[2] if isinstance(c, tuple) and (name is None or c[0] == name)]


def test_objects_of_a_diagram():
    warnings, events = record(T, os.path.join(DATA_DIR, T, 'objects.xml'))
    assert warnings == ''
    [objects] = rebuild(events)
    assert objects[1] == {'diagramType': 'prcs', 'language': 'velkar'}
    assert [c[0] for c in children(objects)] == ['Signal', 'Signal', 'SignalList'] + ['Item'] * 4
    tick = children(objects, 'Signal')[0]
    assert tick[1] == {'isTimer': 'FALSE', 'id': 'SIG1', 'name': 'tick'}
    assert children(tick, 'SignalParameterType')[0][2] == ['INTEGER']
    controller = children(objects, 'Item')[0]
    assert len(controller[1]) == 21
    assert (controller[1]['procedureKind'], controller[1]['scope'], controller[1]['defined'],
            controller[1]['maxInstances']) == ('NORMAL_PROCEDURE', 'none', 'TRUE', '1')
    transition = children(children(children(controller, 'Body')[0], 'Transitions')[0])[0]
    assert [c[0] for c in children(transition)] == ['StateReference', 'SymbolReference']
    window = children(controller, 'SignalWindow')[0]
    assert window[1] == {'gateName': 'g1', 'id': 'SW1', 'insideDiagram': 'FALSE'}


def test_link_reference_document():
    warnings, events = record(T, os.path.join(DATA_DIR, T, 'link.xml'))
    assert events == [('start', 'LinkReference', {'linkId': 'LNK42'}), ('end', 'LinkReference')]


def test_language_is_mandatory_and_diagram_type_defaults_to_a_dash(write):
    path = write(DECLARATION + '<DictionaryObjects/>')
    assert parse_error(T, path).split('\n')[0] == "No value found for mandatory attribute 'language'"
    warnings, events = record(T, write(DECLARATION + '<DictionaryObjects language="sdl"/>'))
    assert events[0][2] == {'diagramType': '-', 'language': 'sdl'}
    # Here "-" is one of the allowed values, so it may be written out too.
    path = write(DECLARATION + '<DictionaryObjects language="sdl" diagramType="-"/>')
    assert xmldoc.parse(T, {}, path, 0) == ''


def test_item_with_its_three_mandatory_attributes_gets_all_21(write):
    path = write(DECLARATION + '<DictionaryObjects language="sdl"><Item name="t" type="timer" id="I1"/>'
                 '</DictionaryObjects>')
    item = record(T, path)[1][1][2]
    assert len(item) == 21
    assert sorted(k for k, v in item.items() if v) == [
        'defined', 'id', 'isComposite', 'isFormalParam', 'isSynonym', 'isSyntype', 'name', 'procedureKind',
        'scope', 'type']


@pytest.mark.parametrize('body, message', [
    ('<SignalList id="1" name="l"/>', "Missing first child for container element 'SignalList'"),
    ('<SignalList id="1" name="l"><SignalListReference id="2"/><SignalReference id="3"/>'
     '<DeclarationSymbols/></SignalList>',
     "Element is invalid as successor of current element 'SignalListReference' in this context (1)"),
    ('<Transition priorityInputNames="" statesExcluded="TRUE"><StateReference itemId="s"/></Transition>',
     "Missing successor for current element 'StateReference' in this context (0)"),
    ('<Transition priorityInputNames="" statesExcluded="TRUE"><SymbolReference symbolId="s"/>'
     '<SymbolReference symbolId="t"/></Transition>',
     "Element is invalid as successor of current element 'SymbolReference' in this context (2)"),
    ('<LinkReference/>', "No value found for mandatory attribute 'linkId'"),
])
def test_dictionary_objects_rejects(write, body, message):
    assert parse_error(T, write(DECLARATION + body)).split('\n')[0] == message


def test_transition_ends_with_one_symbol_after_any_states(write):
    for states in range(3):
        path = write(DECLARATION + '<Transition priorityInputNames="" statesExcluded="FALSE">%s'
                     '<SymbolReference symbolId="x"/></Transition>' % ('<StateReference itemId="s"/>' * states))
        assert xmldoc.parse(T, {}, path, 0) == ''
