"""The module frame, the connection to the target server, loading and direct calls."""
import ctypes
import os
import subprocess
import sys

import pytest
import targetsim
import wtxlink
from conftest import MODULE, SERVER, START_ARGUMENT, START_FUNCTION, Board, lift_application

METHODS = [
    ("getTraceInfo", "getTraceInfo() doc string"),
    ("getMessageInformation", "getMessageInformation() doc string"),
    ("getProcessInformation", "getProcessInformation() doc string"),
    ("wtxInitialize", "wtxInitialize() doc string"),
    ("load", "wtx_load() doc string"),
    ("infoQ", "wtxInfoQ() doc string"),
    ("toolAttach", "wtxToolAttach() doc string"),
    ("listProcess", "wtxListProcess() doc string"),
    ("getProcessInstanceQueueId", "wtxGetProcessInstanceQueueId() doc string"),
    ("getProcessInstanceRtosId", "wtxGetProcessInstanceRtosId() doc string"),
    ("getMessageQueueContents", "wtxGetMessageQueueContents() doc string"),
    ("getProcessInstanceSystemState", "wtxGetProcessInstanceSystemState() doc string"),
    ("getProcessInstanceSdlState", "wtxGetProcessInstanceSdlState() doc string"),
    ("getTimers", "wtxGetTimers() doc string"),
    ("getTimerInformation", "getTimerInformation() doc string"),
    ("listSemaphore", "wtxListSemaphore() doc string"),
    ("getSemaphoreInfo", "wtxGetSemaphoreInfo() doc string"),
    ("getSystemTime", "wtxGetSystemTime() doc string"),
    ("directCallRef", "directCallRef() doc string"),
    ("appTerminate", "wtxAppTerminate() doc string"),
    ("targetReset", "wtxReset() doc string"),
    ("verifyHandle", "wtxVerifyHandle() doc string"),
]

KERNEL = {"vxTicks": 0x11A4C0, "activeQHead": 0x11A510}
APPLICATION = {"ORVO_globalProcessInfo": 0x203F10, "ORVO_globalSemaphoreInfo": 0x203F14,
               "ORVO_globalTraceEntry": 0x203F20}


def exported_handle():
    """The value of the module's exported connection handle."""
    return ctypes.c_void_p.in_dll(ctypes.CDLL(wtxlink.__file__), "wtxh").value


def connect():
    wtxlink.wtxInitialize()
    wtxlink.toolAttach(SERVER)


def test_module_frame():
    functions = [name for name, value in vars(wtxlink).items()
                 if callable(value) and not isinstance(value, type)]
    assert functions == [name for name, _ in METHODS]
    for name, doc in METHODS:
        assert getattr(wtxlink, name).__doc__ == doc
    assert wtxlink.__doc__ is None
    assert issubclass(wtxlink.WTXError, Exception)
    assert wtxlink.WTXError.__module__ == "wtxlink" and wtxlink.WTXError.__name__ == "error"


def test_exports_for_native_code():
    nm = subprocess.run(["nm", "-DC", "--defined-only", wtxlink.__file__], capture_output=True,
                        text=True)
    assert nm.returncode == 0 and nm.stderr == "", nm.stderr
    symbols = nm.stdout
    for name in ("wtxh", "formatResult(", "getFieldFromString(", "PyInit_wtxlink"):
        assert name in symbols


def test_import_makes_no_platform_call():
    code = "import targetsim, wtxlink; assert targetsim.log() == [], targetsim.log()"
    run = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=dict(
        os.environ, PYTHONPATH=os.environ["TARGETSIM_DIR"] + os.pathsep + os.environ["PYTHONPATH"]))
    assert run.returncode == 0 and run.stderr == "", run.stderr


def test_functions_without_arguments_ignore_extra_ones(board):
    wtxlink.wtxInitialize("ignored", 1)
    wtxlink.toolAttach(SERVER)
    assert wtxlink.verifyHandle(None) == 1


@pytest.mark.parametrize("name, args", [
    ("toolAttach", ()), ("toolAttach", (1,)), ("load", ()), ("getMessageInformation", (None,)),
    ("directCallRef", ("ORVO_start",)), ("getSemaphoreInfo", ("0x1", "0x2")),
    ("getProcessInformation", ("a\0b",)),
])
def test_argument_errors_come_from_the_argument_parser(board, name, args):
    with pytest.raises((TypeError, ValueError)):
        getattr(wtxlink, name)(*args)
    assert targetsim.log() == []


def test_connect_load_and_terminate(board):
    assert wtxlink.verifyHandle() == 0
    assert wtxlink.wtxInitialize() is None
    assert exported_handle() is not None
    assert wtxlink.toolAttach(SERVER) is None
    assert ("wtxToolAttach", SERVER + " Halvorn") in targetsim.log()
    assert wtxlink.verifyHandle() == 1
    assert wtxlink.load(MODULE) == ["lift_motorOn", "lift_doorOpen"]
    assert wtxlink.getSystemTime() == board.ticks
    assert wtxlink.appTerminate() is None
    assert [c for c in board.calls() if c in ("wtxToolDetach", "wtxTerminate")] == [
        "wtxToolDetach", "wtxTerminate"]
    # The handle no longer refers to the terminated connection.
    assert exported_handle() is None
    assert wtxlink.verifyHandle() == 0
    assert targetsim.connections() == 0
    assert wtxlink.appTerminate() is None  # never raises


def test_initialize_again_ends_the_unreachable_connection(board):
    wtxlink.wtxInitialize()
    wtxlink.wtxInitialize()
    assert targetsim.connections() == 1


def test_initialize_and_attach_failures(board, faults):
    faults.next("wtxInitialize", "out of handles")
    with pytest.raises(wtxlink.WTXError) as error:
        wtxlink.wtxInitialize()
    assert str(error.value) == "WTX Initialize failed. Simulation needs to be restarted."
    wtxlink.wtxInitialize()
    with pytest.raises(wtxlink.WTXError) as error:
        wtxlink.toolAttach("vxsim9@%s%n%x")
    assert str(error.value) == "Can not attach to target server: vxsim9@%s%n%x"
    long_name = "tgtsvr-" + "x" * 5000
    with pytest.raises(wtxlink.WTXError) as error:
        wtxlink.toolAttach(long_name)
    assert str(error.value) == "Can not attach to target server: " + long_name


def test_load_sends_the_descriptor_and_gives_everything_back(board):
    connect()
    targetsim.clearLog()
    wtxlink.load(MODULE)
    log = targetsim.log()
    assert log[0] == ("wtxObjModuleLoad", MODULE + " loadFlag=4 moduleId=0 nSections=0")
    finds = [detail for call, detail in log if call == "wtxSymFind"]
    assert finds == [name + " 0 1 0 0" for name in (
        "vxTicks", "ORVO_globalTraceEntry", "ORVO_globalProcessInfo", "activeQHead",
        "ORVO_globalSemaphoreInfo")]
    # Each symbol record is given back as soon as its address is kept; the load result last.
    assert [call for call, _ in log] == (
        ["wtxObjModuleLoad"] + ["wtxSymFind", "wtxResultFree"] * 5 + ["wtxResultFree"])


def test_load_of_a_module_without_undefined_symbols(byte_order):
    ticks, processes, semaphores, trace = lift_application()
    Board(byte_order, ticks, processes, semaphores, trace)
    targetsim.module(SERVER, "/tmp/empty.o", [], APPLICATION)
    connect()
    assert wtxlink.load("/tmp/empty.o") == []


def test_load_tries_the_underscored_names(byte_order):
    ticks, processes, semaphores, trace = lift_application()
    underscored = lambda table: {"_" + name: value for name, value in table.items()}
    Board(byte_order, ticks, processes, semaphores, trace,
          symbols=(underscored(KERNEL), underscored(APPLICATION)))
    connect()
    assert wtxlink.load(MODULE) == ["lift_motorOn", "lift_doorOpen"]
    assert wtxlink.getSystemTime() == ticks
    assert [row[0] for row in wtxlink.listProcess()] == ["0x1", "0x2", "0x103", "0xffffffff"]


@pytest.mark.parametrize("missing", ["vxTicks", "ORVO_globalTraceEntry", "ORVO_globalProcessInfo",
                                     "activeQHead", "ORVO_globalSemaphoreInfo"])
def test_load_fails_on_a_missing_symbol(byte_order, missing):
    ticks, processes, semaphores, trace = lift_application()
    kernel = {k: v for k, v in KERNEL.items() if k != missing}
    application = {k: v for k, v in APPLICATION.items() if k != missing}
    Board(byte_order, ticks, processes, semaphores, trace, symbols=(kernel, application))
    connect()
    with pytest.raises(wtxlink.WTXError) as error:
        wtxlink.load(MODULE)
    assert str(error.value) == (f"{missing} and _{missing} symbols not found. "
                                "Restart Velkar debugger and Tornado")


def test_addresses_found_before_a_failing_symbol_stay(byte_order):
    ticks, processes, semaphores, trace = lift_application()
    # A first board resolves every address; the second lacks activeQHead and moves the tick
    # counter and the process list.
    Board(byte_order, ticks, processes, semaphores, trace)
    connect()
    wtxlink.load(MODULE)
    wtxlink.appTerminate()
    targetsim.reset()
    Board(byte_order, ticks, processes, semaphores, trace,
          symbols=({"vxTicks": 0x0011A4C4}, dict(APPLICATION, ORVO_globalSemaphoreInfo=0x1234)))
    targetsim.writeWord(SERVER, 0x0011A4C4, 77)
    connect()
    with pytest.raises(wtxlink.WTXError, match="^activeQHead and _activeQHead symbols not found"):
        wtxlink.load(MODULE)
    assert wtxlink.getSystemTime() == 77                       # stored before the failure
    assert len(wtxlink.listSemaphore()) == 2                   # not reached: the old address


def test_load_failures(board, faults):
    connect()
    faults.next("wtxObjModuleLoad", "object module not found: %s")
    with pytest.raises(wtxlink.WTXError) as error:
        wtxlink.load(MODULE)
    assert str(error.value) == ("wtxObjModuleLoad failed. Error code is: -1 - "
                                "object module not found: %s")
    with pytest.raises(wtxlink.WTXError, match="^wtxObjModuleLoad failed. Error code is: -1 - "):
        wtxlink.load("/nowhere/missing.o")


@pytest.mark.parametrize("skip, message", [
    (0, "wtxResultFree unsuccessfull. Error code is: -1 - refused"),  # vxTicks
    (1, "wtxResultFree unsuccessfull. Error code is: -1 - refused"),  # ORVO_globalTraceEntry
    (2, "wtxResultFree unsuccessfull."),                              # ORVO_globalProcessInfo
    (3, "wtxResultFree unsuccessfull. Error code is: -1 - refused"),  # activeQHead
    (4, "wtxResultFree unsuccessfull. Error code is: -1 - refused"),  # ORVO_globalSemaphoreInfo
    (5, "wtxResultFree unsuccessfull. Error code is: -1 - refused"),  # the load result
])
def test_load_give_back_failures(board, faults, skip, message):
    connect()
    faults.next("wtxResultFree", "refused", skip=skip)
    with pytest.raises(wtxlink.WTXError) as error:
        wtxlink.load(MODULE)
    assert str(error.value) == message


def test_a_refused_give_back_of_the_load_result_leaves_every_address_resolved(byte_order, faults):
    ticks, processes, semaphores, trace = lift_application()
    # An earlier load found every table at a word holding 0.
    Board(byte_order, ticks, processes, semaphores, trace,
          symbols=({name: START_ARGUMENT for name in KERNEL},
                   {name: START_ARGUMENT for name in APPLICATION}))
    connect()
    wtxlink.load(MODULE)
    assert wtxlink.getSystemTime() == 0
    wtxlink.appTerminate()
    targetsim.reset()

    Board(byte_order, ticks, processes, semaphores, trace)
    connect()
    targetsim.clearLog()
    faults.next("wtxResultFree", "refused", skip=5)
    with pytest.raises(wtxlink.WTXError) as error:
        wtxlink.load(MODULE)
    assert str(error.value) == "wtxResultFree unsuccessfull. Error code is: -1 - refused"
    # The refused give-back was the load result's, after the five symbols were resolved.
    assert [call for call, _ in targetsim.log()] == (
        ["wtxObjModuleLoad"] + ["wtxSymFind", "wtxResultFree"] * 5 + ["wtxResultFree"])
    assert wtxlink.getSystemTime() == ticks
    assert wtxlink.getTraceInfo() == [ticks, 0x15, "0xdeadbeef", "-1", "0x103", 3]
    assert len(wtxlink.listProcess()) == len(processes)
    assert len(wtxlink.listSemaphore()) == len(semaphores)


def test_info_q_lists_the_registry(board):
    targetsim.addServer("vxsim1@labhost", targetsim.LITTLE, "tgtsvr", "rpc/0x1f4c/labhost")
    wtxlink.wtxInitialize()
    assert wtxlink.infoQ() == [
        "OK",
        [SERVER, "tgtsvr", "rpc/0x1f4b/buildhost"],
        ["vxsim1@labhost", "tgtsvr", "rpc/0x1f4c/labhost"],
    ]
    assert ("wtxInfoQ", ".* .* .*") in targetsim.log()


def test_info_q_failures(board, faults):
    wtxlink.wtxInitialize()
    targetsim.registry(False)
    assert wtxlink.infoQ() == ["REGISTRY_NOT_STARTED"]
    targetsim.registry(True)
    faults.next("wtxInfoQ", "registry busy", code=0x1013A)
    with pytest.raises(wtxlink.WTXError) as error:
        wtxlink.infoQ()
    assert str(error.value) == "WTX error from wtxInfoQ: Ox1013a"
    faults.next("wtxResultFree", "refused")
    with pytest.raises(wtxlink.WTXError) as error:
        wtxlink.infoQ()
    assert str(error.value) == "wtxResultFree unsuccessfull. Error code is: -1 - refused"


def test_direct_call_without_argument(attached):
    assert wtxlink.directCallRef("ORVO_start", "") is None
    assert targetsim.directCalls(SERVER) == [(START_FUNCTION, (0,) * 10)]
    assert attached.programs() == []


def test_direct_call_passes_the_whole_word_of_a_variable(attached):
    targetsim.writeWord(SERVER, START_ARGUMENT, 0xF00DCAFE)
    wtxlink.directCallRef("ORVO_start", "ORVO_startArgument")
    assert targetsim.directCalls(SERVER) == [(START_FUNCTION, (0xF00DCAFE,) + (0,) * 9)]
    assert attached.programs() == ["0x%x @" % START_ARGUMENT]


def test_direct_call_finds_underscored_names(attached):
    targetsim.function(SERVER, "_ORVO_stop", 0x204B00)
    targetsim.symbol(SERVER, "_stopCode", START_ARGUMENT)
    targetsim.writeWord(SERVER, START_ARGUMENT, 5)
    wtxlink.directCallRef("ORVO_stop", "stopCode")
    assert targetsim.directCalls(SERVER) == [(0x204B00, (5,) + (0,) * 9)]


@pytest.mark.parametrize("function, argument, message", [
    ("ORVO_nothing", "", "wtxSymFind on ORVO_nothing, and _ORVO_nothing unsuccessfull. "),
    ("ORVO_start", "noSuchVar", "wtxSymFind on noSuchVar, and _noSuchVar unsuccessfull. "),
    ("%s%n", "", "wtxSymFind on %s%n, and _%s%n unsuccessfull. "),
])
def test_direct_call_with_unknown_symbols(attached, function, argument, message):
    with pytest.raises(wtxlink.WTXError) as error:
        wtxlink.directCallRef(function, argument)
    assert str(error.value) == message
    assert targetsim.directCalls(SERVER) == []


@pytest.mark.parametrize("call, skip, message", [
    ("wtxResultFree", 0, "wtxResultFree unsuccessfull. Error code is: -1 - refused"),
    ("wtxResultFree", 1, "wtxResultFree unsuccessfull. Error code is: -1 - refused"),
    ("wtxGopherEval", 0, "gopher error in directCallRef: refused"),
    ("wtxResultFree", 2,
     "wtxResultFree unsuccessfull in directCallRef. Error code is: -1 - refused"),
    ("wtxDirectCall", 0, "wtxDirectCall unsuccessfull. Error code is: -1 - refused"),
])
def test_direct_call_failures(attached, faults, call, skip, message):
    faults.next(call, "refused", skip=skip)
    with pytest.raises(wtxlink.WTXError) as error:
        wtxlink.directCallRef("ORVO_start", "ORVO_startArgument")
    assert str(error.value) == message


def test_target_reset(attached):
    assert wtxlink.targetReset() is None
    assert targetsim.resets(SERVER) == 1
    assert "wtxToolDetach" not in attached.calls()
    assert exported_handle() is None
    assert wtxlink.verifyHandle() == 0


def test_target_reset_failures(attached, faults):
    faults.next("wtxTargetReset", "target not responding")
    with pytest.raises(wtxlink.WTXError) as error:
        wtxlink.targetReset()
    assert str(error.value) == ("wtxTargetReset unsuccessfull in wtxReset. Error code is: -1 - "
                                "target not responding")
    assert "wtxTerminate" not in attached.calls()
    assert wtxlink.verifyHandle() == 1
    faults.next("wtxTerminate", "busy")
    with pytest.raises(wtxlink.WTXError) as error:
        wtxlink.targetReset()
    assert str(error.value) == "wtxTerminate unsuccessfull in wtxReset. Error code is: -1 - busy"


def test_calls_out_of_order_report_the_platforms_failure(board):
    with pytest.raises(wtxlink.WTXError, match="^Can not attach to target server: "):
        wtxlink.toolAttach(SERVER)
    with pytest.raises(wtxlink.WTXError) as error:
        wtxlink.load(MODULE)
    assert str(error.value) == ("wtxObjModuleLoad failed. Error code is: -1 - "
                                "invalid connection handle")
    wtxlink.wtxInitialize()
    with pytest.raises(wtxlink.WTXError) as error:
        wtxlink.getSystemTime()
    assert str(error.value) == ("gopher error in wtxGetSystemTime: "
                                "connection is not attached to a target server")
    with pytest.raises(wtxlink.WTXError) as error:
        wtxlink.targetReset()
    assert str(error.value).startswith("wtxTargetReset unsuccessfull in wtxReset.")


def test_info_q_asks_for_every_entry(board):
    # The simulated registry matches its patterns; the module's ".*" lets every entry through.
    targetsim.addServer("", targetsim.BIG, "", "")
    wtxlink.wtxInitialize()
    assert wtxlink.infoQ()[2] == ["", "", ""]


@pytest.mark.skipif("libasan" in os.environ.get("LD_PRELOAD", ""),
                    reason="the sanitizers reserve more address space than the limit leaves")
def test_running_out_of_memory_raises_memory_error():
    # A module name that fits in memory once but not twice, the address space ending 8 MB above
    # what the interpreter holds.
    code = "\n".join([
        "import resource, wtxlink",
        "name = 'm' * (32 << 20)",
        "size = int(open('/proc/self/statm').read().split()[0]) * resource.getpagesize()",
        "resource.setrlimit(resource.RLIMIT_AS, (size + (8 << 20), resource.RLIM_INFINITY))",
        "try:",
        "    wtxlink.load(name)",
        "except BaseException as e:",
        "    print(type(e).__name__)",
    ])
    run = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True)
    assert (run.returncode, run.stdout, run.stderr) == (0, "MemoryError\n", ""), run.stderr


def test_a_daemon_thread_ended_at_exit_inside_a_call_ends_cleanly():
    # The worker keeps every answer, so that each call makes new lists (not reused ones) and
    # starts a collection; after its first call, every collection it starts is inside infoQ, and
    # the callback lets the interpreter's lock go there.  The main thread ends meanwhile, and
    # while it finalizes (slowed by an object that sys holds) the worker wakes and is ended by
    # the interpreter inside the call.
    code = "\n".join([
        "import gc, os, sys, threading, time",
        "sys.path.insert(0, os.environ['TARGETSIM_DIR'])",
        "import targetsim, wtxlink",
        "for n in range(4):",
        "    targetsim.addServer('vxsim%d@buildhost' % n, targetsim.BIG)",
        "wtxlink.wtxInitialize()",
        "kept, inside = [], threading.Event()",
        "def collecting(phase, info):",
        "    if kept and threading.current_thread() is not threading.main_thread():",
        "        inside.set()",
        "        time.sleep(0.05)",
        "def worker():",
        "    while True:",
        "        kept.append(wtxlink.infoQ())",
        "class SlowExit:",
        "    def __del__(self, sleep=time.sleep):",
        "        sleep(0.2)",
        "sys.slow_exit = SlowExit()",
        "gc.set_threshold(1)",
        "gc.callbacks.append(collecting)",
        "threading.Thread(target=worker, daemon=True).start()",
        "inside.wait()",
    ])
    for _ in range(3):
        run = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                             timeout=120)
        # Not even a report of the sanitizers on the way out.
        assert run.returncode == 0 and run.stderr == "", run.stderr
