"""Readers given answers that their programs never make, as a faulty or hostile target might
answer: each gives the right value or raises WTXError, and sends nothing built from what it
could not read."""
import random
import struct
from dataclasses import dataclass

import pytest
import targetsim
import wtxlink
from conftest import SERVER, START_FUNCTION, rendered, signed


class Tape:
    """Items of an answer, integers in the board's byte order."""

    def __init__(self, byte_order):
        self.order = "<" if byte_order == targetsim.LITTLE else ">"

    def word(self, value):
        return b"\0" + struct.pack(self.order + "I", value & 0xFFFFFFFF)

    def half(self, value):
        return b"\2" + struct.pack(self.order + "H", value)

    @staticmethod
    def byte(value):
        return b"\3" + bytes([value])

    def float(self, value):
        return b"\4" + struct.pack(self.order + "f", value)

    def double(self, value):
        high, low = struct.unpack(">II", struct.pack(">d", value))
        first, second = (high, low) if self.order == "<" else (low, high)
        return b"\5" + struct.pack(self.order + "II", first, second)

    @staticmethod
    def text(value):
        return b"\1" + value.encode() + b"\0"


UNKNOWN = b"\xff"


@dataclass
class Cut:
    """The reader fails with "answer cut short: <whole> of <needed> values"."""
    where: str
    whole: int
    needed: int


# The reader's arguments, made from the board.
NONE = lambda b: []
SEMAPHORE = lambda b: [rendered(b.semaphores[0].address)]  # two processes wait on it
TASK = lambda b: [rendered(b.processes[1].task)]
QUEUE = lambda b: [rendered(b.processes[0].record)]
DIRECT_CALL = lambda b: ["ORVO_start", "ORVO_startArgument"]


def malformed_cases():
    """(what, reader, arguments, [(answers to let through, answer maker)], result maker or Cut)"""
    ticks = 0x0001E240
    return [
        # Unknown item codes carry no value.
        ("unknown codes", "getSemaphoreInfo", lambda b: ["0x10"],
         [(0, lambda t: UNKNOWN * 4)], Cut("wtxGetSemaphoreInfo(1)", 0, 4)),
        ("a word, then unknown codes", "getSemaphoreInfo", lambda b: ["0x10"],
         [(0, lambda t: t.word(5) + UNKNOWN * 3)], Cut("wtxGetSemaphoreInfo(1)", 1, 4)),
        ("three words and an unknown code", "getSemaphoreInfo", lambda b: ["0x10"],
         [(0, lambda t: t.word(5) + t.word(1) + t.word(2) + UNKNOWN)],
         Cut("wtxGetSemaphoreInfo(1)", 3, 4)),
        ("unknown code", "getTimers", NONE, [(0, lambda t: UNKNOWN)], Cut("wtxGetTimers(1)", 0, 1)),
        ("unknown code", "getSystemTime", NONE, [(0, lambda t: UNKNOWN)],
         Cut("wtxGetSystemTime", 0, 1)),
        ("unknown code", "getProcessInstanceSystemState", lambda b: ["0x10"],
         [(0, lambda t: UNKNOWN)], Cut("wtxGetProcessInstanceSystemState", 0, 1)),
        ("six unknown codes", "getTraceInfo", NONE, [(0, lambda t: UNKNOWN * 6)],
         Cut("getTraceInfo", 0, 6)),
        ("unknown code", "getProcessInstanceQueueId", lambda b: ["x"], [(0, lambda t: b"\xca")],
         Cut("wtxGetProcessInstanceQueueId", 0, 1)),
        ("unknown code", "directCallRef", DIRECT_CALL, [(0, lambda t: UNKNOWN)],
         Cut("directCallRef", 0, 1)),
        ("unknown codes around the value", "getSystemTime", NONE,
         [(0, lambda t: UNKNOWN + t.word(77) + b"\x07")], lambda b: 77),
        ("unknown codes between the values", "getProcessInformation", TASK,
         [(0, lambda t: b"\x09" + t.word(90) + UNKNOWN + t.text("tDoor"))], lambda b: ["tDoor", 90]),
        ("unknown codes between pairs", "listSemaphore", NONE,
         [(0, lambda t: t.word(0x400) + UNKNOWN + t.word(1) + UNKNOWN)], lambda b: [["0x400", "0x1"]]),
        ("unknown code before the word", "directCallRef", DIRECT_CALL,
         [(0, lambda t: UNKNOWN + t.word(0x2A))], lambda b: None),
        # Empty texts.
        ("four empty texts", "getSemaphoreInfo", lambda b: ["0x10"],
         [(0, lambda t: t.text("") * 4)], Cut("wtxGetSemaphoreInfo(1)", 0, 4)),
        ("empty text", "getTimers", NONE, [(0, lambda t: t.text(""))], Cut("wtxGetTimers(1)", 0, 1)),
        ("empty text in a group", "listProcess", NONE,
         [(0, lambda t: t.word(1) + t.word(2) + t.text(""))], Cut("wtxListProcess", 2, 3)),
        ("an empty name is a name", "getProcessInformation", TASK,
         [(0, lambda t: t.word(90) + t.text(""))], lambda b: ["", 90]),
        # Texts holding ';'.
        ("';' where the tick count goes", "getTimers", NONE, [(0, lambda t: t.text(";"))],
         Cut("wtxGetTimers(1)", 0, 1)),
        ("six fields in one text", "getTraceInfo", NONE, [(0, lambda t: t.text("1;2;3;4;5;6"))],
         Cut("getTraceInfo", 0, 6)),
        ("a name holding ';'", "getProcessInformation", TASK,
         [(0, lambda t: t.word(90) + t.text("tDoor;front;x"))], lambda b: ["tDoor", 90]),
        ("a waiting process's name holding ';'", "getSemaphoreInfo", SEMAPHORE,
         [(1, lambda t: t.word(ticks + 7) + t.word(4) + t.word(33) + t.text(";x"))],
         lambda b: [1, "2", 0, [[rendered(b.processes[1].task), "", 33, 7],
                                [rendered(b.processes[2].task), "tMotor", 120, 0]]]),
        # A group cut inside.
        ("a pair and a half", "listSemaphore", NONE,
         [(0, lambda t: t.word(0x400) + t.word(1) + t.word(0x500))], Cut("wtxListSemaphore", 3, 4)),
        ("half a pair", "getMessageQueueContents", QUEUE, [(0, lambda t: t.word(0x400))],
         Cut("wtxGetMessageQueueContents", 1, 2)),
        ("a pair and a half", "getProcessInstanceRtosId", lambda b: ["0x1"],
         [(0, lambda t: t.word(2) + t.word(0x500) + t.word(1))],
         Cut("wtxGetProcessInstanceRtosId", 3, 4)),
        ("the tick count and three of a process's four values", "getTimers", NONE,
         [(0, lambda t: t.word(ticks) + t.word(0x500) + t.word(100) + t.word(1))],
         Cut("wtxGetTimers(1)", 4, 5)),
        ("a timer and two thirds", "getTimers", NONE,
         [(1, lambda t: t.word(7) + t.word(ticks + 3) + t.word(1) + t.word(8) + t.word(ticks))],
         Cut("wtxGetTimers(2)", 5, 6)),
        # A word cut short.
        ("a word short of a byte", "getSystemTime", NONE, [(0, lambda t: t.word(1)[:-1])],
         Cut("wtxGetSystemTime", 0, 1)),
        ("a 16-bit value short of a byte", "getSystemTime", NONE, [(0, lambda t: t.half(1)[:-1])],
         Cut("wtxGetSystemTime", 0, 1)),
        ("a process and a word cut short", "listProcess", NONE,
         [(0, lambda t: t.word(1) + t.word(2) + t.word(3) + t.word(4)[:2])],
         Cut("wtxListProcess", 3, 6)),
        ("a byte item without its byte", "getSemaphoreInfo", SEMAPHORE,
         [(0, lambda t: t.word(ticks) + t.byte(1) + b"\3")], Cut("wtxGetSemaphoreInfo(1)", 2, 4)),
        # Texts and floats where words go.
        ("a program where a timer list goes", "getTimers", NONE,
         [(0, lambda t: t.word(ticks) + t.word(0x500) + t.word(100) + t.word(1)
           + t.text("0x401000 @ 0x401000 @"))], Cut("wtxGetTimers(1)", 4, 5)),
        ("a program where a waiting process goes", "getSemaphoreInfo", SEMAPHORE,
         [(0, lambda t: t.word(ticks) + t.byte(1) + t.byte(6) + t.word(0)
           + t.text("0x401000 @"))], Cut("wtxGetSemaphoreInfo(1)", 4, 5)),
        ("a number as text", "getSystemTime", NONE, [(0, lambda t: t.text("0x1e240"))],
         Cut("wtxGetSystemTime", 0, 1)),
        ("a float", "getSystemTime", NONE, [(0, lambda t: t.float(1.5))],
         Cut("wtxGetSystemTime", 0, 1)),
        ("a double", "getTimerInformation", lambda b: ["0x400"],
         [(0, lambda t: t.word(1) + t.word(2) + t.double(2.5) + t.word(4))],
         Cut("getTimerInformation", 2, 4)),
        ("a text where the priority goes", "getProcessInformation", TASK,
         [(0, lambda t: t.text("0x5a") + t.text("tDoor"))], Cut("getProcessInformation", 0, 2)),
        ("a word where the name goes", "getSemaphoreInfo", SEMAPHORE,
         [(1, lambda t: t.word(1) + t.word(2) + t.word(3) + t.word(4))],
         Cut("wtxGetSemaphoreInfo(2)", 3, 4)),
        ("a text where the word goes", "directCallRef", DIRECT_CALL,
         [(0, lambda t: t.text("0x2a"))], Cut("directCallRef", 0, 1)),
        # Integers of other widths are integers; values beyond the program's are not read.
        ("a byte and a 16-bit value", "getTimerInformation", lambda b: ["0x400"],
         [(0, lambda t: t.byte(2) + t.half(0x1234) + t.word(9) + t.word(12))],
         lambda b: ["0x1234", "0x9", 10]),
        ("a text after the value", "getSystemTime", NONE,
         [(0, lambda t: t.word(5) + t.text("x") + b"\0\1")], lambda b: 5),
    ]


@pytest.mark.parametrize("what, reader, arguments, answers, expected", malformed_cases(),
                         ids=lambda v: v if isinstance(v, str) else "")
def test_malformed_answers(attached, what, reader, arguments, answers, expected):
    tape = Tape(attached.byte_order)
    for skip, answer in answers:
        targetsim.replaceNextAnswer(answer(tape), skip)
    call = lambda: getattr(wtxlink, reader)(*arguments(attached))
    if isinstance(expected, Cut):
        with pytest.raises(wtxlink.WTXError) as error:
            call()
        message = str(error.value)
        assert message.startswith("gopher error in %s" % expected.where), message
        assert message.endswith("answer cut short: %d of %d values"
                                % (expected.whole, expected.needed)), message
        assert targetsim.directCalls(SERVER) == []
        if expected.where.endswith("(1)"):  # nothing was built from the first answer
            assert len(attached.programs()) == 1
    else:
        assert call() == expected(attached)
        if reader == "directCallRef":
            assert targetsim.directCalls(SERVER) == [(START_FUNCTION, (0x2A,) + (0,) * 9)]


# A randomized run: answers built like those of the programs, then spoilt.

READERS = {
    # reader: (arguments, values the program makes: fixed, then groups)
    "getTraceInfo": (NONE, "wwwwww", ""),
    "getMessageInformation": (lambda b: ["0x400"], "wwwww", ""),
    "getProcessInformation": (TASK, "wt", ""),
    "listProcess": (NONE, "", "www"),
    "getProcessInstanceQueueId": (lambda b: ["x"], "w", ""),
    "getProcessInstanceRtosId": (lambda b: ["0x1"], "", "ww"),
    "getMessageQueueContents": (QUEUE, "", "ww"),
    "getProcessInstanceSystemState": (TASK, "w", ""),
    "getProcessInstanceSdlState": (lambda b: ["0x1"], "", "ww"),
    "getTimers": (NONE, "w", "wwww"),
    "getTimerInformation": (lambda b: ["0x400"], "wwww", ""),
    "listSemaphore": (NONE, "", "ww"),
    "getSemaphoreInfo": (SEMAPHORE, "wwww", "w"),
    "getSystemTime": (NONE, "w", ""),
    "directCallRef": (DIRECT_CALL, "w", ""),
}
# The second programs, each given a spoilt answer for its first run.
SECOND = {"getTimers": ("", "www"), "getSemaphoreInfo": ("wwwt", "")}
# What the readers that need a value give for an answer with nothing in it.
EMPTY_RESULTS = {"getProcessInstanceQueueId": "N/A", "getTimers": []}


def decode(answer, order):
    """The values of an answer as (kind, rendering, word), and whether it ends inside one."""
    values, at = [], 0
    sizes = {0: 4, 2: 2, 3: 1, 4: 4, 5: 8, 6: 10}
    while at < len(answer):
        code = answer[at]
        at += 1
        if code == 1:
            end = answer.find(b"\0", at)
            if end < 0:
                return values, True
            values.append(("t", answer[at:end].decode("utf-8", "surrogateescape"), 0))
            at = end + 1
        elif code in sizes:
            if len(answer) - at < sizes[code]:
                return values, True
            if code in (0, 2, 3):
                word = int.from_bytes(answer[at:at + sizes[code]], order)
                values.append(("w", rendered(word), word))
            else:
                values.append(("f", None, 0))
            at += sizes[code]
    return values, False


def expected_count(values, cut, fixed, group):
    """(values the reader reads, values it needs): equal when it reads the answer."""
    fitting = 0
    for kind, _, _ in values:
        if fitting >= len(fixed) and not group:
            break
        want = fixed[fitting] if fitting < len(fixed) else group[(fitting - len(fixed)) % len(group)]
        if kind != want:
            break
        fitting += 1
    reached = fitting + 1 if fitting < len(values) or cut else fitting
    needed = len(fixed)
    if group and reached > len(fixed):
        needed += -(-(reached - len(fixed)) // len(group)) * len(group)
    return fitting, needed


def spoilt_answer(rng, tape, fixed, group, addresses):
    """Items as the program makes them, then changed in one to three ways."""
    kinds = fixed + group * rng.randrange(4)
    items = [tape.word(rng.choice(addresses + [0, 1, 0xFFFFFFFF, rng.getrandbits(32)]))
             if kind == "w" else tape.text(rng.choice(["tName", "", "a;b"])) for kind in kinds]
    others = [UNKNOWN, bytes([rng.randrange(7, 256)]), tape.text(""), tape.text(";"),
              tape.text("0x10 @ 0x10 @"), tape.text("0x10"), tape.byte(rng.randrange(256)),
              tape.half(rng.randrange(1 << 16)), tape.float(0.5), tape.double(-2.0),
              b"\6" + bytes(10), tape.word(rng.getrandbits(32))]
    for _ in range(rng.randrange(1, 4)):
        change = rng.randrange(4)
        at = rng.randrange(len(items) + 1)
        if change == 0:
            items.insert(at, rng.choice(others))
        elif change == 1 and at < len(items):
            items[at] = rng.choice(others)
        elif change == 2 and at < len(items):
            del items[at]
    answer = b"".join(items)
    if rng.random() < 0.25 and answer:
        answer = answer[:rng.randrange(len(answer))]
    return answer


def test_randomized_malformed_answers(attached):
    rng = random.Random(0x5EED)
    tape = Tape(attached.byte_order)
    order = "little" if attached.byte_order == targetsim.LITTLE else "big"
    addresses = ([p.task for p in attached.processes] + [p.record for p in attached.processes]
                 + [t.address for p in attached.processes for t in p.timers])
    runs = [(reader, False) for reader in READERS] + [(reader, True) for reader in SECOND]
    for round_ in range(100):
        for reader, second in runs:
            arguments, fixed, group = READERS[reader]
            shape = SECOND[reader] if second else (fixed, group)
            answer = spoilt_answer(rng, tape, *shape, addresses)
            targetsim.replaceNextAnswer(answer, 1 if second else 0)
            targetsim.clearLog()
            calls_before = len(targetsim.directCalls(SERVER))
            values, cut = decode(answer, order)
            whole, needed = expected_count(values, cut, *shape)
            where = "%r on %r (round %d)" % (reader, answer, round_)
            if not answer and not second and reader in EMPTY_RESULTS:
                assert getattr(wtxlink, reader)(*arguments(attached)) == EMPTY_RESULTS[reader], where
                continue
            try:
                result = getattr(wtxlink, reader)(*arguments(attached))
            except wtxlink.WTXError as error:
                message = str(error)
                if whole == needed:  # read whole: only a later program may fail
                    assert reader in SECOND and "(2)" in message and not second, where
                else:
                    assert message.endswith("answer cut short: %d of %d values"
                                            % (whole, needed)), where
                    assert len(targetsim.directCalls(SERVER)) == calls_before, where
                    if not second:
                        assert len(attached.programs()) == 1, where
            else:
                assert whole == needed, where
                words = [v[2] for v in values[:needed]]
                texts = [v[1] for v in values[:needed]]
                if second:
                    continue
                check = {
                    "getTraceInfo": lambda: result == [
                        signed(words[0]), signed(words[1]), texts[2], str(signed(words[3])),
                        texts[4], signed(words[5])],
                    "getMessageInformation": lambda: result == texts[:3] + [signed(words[3]),
                                                                            texts[4]],
                    "getProcessInformation": lambda: result == [texts[1].split(";")[0],
                                                                signed(words[0])],
                    "listProcess": lambda: result == [[texts[i], texts[i + 2], texts[i + 1]]
                                                      for i in range(0, needed, 3)],
                    "getProcessInstanceQueueId": lambda: result == texts[0],
                    "getProcessInstanceSystemState": lambda: result == signed(words[0]),
                    "getTimerInformation": lambda: result == [
                        texts[1], texts[2], signed((words[3] - words[0]) & 0xFFFFFFFF)],
                    "listSemaphore": lambda: result == [[texts[i], texts[i + 1]]
                                                        for i in range(0, needed, 2)],
                    "getMessageQueueContents": lambda: result == [[texts[i], texts[i + 1]]
                                                                  for i in range(0, needed, 2)],
                    "getSemaphoreInfo": lambda: result[:3] == [
                        signed(words[1]), str(words[2] & 3), signed(words[3])]
                        and [w[0] for w in result[3]] == texts[4:],
                    "getSystemTime": lambda: result == signed(words[0]),
                    "directCallRef": lambda: targetsim.directCalls(SERVER)[-1][1][0] == words[0],
                }.get(reader, lambda: True)
                assert check(), where
