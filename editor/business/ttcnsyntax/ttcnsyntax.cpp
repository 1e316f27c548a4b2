// The ttcnsyntax module: checks TTCN-3 text and hangs its syntax tree under a caller's node.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <limits>
#include <string>

#include "NativeErrors.h"
#include "Parser.h"
#include "PyCSyntaxTreeNode.h"

// The tables come from a generated source; lrgen writes a function with exactly this signature.
const glr::ParserTables& parser_tables_ttcn();

namespace {

using syntaxtree::PyCSyntaxTreeNode;

// Set once by PyInit_ttcnsyntax and raised by checkSyntax with the parser's error text.
PyObject* NoMatchObject = nullptr;

// Built on first use and reused by every later check. C++ makes the initialization of a local
// static thread-safe.
glr::Parser& ttcnParser() {
    static glr::Parser parser(parser_tables_ttcn());
    return parser;
}

PyObject* ttcnsyntax_checkSyntax(PyObject*, PyObject* args, PyObject*) {
    const char* text = nullptr;
    Py_ssize_t length = 0;
    PyObject* rootObject = nullptr;
    // The byte length is passed on, so NUL bytes inside the text are kept.
    if (!PyArg_ParseTuple(args, "s#O:checkSyntax", &text, &length, &rootObject)) return nullptr;
    if (!PyCSyntaxTreeNode::check(rootObject)) {
        PyErr_SetString(PyExc_AssertionError, "Top-level node is not a C syntax tree node!");
        return nullptr;
    }
    // The text must be shorter than the largest std::uint32_t value, so a 4294967295-byte text is
    // refused.
    if (static_cast<std::size_t>(length) >= std::numeric_limits<std::uint32_t>::max()) {
        PyErr_SetString(PyExc_ValueError, "text too long to check");
        return nullptr;
    }
    auto* root = reinterpret_cast<PyCSyntaxTreeNode*>(rootObject)->actualNode;
    std::string error;
    bool accepted = false;
    // When runNative gives false, an exception is taken to be set, so null goes back to Python.
    if (!cbase::runNative([&] {
            // Node texts share this one copy of the source.
            syntaxtree::Text source = syntaxtree::Text::copyOf(std::string_view(text, static_cast<std::size_t>(length)));
            accepted = ttcnParser().parse(source, root, error);
        })) {
        return nullptr;
    }
    if (!accepted) {
        // If the message cannot be converted, the conversion's own exception is raised instead of
        // NoMatch.
        if (PyObject* message = syntaxtree::textToPython(error)) {
            PyErr_SetObject(NoMatchObject, message);
            Py_DECREF(message);
        }
        return nullptr;
    }
    Py_RETURN_NONE;
}

// Both entries take keyword arguments, so they have three parameters and are cast to PyCFunction
// through a plain function pointer.
PyMethodDef methods[] = {
    {"cSyntaxTreeNode", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&PyCSyntaxTreeNode::new_)),
     METH_VARARGS | METH_KEYWORDS, nullptr},
    {"checkSyntax", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&ttcnsyntax_checkSyntax)),
     METH_VARARGS | METH_KEYWORDS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// Size -1: the module keeps its state in globals and has no per-interpreter state.
PyModuleDef moduleDef = {PyModuleDef_HEAD_INIT, "ttcnsyntax", nullptr, -1, methods, nullptr, nullptr, nullptr, nullptr};

}  // namespace

PyMODINIT_FUNC PyInit_ttcnsyntax() {
    if (PyCSyntaxTreeNode::ready() < 0) return nullptr;
    PyObject* module = PyModule_Create(&moduleDef);
    if (!module) return nullptr;
    NoMatchObject = PyErr_NewException("ttcnsyntax.NoMatch", nullptr, nullptr);
    // PyModule_AddObjectRef takes its own reference. The global keeps the one from
    // PyErr_NewException, so NoMatch stays alive even if the module attribute is replaced.
    if (!NoMatchObject || PyModule_AddObjectRef(module, "NoMatch", NoMatchObject) < 0) {
        Py_DECREF(module);
        return nullptr;
    }
    return module;
}
