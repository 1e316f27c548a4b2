// The wtxlink module: its registration, the connection to the target server, module loading
// and direct calls.  The readers of the target's tables are in readers.cpp.
#include "module.h"

#include <array>
#include <cstdarg>
#include <new>

namespace wtxlink {

TGT_ADDR_T globalVxTicksAddress = 0;
TGT_ADDR_T globalTraceInfoAddress = 0;
TGT_ADDR_T globalProcessInfoAddress = 0;
TGT_ADDR_T globalActiveQHeadAddress = 0;
TGT_ADDR_T globalSemaphoreInfoAddress = 0;

namespace {

PyObject *ErrorObject = nullptr;

constexpr const char *toolName = "Halvorn";

}  // namespace

std::string format(const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    va_list again;
    va_copy(again, args);
    int size = std::vsnprintf(nullptr, 0, fmt, args);
    va_end(args);
    std::string text(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
    if (size > 0)
        std::vsnprintf(text.data(), text.size() + 1, fmt, again);
    va_end(again);
    return text;
}

std::string lastErrorText() {
    const char *text = wtxErrMsgGet(wtxh);
    return text ? text : "";
}

std::string withErrorCode(const std::string &what) {
    return format("%s. Error code is: %d - %s", what.c_str(), -1, lastErrorText().c_str());
}

Ref text(std::string_view value) {
    return Ref(callInterpreter(PyUnicode_DecodeUTF8, value.data(),
                               static_cast<Py_ssize_t>(value.size()), "surrogateescape"));
}

Ref integer(long value) { return Ref(callInterpreter(PyLong_FromLong, value)); }

Ref newList() { return Ref(callInterpreter(PyList_New, 0)); }

void append(const Ref &list, const Ref &item) {
    if (callInterpreter(PyList_Append, list.get(), item.get()) != 0)
        throw PythonError{};
}

namespace {

// Looks a target symbol up under its name, then under the name with a leading underscore.
Held<WTX_SYMBOL> findSymbol(const char *name, const std::string &underscored) {
    Held<WTX_SYMBOL> symbol(wtxSymFind(wtxh, name, 0, 1, 0, 0));
    if (!symbol)
        symbol = Held<WTX_SYMBOL>(wtxSymFind(wtxh, underscored.c_str(), 0, 1, 0, 0));
    return symbol;
}

// The value of a target symbol for a direct call; the record is given back at once.
TGT_ADDR_T symbolValue(const char *name) {
    std::string underscored = format("_%s", name);
    Held<WTX_SYMBOL> symbol = findSymbol(name, underscored);
    if (!symbol)
        throw Failure(format("wtxSymFind on %s, and %s unsuccessfull. ", name, underscored.c_str()));
    TGT_ADDR_T value = symbol->value;
    if (!symbol.giveBack())
        throw Failure(withErrorCode("wtxResultFree unsuccessfull"));
    return value;
}

PyObject *wtx_initialize(PyObject *) {
    HWTX handle = nullptr;
    if (wtxInitialize(&handle) != 0)
        throw Failure("WTX Initialize failed. Simulation needs to be restarted.");
    // A connection made before can no longer be reached by anyone: end it.
    if (wtxh)
        wtxTerminate(wtxh);
    wtxh = handle;
    Py_RETURN_NONE;
}

PyObject *wtx_tool_attach(PyObject *args) {
    const char *targetServerName;
    parseArguments(args, "s", &targetServerName);
    if (wtxToolAttach(wtxh, targetServerName, toolName) != 0)
        throw Failure(format("Can not attach to target server: %s", targetServerName));
    Py_RETURN_NONE;
}

PyObject *wtx_load(PyObject *args) {
    const char *fullModuleName;
    parseArguments(args, "s", &fullModuleName);

    std::string fileName = fullModuleName;
    WTX_LD_M_FILE_DESC desc{};
    desc.filename = fileName.data();
    desc.loadFlag = 4;
    Held<WTX_LD_M_FILE_DESC> loaded(wtxObjModuleLoad(wtxh, &desc));
    if (!loaded)
        throw Failure(withErrorCode("wtxObjModuleLoad failed"));

    // The names are taken out of the load result; their list is made once nothing of the
    // platform's is held any more.
    std::vector<std::string> names;
    for (WTX_SYMBOL *symbol = loaded->undefSymList.pSymbol; symbol; symbol = symbol->next)
        names.emplace_back(symbol->name ? symbol->name : "");

    // The addresses are resolved before the load result is given back, so that a refused
    // give-back cannot leave a loaded module whose tables the readers cannot find.
    struct Wanted {
        const char *name;
        TGT_ADDR_T &address;
    };
    const Wanted wanted[] = {
        {"vxTicks", globalVxTicksAddress},
        {"ORVO_globalTraceEntry", globalTraceInfoAddress},
        {"ORVO_globalProcessInfo", globalProcessInfoAddress},
        {"activeQHead", globalActiveQHeadAddress},
        {"ORVO_globalSemaphoreInfo", globalSemaphoreInfoAddress},
    };
    for (const Wanted &w : wanted) {
        std::string underscored = format("_%s", w.name);
        Held<WTX_SYMBOL> symbol = findSymbol(w.name, underscored);
        if (!symbol)
            throw Failure(format("%s and %s symbols not found. Restart Velkar debugger and Tornado",
                                 w.name, underscored.c_str()));
        w.address = symbol->value;
        if (!symbol.giveBack())
            throw Failure(&w.address == &globalProcessInfoAddress
                              ? std::string("wtxResultFree unsuccessfull.")
                              : withErrorCode("wtxResultFree unsuccessfull"));
    }
    if (!loaded.giveBack())
        throw Failure(withErrorCode("wtxResultFree unsuccessfull"));

    Ref undefined = newList();
    for (const std::string &name : names)
        append(undefined, text(name));
    return undefined.release();
}

PyObject *wtx_info_q(PyObject *) {
    Held<WTX_DESC_Q> registry(wtxInfoQ(wtxh, ".*", ".*", ".*"));
    if (!registry) {
        WTX_ERROR_T code = wtxErrGet(wtxh);
        if (code == WTX_ERR_API_REGISTRY_UNREACHABLE)
            return listOf(text("REGISTRY_NOT_STARTED")).release();
        throw Failure(format("WTX error from wtxInfoQ: Ox%x", code));
    }
    // The entries are taken out of the registry list, which is given back before their lists
    // are made.
    auto field = [](const char *value) { return std::string(value ? value : ""); };
    std::vector<std::array<std::string, 3>> entries;
    for (const WTX_DESC_Q *entry = registry.get(); entry; entry = entry->pNext)
        entries.push_back({field(entry->wpwrName), field(entry->wpwrType), field(entry->wpwrKey)});
    if (!registry.giveBack())
        throw Failure(withErrorCode("wtxResultFree unsuccessfull"));

    Ref answer = listOf(text("OK"));
    for (const auto &[name, type, key] : entries)
        append(answer, listOf(text(name), text(type), text(key)));
    return answer.release();
}

PyObject *directCallRef(PyObject *args) {
    const char *functionName;
    const char *functionArgument;
    parseArguments(args, "ss", &functionName, &functionArgument);

    TGT_ADDR_T function = symbolValue(functionName);
    TGT_ARG_T argument = 0;
    if (*functionArgument) {
        TGT_ADDR_T variable = symbolValue(functionArgument);
        argument = query(format("0x%x @", variable), {"w"}, {"directCallRef"})[0].word;
    }

    TGT_INT_T returned = 0;
    if (wtxDirectCall(wtxh, function, &returned, argument, 0, 0, 0, 0, 0, 0, 0, 0, 0) == WTX_ERROR)
        throw Failure(withErrorCode("wtxDirectCall unsuccessfull"));
    Py_RETURN_NONE;
}

PyObject *wtxAppTerminate(PyObject *) {
    wtxToolDetach(wtxh);
    if (wtxTerminate(wtxh) == WTX_OK)
        wtxh = nullptr;
    Py_RETURN_NONE;
}

PyObject *wtxReset(PyObject *) {
    if (wtxTargetReset(wtxh) != 0)
        throw Failure(withErrorCode("wtxTargetReset unsuccessfull in wtxReset"));
    if (wtxTerminate(wtxh) != 0)
        throw Failure(withErrorCode("wtxTerminate unsuccessfull in wtxReset"));
    wtxh = nullptr;
    Py_RETURN_NONE;
}

PyObject *wtxVerifyHandle(PyObject *) { return integer(wtxVerify(wtxh)).release(); }

// Raises the module's exception with `message` as its text (never as a format).
void raise(std::string_view message) {
    try {
        Ref value = text(message);
        callInterpreter(PyErr_SetObject, ErrorObject, value.get());
    } catch (const PythonError &) {
    }
}

// What a module function threw, kept until its handler is left.
enum class Thrown { message, noMemory };

// Entry of every module function: turns whatever is thrown inside into a Python exception, so
// that no C++ exception reaches the interpreter.  The one exception is the unwinding of a
// thread that the interpreter ends while it waits for the interpreter's lock (a daemon thread
// at exit, which can wait inside any call into the interpreter made from here): it must go on.
// The handlers only keep what they caught: the Python error is set once they are left, as
// setting it may end the thread too.
template <PyObject *(*Function)(PyObject *)>
PyObject *entry(PyObject *, PyObject *args) {
    cbase::Caught<Thrown> caught;
    try {
        return Function(args);
    } catch (const Failure &failure) {
        caught.keep(Thrown::message, failure.what());
    } catch (const PythonError &) {
        return nullptr;
    } catch (const std::bad_alloc &) {
        caught.keep(Thrown::noMemory);
    } catch (const std::exception &e) {
        caught.keep(Thrown::message, e.what());
    } catch (...) {
        if (!mayUseInterpreter())
            throw;  // the forced unwind of a thread that the interpreter ends
        caught.keep(Thrown::message, "unexpected internal error");
    }
    if (caught.kind() == Thrown::noMemory)
        callInterpreter(PyErr_NoMemory);
    else
        raise(caught.text());
    return nullptr;
}

#define WTX_METHOD(python, function, doc) {python, entry<function>, METH_VARARGS, doc}

PyMethodDef wtx_methods[] = {
    WTX_METHOD("getTraceInfo", getTraceInfo, "getTraceInfo() doc string"),
    WTX_METHOD("getMessageInformation", getMessageInformation, "getMessageInformation() doc string"),
    WTX_METHOD("getProcessInformation", getProcessInformation, "getProcessInformation() doc string"),
    WTX_METHOD("wtxInitialize", wtx_initialize, "wtxInitialize() doc string"),
    WTX_METHOD("load", wtx_load, "wtx_load() doc string"),
    WTX_METHOD("infoQ", wtx_info_q, "wtxInfoQ() doc string"),
    WTX_METHOD("toolAttach", wtx_tool_attach, "wtxToolAttach() doc string"),
    WTX_METHOD("listProcess", wtxListProcess, "wtxListProcess() doc string"),
    WTX_METHOD("getProcessInstanceQueueId", wtxGetProcessInstanceQueueId,
               "wtxGetProcessInstanceQueueId() doc string"),
    WTX_METHOD("getProcessInstanceRtosId", wtxGetProcessInstanceRtosId,
               "wtxGetProcessInstanceRtosId() doc string"),
    WTX_METHOD("getMessageQueueContents", wtxGetMessageQueueContents,
               "wtxGetMessageQueueContents() doc string"),
    WTX_METHOD("getProcessInstanceSystemState", wtxGetProcessInstanceSystemState,
               "wtxGetProcessInstanceSystemState() doc string"),
    WTX_METHOD("getProcessInstanceSdlState", wtxGetProcessInstanceSdlState,
               "wtxGetProcessInstanceSdlState() doc string"),
    WTX_METHOD("getTimers", wtxGetTimers, "wtxGetTimers() doc string"),
    WTX_METHOD("getTimerInformation", getTimerInformation, "getTimerInformation() doc string"),
    WTX_METHOD("listSemaphore", wtxListSemaphore, "wtxListSemaphore() doc string"),
    WTX_METHOD("getSemaphoreInfo", wtxGetSemaphoreInfo, "wtxGetSemaphoreInfo() doc string"),
    WTX_METHOD("getSystemTime", wtxGetSystemTime, "wtxGetSystemTime() doc string"),
    WTX_METHOD("directCallRef", directCallRef, "directCallRef() doc string"),
    WTX_METHOD("appTerminate", wtxAppTerminate, "wtxAppTerminate() doc string"),
    WTX_METHOD("targetReset", wtxReset, "wtxReset() doc string"),
    WTX_METHOD("verifyHandle", wtxVerifyHandle, "wtxVerifyHandle() doc string"),
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef wtxlink_module = {
    PyModuleDef_HEAD_INIT, "wtxlink", nullptr, -1, wtx_methods, nullptr, nullptr, nullptr, nullptr,
};

}  // namespace
}  // namespace wtxlink

PyMODINIT_FUNC PyInit_wtxlink() {
    using namespace wtxlink;
    PyObject *module = PyModule_Create(&wtxlink_module);
    if (!module)
        return nullptr;
    if (!ErrorObject)
        ErrorObject = PyErr_NewException("wtxlink.error", nullptr, nullptr);
    if (!ErrorObject || PyModule_AddObjectRef(module, "WTXError", ErrorObject) != 0) {
        Py_DECREF(module);
        return nullptr;
    }
    return module;
}
