"""Parses on several threads at once: each reports its own warnings and errors."""

import json
import subprocess
import sys

import pytest

from conftest import DECLARATION

# Each parse runs on its own thread and reads <MscDiagram><LifelineOrdering NAME="1"/></MscDiagram>
# (NAME: its own, lower-cased and doubled, so an unknown attribute of its own), with a start
# callback for MscDiagram that waits until the parse is finished by the plan, then raises when
# asked. The plan, a list of ['begin' or 'finish', name], forces the interleaving: 'begin' starts
# a parse and waits until its callback waits, 'finish' lets its callback go on and waits for the
# end of the parse. Prints what each parse returned or raised.
PARSES = """
import json, sys, threading, xmldoc

class Raised(Exception):
    pass

class Parse(threading.Thread):
    def __init__(self, name, path, flags, raises):
        super().__init__(name=name)
        self.path, self.flags, self.raises = path, flags, raises
        self.waiting, self.go = threading.Event(), threading.Event()

    def start_callback(self, name, attributes):
        self.waiting.set()
        self.go.wait()
        if self.raises:
            raise Raised(self.name)

    def run(self):
        try:
            self.outcome = ['returned', xmldoc.parse('orvoDiagram', {'MscDiagram': (self.start_callback,)},
                                                     self.path, self.flags)]
        except Exception as e:
            self.outcome = [type(e).__name__, str(e)]

parses, plan = json.loads(sys.argv[1]), json.loads(sys.argv[2])
threads = {name: Parse(name, *args) for name, args in parses.items()}
for step, name in plan:
    thread = threads[name]
    if step == 'begin':
        thread.start()
        thread.waiting.wait()
    else:
        thread.go.set()
        thread.join()
print(json.dumps({name: thread.outcome for name, thread in threads.items()}))
"""

WARNS = 2  # xmldoc.PARSE_IGNORE_UNKNOWN_ATTRIBUTES: the unknown attribute is a warning
FAILS = 0  # it is an error


def warning(name):
    return ['returned', "Unknown attribute '%s'" % (name.lower() * 2)]


def parse_error(name, path):
    return ['ParseError', "Unknown attribute '%s'\nFile %s, line 2: error in attributes for element "
            "'LifelineOrdering'" % (name.lower() * 2, path)]


RAISED = ['Raised', 'X']


# Each parse: (flags, whether its callback raises); then the plan and what each parse gives.
@pytest.mark.parametrize('parses, plan, outcomes', [
    # X waits in its callback while Y reads its unknown attribute, then X reads its own.
    ({'X': (WARNS, False), 'Y': (WARNS, False)},
     'begin Y, begin X, finish Y, finish X', {'X': warning('X'), 'Y': warning('Y')}),
    # X's callback raises while Y is under way.
    ({'X': (WARNS, True), 'Y': (WARNS, False)},
     'begin X, begin Y, finish X, finish Y', {'X': RAISED, 'Y': warning('Y')}),
    # X's callback raises after two parses that began later have ended, one of them with an error.
    ({'X': (WARNS, True), 'Y': (WARNS, False), 'Z': (FAILS, False)},
     'begin X, begin Y, begin Z, finish Y, finish Z, finish X',
     {'X': RAISED, 'Y': warning('Y'), 'Z': parse_error('Z', '%(Z)s')}),
], ids=['warnings while another parse waits', 'a callback raises while another parse is under way',
        'a callback raises after later parses ended'])
def test_each_parse_reports_to_its_own_thread(write, parses, plan, outcomes):
    paths = {name: write(DECLARATION + '<MscDiagram><LifelineOrdering %s="1"/></MscDiagram>' % (name.lower() * 2),
                         name + '.xml')
             for name in parses}
    arguments = {name: (paths[name], flags, raises) for name, (flags, raises) in parses.items()}
    steps = [step.split() for step in plan.split(', ')]
    run = subprocess.run([sys.executable, '-c', PARSES, json.dumps(arguments), json.dumps(steps)],
                         capture_output=True, text=True, timeout=60)
    assert (run.returncode, run.stderr) == (0, '')
    expected = {name: [kind, text % paths] for name, (kind, text) in outcomes.items()}
    assert json.loads(run.stdout) == expected
