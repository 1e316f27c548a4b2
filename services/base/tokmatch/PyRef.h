// One reference on a Python object, given back when its holder goes.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <memory>

namespace tokmatch {

struct GiveBackReference {
    void operator()(PyObject* object) const { Py_DECREF(object); }
};

using PyRef = std::unique_ptr<PyObject, GiveBackReference>;

}  // namespace tokmatch
