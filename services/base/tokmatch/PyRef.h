// References on Python objects, and how the module gives them back.
//
// Dropping the last reference on an object runs its finalizer (__del__, the callbacks of its weak
// references) and whatever the objects it held run in turn: Python code, which may give the
// interpreter up like any other call into it, and at exit never get it back (see
// InterpreterCalls.h). So a reference that may be the last is given back
//  - with release() where the value is done with, on the path of the call: the release is a call
//    through callInterpreter(), and the unwind that may come out of it passes;
//  - with releaseLater() in a destructor (which no unwind may leave, least of all while another
//    exception unwinds the stack): the reference is kept until the module function is over, and
//    its guard gives it back with releaseDeferred().
// Any other reference is dropped at once, which runs no Python code. While the interpreter ends
// the thread, no reference is given back: they leak, like everything the cleanups leave alone.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "InterpreterCalls.h"

namespace tokmatch {

using cbase::callInterpreter;
using cbase::mayUseInterpreter;

namespace detail {

// Whether dropping a reference on `object` runs no Python code: it is not the last one, or the
// object is a plain text or byte string, which holds nothing else.
inline bool dropsQuietly(PyObject* object) {
    return Py_REFCNT(object) > 1 || PyUnicode_CheckExact(object) || PyBytes_CheckExact(object);
}

// The last references that the thread's destructors let go of, in that order.
inline thread_local std::vector<PyObject*> deferredReleases;

// Keeps the last reference on `object` for releaseDeferred().
[[gnu::noinline]] inline void deferRelease(PyObject* object) noexcept {
    try {
        deferredReleases.push_back(object);
    } catch (const std::exception&) {
        // No memory to note it in: the object is left alive rather than finalized where its code
        // could not end the thread.
    }
}

// Drops the last reference on `object` where its value is done with.
[[gnu::noinline]] inline void releaseLast(PyObject* object) {
    if (std::uncaught_exceptions() > 0)
        deferRelease(object);  // a destructor while an exception unwinds the stack
    else
        callInterpreter([object] { Py_DECREF(object); });
}

}  // namespace detail

// Gives back a reference on `object` (none when null) from a frame that may let no unwind pass:
// the last reference is kept for releaseDeferred().
inline void releaseLater(PyObject* object) noexcept {
    if (!object || !mayUseInterpreter()) return;
    if (detail::dropsQuietly(object))
        Py_DECREF(object);
    else
        detail::deferRelease(object);
}

// Gives back a reference on `object` (none when null) where its value is done with. In a
// destructor run while an exception unwinds the stack, this is releaseLater().
inline void release(PyObject* object) {
    if (!object || !mayUseInterpreter()) return;
    if (detail::dropsQuietly(object))
        Py_DECREF(object);
    else
        detail::releaseLast(object);
}

// Gives back, in order, the references that destructors kept with releaseLater(). Called where a
// module function is over, outside every destructor.
inline void releaseDeferred() {
    if (detail::deferredReleases.empty()) return;
    // Finalizers may call the module again, whose guard then releases what they defer.
    std::vector<PyObject*> releases = std::exchange(detail::deferredReleases, {});
    for (PyObject* object : releases) callInterpreter([object] { Py_DECREF(object); });
}

struct GiveBackReference {
    void operator()(PyObject* object) const noexcept { releaseLater(object); }
};

// One reference, given back with releaseLater() when its holder goes; where the value is done
// with on the path of the call, hand it to release() instead.
using PyRef = std::unique_ptr<PyObject, GiveBackReference>;

}  // namespace tokmatch
