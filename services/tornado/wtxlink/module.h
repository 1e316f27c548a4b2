// Internals shared by the functions of the wtxlink module.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "InterpreterCalls.h"
#include "wtxlink.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wtxlink {

// Target addresses resolved by `load`; 0 until then.
extern TGT_ADDR_T globalVxTicksAddress;
extern TGT_ADDR_T globalTraceInfoAddress;
extern TGT_ADDR_T globalProcessInfoAddress;
extern TGT_ADDR_T globalActiveQHeadAddress;
extern TGT_ADDR_T globalSemaphoreInfoAddress;

// A failure of a module function: reaches the caller as WTXError with this message.
class Failure : public std::runtime_error {
  public:
    explicit Failure(const std::string &message) : std::runtime_error(message) {}
};

// A Python exception is already set.
struct PythonError {};

// printf-style formatting into a text of any length.
std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// The platform's text for the last error on the connection.
std::string lastErrorText();

// "<what>. Error code is: -1 - <last error text>": the tail of most failure messages.
std::string withErrorCode(const std::string &what);

// A record that the platform handed out; given back when the holder goes away, or earlier
// with giveBack().
template <class T>
class Held {
  public:
    explicit Held(T *record = nullptr) : record_(record) {}
    Held(Held &&other) noexcept : record_(std::exchange(other.record_, nullptr)) {}
    Held &operator=(Held &&other) noexcept {
        std::swap(record_, other.record_);
        return *this;
    }
    ~Held() {
        if (record_)
            wtxResultFree(wtxh, record_);
    }

    T *get() const { return record_; }
    T *operator->() const { return record_; }
    explicit operator bool() const { return record_ != nullptr; }

    // Gives the record back now; false when the platform refuses it.
    bool giveBack() { return wtxResultFree(wtxh, std::exchange(record_, nullptr)) != WTX_ERROR; }

  private:
    T *record_;
};

// Every call of the interpreter's API that may run Python code goes through callInterpreter(), and
// the cleanups on the way out of a call ask mayUseInterpreter() before they touch a Python object:
// a daemon thread at exit may be ended inside such a call (see InterpreterCalls.h).
using cbase::callInterpreter;
using cbase::mayUseInterpreter;

// An owned reference to a Python object.
class Ref {
  public:
    Ref() = default;
    // Takes over a new reference; throws PythonError when it is null.
    explicit Ref(PyObject *object) : object_(object) {
        if (!object_)
            throw PythonError{};
    }
    Ref(Ref &&other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    Ref &operator=(Ref &&other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    // A thread that the interpreter ends while it waits for the interpreter's lock (a daemon
    // thread at exit) is unwound without the lock: the object is then left to the process's end.
    ~Ref() {
        if (object_ && mayUseInterpreter())
            Py_DECREF(object_);
    }

    PyObject *get() const { return object_; }
    PyObject *release() { return std::exchange(object_, nullptr); }

  private:
    PyObject *object_ = nullptr;
};

// PyArg_ParseTuple(args, format, ...) through callInterpreter(); throws PythonError when the
// arguments do not fit.
template <class... Outputs>
void parseArguments(PyObject *args, const char *format, Outputs *...outputs) {
    if (!callInterpreter(PyArg_ParseTuple, args, format, outputs...))
        throw PythonError{};
}

// Python objects are made only once the call holds no record of the platform: making one may
// start a collection, whose finalizers and callbacks may end the connection (and with it every
// record it handed out) or let another thread in that does.

// A str decoded from UTF-8 with surrogateescape, so that no byte of the target is lost.
Ref text(std::string_view value);
Ref integer(long value);
Ref newList();
void append(const Ref &list, const Ref &item);

template <class... Items>
Ref listOf(Items &&...items) {
    Ref list = newList();
    (append(list, items), ...);
    return list;
}

// "gopher error in <where>: <reason>": how most readers word the failure of their program.
std::string plainGopherMessage(const char *where, const std::string &program,
                               const std::string *rendering, const std::string &reason);

// How a reader reports the failure of its program.
struct GopherReport {
    // The reader's name in its messages, also in "wtxResultFree unsuccessfull in <where>".
    const char *where;
    // The message: the program's text, what came back rendered (null when nothing did) and
    // the reason, which is the platform's error text when the program failed.
    std::string (*message)(const char *where, const std::string &program,
                           const std::string *rendering, const std::string &reason) =
        plainGopherMessage;
    // The platform's text for a program that failed.
    std::string (*platformError)() = lastErrorText;
};

// What a program's answer must hold, one letter a value ('w' an integer of any width, 't' a
// text): the values of `fixed`, then whole groups of the values of `group` (none when empty).
// Values beyond `fixed` when there are no groups are not looked at.  With `mayBeEmpty`, an
// answer with nothing in it (no bytes at all) gives no values, for the reader's empty result.
struct AnswerShape {
    std::string_view fixed;
    std::string_view group = {};
    bool mayBeEmpty = false;
};

// Runs a memory-walk program, renders its answer and gives the answer back.  Returns the values
// of the answer that `shape` asks for, and no others; every one has the kind the shape gives
// its place; none for an empty answer that the shape allows.  An unknown item code is no value.
// Throws the reader's message with "answer cut short: <n> of <m> values" when the answer holds
// fewer values of those kinds, from its first one on, than the shape asks for (a value of
// another kind ends them, as the end of the answer does); throws the reader's message when the
// program fails, and the give-back message when the answer cannot be given back.
std::vector<Value> query(const std::string &program, AnswerShape shape, const GopherReport &report);

// Runs a program whose text holds `address`, a text from the host or from an earlier answer,
// which must be a target address so that it cannot change what the program does; anything else
// fails as the program would.
std::vector<Value> queryAt(const std::string &address, const std::string &program,
                           AnswerShape shape, const GopherReport &report);

// The module functions.  Each takes the argument tuple and returns a new reference, or throws.
PyObject *getTraceInfo(PyObject *args);
PyObject *getMessageInformation(PyObject *args);
PyObject *getProcessInformation(PyObject *args);
PyObject *wtxListProcess(PyObject *args);
PyObject *wtxGetProcessInstanceQueueId(PyObject *args);
PyObject *wtxGetProcessInstanceRtosId(PyObject *args);
PyObject *wtxGetMessageQueueContents(PyObject *args);
PyObject *wtxGetProcessInstanceSystemState(PyObject *args);
PyObject *wtxGetProcessInstanceSdlState(PyObject *args);
PyObject *wtxGetTimers(PyObject *args);
PyObject *getTimerInformation(PyObject *args);
PyObject *wtxListSemaphore(PyObject *args);
PyObject *wtxGetSemaphoreInfo(PyObject *args);
PyObject *wtxGetSystemTime(PyObject *args);

}  // namespace wtxlink
