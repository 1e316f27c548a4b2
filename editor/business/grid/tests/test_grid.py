"""The grid module as the diagram editor uses it, through the real interpreter."""

import contextlib
import os
import signal
import subprocess
import sys

import pytest

import grid

INT32_MAX = 2**31 - 1
INT32_MIN = -(2**31)


def cell_box(row, column):
    return (row, column, row, column)


def route(g, start, end, *constraint, start_box=None, end_box=None):
    """findRoute between two cells whose boxes are the cells themselves unless given."""
    return g.findRoute(start, start_box or cell_box(*start), end, end_box or cell_box(*end), *constraint)


@pytest.fixture
def g():
    return grid.Grid()


# --- cells ---------------------------------------------------------------------------------

def test_mark_and_unmark_a_box_with_negative_cells(g):
    assert g.cellIsEmpty(0, 0) == 1
    assert g.setCells(-3, -5, -1, -4, 1) is None
    marked = {(r, c) for r in range(-3, 0) for c in range(-5, -3)}
    for r in range(-4, 1):
        for c in range(-6, -2):
            assert g.cellIsEmpty(r, c) == (0 if (r, c) in marked else 1)
    g.setCells(-3, -5, -1, -4, 0)
    assert all(g.cellIsEmpty(r, c) == 1 for r, c in marked)


def test_any_nonzero_value_adds_one(g):
    g.setCells(2, 2, 2, 2, 5)
    g.setCells(2, 2, 2, 2, -7)
    g.setCells(2, 2, 2, 2, 0)
    assert g.cellIsEmpty(2, 2) == 0
    g.setCells(2, 2, 2, 2, 0)
    assert g.cellIsEmpty(2, 2) == 1


def test_inverted_box_changes_nothing(g):
    g.setCells(5, 0, 4, 3, 1)
    g.setCells(0, 5, 3, 4, 1)
    assert all(g.cellIsEmpty(r, c) for r in range(-1, 7) for c in range(-1, 7))
    g.setCells(5, 0, 4, 3, 0)   # no cell, so no negative count either


def test_unmarking_cells_never_marked_is_not_an_error(g):
    g.setCells(0, 0, 3, 3, 0)
    assert g.cellIsEmpty(1, 1) == 1
    g.setCells(1, 1, 1, 1, 1)
    assert g.cellIsEmpty(1, 1) == 0


def test_double_unmark_names_the_last_bad_cell_and_finishes_the_box(g):
    g.setCells(0, 0, 2, 2, 1)
    g.setCells(1, 1, 1, 1, 1)
    g.setCells(2, 2, 2, 2, 1)
    g.setCells(0, 0, 2, 2, 0)
    with pytest.raises(grid.GridError) as raised:
        g.setCells(0, 0, 2, 2, 0)
    # Row 2 column 2 still had a count, so the last bad cell in row order is (2, 1).
    assert str(raised.value) == "Negative occupation count for cell (2, 1)!"
    assert g.cellIsEmpty(1, 1) == 1 and g.cellIsEmpty(2, 2) == 1
    # The counts stayed at 0: one marking is undone by one unmarking.
    g.setCells(0, 0, 2, 2, 1)
    g.setCells(0, 0, 2, 2, 0)
    assert all(g.cellIsEmpty(r, c) for r in range(3) for c in range(3))


def test_count_saturates_at_the_largest_short(g):
    for _ in range(32768 + 10):
        g.setCells(0, 0, 0, 0, 1)
    for _ in range(32767):
        g.setCells(0, 0, 0, 0, 0)
    assert g.cellIsEmpty(0, 0) == 1
    with pytest.raises(grid.GridError, match=r"cell \(0, 0\)"):
        g.setCells(0, 0, 0, 0, 0)


def test_reset_empties_the_grid(g):
    g.setCells(-10, -10, 10, 10, 1)
    g.reset()
    assert all(g.cellIsEmpty(r, c) for r in range(-11, 12) for c in range(-11, 12))
    g.setCells(0, 0, 0, 0, 0)   # old counts are gone: no error


@pytest.mark.parametrize("row, column", [(4, 7), (-3, 0), (INT32_MIN, INT32_MAX)])
def test_error_text_names_the_cell(g, row, column):
    g.setCells(row, column, row, column, 1)
    g.setCells(row, column, row, column, 0)
    with pytest.raises(grid.GridError) as raised:
        g.setCells(row, column, row, column, 0)
    assert str(raised.value) == f"Negative occupation count for cell ({row}, {column})!"


def test_boxes_at_both_ends_of_the_range(g):
    g.setCells(INT32_MAX - 1, INT32_MAX - 1, INT32_MAX, INT32_MAX, 1)
    g.setCells(INT32_MIN, INT32_MIN, INT32_MIN + 1, INT32_MIN + 1, 1)
    for a in (INT32_MAX - 1, INT32_MAX):
        for b in (INT32_MAX - 1, INT32_MAX):
            assert g.cellIsEmpty(a, b) == 0
    for a in (INT32_MIN, INT32_MIN + 1):
        for b in (INT32_MIN, INT32_MIN + 1):
            assert g.cellIsEmpty(a, b) == 0
    assert g.cellIsEmpty(INT32_MAX - 2, INT32_MAX) == 1


# --- arguments -----------------------------------------------------------------------------

@pytest.mark.parametrize("call", [
    lambda g: g.cellIsEmpty(2**31, 0),
    lambda g: g.cellIsEmpty(0, INT32_MIN - 1),
    lambda g: g.setCells(0, 0, 2**31, 0, 1),
    lambda g: g.setCells(INT32_MIN - 1, 0, 0, 0, 1),
    lambda g: g.setCells(0, 0, 0, 0, 2**15),
    lambda g: g.findRoute((0, 2**31), (0, 0, 0, 0), (5, 5), (5, 5, 5, 5)),
    lambda g: g.findRoute((0, 0), (0, 0, 0, 0), (5, 5), (5, 5, 5, INT32_MIN - 1)),
    lambda g: g.cellIsEmpty(2**70, 0),
])
def test_values_outside_the_cell_range_raise_overflow(g, call):
    with pytest.raises(OverflowError):
        call(g)
    assert g.cellIsEmpty(0, 0) == 1   # nothing was aliased onto another cell


@pytest.mark.parametrize("call", [
    lambda: grid.Grid(1),
    lambda g=grid.Grid(): g.reset(1),
    lambda g=grid.Grid(): g.cellIsEmpty(1),
    lambda g=grid.Grid(): g.cellIsEmpty(row=1, column=2),
    lambda g=grid.Grid(): g.setCells(0, 0, 1, 1),
    lambda g=grid.Grid(): g.setCells(0, 0, 1, 1.5, 1),
    lambda g=grid.Grid(): g.findRoute((0, 0), (0, 0, 0), (5, 5), (5, 5, 5, 5)),
    lambda g=grid.Grid(): g.findRoute((0, 0), (0, 0, 0, 0), (5, 5), (5, 5, 5, 5), 1),
    lambda: type(grid.Grid())(),
])
def test_argument_errors(call):
    with pytest.raises(TypeError):
        call()


def test_module_names():
    assert issubclass(grid.GridError, Exception)
    assert grid.GridError.__module__ == "grid" and grid.GridError.__name__ == "GridError"
    assert type(grid.Grid()).__name__ == "Grid"


# --- routes --------------------------------------------------------------------------------

@pytest.mark.parametrize("start, end", [((3, 3), (3, 3)), ((3, 3), (4, 3)), ((3, 3), (4, 4)),
                                        ((3, 3), (3, 2))])
def test_no_route_at_distance_zero_or_one(g, start, end):
    assert route(g, start, end) is None


@pytest.mark.parametrize("constraint, expected", [
    ((), (("v", 0), ("h", 8), ("v", 0))),
    ((" ",), (("v", 0), ("h", 8), ("v", 0))),
    (("",), (("v", 0), ("h", 8), ("v", 0))),
    (("h",), (("v", 0), ("h", 8), ("v", 0))),
    (("v",), (("h", 4), ("v", 0), ("h", 4))),
    (("vertical",), (("h", 4), ("v", 0), ("h", 4))),
])
def test_constraint_on_an_empty_grid(g, constraint, expected):
    assert route(g, (5, 2), (5, 10), *constraint) == expected


# Start (0, 0), end (8, 20): candidates row 4, column 10, row 2, column 5, row 6, column 15, ...
# Each obstacle set blocks the candidates before the expected route.
@pytest.mark.parametrize("obstacles, constraint, expected", [
    ([], " ", (("v", 4), ("h", 20), ("v", 4))),
    ([(4, 10)], " ", (("v", 2), ("h", 20), ("v", 6))),
    ([(4, 10), (2, 5)], " ", (("v", 6), ("h", 20), ("v", 2))),
    ([(4, 10), (2, 5), (6, 15)], " ", (("v", 3), ("h", 20), ("v", 5))),
    ([(4, 3)], " ", (("h", 10), ("v", 8), ("h", 10))),
    ([(4, 3)], "h", (("v", 2), ("h", 20), ("v", 6))),
    ([(4, 10)], "v", (("h", 5), ("v", 8), ("h", 15))),
    # every middle row of the first pass crosses column 9, so the second pass goes round it
    ([(r, 9) for r in range(0, 9)], "h", (("v", 11), ("h", 20), ("v", -3))),
])
def test_first_free_candidate_wins(g, obstacles, constraint, expected):
    for r, c in obstacles:
        g.setCells(r, c, r, c, 1)
    assert route(g, (0, 0), (8, 20), constraint) == expected


def test_cells_of_the_two_boxes_never_block(g):
    start_box, end_box = (0, 0, 2, 4), (6, 16, 10, 24)
    g.setCells(*start_box, 1)
    g.setCells(*end_box, 1)
    assert route(g, (1, 2), (9, 20), start_box=start_box, end_box=end_box) == \
        (("v", 4), ("h", 18), ("v", 4))
    # The same cells outside the boxes do block: the start cell is walled in.
    assert route(g, (1, 2), (9, 20)) is None


def test_no_middle_line_below_zero(g):
    # Start and end on row 0 with a wall between them that reaches down to row 10: the only way
    # round lies on negative rows, which are never proposed.
    g.setCells(0, 5, 0, 15, 1)
    g.setCells(0, 10, 10, 10, 1)
    assert route(g, (0, 0), (0, 20)) is None
    # With the wall cut back to row 5, the second pass finds row 7 (after rows 0, 5 and 2).
    g.setCells(6, 10, 10, 10, 0)
    assert route(g, (0, 0), (0, 20)) == (("v", 7), ("h", 20), ("v", -7))


def test_second_pass_denominators_follow_the_larger_distance(g):
    # The rows lie 3 apart, the columns 8: the second pass widens the rows to -4 .. 7, 12 rows,
    # and takes denominators up to 8 + 2 * 4 = 16 all the same. Every middle row of the first pass
    # is 0, 1 or 2; row 3 is 11/16 of the way, and no fraction with a smaller denominator gives it.
    for r in (0, 1, 2, 4, 5):
        g.setCells(r, 1, r, 7, 1)
    assert route(g, (0, 0), (3, 8), "h") == (("v", 3), ("h", 8), ("v", 0))


def test_route_across_the_whole_range(g):
    assert route(g, (0, INT32_MIN), (0, INT32_MAX)) == (("v", 0), ("h", 2**32 - 1), ("v", 0))


@pytest.mark.parametrize("occupied, start, end, constraint, expected", [
    # Every candidate of the first pass is row 0, blocked beside the end; the second pass goes
    # round it on row 2**29 - 1.
    ([(0, INT32_MAX - 1)], (0, 0), (0, INT32_MAX), "h",
     (("v", 2**29 - 1), ("h", INT32_MAX), ("v", -(2**29 - 1)))),
    # Every candidate of the first pass, and the second pass's halves and quarters, are
    # negative; its eighths give row 2**29 - 2.
    ([], (INT32_MIN, INT32_MIN), (-1, -1), " ",
     (("v", 2**29 - 2 - INT32_MIN), ("h", INT32_MAX), ("v", -(2**29 - 1)))),
])
def test_searches_across_the_whole_range(g, occupied, start, end, constraint, expected):
    for r, c in occupied:
        g.setCells(r, c, r, c, 1)
    assert route(g, start, end, constraint) == expected


def test_second_pass_stops_at_the_largest_row(g):
    g.setCells(INT32_MAX - 11, 10, INT32_MAX, 10, 1)
    assert route(g, (INT32_MAX - 8, 0), (INT32_MAX, 20), "h") == (("v", -7), ("h", 20), ("v", 15))


# --- a diagram -----------------------------------------------------------------------------

def walk(start, segments):
    """The cells a route passes through, start included."""
    (r, c), cells = start, [start]
    for orientation, length in segments:
        step = 1 if length > 0 else -1
        for _ in range(abs(length)):
            if orientation == "v":
                r += step
            else:
                c += step
            cells.append((r, c))
    return cells


def test_diagram_editing_session(g):
    # Three symbols and a comment box between the first two.
    boxes = {"a": (10, 10, 14, 20), "b": (10, 60, 14, 70), "c": (40, 10, 44, 20),
             "note": (5, 35, 20, 45)}
    for box in boxes.values():
        g.setCells(*box, 1)

    # a -> b: the direct row runs through the note, so the route goes round it.
    segments = route(g, (12, 15), (12, 65), start_box=boxes["a"], end_box=boxes["b"])
    # Every line of the first pass crosses the note; the second pass goes below it on row 24.
    assert segments == (("v", 12), ("h", 50), ("v", -12))
    cells = walk((12, 15), segments)
    assert cells[-1] == (12, 65)

    # The editor marks the connector's cells outside the symbols.
    route_cells = [(r, c) for r, c in cells
                   if not any(b[0] <= r <= b[2] and b[1] <= c <= b[3] for b in boxes.values())]
    for r, c in route_cells:
        g.setCells(r, c, r, c, 1)
    assert all(g.cellIsEmpty(r, c) == 0 for r, c in route_cells)

    # a -> c must not cross the connector just laid.
    # Column 15 below a is taken now: the route leaves a sideways on column 7.
    segments_ac = route(g, (12, 15), (42, 15), start_box=boxes["a"], end_box=boxes["c"])
    assert segments_ac == (("h", -8), ("v", 30), ("h", 8))
    assert not set(walk((12, 15), segments_ac)) & set(route_cells)

    # Symbol b moves down: its cells and the connector are unmarked, the new place marked.
    g.setCells(*boxes["b"], 0)
    for r, c in route_cells:
        g.setCells(r, c, r, c, 0)
    boxes["b"] = (40, 60, 44, 70)
    g.setCells(*boxes["b"], 1)
    assert all(g.cellIsEmpty(r, c) == 1 for r, c in route_cells)
    assert g.cellIsEmpty(12, 65) == 1 and g.cellIsEmpty(42, 65) == 0

    # c -> b now runs straight along row 42.
    assert route(g, (42, 15), (42, 65), start_box=boxes["c"], end_box=boxes["b"]) == \
        (("v", 0), ("h", 50), ("v", 0))


# --- crowded grids and signals during a search ----------------------------------------------

def walled(rows):
    """A wall along column 5 over rows 0 .. rows - 1: every middle row of the first pass of a
    search from (0, 0) to (rows - 1, 10) crosses it, so the search looks at each of those rows
    before it goes round the wall."""
    g = grid.Grid()
    g.setCells(0, 5, rows - 1, 5, 1)
    return g


def round_the_wall(g, rows):
    return route(g, (0, 0), (rows - 1, 10))


@contextlib.contextmanager
def alarm(handler, after):
    """One SIGALRM to `handler` after `after` seconds."""
    previous = signal.signal(signal.SIGALRM, handler)
    signal.setitimer(signal.ITIMER_REAL, after)
    try:
        yield
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)


CHANGES = {
    "reset": lambda g: g.reset(),
    "mark": lambda g: g.setCells(0, 0, 3, 3, 1),
    "unmark": lambda g: g.setCells(0, 5, 3, 5, 0),
}


@pytest.mark.parametrize("handled", [False, True], ids=["raised", "caught"])
@pytest.mark.parametrize("change", CHANGES.values(), ids=CHANGES.keys())
def test_a_signal_handler_cannot_change_the_grid_under_its_search(change, handled):
    rows = 100_000
    expected = round_the_wall(walled(rows), rows)
    # The alarm comes long before the search ends; should it come before the search has begun,
    # the change goes through, and the round is tried again on a new grid.
    for _ in range(20):
        g, said = walled(rows), []

        def handler(signum, frame):
            try:
                change(g)
            except grid.GridError as error:
                said.append(str(error))
                if not handled:
                    raise
            else:
                said.append(None)

        with alarm(handler, 0.001):
            try:
                outcome = round_the_wall(g, rows)
            except grid.GridError as error:
                outcome = str(error)
        if said and said[0] is not None:
            break
    else:
        pytest.fail("every change went through: the grid changed under its search")

    assert said == ["grid is being searched"]
    assert outcome == (expected if handled else "grid is being searched")
    # Every count is as it was: one unmarking empties the whole wall, and nothing else is marked.
    g.setCells(0, 5, rows - 1, 5, 0)
    assert not [r for r in range(rows) if not g.cellIsEmpty(r, 5)]
    assert all(g.cellIsEmpty(r, c) for r in range(4) for c in range(4))
    g.reset()   # the search is over


def test_ctrl_c_ends_a_search_over_many_rows():
    rows = 300_000
    g = walled(rows)
    expected = round_the_wall(g, rows)
    searched = []

    def ctrl_c(signum, frame):
        # A box without cells changes nothing, and is refused only while a search runs: so the
        # handler tells whether the search was running when the signal came.
        try:
            g.setCells(1, 0, 0, 0, 1)
            searched.append(False)
        except grid.GridError:
            searched.append(True)
        signal.default_int_handler(signum, frame)

    # The alarm comes long before the search ends; should it come before the search has begun,
    # the round is tried again. A search that let the signal wait would end on its own, and the
    # KeyboardInterrupt would come only after it.
    for _ in range(20):
        searched.clear()
        with pytest.raises(KeyboardInterrupt), alarm(ctrl_c, 0.005):
            round_the_wall(g, rows)
        if searched == [True]:
            break
    else:
        pytest.fail("the signal never came during a search")
    assert round_the_wall(g, rows) == expected


# A daemon thread searches a grid over and over while the program ends: the interpreter ends the
# thread when it next asks for the interpreter lock.
ENDING = """
import signal, sys, threading, time
import grid

rows = 200_000
g = grid.Grid()
g.setCells(0, 5, rows - 1, 5, 1)
searching = threading.Event()

def search():
    while True:
        searching.set()
        g.findRoute((0, 0), (0, 0, 0, 0), (rows - 1, 10), (rows - 1, 10, rows - 1, 10))

threading.Thread(target=search, daemon=True).start()
searching.wait()
if sys.argv[1] == "handler":
    # A signal handler that runs in the main thread's own search ends the program.
    signal.signal(signal.SIGALRM, lambda signum, frame: sys.exit(0))
    signal.setitimer(signal.ITIMER_REAL, 0.01)
    while True:
        g.findRoute((0, 0), (0, 0, 0, 0), (rows - 1, 10), (rows - 1, 10, rows - 1, 10))
time.sleep(0.05)
"""


@pytest.mark.parametrize("ending", ["main", "handler"])
def test_program_ends_while_a_daemon_thread_searches(ending):
    env = dict(os.environ, PYTHONPATH=os.path.dirname(os.path.abspath(grid.__file__)))
    result = subprocess.run([sys.executable, "-c", ENDING, ending], capture_output=True, text=True,
                            env=env, timeout=120)
    assert (result.returncode, result.stderr) == (0, "")


# Marking cells runs out of memory in a daemon thread that is ended at exit while its MemoryError
# is made (see memory_at_exit.py of cbase): setCells of a new grid in each round, over more rows
# than memory holds.
MEMORY_AT_EXIT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "services",
                              "cBase", "tests", "memory_at_exit.py")
SET_CELLS = "import grid\ndef prepare():\n    return grid.Grid().setCells, (0, 0, 50_000_000, 0, 1)\n"


@pytest.mark.skipif("libasan" in os.environ.get("LD_PRELOAD", ""),
                    reason="the sanitizers end the process when memory runs out")
@pytest.mark.parametrize("wait", ["finalizer", "callback"])
def test_memory_that_runs_out_in_a_thread_ended_at_exit(wait):
    env = dict(os.environ, PYTHONPATH=os.path.dirname(os.path.abspath(grid.__file__)))
    result = subprocess.run([sys.executable, MEMORY_AT_EXIT, wait, SET_CELLS], capture_output=True,
                            text=True, env=env, timeout=120)
    assert (result.returncode, result.stderr) == (0, ""), result.stderr
    assert result.stdout == "waits inside\n"


# setCells runs out of memory part of the way through a box: what it marked before stays marked,
# once each, and the grid goes on working.
OUT_OF_MEMORY = """
import resource
import grid

def address_space():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmSize:"):
                return int(line.split()[1]) * 1024

g = grid.Grid()
unlimited = resource.getrlimit(resource.RLIMIT_AS)
resource.setrlimit(resource.RLIMIT_AS, (address_space() + (8 << 20), unlimited[1]))
try:
    g.setCells(0, 0, 50_000_000, 9, 1)
except MemoryError:
    pass
else:
    raise AssertionError("no MemoryError")
finally:
    resource.setrlimit(resource.RLIMIT_AS, unlimited)
# The first cell left unmarked, rows from the top, columns from the left.
low, high = 0, 50_000_001 * 10
while low < high:
    middle = (low + high) // 2
    if g.cellIsEmpty(*divmod(middle, 10)):
        high = middle
    else:
        low = middle + 1
assert low > 10, low
assert not [n for n in range(low) if g.cellIsEmpty(*divmod(n, 10))]
assert all(g.cellIsEmpty(*divmod(n, 10)) for n in range(low, low + 10_000))
rows, columns = divmod(low, 10)
g.setCells(0, 0, rows - 1, 9, 0)
if columns:
    g.setCells(rows, 0, rows, columns - 1, 0)
assert all(g.cellIsEmpty(*divmod(n, 10)) for n in range(low))
g.setCells(0, 2, 9, 2, 1)
assert g.cellIsEmpty(5, 2) == 0
assert g.findRoute((0, 0), (0, 0, 0, 0), (8, 4), (8, 4, 8, 4), "h") == \
    (("v", 10), ("h", 4), ("v", -2))
"""


@pytest.mark.skipif("libasan" in os.environ.get("LD_PRELOAD", ""),
                    reason="the sanitizers end the process when memory runs out")
def test_set_cells_out_of_memory_keeps_the_cells_marked_before():
    env = dict(os.environ, PYTHONPATH=os.path.dirname(os.path.abspath(grid.__file__)))
    result = subprocess.run([sys.executable, "-c", OUT_OF_MEMORY], capture_output=True, text=True,
                            env=env, timeout=120)
    assert (result.returncode, result.stderr) == (0, "")
