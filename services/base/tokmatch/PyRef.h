// One reference on a Python object, given back when its holder goes.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <memory>

#include "InterpreterCalls.h"

namespace tokmatch {

struct GiveBackReference {
    // Left held when the interpreter is ending the thread.
    void operator()(PyObject* object) const {
        if (mayUseInterpreter()) Py_DECREF(object);
    }
};

using PyRef = std::unique_ptr<PyObject, GiveBackReference>;

}  // namespace tokmatch
