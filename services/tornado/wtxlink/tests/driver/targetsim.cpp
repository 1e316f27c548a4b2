// targetsim: the tests' handle on the simulated target server that wtxlink talks to.  Built for
// the tests only; it shares the simulated world with wtxlink through the wtxsim library.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "wtxsim.h"

namespace {

using namespace wtxsim;

// Runs a control; turns the simulation's exceptions into Python ones.
template <class Body>
PyObject *guarded(Body body) {
    // Only these three exception types become Python errors; any other propagates. body must
    // return a new reference, or nullptr with a Python error set, because its result goes straight
    // back to Python.
    try {
        return body();
    } catch (const std::out_of_range &e) {
        PyErr_SetString(PyExc_KeyError, e.what());
    } catch (const Failure &e) {
        PyErr_SetString(PyExc_ValueError, e.what());
    } catch (const std::bad_alloc &) {
        PyErr_NoMemory();
    }
    // Reached only after a catch, with the Python error already set.
    return nullptr;
}

PyObject *resetWorld(PyObject *, PyObject *) {
    reset();
    Py_RETURN_NONE;
}

PyObject *addServerTo(PyObject *, PyObject *args) {
    // These defaults repeat those of wtxsim::addServer, because PyArg_ParseTuple leaves omitted
    // optional arguments untouched.
    const char *name, *type = "tgtsvr", *key = "rpc/0x1f4b/buildhost";
    int byteOrder;
    if (!PyArg_ParseTuple(args, "si|ss:addServer", &name, &byteOrder, &type, &key))
        return nullptr;
    return guarded([&] {
        addServer(name, byteOrder, type, key);
        Py_RETURN_NONE;
    });
}

PyObject *registry(PyObject *, PyObject *args) {
    int reachable;
    // "p" accepts any object and stores its truth value as 0 or 1.
    if (!PyArg_ParseTuple(args, "p:registry", &reachable))
        return nullptr;
    setRegistryReachable(reachable);
    Py_RETURN_NONE;
}

PyObject *write(PyObject *, PyObject *args) {
    const char *name, *bytes;
    Py_ssize_t size;
    unsigned int address;
    // "y#" takes bytes and their length, so embedded NULs reach memory intact.
    if (!PyArg_ParseTuple(args, "sIy#:write", &name, &address, &bytes, &size))
        return nullptr;
    return guarded([&] {
        // An unknown server raises KeyError; a write touching page 0 or running past the end of
        // memory raises ValueError.
        server(name).memory().write(address, std::string_view(bytes, size));
        Py_RETURN_NONE;
    });
}

PyObject *writeWord(PyObject *, PyObject *args) {
    const char *name;
    unsigned int address, value;
    if (!PyArg_ParseTuple(args, "sII:writeWord", &name, &address, &value))
        return nullptr;
    return guarded([&] {
        // The word is stored in that server's byte order through encodeWord.
        server(name).writeWord(address, value);
        Py_RETURN_NONE;
    });
}

PyObject *readWord(PyObject *, PyObject *args) {
    const char *name;
    unsigned int address;
    if (!PyArg_ParseTuple(args, "sI:readWord", &name, &address))
        return nullptr;
    // Reading unmapped memory raises ValueError through guarded.
    return guarded([&] { return PyLong_FromUnsignedLong(server(name).readWord(address)); });
}

PyObject *symbol(PyObject *, PyObject *args) {
    const char *name, *symbolName;
    unsigned int value;
    if (!PyArg_ParseTuple(args, "ssI:symbol", &name, &symbolName, &value))
        return nullptr;
    return guarded([&] {
        // Defining an existing symbol name replaces its value.
        server(name).defineSymbol(symbolName, value);
        Py_RETURN_NONE;
    });
}

PyObject *removeSymbol(PyObject *, PyObject *args) {
    const char *name, *symbolName;
    if (!PyArg_ParseTuple(args, "ss:removeSymbol", &name, &symbolName))
        return nullptr;
    return guarded([&] {
        // Removing a name that is not defined does nothing.
        server(name).removeSymbol(symbolName);
        Py_RETURN_NONE;
    });
}

// module(server, fileName, undefined names, {defined name: address})
PyObject *objectModule(PyObject *, PyObject *args) {
    const char *name, *fileName;
    PyObject *undefined, *defines;
    if (!PyArg_ParseTuple(args, "ssO!O!:module", &name, &fileName, &PyList_Type, &undefined,
                          &PyDict_Type, &defines))
        return nullptr;
    // The module is built before the server is looked up, so a bad list item or dict entry fails
    // with Python's own error even when the server name is unknown.
    ObjectModule module;
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(undefined); ++i) {
        // PyUnicode_AsUTF8 returns null, with an error set, for an item that is not a str.
        const char *text = PyUnicode_AsUTF8(PyList_GET_ITEM(undefined, i));
        if (!text)
            return nullptr;
        module.undefined.emplace_back(text);
    }
    PyObject *key, *value;
    Py_ssize_t at = 0;
    // Defines are taken in the dict's iteration order, which is insertion order.
    while (PyDict_Next(defines, &at, &key, &value)) {
        const char *text = PyUnicode_AsUTF8(key);
        unsigned long address = PyLong_AsUnsignedLong(value);
        // PyLong_AsUnsignedLong signals a non-int or negative value only through the error
        // indicator, so PyErr_Occurred is needed to tell that from a real address.
        if (!text || PyErr_Occurred())
            return nullptr;
        module.defines.emplace_back(text, static_cast<TGT_ADDR_T>(address));
    }
    return guarded([&] {
        server(name).defineModule(fileName, std::move(module));
        Py_RETURN_NONE;
    });
}

PyObject *function(PyObject *, PyObject *args) {
    const char *name, *functionName;
    unsigned int entry;
    // The result defaults to 0, as in Target::defineFunction.
    int result = 0;
    if (!PyArg_ParseTuple(args, "ssI|i:function", &name, &functionName, &entry, &result))
        return nullptr;
    return guarded([&] {
        server(name).defineFunction(functionName, entry, result);
        Py_RETURN_NONE;
    });
}

// directCalls(server) -> [(entry, (arg0, ..., arg9)), ...]
PyObject *directCalls(PyObject *, PyObject *args) {
    const char *name;
    if (!PyArg_ParseTuple(args, "s:directCalls", &name))
        return nullptr;
    return guarded([&]() -> PyObject * {
        // If PyList_New fails, calls is null with the error set; the check inside the loop returns
        // null, and with no recorded calls the null reaches the final return, still with its error
        // set.
        PyObject *calls = PyList_New(0);
        for (const DirectCall &call : server(name).calls()) {
            PyObject *arguments = PyTuple_New(10);
            // The guard skips filling the tuple when PyTuple_New failed; that failure then makes
            // item null.
            for (int i = 0; arguments && i < 10; ++i)
                PyTuple_SET_ITEM(arguments, i, PyLong_FromUnsignedLong(call.args[i]));
            // "N" hands the tuple's reference to the new item, so arguments is not released
            // separately.
            PyObject *item = arguments ? Py_BuildValue("(kN)", static_cast<unsigned long>(call.entry), arguments) : nullptr;
            // On any failure both item and the list are released. PyList_Append does not take
            // item's reference, so item is released after each successful append.
            if (!calls || !item || PyList_Append(calls, item) != 0) {
                Py_XDECREF(item);
                Py_XDECREF(calls);
                return nullptr;
            }
            Py_DECREF(item);
        }
        return calls;
    });
}

PyObject *resets(PyObject *, PyObject *args) {
    const char *name;
    if (!PyArg_ParseTuple(args, "s:resets", &name))
        return nullptr;
    // resets is a public counter on Target, read here as is.
    return guarded([&] { return PyLong_FromLong(server(name).resets); });
}

PyObject *fail(PyObject *, PyObject *args) {
    const char *call, *text;
    // With skip left at 0, the very next matching call fails.
    unsigned int code, skip = 0;
    if (!PyArg_ParseTuple(args, "sIs|I:failNext", &call, &code, &text, &skip))
        return nullptr;
    failNext(call, code, text, skip);
    Py_RETURN_NONE;
}

PyObject *cut(PyObject *, PyObject *args) {
    // A negative keep drops the last -keep bytes of the answer instead of keeping the first keep.
    long keep;
    unsigned int skip = 0;
    if (!PyArg_ParseTuple(args, "l|I:cutNextAnswer", &keep, &skip))
        return nullptr;
    cutNextAnswer(keep, skip);
    Py_RETURN_NONE;
}

PyObject *replace(PyObject *, PyObject *args) {
    const char *bytes;
    Py_ssize_t size;
    unsigned int skip = 0;
    if (!PyArg_ParseTuple(args, "y#|I:replaceNextAnswer", &bytes, &size, &skip))
        return nullptr;
    // The bytes are copied with their length, so embedded NULs are kept.
    replaceNextAnswer(std::string(bytes, size), skip);
    Py_RETURN_NONE;
}

// log() -> [(call, detail), ...] since the last clearLog()
PyObject *log(PyObject *, PyObject *) {
    PyObject *calls = PyList_New(0);
    if (!calls)
        return nullptr;
    for (const LoggedCall &call : callLog()) {
        // "s#" takes each string's length and decodes the bytes as UTF-8, so a detail that is not
        // valid UTF-8 makes item null, and log then returns null with the error set.
        PyObject *item = Py_BuildValue("(s#s#)", call.call.data(), Py_ssize_t(call.call.size()),
                                       call.detail.data(), Py_ssize_t(call.detail.size()));
        if (!item || PyList_Append(calls, item) != 0) {
            Py_XDECREF(item);
            Py_DECREF(calls);
            return nullptr;
        }
        Py_DECREF(item);
    }
    return calls;
}

PyObject *clearLog(PyObject *, PyObject *) {
    clearCallLog();
    Py_RETURN_NONE;
}

// Both counters return as Python ints; neither function takes arguments.
PyObject *notGivenBack(PyObject *, PyObject *) { return PyLong_FromSize_t(resultsNotGivenBack()); }

PyObject *connections(PyObject *, PyObject *) { return PyLong_FromSize_t(liveConnections()); }

// The all-null entry ends the table, as Python requires.
PyMethodDef methods[] = {
    {"reset", resetWorld, METH_NOARGS, "Forget every server, connection, planned failure and logged call."},
    {"addServer", addServerTo, METH_VARARGS, "addServer(name, byteOrder[, type, key]): a target server in the registry."},
    {"registry", registry, METH_VARARGS, "registry(reachable): whether the registry answers."},
    {"write", write, METH_VARARGS, "write(server, address, bytes): bytes into target memory."},
    {"writeWord", writeWord, METH_VARARGS, "writeWord(server, address, value): a word in the target's byte order."},
    {"readWord", readWord, METH_VARARGS, "readWord(server, address) -> word."},
    {"symbol", symbol, METH_VARARGS, "symbol(server, name, value): defines a target symbol."},
    {"removeSymbol", removeSymbol, METH_VARARGS, "removeSymbol(server, name)."},
    {"module", objectModule, METH_VARARGS, "module(server, fileName, undefined, defines): a loadable object module."},
    {"function", function, METH_VARARGS, "function(server, name, entry[, result]): a directly callable function."},
    {"directCalls", directCalls, METH_VARARGS, "directCalls(server) -> [(entry, args)]."},
    {"resets", resets, METH_VARARGS, "resets(server) -> number of target resets."},
    {"failNext", fail, METH_VARARGS, "failNext(call, code, text[, skip]): the call fails after skip more successes."},
    {"cutNextAnswer", cut, METH_VARARGS, "cutNextAnswer(keep[, skip]): the answer after skip more keeps its first keep bytes (negative: loses its last -keep)."},
    {"replaceNextAnswer", replace, METH_VARARGS, "replaceNextAnswer(bytes[, skip]): the answer after skip more is these bytes."},
    {"log", log, METH_NOARGS, "log() -> [(call, detail)] of the platform calls made."},
    {"clearLog", clearLog, METH_NOARGS, "Forget the logged calls."},
    {"notGivenBack", notGivenBack, METH_NOARGS, "Number of results handed out and never given back."},
    {"connections", connections, METH_NOARGS, "Number of live connections."},
    {nullptr, nullptr, 0, nullptr},
};

// A size of -1 gives the module no per-module state; the simulated world it drives lives in the
// wtxsim library.
PyModuleDef module = {PyModuleDef_HEAD_INIT, "targetsim", "Driver of the simulated target server.",
                      -1, methods, nullptr, nullptr, nullptr, nullptr};

}  // namespace

// Creates the module and adds the byte-order and registry-error constants, so tests pass the same
// values that the simulator compares against.
PyMODINIT_FUNC PyInit_targetsim() {
    PyObject *m = PyModule_Create(&module);
    if (!m)
        return nullptr;
    // The || chain stops at the first failure, and the partly built module is then released.
    if (PyModule_AddIntConstant(m, "BIG", WTX_ENDIAN_BIG) != 0 ||
        PyModule_AddIntConstant(m, "LITTLE", WTX_ENDIAN_LITTLE) != 0 ||
        PyModule_AddIntConstant(m, "UNKNOWN", WTX_ENDIAN_UNKNOWN) != 0 ||
        PyModule_AddIntConstant(m, "REGISTRY_UNREACHABLE", WTX_ERR_API_REGISTRY_UNREACHABLE) != 0) {
        Py_DECREF(m);
        return nullptr;
    }
    return m;
}
