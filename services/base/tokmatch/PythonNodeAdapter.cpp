#include "PythonNodeAdapter.h"

#include <cstddef>
#include <exception>
#include <initializer_list>
#include <utility>

#include "PyCSyntaxTreeNode.h"

namespace tokmatch {

namespace {

PyObject* addChildNodeName;
PyObject* setTextName;
PyObject* deleteName;

// Calls a method of a host object with text arguments (None for null ones). Gives the result, or
// null: after clearing what the call raised when it is an Exception, else with it left set. The
// method may run any Python code.
PyObject* callHost(PyObject* object, PyObject* name, std::initializer_list<TextArg> texts) {
    return callInterpreter([&] {
        PyObject* args[4] = {object};
        std::size_t count = 1;
        bool converted = true;
        for (TextArg text : texts) {
            PyObject* arg = text ? syntaxtree::textToPython(*text) : Py_NewRef(Py_None);
            if (!arg) {
                converted = false;
                break;
            }
            args[count++] = arg;
        }
        PyObject* result = converted ? PyObject_VectorcallMethod(name, args, count | PY_VECTORCALL_ARGUMENTS_OFFSET,
                                                                 nullptr)
                                     : nullptr;
        for (std::size_t i = 1; i < count; ++i) Py_DECREF(args[i]);
        if (!result && PyErr_ExceptionMatches(PyExc_Exception)) PyErr_Clear();
        return result;
    });
}

}  // namespace

int PythonNodeAdapter::ready() {
    addChildNodeName = PyUnicode_InternFromString("addChildNode");
    setTextName = PyUnicode_InternFromString("setText");
    deleteName = PyUnicode_InternFromString("delete");
    return addChildNodeName && setTextName && deleteName ? 0 : -1;
}

syntaxtree::Node* PythonNodeAdapter::addChildNode(TextArg type, TextArg text, TextArg tokenId) {
    // The adapter takes its place before the host makes the node: once the host has made it,
    // nothing may fail before the adapter holds it, or the node would never be deleted.
    auto* adapter = new PythonNodeAdapter(PyRef(), this);
    try {
        children_.append(adapter);
    } catch (...) {
        delete adapter;
        throw;
    }
    PyObject* child = callHost(pyNode_.get(), addChildNodeName, {type, text, tokenId});
    if (child) {
        adapter->pyNode_.reset(child);
        return adapter;
    }
    removeChild(adapter);
    delete adapter;
    if (PyErr_Occurred()) throw MatchInterrupted();
    return nullptr;
}

void PythonNodeAdapter::setText(TextArg text) {
    PyObject* result = callHost(pyNode_.get(), setTextName, {text});
    if (result)
        release(result);
    else if (PyErr_Occurred())
        throw MatchInterrupted();
}

thread_local PythonNodeAdapter* PythonNodeAdapter::firstPending_ = nullptr;
thread_local PythonNodeAdapter** PythonNodeAdapter::lastPending_ = &PythonNodeAdapter::firstPending_;

void PythonNodeAdapter::deleteNode() {
    if (!mayUseInterpreter()) return;  // the interpreter ends the thread: the adapters are left as they are
    if (std::uncaught_exceptions() > 0) {
        *lastPending_ = this;
        lastPending_ = &nextPending_;
        return;
    }
    if (deleteNow()) throw MatchInterrupted();
}

void PythonNodeAdapter::deletePendingNow() {
    // The list is taken whole: it is empty again whatever the hosts' deletes run meanwhile.
    PythonNodeAdapter* adapter = std::exchange(firstPending_, nullptr);
    lastPending_ = &firstPending_;
    // The exception that ended the match, if it was one of the interpreter's, stays set; the host's
    // methods run with none.
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    while (adapter) {
        PythonNodeAdapter* next = adapter->nextPending_;
        if (adapter->deleteNow()) {
            if (type)
                callInterpreter(PyErr_Clear);  // the first one is raised
            else
                PyErr_Fetch(&type, &value, &traceback);
        }
        adapter = next;
    }
    PyErr_Restore(type, value, traceback);
}

bool PythonNodeAdapter::deleteNow() {
    if (PyObject* result = callHost(pyNode_.get(), deleteName, {})) [[likely]] {
        release(result);
        leaveAndFree();
        return false;
    }
    // The adapters are released with no exception set: dropping the references may run finalizers.
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    leaveAndFree();
    if (!type) return false;
    PyErr_Restore(type, value, traceback);
    return true;
}

void PythonNodeAdapter::leaveAndFree() {
    if (parent_) parent_->removeChild(this);
    freeNode(this);
}

void PythonNodeAdapter::removeChild(PythonNodeAdapter* child) {
    // An adapter is in its parent's list once, and the one deleted is nearly always the last
    // created, so the search runs from the end.
    const auto length = static_cast<std::ptrdiff_t>(children_.length());
    for (std::ptrdiff_t index = -1; index >= -length; --index) {
        if (children_.get(index) == child) {
            children_.del(index);
            return;
        }
    }
}

void PythonNodeAdapter::freeNode(PythonNodeAdapter* adapter) {
    // Children before their parent, in creation order. A released adapter leaves its parent's list
    // at once, so the walk needs no memory of its own and the depth of the tree does not matter.
    // Each host object is let go of once its adapter is gone: its finalizer may end the thread,
    // which then leaves the adapters still to be released as they are.
    PythonNodeAdapter* node = adapter;
    for (;;) {
        if (PythonNodeAdapter* child = node->children_.get(0)) {
            node = child;
            continue;
        }
        PyObject* pyNode = node->pyNode_.release();
        if (node == adapter) {
            delete node;
            release(pyNode);
            return;
        }
        PythonNodeAdapter* parent = node->parent_;
        parent->children_.del(0);
        delete node;
        release(pyNode);
        node = parent;
    }
}

}  // namespace tokmatch
