"""The tools and code-coverage document types."""

import os

import pytest

import xmldoc
from conftest import DATA_DIR, DECLARATION, parse_error, rebuild, record


def children(node, name=None):
    return [c for c in node[2] if isinstance(c, tuple) and (name is None or c[0] == name)]


def test_tools_menu():
    path = os.path.join(DATA_DIR, 'orvoTools', 'tools.xml')
    assert xmldoc.parse('orvoTools', {}, path, 0) == ''  # nothing to call
    warnings, events = record('orvoTools', path)
    [toolset] = rebuild(events)
    vcs, target, addition, removal = children(toolset)
    assert [t[1]['name'] for t in children(vcs)] == ['Commit', 'Update']
    commit = children(vcs)[0]
    assert [(c[0], c[2]) for c in children(commit)] == [
        ('ToolCommand', ['git commit -a -m "$ORVO_MESSAGE"']), ('ToolShortcut', ['Ctrl+K']),
        ('ToolBinding', ['<Control-k>'])]
    assert children(target)[0][1] == {'name': 'Flash & reset'}
    assert (addition[0], addition[2], removal[0]) == ('AdditionHookCommand', ['echo "tool added"'],
                                                      'RemovalHookCommand')


@pytest.mark.parametrize('body, message', [
    ('<ToolSet/>', None),
    ('<ToolSet><Menu name="m"><Tool name="t"><ToolCommand>c</ToolCommand></Tool></Menu>'
     '<RemovalHookCommand/></ToolSet>', None),
    ('<ToolSet><RemovalHookCommand/><AdditionHookCommand/></ToolSet>',
     "Element is invalid as successor of current element 'RemovalHookCommand' in this context (0)"),
    ('<Tool name="t"><ToolCommand/><ToolShortcut/></Tool>',
     "Missing successor for current element 'ToolShortcut' in this context (0)"),
    ('<Tool name="t"><ToolCommand/><ToolShortcut/><ToolBinding/></Tool>', None),
    ('<Tool name="t"></Tool>', "Missing first child for container element 'Tool'"),
    ('<Menu name="m"/>', "Missing first child for container element 'Menu'"),
    ('<Menu><Tool name="t"><ToolCommand/></Tool></Menu>', "No value found for mandatory attribute 'name'"),
])
def test_tools(write, body, message):
    path = write(DECLARATION + body)
    if message is None:
        assert xmldoc.parse('orvoTools', {}, path, 0) == ''
    else:
        assert parse_error('orvoTools', path).split('\n')[0] == message


def test_code_coverage_results():
    warnings, events = record('orvoCodeCoverage', os.path.join(DATA_DIR, 'orvoCodeCoverage', 'coverage.xml'))
    [results] = rebuild(events)
    [system] = children(results)
    assert system[1] == {'name': 'pingpong', 'symbolId': '', 'maxHit': '42', 'diagramFileName': '',
                         'type': 'sys', 'minHit': '0'}
    pinger, ponger = children(system)
    assert [n[1]['type'] for n in children(pinger)] == ['start', 'state', 'msgout']
    assert ponger[2] == []


NODE = '<CodeCoverageResultNode name="n" minHit="0" maxHit="1"%s>'


@pytest.mark.parametrize('body, message', [
    ('<CodeCoverageResults/>', "Missing first child for container element 'CodeCoverageResults'"),
    ('<CodeCoverageResults>%s</CodeCoverageResultNode>%s</CodeCoverageResultNode></CodeCoverageResults>'
     % (NODE % '', NODE % ''), "Element is invalid as successor of current element 'CodeCoverageResultNode' in "
     "this context (0)"),
    ('<CodeCoverageResultNode name="n" maxHit="1"/>', "No value found for mandatory attribute 'minHit'"),
    ((NODE % ' type="msg"') + '</CodeCoverageResultNode>', "Invalid attribute value 'msg' for attribute 'type'"),
])
def test_code_coverage_rejects(write, body, message):
    assert parse_error('orvoCodeCoverage', write(DECLARATION + body)).split('\n')[0] == message


def test_code_coverage_has_no_character_data(write):
    path = write(DECLARATION + (NODE % '') + 'hits</CodeCoverageResultNode>')
    assert parse_error('orvoCodeCoverage', path) == (
        "Element is invalid as first child of container element 'CodeCoverageResultNode'\n"
        "File %s, line 2: character data is not allowed here" % path)
    path = write(DECLARATION + (NODE % '') + '\n  ' + (NODE % '') + '</CodeCoverageResultNode>\n \n'
                 '</CodeCoverageResultNode>')
    assert xmldoc.parse('orvoCodeCoverage', {}, path, 0) == ''
