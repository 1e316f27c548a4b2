// The node object type "cSyntaxTreeNode" through which the host application reads syntax trees.
// Each module that links this library gets a type object of its own and accepts only its own
// node objects.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <string_view>

#include "cSyntaxTreeNode.h"

namespace syntaxtree {

struct PyCSyntaxTreeNode {
    PyObject_HEAD
    cSyntaxTreeNode* actualNode;  // pinned by this object (one count)

    // Readies the type object; call once from the module's init function (0 on success).
    static int ready();
    // Module function "cSyntaxTreeNode": type, optional text and token id; a new node object.
    static PyObject* new_(PyObject* self, PyObject* args, PyObject* kwargs);
    // A new node object that pins the given node.
    static PyObject* wrap(cSyntaxTreeNode* node);
    // True when the object is a node object of this module.
    static bool check(PyObject* object);
};

// A Python str for a byte text: UTF-8 where it is valid, the other bytes as lone surrogates.
PyObject* textToPython(std::string_view bytes);

}  // namespace syntaxtree
