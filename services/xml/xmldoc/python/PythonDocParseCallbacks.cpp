#include "PythonDocParseCallbacks.h"

#include "ErrorManager.h"
#include "PythonText.h"

#include <initializer_list>
#include <utility>

namespace xmldoc {

namespace {

// The attributes as a new dict of str in `order`, or null with the exception set.
PyObject* attributesDict(const Attributes& attributes, const std::vector<std::size_t>& order)
{
    PyObject* dict = PyDict_New();
    if (!dict)
        return nullptr;
    for (std::size_t i : order) {
        PyObject* name = decodeText(attributes[i].name);
        PyObject* value = name ? decodeText(attributes[i].value) : nullptr;
        const bool stored = value && PyDict_SetItem(dict, name, value) == 0;
        Py_XDECREF(name);
        Py_XDECREF(value);
        if (!stored) {
            Py_DECREF(dict);  // holds str only: runs no Python code
            return nullptr;
        }
    }
    return dict;
}

const char* kindName(int slot)
{
    static const char* const names[] = {"start tag", "text", "end tag"};
    return names[slot];
}

}  // namespace

PythonDocParseCallbacks::PythonDocParseCallbacks(const DtdDescriptor& dtd, const PythonCallbackDict& callbacks,
                                                 ErrorManager& errors)
    : errors_(errors), sequences_(dtd.elements.size(), nullptr), names_(dtd.elements.size(), nullptr)
{
    for (const ElementDescriptor& element : dtd.elements) {
        PyObject* value = callbacks.get(element.name);
        Py_XINCREF(value);
        sequences_[static_cast<std::size_t>(element.id)] = value;
    }
}

void PythonDocParseCallbacks::releaseReferences()
{
    // Each entry is cleared before its reference goes: a finalizer that ends the thread leaves the
    // rest as they are (the unwind passes from its release on), and none is given back twice.
    for (std::vector<PyObject*>* references : {&sequences_, &names_}) {
        for (PyObject*& reference : *references)
            release(std::exchange(reference, nullptr));
    }
}

void PythonDocParseCallbacks::registerExceptionAsError(Slot slot, const ElementDescriptor& element)
{
    errors_.issueError("Exception raised in %s callback for %s tag", kindName(slot), element.name.data());
}

PyObject* PythonDocParseCallbacks::elementName(const ElementDescriptor& element)
{
    PyObject*& name = names_[static_cast<std::size_t>(element.id)];
    if (!name)
        name = cbase::callInterpreter(PyUnicode_InternFromString, element.name.data());
    return name;
}

PyObject* PythonDocParseCallbacks::callable(const ElementDescriptor& element, Slot slot)
{
    PyObject* sequence = sequences_[static_cast<std::size_t>(element.id)];
    if (!sequence || !PySequence_Check(sequence))
        return nullptr;
    const Py_ssize_t size = cbase::callInterpreter(PySequence_Size, sequence);
    if (size < 0) {
        registerExceptionAsError(slot, element);
        return nullptr;
    }
    if (size <= slot)
        return nullptr;
    PyObject* item =
        cbase::callInterpreter(PySequence_GetItem, sequence, static_cast<Py_ssize_t>(slot));
    if (!item) {
        registerExceptionAsError(slot, element);
        return nullptr;
    }
    if (!PyCallable_Check(item)) {
        release(item);
        return nullptr;
    }
    return item;
}

void PythonDocParseCallbacks::call(const ElementDescriptor& element, Slot slot, PyObject* callable,
                                   PyObject* const* args, std::size_t nargs)
{
    PyObject* result = nullptr;
    bool argumentsMade = true;
    for (std::size_t i = 0; i < nargs; ++i)
        argumentsMade = argumentsMade && args[i];
    if (argumentsMade)
        result = cbase::callInterpreter(PyObject_Vectorcall, callable, args, nargs, nullptr);
    if (result)
        release(result);
    else
        registerExceptionAsError(slot, element);
}

void PythonDocParseCallbacks::elementStart(const ElementDescriptor& element, const Attributes& attributes)
{
    PyObject* function = callable(element, start);
    if (!function)
        return;
    // Making the dict may start a collection, which runs Python code: through the guard, as every
    // call into the interpreter. Nothing inside throws a C++ exception.
    PyObject* dict = cbase::callInterpreter(attributesDict, attributes, attributes.dictOrder());
    PyObject* args[] = {elementName(element), dict};
    call(element, start, function, args, 2);
    release(dict);  // the callback may have put anything into it
    release(function);
}

void PythonDocParseCallbacks::elementText(const ElementDescriptor& container, std::string_view text)
{
    PyObject* function = callable(container, Slot::text);
    if (!function)
        return;
    PyObject* value = decodeText(text);
    PyObject* args[] = {elementName(container), value};
    call(container, Slot::text, function, args, 2);
    Py_XDECREF(value);  // a str: runs no Python code
    release(function);
}

void PythonDocParseCallbacks::elementEnd(const ElementDescriptor& element)
{
    PyObject* function = callable(element, end);
    if (!function)
        return;
    PyObject* args[] = {elementName(element)};
    call(element, end, function, args, 1);
    release(function);
}

}  // namespace xmldoc
