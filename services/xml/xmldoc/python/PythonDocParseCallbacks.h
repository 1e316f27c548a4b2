// PythonDocParseCallbacks: the reader's callbacks, calling the Python callables chosen per
// element name.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "Dict.h"
#include "DocParser.h"
#include "InterpreterCalls.h"

#include <vector>

namespace xmldoc {

class ErrorManager;

// Element name -> the sequence (start, text, end) given for it; values are borrowed.
using PythonCallbackDict = cbase::Dict<PyObject>;

// When the interpreter shuts down, it ends a daemon thread that wants it back (after a callback
// that let it go: a sleep, a wait) with pthread_exit, which unwinds the reader's frames as a forced
// unwind. The thread does not hold the interpreter then: nothing on the way out may touch a Python
// object (see InterpreterCalls.h). Dropping the last reference on an object runs its finalizer,
// Python code that may end the thread in the same way, so a reference is given back like a call is
// made: through callInterpreter(), where the value is done with, never from a destructor (which no
// unwind may leave). The references held for the whole parse go back through releaseReferences()
// once the parse is over; the destructor leaves alone whatever is still held.
class PythonDocParseCallbacks : public DocParseCallbacks {
public:
    // Holds a reference on the value of every element of the document type found in `callbacks`.
    // An exception raised by a callback is recorded as an error in `errors`, the manager of the
    // parse, which must outlive this object.
    PythonDocParseCallbacks(const DtdDescriptor& dtd, const PythonCallbackDict& callbacks, ErrorManager& errors);
    ~PythonDocParseCallbacks() override = default;
    PythonDocParseCallbacks(const PythonDocParseCallbacks&) = delete;
    PythonDocParseCallbacks& operator=(const PythonDocParseCallbacks&) = delete;

    void elementStart(const ElementDescriptor& element, const Attributes& attributes) override;
    void elementText(const ElementDescriptor& container, std::string_view text) override;
    void elementEnd(const ElementDescriptor& element) override;

    // Gives back the references held on the sequences and element names.
    void releaseReferences();

private:
    enum Slot { start = 0, text = 1, end = 2 };

    // The callable at a slot of an element's sequence (new reference), or null for no call.
    PyObject* callable(const ElementDescriptor& element, Slot slot);
    // Calls it; an exception it raises is recorded as an error and left pending.
    void call(const ElementDescriptor& element, Slot slot, PyObject* callable, PyObject* const* args,
              std::size_t nargs);
    PyObject* elementName(const ElementDescriptor& element);
    // Records the exception a callback raised (left pending) as an error of the parse, which
    // then stops.
    void registerExceptionAsError(Slot slot, const ElementDescriptor& element);

    // Gives back a reference (none when null), which may run the object's finalizer.
    void release(PyObject* object)
    {
        if (object)
            cbase::callInterpreter([object] { Py_DECREF(object); });
    }

    ErrorManager& errors_;
    std::vector<PyObject*> sequences_;  // by element id: owned references, or null
    std::vector<PyObject*> names_;  // by element id: owned references, made on first use
};

}  // namespace xmldoc
