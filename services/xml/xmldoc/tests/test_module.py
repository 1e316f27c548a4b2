"""The xmldoc module: arguments, callbacks, flags, results and exceptions."""

import os
import re
import subprocess
import sys

import pytest

import xmldoc
import conftest
from conftest import DECLARATION, RELEASING_CALLBACKS, Released, Recorder, element_names, parse_error, record

T = 'orvoDiagram'
CONNECTOR = ('<Connector isOutside="FALSE" attachedSymbolId="S1" endType="arrow" position="0.5" '
             'type="void" side="n">')


def test_module_interface():
    assert (xmldoc.PARSE_STRICT, xmldoc.PARSE_IGNORE_WRONG_ATTRIBUTES,
            xmldoc.PARSE_IGNORE_UNKNOWN_ATTRIBUTES, xmldoc.PARSE_IGNORE_WRONG_ELEMENTS) == (0, 1, 2, 4)
    assert issubclass(xmldoc.ParseError, Exception)
    assert xmldoc.ParseError.__module__ + '.' + xmldoc.ParseError.__name__ == 'xmldoc.ParseError'


@pytest.mark.parametrize('args, exception, text', [
    ((T, [], 'f.xml', 0), TypeError, 'object is not a dictionary'),
    ((T, {'Text': None, 1: None}, 'f.xml', 0), TypeError, 'key in dictionary is not a string'),
    (('orvoNothing', {}, 'f.xml', 0), ValueError, 'unknown DTD'),
    ((T, {}, 'f.xml'), TypeError, None),
    ((T, {}, 'f.xml', 'strict'), TypeError, None),
    ((T, {}, b'f.xml', 0), TypeError, None),
    ((T, {}, 'f.xml', 0, 0), TypeError, None),
])
def test_argument_errors(args, exception, text):
    with pytest.raises(exception) as info:
        xmldoc.parse(*args)
    if text:
        assert str(info.value) == text


ALL_TYPES = ['orvoTools', 'orvoCodeCoverage', 'orvoDiagram', 'orvoDocument', 'orvoDictionaryObjects', 'orvoProject',
             'PrintLanguage', 'dictionary']


@pytest.mark.parametrize('name', ALL_TYPES + ['OrvoDiagram', 'orvoDiagram.dtd', ''])
def test_document_type_names(name):
    if name in ALL_TYPES:
        assert parse_error(name, '/nonexistent.xml') == 'Could not open file /nonexistent.xml for reading'
    else:
        with pytest.raises(ValueError, match='^unknown DTD$'):
            xmldoc.parse(name, {}, '/nonexistent.xml', 0)


def test_dict_subclass_is_accepted(write):
    class Callbacks(dict):
        pass
    seen = []
    path = write(DECLARATION + '<Text/>')
    assert xmldoc.parse(T, Callbacks(Text=(lambda n, a: seen.append(n),)), path, 0) == ''
    assert seen == ['Text']


@pytest.mark.parametrize('path', ['/nonexistent/diagram.xml', '/tmp'])
def test_unreadable_file(path):
    assert parse_error(T, path) == 'Could not open file %s for reading' % path


def test_file_name_and_contents_that_are_not_utf8(write, tmp_path):
    path = str(tmp_path / 'diagramme-é.xml')
    with open(path, 'wb') as f:
        f.write(b'<?xml version="1.0" encoding="ISO-8859-1"?>\n<Text id="caf\xe9">d\xe9j\xe0 vu</Text>')
    assert record(T, path)[1] == [('start', 'Text', {'id': 'caf\udce9', 'hidden': 'FALSE'}),
                                  ('text', 'Text', 'd\udce9j\udce0 vu'), ('end', 'Text')]
    with open(path, 'wb') as f:
        f.write(b'<?xml version="1.0"?>\n<Text hidden="\xff">x</Text>')
    with pytest.raises(xmldoc.ParseError) as info:
        xmldoc.parse(T, {}, path, 0)
    assert str(info.value).startswith("Invalid attribute value '\udcff' for attribute 'hidden'\nFile %s" % path)
    with open(path, 'wb') as f:
        f.write(b'<?xml version="1.0"?>\n<Text>x</Text\xe9>')
    assert parse_error(T, path) == "File %s, line 2: found '\udce9' where '>' expected" % path


# --- callbacks --------------------------------------------------------------------------------

def test_partial_callback_entries(write):
    path = write(DECLARATION + '<Connector isOutside="TRUE" attachedSymbolId="S" endType="arrow" '
                 'position="0" type="void" side="n"><Text>a</Text><Text>b</Text></Connector>')
    calls = []

    def start(name, attributes):
        calls.append(('start', name))

    def end(name):
        calls.append(('end', name))
    callbacks = {
        'Connector': [start],  # start only
        'Text': (start, None, end),  # no text callback
        'Link': 'not callables',
        'Bogus': (start, start, start),
    }
    assert xmldoc.parse(T, callbacks, path, 0) == ''
    assert calls == [('start', 'Connector'), ('start', 'Text'), ('end', 'Text'),
                     ('start', 'Text'), ('end', 'Text')]
    calls.clear()
    assert xmldoc.parse(T, {'Connector': start, 'Text': 42}, path, 0) == ''  # not sequences
    assert calls == []


def test_callback_arguments(write):
    path = write(DECLARATION + '<Symbol symbolId="S1" type="sdlTask" xCenter="1" yCenter="2">'
                 '<Description>first &amp; only</Description><Text>x := 1;</Text></Symbol>')
    warnings, events = record(T, path)
    assert events == [
        ('start', 'Symbol', {'profile': '', 'color': '#000000', 'symbolId': 'S1', 'xCenter': '1',
                             'type': 'sdlTask', 'fixedDimensions': 'FALSE', 'yCenter': '2',
                             'height': '10', 'width': '10', 'dies': 'FALSE', 'fillColor': '#ffffff'}),
        ('start', 'Description', {}),
        ('text', 'Description', 'first & only'),
        ('end', 'Description'),
        ('start', 'Text', {'hidden': 'FALSE', 'id': '0'}),
        ('text', 'Text', 'x := 1;'),
        ('end', 'Text'),
        ('end', 'Symbol'),
    ]
    # The attributes come in the reader's dictionary order: by bucket of the name (the sum of
    # its characters after the first, modulo 32), then in the order of the tag followed by the
    # defaults: fillColor 0; xCenter, yCenter, profile, dies 1; fixedDimensions 3; width 9;
    # type 14; symbolId 16; height 17; color 28.
    assert list(events[0][2]) == ['fillColor', 'xCenter', 'yCenter', 'profile', 'dies', 'fixedDimensions',
                                  'width', 'type', 'symbolId', 'height', 'color']
    assert all(type(k) is str and type(v) is str for k, v in events[0][2].items())


class Stop(Exception):
    pass


@pytest.mark.parametrize('slot, last_event', [(0, ('start', 'Text')), (1, ('text', 'Text')),
                                              (2, ('end', 'Text'))])
def test_callback_exception_propagates_and_stops_the_parse(write, slot, last_event):
    path = write(DECLARATION + '<Connector isOutside="TRUE" attachedSymbolId="S" endType="arrow" '
                 'position="0" type="void" side="n"><Text>a</Text><Text>b</Text></Connector>')
    seen = []
    raised = Stop('from the callback')

    def callback(*args):
        seen.append((('start', 'text', 'end')[slot], args[0]))
        raise raised
    callbacks = {'Text': [None, None, None], 'Connector': [None, None, lambda n: seen.append('end')]}
    callbacks['Text'][slot] = callback
    with pytest.raises(Stop) as info:
        xmldoc.parse(T, callbacks, path, 0)
    assert info.value is raised
    assert seen == [last_event]


def test_exception_from_a_sequence_is_reported_like_one_from_a_callback(write):
    class Broken(list):
        def __getitem__(self, i):
            raise Stop(i)
    path = write(DECLARATION + '<Text/>')
    with pytest.raises(Stop):
        xmldoc.parse(T, {'Text': Broken([1])}, path, 0)


# A daemon thread waits in `callbacks` while the main thread goes into the interpreter's shutdown,
# which the object left in sys.modules holds up long enough for the thread to wake in it: the
# interpreter then ends the thread, and the process must still exit normally.
AT_EXIT = """
import sys, threading, time, xmldoc
from conftest import HandsOut, Released, ReleasedCallable, ReleasedTuple, forgetting, keeps_released, returns_released

waiting = threading.Event()

def wait(*args):
    waiting.set()
    for _ in range(200):
        time.sleep(0.05)

class Waits:
    def __init__(self, method):
        self.method = method
    def __len__(self):
        if self.method == '__len__': wait()
        return 3
    def __getitem__(self, index):
        if self.method == '__getitem__': wait()
        return None

Released.on_release = wait

class HoldsShutdown:
    def __del__(self, sleep=time.sleep):
        sleep(0.5)

sys.modules['holder'] = HoldsShutdown()

def run():
    xmldoc.parse('orvoDiagram', callbacks, sys.argv[1], 0)
    print('the parse returned')

callbacks = %s
threading.Thread(target=run, daemon=True).start()
waiting.wait()
print('main thread ends')
"""


@pytest.mark.parametrize('callbacks', [
    "{'Text': (wait,)}", "{'Text': (None, wait)}", "{'Text': (None, None, wait)}", "{'Text': Waits('__getitem__')}",
    "{'Text': Waits('__len__')}",
    # The thread is ended in the finalizer of an object whose last reference the parse lets go of.
    *(callbacks for callbacks, _ in RELEASING_CALLBACKS.values()),
], ids=['start', 'text', 'end', 'item of the sequence', 'length of the sequence', *RELEASING_CALLBACKS])
def test_a_daemon_thread_in_a_callback_at_exit(write, callbacks):
    path = write(DECLARATION + '<Text>a</Text>')
    run = subprocess.run([sys.executable, '-c', AT_EXIT % callbacks, path], capture_output=True, text=True,
                         cwd=os.path.dirname(os.path.abspath(__file__)), timeout=60)
    # The thread was ended in the middle of the parse, and nothing else went wrong.
    assert (run.returncode, run.stdout, run.stderr) == (0, 'main thread ends\n', '')


# As AT_EXIT, but the daemon thread waits in a gc callback, in a collection that the next object
# the parse makes starts: the start callback of MscDiagram, once the main thread waits, leaves no
# dict nor MemoryError to take from the interpreter's free lists and brings the count of new
# objects to the threshold. The parse runs inside an `except` block, where the interpreter makes
# the exception it raises at once.
IN_A_COLLECTION_AT_EXIT = """
import gc, os, resource, sys, threading, time, xmldoc

released = threading.Lock()
released.acquire()
main_waits = armed = False

def in_collection(phase, info):
    if armed and threading.current_thread() is thread:
        released.release()
        for _ in range(200):
            time.sleep(0.05)

class Tracked:
    pass

kept = []

# The process may take 16 MB more than it holds (with the sanitizers: 4 MB at a time, set by the
# test). A function of its own, whose file objects are gone before the count.
def limit_memory():
    if 'libasan' not in os.environ.get('LD_PRELOAD', ''):
        with open('/proc/self/statm') as f:
            size = int(f.read().split()[0]) * resource.getpagesize()
        resource.setrlimit(resource.RLIMIT_AS, (size + (16 << 20), resource.RLIM_INFINITY))

def arm(name, attributes):
    global armed
    while not main_waits:
        time.sleep(0.001)
    limit_memory()
    kept.append(attributes)
    kept.extend([{} for _ in range(100)] + [MemoryError() for _ in range(100)])
    threshold = gc.get_threshold()[0]
    while gc.get_count()[0] < threshold - 1:
        kept.append(Tracked())
    kept.append(Tracked())
    armed = True

class HoldsShutdown:
    def __del__(self, sleep=time.sleep):
        sleep(0.5)

sys.modules['holder'] = HoldsShutdown()

def run():
    try:
        try:
            raise KeyError('being handled')
        except KeyError:
            xmldoc.parse('orvoDiagram', %s, sys.argv[1], %d)
    except Exception as e:
        print(type(e).__name__)
    print('the parse ended without a collection')
    released.release()

gc.callbacks.append(in_collection)
thread = threading.Thread(target=run, daemon=True)
thread.start()
main_waits = True
released.acquire()
print('main thread ends')
"""

# Names of 1 MB for the unknown attributes of one element, whose warnings need more memory than
# the limit leaves: the reader fails with std::bad_alloc, and making the MemoryError starts the
# collection.
HUGE_NAMES = ''.join(' %s%d="1"' % ('a' * (1 << 20), i) for i in range(16))


@pytest.mark.parametrize('callbacks, content, flags', [
    ("{'MscDiagram': (arm,), 'LifelineOrdering': (print,)}", '<LifelineOrdering/>', 0),
    ("{'MscDiagram': (arm,)}", '<LifelineOrdering zz="1"/>', 0),
    ("{'MscDiagram': (arm,)}", '<LifelineOrdering%s/>' % HUGE_NAMES, xmldoc.PARSE_IGNORE_UNKNOWN_ATTRIBUTES),
], ids=['attributes dict', 'ParseError', 'MemoryError'])
def test_a_daemon_thread_in_a_collection_at_exit(write, callbacks, content, flags):
    path = write(DECLARATION + '<MscDiagram>%s</MscDiagram>' % content)
    env = dict(os.environ, MALLOC_ARENA_MAX='1')  # the thread takes its memory where the limit bounds it
    allowed = ''
    if 'libasan' in env.get('LD_PRELOAD', ''):
        # An allocation above 4 MB fails, with a warning, instead of ending the process.
        env['ASAN_OPTIONS'] = env.get('ASAN_OPTIONS', '') + ':allocator_may_return_null=1:max_allocation_size_mb=4'
        allowed = r'(==\d+==WARNING: AddressSanitizer failed to allocate 0x[0-9a-f]+ bytes\n)*'
    run = subprocess.run([sys.executable, '-c', IN_A_COLLECTION_AT_EXIT % (callbacks, flags), path],
                         capture_output=True, text=True, env=env, timeout=60)
    assert (run.returncode, run.stdout) == (0, 'main thread ends\n')
    assert re.fullmatch(allowed, run.stderr), run.stderr


@pytest.mark.parametrize('callbacks, count', RELEASING_CALLBACKS.values(), ids=RELEASING_CALLBACKS)
def test_objects_that_only_the_parse_keeps_are_finalized_before_it_returns(write, callbacks, count, monkeypatch):
    released = []
    monkeypatch.setattr(Released, 'on_release', lambda: released.append(1))
    path = write(DECLARATION + '<Text>a</Text>')
    assert xmldoc.parse(T, eval(callbacks, vars(conftest)), path, 0) == ''
    assert len(released) == count


def test_parse_inside_a_callback_leaves_the_outer_parse_whole(write, tmp_path):
    inner_bad = write(DECLARATION + '<Text hidden="no"/>', 'inner-bad.xml')
    inner_good = write(DECLARATION + '<Text hidden="no"/>', 'inner-good.xml')
    inner_results = []

    def nested(name, attributes):
        try:
            xmldoc.parse(T, {}, inner_bad, 0)
        except xmldoc.ParseError as e:
            inner_results.append(str(e))
        inner_results.append(xmldoc.parse(T, {}, inner_good, xmldoc.PARSE_IGNORE_WRONG_ATTRIBUTES))

    # The outer parse still reports its own warnings and errors after the inner ones...
    outer = write(DECLARATION + '<MscDiagram><LifelineOrdering bogus="1"/><Bogus/></MscDiagram>', 'outer.xml')
    with pytest.raises(xmldoc.ParseError) as info:
        xmldoc.parse(T, {'MscDiagram': (nested,)}, outer, xmldoc.PARSE_IGNORE_UNKNOWN_ATTRIBUTES)
    assert str(info.value) == "Element 'Bogus' unknown in DTD\nFile %s, line 2: error while opening element 'Bogus'" % outer
    assert inner_results[0].startswith("Invalid attribute value 'no' for attribute 'hidden'\n")
    assert inner_results[1] == "Invalid attribute value 'no' for attribute 'hidden' - getting default value"

    # ...and the exceptions of its callbacks.
    def fail(name):
        raise Stop(name)
    outer = write(DECLARATION + '<MscDiagram><LifelineOrdering/></MscDiagram>', 'outer2.xml')
    with pytest.raises(Stop):
        xmldoc.parse(T, {'MscDiagram': (nested,), 'LifelineOrdering': (None, None, fail)}, outer, 0)
    warnings = xmldoc.parse(T, {'MscDiagram': (nested,)}, outer, 0)
    assert warnings == ''


# --- flags ------------------------------------------------------------------------------------

def test_wrong_attribute_values(write):
    path = write(DECLARATION + '<Text hidden="yes" id="3">a</Text>')
    assert parse_error(T, path) == (
        "Invalid attribute value 'yes' for attribute 'hidden'\n"
        "File %s, line 2: error in attributes for element 'Text'" % path)
    warnings, events = record(T, path, xmldoc.PARSE_IGNORE_WRONG_ATTRIBUTES)
    assert warnings == "Invalid attribute value 'yes' for attribute 'hidden' - getting default value"
    assert events[0] == ('start', 'Text', {'hidden': 'FALSE', 'id': '3'})
    # Without a default the flag does not help.
    path = write(DECLARATION + '<LinkSegment length="3" orientation="d"/>')
    assert parse_error(T, path, xmldoc.PARSE_IGNORE_WRONG_ATTRIBUTES) == (
        "Invalid attribute value 'd' for attribute 'orientation'\n"
        "File %s, line 2: error in attributes for element 'LinkSegment'" % path)


def test_missing_mandatory_attribute(write):
    path = write(DECLARATION + '<LinkSegment length="3"/>')
    for flags in (0, 7):
        assert parse_error(T, path, flags) == (
            "No value found for mandatory attribute 'orientation'\n"
            "File %s, line 2: error in attributes for element 'LinkSegment'" % path)


def test_unknown_attributes(write):
    path = write(DECLARATION + '<Text zeta="1" alpha="2" hidden="TRUE">a</Text>')
    # "alpha" (bucket 5) comes before "zeta" (bucket 26) in the reader's dictionary order.
    assert parse_error(T, path) == (
        "Unknown attribute 'alpha'\nFile %s, line 2: error in attributes for element 'Text'" % path)
    warnings, events = record(T, path, xmldoc.PARSE_IGNORE_UNKNOWN_ATTRIBUTES)
    assert warnings == "Unknown attribute 'alpha'\nUnknown attribute 'zeta'"
    assert events[0] == ('start', 'Text', {'zeta': '1', 'alpha': '2', 'hidden': 'TRUE', 'id': '0'})
    assert list(events[0][2]) == ['hidden', 'id', 'alpha', 'zeta']


WRONG_ELEMENTS = (
    '<MscDiagram>\n'
    '<Bogus a="/>" b=">"><LifelineOrdering/><Deeper x="1"><Bogus/></Deeper>text</Bogus>\n'
    '<LifelineOrdering identifiers="_LL_1"/>\n'
    '<MscEvent/>\n'
    '<MscEventRow><MscEvent event_type="PROCESS_END"/></MscEventRow>\n'
    '</MscDiagram>\n')


def test_wrong_elements_are_errors_by_default(write):
    path = write(DECLARATION + WRONG_ELEMENTS)
    assert parse_error(T, path) == (
        "Element 'Bogus' unknown in DTD\nFile %s, line 3: error while opening element 'Bogus'" % path)


def test_wrong_elements_are_skipped_whole(write):
    path = write(DECLARATION + WRONG_ELEMENTS)
    warnings, events = record(T, path, xmldoc.PARSE_IGNORE_WRONG_ELEMENTS)
    assert warnings.split('\n') == [
        "Element 'Bogus' unknown in DTD",
        "File %s, line 3: invalid element 'Bogus' ignored - trying to continue" % path,
        "Element is invalid as successor of current element 'LifelineOrdering' in this context (0)",
        "File %s, line 5: invalid element 'MscEvent' ignored - trying to continue" % path,
    ]
    assert [e[:2] for e in events] == [
        ('start', 'MscDiagram'), ('start', 'LifelineOrdering'), ('end', 'LifelineOrdering'),
        ('start', 'MscEventRow'), ('start', 'MscEvent'), ('end', 'MscEvent'), ('end', 'MscEventRow'),
        ('end', 'MscDiagram')]
    assert events[1][2] == {'identifiers': '_LL_1'}


def test_only_start_tags_are_forgiven(write):
    flags = xmldoc.PARSE_IGNORE_WRONG_ELEMENTS
    path = write(DECLARATION + '<MscDiagram><LifelineOrdering/></MscEventRow></MscDiagram>')
    assert parse_error(T, path, flags) == (
        "Close tag for 'MscEventRow' does not match opened element ('MscDiagram')\n"
        "File %s, line 2: error while closing element 'MscEventRow'" % path)
    path = write(DECLARATION + '<MscDiagram><LifelineOrdering/>text</MscDiagram>')
    assert parse_error(T, path, flags) == (
        "Element is invalid as successor of current element 'LifelineOrdering' in this context (0)\n"
        "File %s, line 2: character data is not allowed here" % path)
    path = write(DECLARATION + '<Text id=>x</Text>')
    with pytest.raises(xmldoc.ParseError):
        xmldoc.parse(T, {}, path, 7)


def test_ignored_element_between_two_runs_of_text(write):
    path = write(DECLARATION + '<Text>one<b>bold</b>two</Text>')
    assert parse_error(T, path, xmldoc.PARSE_IGNORE_WRONG_ELEMENTS) == (
        "Element is invalid within character data in this context (0)\n"
        "File %s, line 2: character data is not allowed here" % path)


def test_end_of_file_inside_an_ignored_tag(write):
    path = write(DECLARATION + '<MscDiagram><Bogus a="never closed>')
    assert parse_error(T, path, xmldoc.PARSE_IGNORE_WRONG_ELEMENTS) == (
        "File %s, line 2: unexpected end of file while opening element 'Bogus'" % path)
    path = write(DECLARATION + '<MscDiagram><Bogus><Inner a="/>"')
    assert parse_error(T, path, xmldoc.PARSE_IGNORE_WRONG_ELEMENTS) == (
        "File %s, line 2: unexpected end of file while opening element 'Inner'" % path)


def test_all_flags_together(write):
    path = write(DECLARATION + '<MscDiagram><LifelineOrdering x="1"/><Bogus/>'
                 '<MscEventRow><MscEvent event_type="WRONG" color="red"/></MscEventRow></MscDiagram>')
    with pytest.raises(xmldoc.ParseError):  # event_type has no default
        xmldoc.parse(T, {}, path, 7)
    path = write(DECLARATION + '<MscDiagram><LifelineOrdering x="1"/><Bogus/>'
                 '<MscEventRow><MscEvent event_type="PROCESS_END" color="red"/></MscEventRow></MscDiagram>')
    assert xmldoc.parse(T, {}, path, 7).split('\n') == [
        "Unknown attribute 'x'",
        "Element 'Bogus' unknown in DTD",
        "File %s, line 2: invalid element 'Bogus' ignored - trying to continue" % path]


# The name of what `call` raises in an interpreter whose address space ends 8 MB above what it
# holds once `setup` ran.
LOW_MEMORY = """
import resource, sys, xmldoc
%s
with open('/proc/self/statm') as f:
    size = int(f.read().split()[0]) * resource.getpagesize()
resource.setrlimit(resource.RLIMIT_AS, (size + (8 << 20), resource.RLIM_INFINITY))
try:
    %s
except BaseException as e:
    print(type(e).__name__)
"""


@pytest.mark.skipif('libasan' in os.environ.get('LD_PRELOAD', ''),
                    reason='the sanitizers reserve more address space than the limit leaves')
@pytest.mark.parametrize('setup, call, text', [
    ("name = 'N' * (32 << 20)", "xmldoc.parse('orvoDiagram', {name: None}, sys.argv[1], 0)", 'a'),
    ("", "xmldoc.parse('orvoDiagram', {}, sys.argv[1], 0)", 'a' * (16 << 20)),
], ids=['callback names', 'document text'])
def test_running_out_of_memory_raises_memory_error(write, setup, call, text):
    path = write(DECLARATION + '<Text>' + text + '</Text>')
    run = subprocess.run([sys.executable, '-c', LOW_MEMORY % (setup, call), path],
                         capture_output=True, text=True)
    assert (run.returncode, run.stdout, run.stderr) == (0, 'MemoryError\n', '')
