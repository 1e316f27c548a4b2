// Native work run from a function of a Python module, so that no C++ exception reaches the
// interpreter. Unlike InterpreterCalls.h, this needs the interpreter's headers: only modules use it.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <exception>
#include <new>

#include "InterpreterCalls.h"

namespace cbase {

// Runs `body`; false when it threw, with MemoryError set when memory ran out, else RuntimeError
// with the exception's text. Only std::exception is caught: the forced unwind of a thread that the
// interpreter ends (in a call of `body` into it) passes. The handlers only keep
// what they caught, and the error is set once they are left: making it may start a collection
// whose finalizers or callbacks wait, and the thread may be ended there (see InterpreterCalls.h).
template <class Body>
bool runNative(Body&& body) {
    enum class Thrown { noMemory, other };
    Caught<Thrown> caught;
    try {
        body();
        return true;
    } catch (const std::bad_alloc&) {
        caught.keep(Thrown::noMemory);
    } catch (const std::exception& e) {
        caught.keep(Thrown::other, e.what());
    }
    if (caught.kind() == Thrown::noMemory)
        callInterpreter(PyErr_NoMemory);
    else
        callInterpreter(PyErr_SetString, PyExc_RuntimeError, caught.text());
    return false;
}

}  // namespace cbase
