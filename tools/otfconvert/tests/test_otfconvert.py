"""otfconvert as a user runs it: command line, diagrams, analyse mode, selection and failures."""
import os
import random
import re

import pytest

from conftest import name

HEAD = (b'<?xml version="1.0" encoding="UTF-8"?>\n\n'
        b'<!DOCTYPE Diagram SYSTEM "orvoDiagram.dtd">\n\n'
        b"<MscDiagram>\n")
TAIL = b"</MscDiagram>\n"
GOLDEN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "golden")

HELP_LINES = [
    " otfconvert - convert OTF traces or parts of them into Halvorn Sekvo",
    "           diagram files.",
    "",
    " Options:",
    "     -h, --help     show this help message",
    "     -V             show OTF version",
    "     --analyse      only outputs names of processes and function groups,",
    "                    total number of significant events and minimum and",
    "                    maximum times.",
    "     --num <a> <b>  output only records no. [a,b]",
    "     --time <a> <b> output only records with time stamp in [a,b]",
    "     --proc i,j,... output only events impacting processes with id i,",
    "                    j, ...",
    "     --noproc       does not output any event on any process",
    "     --fgrp i,j,... output only events impacting function groups with id",
    "                    i, j, ...",
    "     --nofgrp       does not output any event on any function group",
]
HELP = "".join(line.ljust(74) + "\n" for line in HELP_LINES).encode()

# Client (1) calls main, sends 42 to Server (2), which handles it and answers with 43.
TWO_PROCESSES = """
    resolution 1000
    pgroup 1 All 1 2
    process 1 Client
    process 2 Server
    fgroup 1 Main
    fgroup 2 Work
    function 1 main 1
    function 2 handle 2
    begin 5 1
    begin 5 2
    enter 10 1 1
    send 20 1 2 42 128
    enter 25 1 2
    recv 30 2 1 42 128
    enter 31 2 2
    leave 35 2 2
    send 40 2 1 43 16
    recv 50 1 2 43 16
    leave 55 1 2
    leave 60 1 1
    end 70 2
    end 4294967296 1
"""


def rows(document):
    """The event rows after the header row, as (time, [event lines])."""
    text = document.decode("utf-8")
    found = re.findall(r"<MscEventRow>\n<MscEvent event_type=\"ABSOLUTE_TIME\" color=\"#000000\" "
                       r"text=\"(\d+)\"/>\n(.*?)</MscEventRow>\n", text, re.S)
    result = [(int(time), body.splitlines()) for time, body in found]
    return [r for r in result if "PROCESS_START" not in r[1][0]] if result else []


def ordering(document):
    match = re.search(rb'<LifelineOrdering identifiers="([^"]*)"/>\n', document)
    return match.group(1).decode() if match else None


def messages(document):
    """The message rows as (S or R, length, link number), in document order."""
    found = re.findall(r'event_type="MESSAGE_(SEND|RECEIVE)" color="#000000" text="\d+\((\d+)\)" '
                       r'identifier="_LNK_(\d+)"', document.decode())
    return [(kind[0], int(length), int(link)) for kind, length, link in found]


def links(document, kind):
    return [int(n) for n in re.findall(rf'event_type="{kind}" [^\n]* identifier="_LNK_(\d+)"', document.decode())]


# ---- command line ----

@pytest.mark.parametrize("args", [[], ["-h"], ["--help"], ["--analyse", "-h", "trace"]])
def test_help(run, args):
    result = run(*args)
    assert (result.rc, result.out, result.err) == (0, HELP, b"")


def test_version(run):
    result = run("-V")
    assert (result.rc, result.out, result.err) == (0, b'1.2.18 "pufferfish"\n', b"")


@pytest.mark.parametrize("args,option", [
    (["--noproc", "trace"], "--noproc"),
    (["--nofgrp"], "--nofgrp"),
    (["--num", "5"], "--num"),
    (["--time", "1"], "--time"),
    (["-b"], "-b"),
    (["-f"], "-f"),
    (["--proc"], "--proc"),
    (["--analyse", "-x", "trace"], "-x"),
])
def test_unknown_option(run, args, option):
    result = run(*args)
    assert (result.rc, result.out, result.err) == (1, b"", f"ERROR: Unknown option {option}.\n".encode())


@pytest.mark.parametrize("args", [["--analyse"], ["-f", "0"], ["-b", "100", "--proc", "1"]])
def test_no_trace_name(run, args):
    result = run(*args)
    assert (result.rc, result.out, result.err) == (1, b" no input file specified, abort\n", b"")


def test_no_filehandle_before_opening(run):
    result = run("-f", "0", "/no/such/trace")
    assert (result.rc, result.out, result.err) == (1, b" there must be at least 1 available filehandle\n", b"")


@pytest.mark.parametrize("trace_name", ["", "/no/such/trace"])
def test_could_not_open(run, trace_name):
    result = run(trace_name)
    assert (result.rc, result.out) == (1, b"")
    assert result.err == f"otfconvert ERROR: could not open '{trace_name}'\n".encode()


def test_trailing_arguments_are_ignored(run, trace):
    t = trace(TWO_PROCESSES)
    result = run(t, "-b", "100")
    assert result.rc == 0
    assert result.err == b"Warning: trailing garbage on command ignored: -b 100\n"
    assert result.out == run(t).out


@pytest.mark.parametrize("size,warned", [
    ("50", "50"), ("75", "75"), ("99", "99"), ("4294967346", "50"),  # read modulo 2**32
    ("49", None), ("0", None), ("100", None), ("65536", None),
])
def test_read_buffer_size(run, trace, size, warned):
    # With 50 to 99 bytes the trace library would end the process inside its reading.
    t = trace(TWO_PROCESSES)
    result = run("-b", size, t)
    assert (result.rc, result.out) == (0, run(t).out)
    expected = (f"Warning: read buffer size {warned} raised to 100, the least the trace library can "
                "read with.\n" if warned else "")
    assert result.err == expected.encode()


# ---- the diagram ----

@pytest.mark.parametrize("streams", [1, 3])
def test_golden_two_process_diagram(run, trace, validate, streams):
    result = run(trace(TWO_PROCESSES, streams=streams))
    with open(os.path.join(GOLDEN, "two_processes.xml"), "rb") as f:
        expected = f.read()
    assert (result.rc, result.err) == (0, b"")
    assert result.out == expected
    assert validate(result.out) == (0, "")


def test_validation_is_real(validate):
    assert validate(HEAD + TAIL)[0] != 0  # the lifeline ordering is required
    assert validate(HEAD + b'<LifelineOrdering/>\n<MscEventRow>\n<MscEvent color="x"/>\n</MscEventRow>\n' + TAIL)[0] != 0


def test_analyse(run, trace):
    result = run("--analyse", trace(TWO_PROCESSES))
    assert (result.rc, result.err) == (0, b"")
    assert result.out == (b"process:1:Client\nprocess:2:Server\nfunction_group:1:Main\nfunction_group:2:Work\n"
                          b"total_events:12\nmin_time:10\nmax_time:4294967296\n")


def test_analyse_ignores_selection_and_writes_names_unchanged(run, trace):
    t = trace("""
        process 7 a&b<c>
        fgroup 3 G
        function 1 f 3
        enter 100 1 7
        leave 200 1 7
    """)
    result = run("--analyse", "--proc", "1", "--num", "2", "2", "--time", "0", "0", t)
    assert result.out == b"process:7:a&b<c>\nfunction_group:3:G\ntotal_events:2\nmin_time:100\nmax_time:200\n"


def test_analyse_without_events(run, trace):
    result = run("--analyse", trace("process 1 P1\nbegin 5 1"))  # a process begin is not counted
    assert result.out == b"process:1:P1\ntotal_events:0\nmin_time:18446744073709551615\nmax_time:0\n"


def test_one_call_and_return(run, trace, validate):
    t = trace("""
        process 1 P1
        fgroup 1 G1
        function 1 f 1
        enter 10 1 1
        leave 20 1 1
    """)
    expected = HEAD + b"""<LifelineOrdering identifiers="_LL_1 _FG_1"/>
<MscEventRow>
<MscEvent event_type="ABSOLUTE_TIME" color="#000000" text="10"/>
<MscEvent lifeline_ids="_LL_1" event_type="PROCESS_START" color="#000000" text="P1" background="#ffffff"/>
<MscEvent lifeline_ids="_FG_1" event_type="PROCESS_START" color="#000000" text="G1" background="#ffffff"/>
</MscEventRow>
<MscEventRow>
<MscEvent event_type="ABSOLUTE_TIME" color="#000000" text="10"/>
<MscEvent lifeline_ids="_FG_1 _LL_1" event_type="OPERATION_CALL" color="#000000" text="f"/>
</MscEventRow>
<MscEventRow>
<MscEvent event_type="ABSOLUTE_TIME" color="#000000" text="20"/>
<MscEvent lifeline_ids="_FG_1 _LL_1" event_type="OPERATION_RETURN" color="#000000" text="(f)"/>
</MscEventRow>
""" + TAIL
    assert run(t).out == expected


def test_events_without_definitions_are_skipped(run, trace):
    t = trace("""
        process 1 P1
        fgroup 1 G1
        function 1 f 1
        function 2 g 9
        enter 10 3 1
        enter 11 1 4
        enter 12 2 1
        send 13 4 1 1 1
        end 14 4
        enter 15 1 1
    """)
    result = run(t)
    assert (result.rc, result.err) == (0, b"")
    assert [time for time, _ in rows(result.out)] == [15]


# ---- selection ----

FIVE_PROCESSES = "fgroup 1 G\nfunction 1 f 1\n" + "".join(f"process {p} P{p}\n" for p in range(1, 6)) + \
                 "".join(f"enter {p * 10} 1 {p}\n" for p in range(1, 6))


@pytest.mark.parametrize("proc,shown", [
    (None, [1, 2, 3, 4, 5]),
    ("3,0,5", [3, 5]),
    ("2,", [2]),
    (",4,,4,9", [4]),
    ("0", []),
    ("", []),
])
def test_process_list(run, trace, validate, proc, shown):
    args = ["--proc", proc] if proc is not None else []
    result = run(*args, trace(FIVE_PROCESSES))
    assert (result.rc, result.err) == (0, b"")
    assert ordering(result.out) == " ".join([f"_LL_{p}" for p in shown] + ["_FG_1"])
    assert [time // 10 for time, _ in rows(result.out)] == shown
    assert validate(result.out)[0] == 0


THREE_GROUPS = """
    process 1 P
    fgroup 1 G1
    fgroup 2 G2
    fgroup 3 G3
    function 1 f1 1
    function 2 f2 2
    function 3 f3 3
    enter 10 1 1
    enter 20 2 1
    enter 30 3 1
"""


@pytest.mark.parametrize("fgrp,shown", [(None, [1, 2, 3]), ("2", [2]), ("3,0,1", [1, 3]), ("0", [])])
def test_function_group_list(run, trace, fgrp, shown):
    args = ["--fgrp", fgrp] if fgrp is not None else []
    result = run(*args, trace(THREE_GROUPS))
    assert ordering(result.out) == " ".join(["_LL_1"] + [f"_FG_{g}" for g in shown])
    assert [time // 10 for time, _ in rows(result.out)] == shown


# Event records 1 to 5 at times 10..50, with definitions and a process begin record in between.
NUMBERED = """
    process 1 P
    fgroup 1 G
    function 1 f 1
    begin 1 1
    enter 10 1 1
    enter 20 1 1
    begin 25 1
    leave 30 1 1
    send 40 1 1 1 1
    recv 50 1 1 1 1
"""


@pytest.mark.parametrize("window,times", [
    (["3", "3"], [30]),
    (["1", "-1"], [10, 20, 30, 40, 50]),
    (["0", "2"], [10, 20]),
    (["4", "99"], [40, 50]),
    (["4294967297", "-1"], []),  # read as 64-bit, not cut to 32 bits
    (["2", "1"], []),
])
def test_record_window(run, trace, window, times):
    result = run("--num", *window, trace(NUMBERED))
    assert (result.rc, result.err) == (0, b"")
    assert [time for time, _ in rows(result.out)] == times


@pytest.mark.parametrize("window,times", [
    (["4294967296", "4294967300"], [4294967296, 4294967300]),
    (["4294967297", "-1"], [4294967300, 8589934592]),
    (["0", "4294967295"], [5]),
    (["-1", "-1"], []),
])
def test_time_window(run, trace, window, times):
    t = trace("""
        process 1 P
        process 2 Q
        end 5 1
        end 4294967296 1
        end 4294967300 2
        end 8589934592 2
    """)
    result = run("--time", *window, t)
    assert [time for time, _ in rows(result.out)] == times


def test_header_comes_with_the_first_event_in_the_windows_even_when_not_shown(run, trace):
    result = run("--num", "2", "-1", "--proc", "2", trace(FIVE_PROCESSES))
    header = result.out.split(b"</MscEventRow>\n")[0]
    assert b'text="20"/>' in header and b"_LL_2" in header and b"_LL_1" not in header
    assert [time for time, _ in rows(result.out)] == [20]


def test_lifeline_ordering_when_no_event_passes(run, trace, validate):
    result = run("--time", "1000", "2000", trace(FIVE_PROCESSES))
    assert (result.rc, result.err) == (0, b"")
    assert result.out == HEAD + b'<LifelineOrdering identifiers="_LL_1 _LL_2 _LL_3 _LL_4 _LL_5 _FG_1"/>\n' + TAIL
    assert validate(result.out)[0] == 0


def test_early_stop_after_the_record_window_is_no_failure(run, trace):
    result = run("--num", "1", "2", trace("ring 4 400"))
    assert (result.rc, result.err) == (0, b"")
    assert len(rows(result.out)) == 2
    assert result.out.endswith(TAIL)


# ---- messages ----

def test_sends_of_hidden_processes_still_take_link_numbers(run, trace):
    t = trace("""
        process 1 P1
        process 2 P2
        process 3 P3
        send 1 1 2 1 10
        send 2 3 2 2 20
        send 3 1 2 3 30
        recv 4 2 1 1 10
        recv 5 2 3 2 20
        recv 6 2 1 3 30
        recv 7 2 1 3 30
    """)
    result = run("--proc", "1,2", t)
    assert links(result.out, "MESSAGE_SEND") == [1, 3]
    assert links(result.out, "MESSAGE_RECEIVE") == [1, 2, 3, 4]  # the last has no send: a fresh number
    assert b'lifeline_ids="_LL_2" event_type="MESSAGE_RECEIVE" color="#000000" text="2(20)" identifier="_LNK_2"' in result.out


def test_burst_of_1000_sends_before_their_receives(run, trace, validate):
    result = run(trace("process 1 A\nprocess 2 B\nburst 1 2 1000"))
    assert (result.rc, result.err) == (0, b"")
    assert links(result.out, "MESSAGE_SEND") == list(range(1, 1001))
    assert links(result.out, "MESSAGE_RECEIVE") == list(range(1, 1001))
    assert validate(result.out)[0] == 0


def test_messages_are_not_crossed(run, trace):
    # Same tag from two senders, received in the other order; tag 0 like any tag.
    t = trace("""
        process 1 A
        process 2 B
        process 3 C
        send 1 1 3 5 1
        send 2 2 3 5 2
        send 3 1 3 0 3
        send 4 1 3 9 4
        recv 5 3 2 5 2
        recv 6 3 1 5 1
        recv 7 3 1 0 3
        recv 8 3 1 9 4
    """)
    result = run(t)
    assert links(result.out, "MESSAGE_SEND") == [1, 2, 3, 4]
    assert links(result.out, "MESSAGE_RECEIVE") == [2, 1, 3, 4]


@pytest.mark.parametrize("window,expected", [
    ([], [("R", 1, 1), ("S", 1, 1), ("R", 2, 2), ("S", 2, 3)]),  # a receive at an earlier time does not wait
    # Record 1, outside the window, is the receive of the send that opens it: the send pairs with
    # it and gets a number of its own; the later receive is another message's.
    (["--num", "2", "-1"], [("S", 1, 1), ("R", 2, 2), ("S", 2, 3)]),
])
def test_receive_delivered_before_its_send_at_the_same_time(run, trace, window, expected):
    t = trace("""
        process 1 A
        process 2 B
        recv 10 2 1 7 1
        send 10 1 2 7 1
        recv 20 2 1 7 2
        send 30 1 2 7 2
    """)
    assert messages(run(*window, t).out) == expected


# Message 1 is sent before the windows below, message 2 inside; same sender, receiver and tag.
SEND_BEFORE_THE_WINDOW = """
    process 1 A
    process 2 B
    send 5 1 2 7 1
    recv 10 2 1 7 1
    send 10 1 2 7 2
    recv 20 2 1 7 2
"""


@pytest.mark.parametrize("window,expected", [
    ([], [("S", 1, 1), ("R", 1, 1), ("S", 2, 2), ("R", 2, 2)]),
    (["--time", "10", "-1"], [("R", 1, 1), ("S", 2, 2), ("R", 2, 2)]),
    (["--num", "2", "-1"], [("R", 1, 1), ("S", 2, 2), ("R", 2, 2)]),
    (["--num", "3", "-1"], [("S", 2, 1), ("R", 2, 1)]),
])
def test_receive_whose_send_lies_before_the_window(run, trace, window, expected):
    assert messages(run(*window, trace(SEND_BEFORE_THE_WINDOW)).out) == expected


def random_messages(seed, count=120):
    """A script of messages as they happen: no receive before its send, messages of one sender,
    receiver and tag received in the order sent, many records on one time stamp (receives listed
    before sends on some). The length of a message is its number."""
    rng = random.Random(seed)
    records, clock, last_receive = [], 0, {}
    for number in range(1, count + 1):
        clock += rng.choice([0, 0, 1, 2])
        sender = rng.randint(1, 4)
        receiver = rng.choice([p for p in range(1, 5) if p != sender])
        key = (sender, receiver, rng.randint(1, 2))
        received = max(clock + rng.choice([0, 0, 0, 1, 3]), last_receive.get(key, 0))
        last_receive[key] = received
        records.append((clock, "send", number, f"send {clock} {sender} {receiver} {key[2]} {number}"))
        records.append((received, "recv", number, f"recv {received} {receiver} {sender} {key[2]} {number}"))
    receives_first = {time: rng.random() < 0.5 for time, *_ in records}
    records.sort(key=lambda r: (r[0], (r[1] == "send") == receives_first[r[0]], r[2]))
    processes = "".join(f"process {p} P{p}\n" for p in range(1, 5))
    return processes + "\n".join(r[3] for r in records), records[-1][0]


@pytest.mark.parametrize("seed", [1, 2, 3])
def test_pairs_match_the_messages_in_any_window(run, trace, seed):
    script, end = random_messages(seed)
    t = trace(script, streams=3)
    windows = [[]] + [["--num", str(a), "-1"] for a in (2, 37, 80, 161)] + \
              [["--num", "1", str(b)] for b in (50, 119)] + [["--time", str(end // 3), str(end * 2 // 3)]]
    for window in windows:
        shown = messages(run(*window, t).out)
        assert shown, window
        # A message's send and receive share a link when both are shown, and nothing else does:
        # the events grouped by link are the events grouped by message.
        by_link, by_message = {}, {}
        for kind, number, link in shown:
            by_link.setdefault(link, []).append((kind, number))
            by_message.setdefault(number, []).append((kind, number))
        assert sorted(by_link.values()) == sorted(by_message.values()), window
        firsts = list(dict.fromkeys(link for _, _, link in shown))
        assert firsts == list(range(1, len(firsts) + 1)), window  # numbered in the order shown


# ---- names and ids ----

def test_names_are_escaped(run, trace, validate):
    t = trace(f"""
        process 1 {name('a&b<c>')}
        fgroup 1 {name("x>y&z")}
        function 1 {name("x<y>")} 1
        enter 1 1 1
    """)
    result = run(t)
    assert b'text="a&amp;b&lt;c&gt;" background' in result.out
    assert b'text="x&gt;y&amp;z" background' in result.out  # the writer turns quotes into blanks
    assert b'text="x&lt;y&gt;"/>' in result.out
    assert validate(result.out)[0] == 0


def test_control_characters_and_bad_utf8_become_question_marks(run, trace, validate):
    bad = name(b"bad\x01\x1b[0m\xff\xc3n")
    good = name("caf\u00e9 \U0001F600")
    tab = name(b"tab\there")
    surrogate = name(b"\xed\xa0\x80f")
    t = trace(f"""
        process 1 {bad}
        process 2 {good}
        fgroup 1 {tab}
        function 1 {surrogate} 1
        enter 1 1 1
    """)
    result = run(t)
    assert (result.rc, result.err) == (0, b"")
    assert b'text="bad??[0m??n" background' in result.out
    assert ('text="caf\u00e9 \U0001F600" background').encode() in result.out
    assert b'text="tab?here" background' in result.out
    assert b'text="???f"/>' in result.out
    assert validate(result.out) == (0, "")


def test_process_defined_without_a_name_has_the_empty_name(run, trace, validate):
    t = trace("""
        process 1 %-
        process 2 P2
        fgroup 1 G
        function 1 f 1
        enter 10 1 1
        end 20 1
    """)
    with open(t + ".0.def", "rb") as f:
        assert b"\nDP1\n" in f.read()  # the record has no name field at all
    result = run(t)
    assert (result.rc, result.err) == (0, b"")
    assert ordering(result.out) == "_LL_1 _LL_2 _FG_1"
    assert b'lifeline_ids="_LL_1" event_type="PROCESS_START" color="#000000" text="" background' in result.out
    assert [(time, body[0].split('" event_type')[0]) for time, body in rows(result.out)] == [
        (10, '<MscEvent lifeline_ids="_FG_1 _LL_1'), (20, '<MscEvent lifeline_ids="_LL_1')]
    assert validate(result.out) == (0, "")

    analysed = run("--analyse", t)
    assert (analysed.rc, analysed.err) == (0, b"")
    assert analysed.out == (b"process:1:\nprocess:2:P2\nfunction_group:1:G\n"
                            b"total_events:2\nmin_time:10\nmax_time:20\n")


def test_ids_near_the_top_of_the_range(run, trace, validate):
    # The library keeps process id 4294967295 for itself; message fields may use it.
    t = trace("""
        process 4294967294 Top
        fgroup 4294967293 TopGroup
        function 4294967292 topf 4294967293
        enter 1 4294967292 4294967294
        send 2 4294967294 4294967295 4294967295 4294967295
    """)
    result = run(t)
    assert (result.rc, result.err) == (0, b"")
    assert ordering(result.out) == "_LL_4294967294 _FG_4294967293"
    assert b'lifeline_ids="_FG_4294967293 _LL_4294967294" event_type="OPERATION_CALL"' in result.out
    assert b'text="4294967295(4294967295)" identifier="_LNK_1"' in result.out
    assert validate(result.out)[0] == 0


# ---- ids picked against the tables ----

def picked_ids_trace(count):
    """Process ids and message keys picked against the fixed mixes of the tables.

    Process ids in steps of 7037: 7037 * 0x9E3779B97F4A7C15 is 41209153 modulo 2^48, so the slot of
    the k-th id in a table of up to 2^16 slots is k * 41209153 >> 32, about k / 104: every id falls
    in the first hundredth of the table, one run of slots. Senders and receivers (tag 0) whose keys
    times 0xFF51AFD7ED558CCD are 1, 2, 3 ...: all in bucket 0. The senders and receivers are
    processes too; every send is in flight before the first receive, which come in reverse order.
    """
    inverse = pow(0xFF51AFD7ED558CCD, -1, 2**64)
    pairs = [divmod(i * inverse % 2**64, 2**32) for i in range(1, count + 1)]
    ids = [7037 * k for k in range(1, count + 1)] + [p for pair in pairs for p in pair]
    script = ["fgroup 1 G", "function 1 f 1"] + [f"process {p} P{p}" for p in ids]
    script += [f"enter {time} 1 {p}" for time, p in enumerate(ids[:count], 1)]
    script += [f"send {count + i} {s} {r} 0 {i}" for i, (s, r) in enumerate(pairs, 1)]
    script += [f"recv {2 * count + i} {r} {s} 0 {count + 1 - i}"
               for i, (s, r) in enumerate(reversed(pairs), 1)]
    return "\n".join(script), ids


def test_ids_picked_against_the_tables(run, trace):
    # The keyed hash that the tables take up is drawn anew in each run: the document must not
    # depend on it.
    script, ids = picked_ids_trace(1000)
    t = trace(script)
    first, second = run(t), run(t)
    assert (first.rc, first.err, second.rc, second.err) == (0, b"", 0, b"")
    assert first.out == second.out
    assert ordering(first.out) == " ".join(f"_LL_{p}" for p in sorted(ids)) + " _FG_1"
    assert len(rows(first.out)) == 3000
    assert links(first.out, "MESSAGE_SEND") == list(range(1, 1001))
    assert links(first.out, "MESSAGE_RECEIVE") == list(range(1000, 0, -1))


# ---- failures ----

def test_read_failure(run, trace, validate):
    t = trace(TWO_PROCESSES)
    with open(t + ".1.events", "wb") as f:
        f.write(b"\x00\x01garbage\n")
    result = run(t)
    assert result.rc == 1
    assert result.err == f"otfconvert ERROR: could not read '{t}'\n".encode()
    assert result.out.endswith(TAIL)
    assert validate(result.out)[0] == 0

    analysed = run("--analyse", t)
    assert (analysed.rc, analysed.err) == (1, result.err)
    assert analysed.out.endswith(b"total_events:0\nmin_time:18446744073709551615\nmax_time:0\n")


@pytest.mark.parametrize("args", [[], ["--analyse"], ["-h"], ["-V"]])
def test_write_failure(run, trace, args):
    with open("/dev/full", "wb") as full:
        result = run(*args, trace(TWO_PROCESSES), stdout=full)
    assert result.rc == 1
    assert result.err == b"otfconvert ERROR: could not write to standard output: No space left on device\n"
