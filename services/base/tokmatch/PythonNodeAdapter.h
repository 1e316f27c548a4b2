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

// Thrown by an adapter when a host method raised an exception that is not an Exception: Ctrl-C's
// KeyboardInterrupt, SystemExit, the GreenletExit with which a coroutine is killed. It ends the
// match, which is taken down as when it fails; the exception stays the interpreter's current one
// and reaches the caller of the match.
struct MatchInterrupted {};

// Forwards the three node operations to the host object's methods `addChildNode`, `setText` and
// `delete`. A host method that raises an Exception (or is missing) is silenced: the exception is
// cleared and the operation does nothing, which for addChildNode means no child (null). Any other
// exception is left to end the match: the operation does what it would have done without the host
// (a deletion still releases the adapters), then throws MatchInterrupted.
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
    // unwound the stack. Called where the match is over, outside every handler, while it still
    // counts as running. A host's delete that raises an exception that ends a match does not stop
    // the others: the first such exception, or the one already set, is the one left set.
    static void deletePending() {
        if (firstPending_) deletePendingNow();
    }

private:
    PythonNodeAdapter(PyRef pyNode, PythonNodeAdapter* parent) : pyNode_(std::move(pyNode)), parent_(parent) {}
    ~PythonNodeAdapter() override = default;

    static void deletePendingNow();
    // Deletes the host object and releases the adapter: true when the host's delete raised an
    // exception that ends the match, left set.
    bool deleteNow();
    // Leaves the parent adapter and releases this adapter and every adapter below it.
    void leaveAndFree();
    void removeChild(PythonNodeAdapter* child);
    // Releases the adapter and its subtree without calling any host method.
    static void freeNode(PythonNodeAdapter* adapter);

    PyRef pyNode_;                              // one reference held (null until the host made it)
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
