// The Python module "grid": the routing grid as objects of type "Grid", and grid.GridError.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "Grid.hpp"
#include "InterpreterCalls.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <new>

namespace {

PyObject* GridError = nullptr;       // grid.GridError
PyTypeObject* PyGrid_Type = nullptr;

struct PyGrid {
    PyObject_HEAD
    grid::Grid* grid;
};

grid::Grid& gridOf(PyObject* self) { return *reinterpret_cast<PyGrid*>(self)->grid; }

// Runs a method body; memory exhaustion becomes MemoryError instead of ending the interpreter.
// Nothing else is caught, so that a forced unwind (a thread ended by pthread_exit, as the
// interpreter ends threads that ask for it back during finalization) passes through; on its
// way it releases native state only and calls nothing of the interpreter. MemoryError is set
// once the handler is left: making it may start a collection whose finalizers or callbacks
// wait, and the thread may be ended there (see InterpreterCalls.h).
template <class Body>
PyObject* guarded(Body&& body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
    }
    return cbase::callInterpreter(PyErr_NoMemory);
}

// The arguments arrive as C longs; a cell field is 32 bits wide, and a value beyond that
// would otherwise alias another cell.
bool toCellField(long value, std::int32_t& field) {
    if (value > std::numeric_limits<std::int32_t>::max()) {
        PyErr_SetString(PyExc_OverflowError, "signed integer is greater than maximum");
        return false;
    }
    if (value < std::numeric_limits<std::int32_t>::min()) {
        PyErr_SetString(PyExc_OverflowError, "signed integer is less than minimum");
        return false;
    }
    field = static_cast<std::int32_t>(value);
    return true;
}

bool toCell(long row, long column, grid::CellCoord& cell) {
    return toCellField(row, cell.row) && toCellField(column, cell.column);
}

bool toBox(long top, long left, long bottom, long right, grid::CellBox& box) {
    return toCell(top, left, box.topLeft) && toCell(bottom, right, box.bottomRight);
}

// A signal handler that runs during a search, or a thread that runs while the handler waits,
// must not change the grid under it.
bool refuseWhileSearched(const grid::Grid& g) {
    if (!g.isBeingSearched()) return false;
    PyErr_SetString(GridError, "grid is being searched");
    return true;
}

PyObject* PyGrid_reset(PyObject* self, PyObject* args) {
    if (!PyArg_ParseTuple(args, ":reset")) return nullptr;
    if (refuseWhileSearched(gridOf(self))) return nullptr;
    gridOf(self).reset();
    Py_RETURN_NONE;
}

PyObject* PyGrid_cellIsEmpty(PyObject* self, PyObject* args) {
    long row, column;
    if (!PyArg_ParseTuple(args, "ll:cellIsEmpty", &row, &column)) return nullptr;
    grid::CellCoord cell;
    if (!toCell(row, column, cell)) return nullptr;
    return PyLong_FromLong(gridOf(self).cellIsEmpty(cell) ? 1 : 0);
}

PyObject* PyGrid_setCells(PyObject* self, PyObject* args) {
    long top, left, bottom, right;
    short value;
    if (!PyArg_ParseTuple(args, "llllh:setCells", &top, &left, &bottom, &right, &value)) {
        return nullptr;
    }
    grid::CellBox box;
    if (!toBox(top, left, bottom, right, box)) return nullptr;
    grid::Grid& g = gridOf(self);
    if (refuseWhileSearched(g)) return nullptr;
    return guarded([&]() -> PyObject* {
        if (!g.setCells(box, value)) {
            const auto& message = g.getErrorMessage();
            PyErr_SetString(GridError, message ? message->c_str() : "(unknown error message)");
            return nullptr;
        }
        Py_RETURN_NONE;
    });
}

PyObject* PyGrid_findRoute(PyObject* self, PyObject* args) {
    long startRow, startColumn, endRow, endColumn;
    long startTop, startLeft, startBottom, startRight;
    long endTop, endLeft, endBottom, endRight;
    const char* constraint = nullptr;
    if (!PyArg_ParseTuple(args, "(ll)(llll)(ll)(llll)|s:findRoute", &startRow, &startColumn,
                          &startTop, &startLeft, &startBottom, &startRight, &endRow, &endColumn,
                          &endTop, &endLeft, &endBottom, &endRight, &constraint)) {
        return nullptr;
    }
    grid::CellCoord startPos, endPos;
    grid::CellBox startBBox, endBBox;
    if (!toCell(startRow, startColumn, startPos) ||
        !toBox(startTop, startLeft, startBottom, startRight, startBBox) ||
        !toCell(endRow, endColumn, endPos) || !toBox(endTop, endLeft, endBottom, endRight, endBBox)) {
        return nullptr;
    }
    const char shape = constraint ? constraint[0] : ' ';

    return guarded([&]() -> PyObject* {
        // A signal handler that raises (Ctrl-C gives KeyboardInterrupt) ends a long search.
        const auto route = gridOf(self).findRoute(startPos, startBBox, endPos, endBBox, shape,
                                                  [] { return PyErr_CheckSignals() != 0; });
        if (PyErr_Occurred()) return nullptr;
        if (!route) Py_RETURN_NONE;
        const auto& [first, second, third] = *route;
        return Py_BuildValue("((CL)(CL)(CL))", first.orientation, static_cast<long long>(first.length),
                             second.orientation, static_cast<long long>(second.length),
                             third.orientation, static_cast<long long>(third.length));
    });
}

PyMethodDef PyGrid_methods[] = {
    {"reset", PyGrid_reset, METH_VARARGS, "reset(): forget every occupied cell."},
    {"cellIsEmpty", PyGrid_cellIsEmpty, METH_VARARGS,
     "cellIsEmpty(row, column) -> 1 when no object occupies the cell, else 0."},
    {"setCells", PyGrid_setCells, METH_VARARGS,
     "setCells(top, left, bottom, right, value): mark every cell of the box once (value != 0)\n"
     "or unmark it once (value 0); GridError when a count would drop below zero."},
    {"findRoute", PyGrid_findRoute, METH_VARARGS,
     "findRoute((row, col), (top, left, bottom, right), (row, col), (top, left, bottom, right)"
     "[, constraint])\n-> three (orientation, length) pairs, or None when no middle line it tries\n"
     "gives a free route."},
    {nullptr, nullptr, 0, nullptr},
};

void PyGrid_del(PyObject* self) {
    PyTypeObject* type = Py_TYPE(self);
    delete reinterpret_cast<PyGrid*>(self)->grid;
    PyObject_Free(self);
    Py_DECREF(type);
}

PyObject* PyGrid_new(PyObject*, PyObject* args) {
    if (!PyArg_ParseTuple(args, ":Grid")) return nullptr;
    return guarded([]() -> PyObject* {
        auto owned = std::make_unique<grid::Grid>();
        PyGrid* self = PyObject_New(PyGrid, PyGrid_Type);
        if (!self) return nullptr;
        self->grid = owned.release();
        return reinterpret_cast<PyObject*>(self);
    });
}

PyType_Slot PyGrid_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(PyGrid_del)},
    {Py_tp_methods, PyGrid_methods},
    {Py_tp_doc, const_cast<char*>("A sparse grid of cells with occupation counts; made by grid.Grid().")},
    {0, nullptr},
};

PyType_Spec PyGrid_typeDescription = {
    "grid.Grid",
    sizeof(PyGrid),
    0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION | Py_TPFLAGS_IMMUTABLETYPE,
    PyGrid_slots,
};

PyMethodDef grid_methods[] = {
    {"Grid", PyGrid_new, METH_VARARGS, "Grid() -> a new, empty routing grid."},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef grid_module = {
    PyModuleDef_HEAD_INIT,
    "grid",
    "Routing grid for diagram connectors.",
    -1,
    grid_methods,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

PyMODINIT_FUNC PyInit_grid() {
    PyObject* module = PyModule_Create(&grid_module);
    if (!module) return nullptr;
    if (!PyGrid_Type) {
        PyGrid_Type = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&PyGrid_typeDescription));
        if (!PyGrid_Type) {
            Py_DECREF(module);
            return nullptr;
        }
    }
    if (!GridError) {
        GridError = PyErr_NewException("grid.GridError", nullptr, nullptr);
        if (!GridError) {
            Py_DECREF(module);
            return nullptr;
        }
    }
    if (PyModule_AddObjectRef(module, "GridError", GridError) < 0) {
        Py_DECREF(module);
        return nullptr;
    }
    return module;
}
