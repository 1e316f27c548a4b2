"""Parses on coroutines that share one thread (greenlet): each reports its own warnings and errors."""

import json
import os
import subprocess
import sys

import pytest

import xmldoc
from conftest import DECLARATION

FLAGS = xmldoc.PARSE_IGNORE_UNKNOWN_ATTRIBUTES

# Each parse reads its own document (its attributes and values bear its name) with a start callback
# for MscEventRow, which comes after one unknown attribute and before another. The plan, a list of
# steps, forces the interleaving on the main greenlet of the only thread:
#   'begin X'           starts parse X on a new greenlet; its callback switches back to the plan,
#   'begin X 2'         the same from 2 calls through C deeper down the stack,
#   'begin X inside Y'  the same from inside the callback of parse Y, run on the main greenlet,
#   'resume X'          lets X's callback go on until the parse ends,
#   'drop X'            gives up the last reference on X's greenlet without resuming it,
#   'alone X'           runs parse X on the main greenlet, its callback not waiting.
# A callback raises Raised once it goes on, when asked. Prints what each parse returned or raised,
# and the parses whose greenlets were left alive (or, dropped, were not freed).
PARSES = """
import json, sys, weakref
import greenlet, xmldoc

class Raised(Exception):
    pass

driver = greenlet.getcurrent()
documents, plan = json.loads(sys.argv[1]), json.loads(sys.argv[2])
outcomes, greenlets, unfinished = {}, {}, []

def deeper(depth, function):
    # One call through C (map) per level: the C stack grows with the depth.
    return function() if depth == 0 else next(map(deeper, [depth - 1], [function]))

def parse(name, on_wait=lambda: None):
    path, raises = documents[name]
    def waiting(element, attributes):
        on_wait()
        if raises:
            raise Raised(name)
    try:
        outcomes[name] = ['returned', xmldoc.parse('orvoDiagram', {'MscEventRow': (waiting,)}, path, %d)]
    except greenlet.GreenletExit:  # the greenlet is dropped
        outcomes[name] = ['GreenletExit']
    except Exception as e:
        outcomes[name] = [type(e).__name__, str(e)]

def begin(name):
    greenlets[name] = greenlet.greenlet(lambda: parse(name, driver.switch))
    greenlets[name].switch()

for step in plan:
    verb, name, *where = step.split()
    if verb == 'begin' and not where:
        begin(name)
    elif verb == 'begin' and where[0] == 'inside':
        parse(where[1], lambda: begin(name))
    elif verb == 'begin':
        deeper(int(where[0]), lambda: begin(name))
    elif verb == 'resume':
        greenlets[name].switch()
    elif verb == 'drop':
        dropped = weakref.ref(greenlets.pop(name))
        if dropped() is not None:
            unfinished.append(name)
    else:
        parse(name)
unfinished += [name for name, g in greenlets.items() if not g.dead]
print(json.dumps({'outcomes': outcomes, 'unfinished': unfinished}))
""" % FLAGS


class Raised(Exception):
    pass


# What follows the waiting callback besides the second unknown attribute, by the kind of document.
AFTER_THE_WAIT = {
    'warnings': '',
    'callback raises': '',
    'invalid value': '<MscEvent event_type="%(name)s"/>\n',
    'misplaced element': '<ActiveFilter filter="%(name)s"/>\n',
}


def document(name, kind):
    prefix = name.lower()
    return (DECLARATION + '<MscDiagram>\n<LifelineOrdering %s0="1"/>\n<MscEventRow>\n'
            '<MscEvent event_type="ABSOLUTE_TIME" %s1="1"/>\n' % (prefix, prefix)
            + AFTER_THE_WAIT[kind] % {'name': name}
            + '</MscEventRow>\n</MscDiagram>\n')


def parsed_alone(name, path, raises):
    def waiting(element, attributes):
        if raises:
            raise Raised(name)
    try:
        return ['returned', xmldoc.parse('orvoDiagram', {'MscEventRow': (waiting,)}, path, FLAGS)]
    except (xmldoc.ParseError, Raised) as e:
        return [type(e).__name__, str(e)]


@pytest.mark.parametrize('kind, outcome', [
    ('warnings', ['returned', "Unknown attribute 'x0'\nUnknown attribute 'x1'"]),
    ('callback raises', ['Raised', 'X']),
    ('invalid value', ['ParseError', "Invalid attribute value 'X' for attribute 'event_type'\n"
                                     "File %s, line 6: error in attributes for element 'MscEvent'"]),
    ('misplaced element', ['ParseError', "Element is invalid as successor of current element 'MscEvent' in "
                                         "this context (0)\nFile %s, line 6: error while opening element "
                                         "'ActiveFilter'"]),
])
def test_the_documents_parsed_alone(write, kind, outcome):
    # What the cases on greenlets compare with: both warnings, or the error of the document.
    path = write(document('X', kind))
    assert parsed_alone('X', path, kind == 'callback raises') == [outcome[0], outcome[1].replace('%s', path)]


@pytest.mark.skipif('libasan' in os.environ.get('LD_PRELOAD', ''),
                    reason="greenlet's copies of the C stack are not for the sanitizers")
@pytest.mark.parametrize('kinds, plan', [
    ({'A': 'warnings', 'B': 'warnings'}, 'begin A, begin B, resume A, resume B'),
    ({'A': 'warnings', 'B': 'warnings'}, 'begin A, begin B, resume B, resume A'),
    ({'A': 'invalid value', 'B': 'warnings'}, 'begin A, begin B, resume B, resume A'),
    ({'A': 'warnings', 'B': 'misplaced element'}, 'begin A, begin B, resume A, resume B'),
    ({'A': 'callback raises', 'B': 'warnings'}, 'begin A, begin B, resume A, resume B'),
    ({'A': 'warnings', 'B': 'callback raises'}, 'begin A, begin B, resume B, resume A'),
    ({'A': 'warnings', 'B': 'warnings'}, 'begin A, begin B, drop A, resume B'),
    ({'A': 'warnings', 'B': 'invalid value'}, 'begin A, begin B, resume B, drop A'),
    ({'A': 'warnings', 'B': 'warnings'}, 'begin A, begin B 1, resume A, resume B'),
    ({'A': 'warnings', 'B': 'warnings'}, 'begin A, begin B 2, resume B, resume A'),
    ({'A': 'warnings', 'B': 'warnings'}, 'begin A, begin B 2, resume A, resume B'),
    ({'A': 'invalid value', 'B': 'misplaced element'}, 'begin A, begin B 8, resume A, resume B'),
    ({'A': 'warnings', 'B': 'invalid value'}, 'begin A, begin B 1, drop A, resume B'),
    ({'A': 'warnings', 'B': 'invalid value'}, 'begin A, begin B 4, drop A, resume B'),
    ({'A': 'warnings', 'B': 'warnings', 'C': 'warnings'}, 'begin A, begin B inside C, resume A, resume B'),
    ({'A': 'warnings', 'B': 'warnings', 'C': 'warnings'}, 'begin A, begin B inside C, resume B, resume A'),
], ids=['resumed in order', 'resumed in reverse order', 'the first fails, resumed in reverse order',
        'the second fails, resumed in order', 'the first raises', 'the second raises, resumed first',
        'the first dropped', 'the first dropped after the second failed', 'the second 1 deeper, in order',
        'the second 2 deeper, in reverse order', 'the second 2 deeper, in order', 'the second 8 deeper, both fail',
        'the second 1 deeper fails, the first dropped', 'the second 4 deeper fails, the first dropped',
        'the second begun in a callback, in order',
        'the second begun in a callback, in reverse order'])
def test_each_parse_reports_to_its_own_coroutine(write, kinds, plan):
    kinds = dict(kinds, L='warnings')  # a later parse on the thread, after all the others
    steps = plan.split(', ') + ['alone L']
    paths = {name: write(document(name, kind), name + '.xml') for name, kind in kinds.items()}
    documents = {name: (paths[name], kind == 'callback raises') for name, kind in kinds.items()}
    run = subprocess.run([sys.executable, '-c', PARSES, json.dumps(documents), json.dumps(steps)],
                         capture_output=True, text=True, timeout=60)
    assert (run.returncode, run.stderr) == (0, '')
    dropped = [step.split()[1] for step in steps if step.startswith('drop ')]
    expected = {name: ['GreenletExit'] if name in dropped else parsed_alone(name, *documents[name])
                for name in kinds}
    assert json.loads(run.stdout) == {'outcomes': expected, 'unfinished': []}
