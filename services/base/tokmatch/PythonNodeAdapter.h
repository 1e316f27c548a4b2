// A syntax-tree node over an object of the host application, so that a match can build its tree
// directly in the application's own node objects.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "List.h"
#include "PyRef.h"
#include "cSyntaxTreeNode.h"

namespace tokmatch {

using syntaxtree::TextArg;

// Forwards the three node operations to the host object's methods `addChildNode`, `setText` and
// `delete`. A host method that raises (or is missing) is silenced: the exception is cleared and
// the operation does nothing, which for addChildNode means no child (null).
//
// Adapters mirror the part of the host tree created during one match: each keeps the adapters of
// the children it created and one reference on its host object.
class PythonNodeAdapter final : public syntaxtree::Node {
public:
    // Interns the method names; call once from the module's init function (0 on success).
    static int ready();

    // A root adapter over `pyNode`, on which it takes a reference. Released with deleteNode().
    static PythonNodeAdapter* create(PyObject* pyNode) {
        return new PythonNodeAdapter(PyRef(Py_NewRef(pyNode)), nullptr);
    }

    Node* addChildNode(TextArg type, TextArg text, TextArg tokenId) override;
    void setText(TextArg text) override;
    // Calls the host object's delete, leaves the parent adapter and releases this adapter and
    // every adapter below it; only this adapter's host object is told. Does nothing while the
    // interpreter ends the thread (see InterpreterCalls.h). In a destructor run while an exception
    // unwinds the stack, the deletion is put off until deletePending(): the host's delete may end
    // the thread, and the C++ runtime cannot take that unwind on top of another exception.
    void deleteNode() override;

    // Carries out, in the order they were asked for, the deletions put off while an exception
    // unwound the stack. Called where a module function is over, outside every handler.
    static void deletePending() {
        if (firstPending_) deletePendingNow();
    }

private:
    PythonNodeAdapter(PyRef pyNode, PythonNodeAdapter* parent) : pyNode_(std::move(pyNode)), parent_(parent) {}
    ~PythonNodeAdapter() override = default;

    static void deletePendingNow();
    void deleteNow();
    void removeChild(PythonNodeAdapter* child);
    // Releases the adapter and its subtree without calling any host method.
    static void freeNode(PythonNodeAdapter* adapter);

    PyRef pyNode_;                              // one reference held
    PythonNodeAdapter* parent_;                 // the adapter that created this one; null for a root
    cbase::List<PythonNodeAdapter> children_;   // created through this one, in order; owned
    PythonNodeAdapter* nextPending_ = nullptr;  // while its deletion is put off: the next one put off

    // The deletions put off on this thread, chained through the adapters, so that putting one off
    // needs no memory (the exception may be that memory ran out). A node's deletion is asked for
    // after those of the nodes made below it, so that a deletion never frees one still pending.
    static thread_local PythonNodeAdapter* firstPending_;
    static thread_local PythonNodeAdapter** lastPending_;
};

}  // namespace tokmatch
