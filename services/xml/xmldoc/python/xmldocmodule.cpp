// The xmldoc module: reads the workbench's XML documents, validated against the compiled
// document types, and calls Python callbacks chosen per element name.
//
//   xmldoc.parse(dtdName, callbacks, fileName, flags) -> warnings (str, one per line)
//
// callbacks maps element names to sequences of up to three callables (start, text, end):
// start(elementName, attributes), text(elementName, text), end(elementName). Errors raise
// xmldoc.ParseError with one message per line; an exception raised by a callback propagates.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "Dict.h"
#include "DocParser.h"
#include "DtdTables.h"
#include "ErrorManager.h"
#include "InterpreterCalls.h"
#include "NativeErrors.h"
#include "PythonDocParseCallbacks.h"
#include "PythonText.h"
#include "Validation.h"

#include <memory>
#include <optional>

namespace xmldoc {

namespace {

PyObject* ParseErrorObject = nullptr;

// Document type name -> compiled tables, filled at module initialisation.
cbase::Dict<const DtdDescriptor>& dtdMapping()
{
    static cbase::Dict<const DtdDescriptor> mapping;
    return mapping;
}

// Argument converter for "O&": a dict whose keys are all str becomes a Dict of its values
// (borrowed). Supports cleanup when a later argument fails.
int dictFromPyDict(PyObject* pyDict, void* dictAddr)
{
    auto** result = static_cast<PythonCallbackDict**>(dictAddr);
    if (!pyDict) {  // cleanup after a later argument failed
        delete *result;
        *result = nullptr;
        return 0;
    }
    if (!PyDict_Check(pyDict)) {
        cbase::callInterpreter(PyErr_SetString, PyExc_TypeError, "object is not a dictionary");
        return 0;
    }
    Py_ssize_t pos = 0;
    PyObject* key;
    PyObject* value;
    while (PyDict_Next(pyDict, &pos, &key, &value)) {
        if (!PyUnicode_Check(key)) {
            cbase::callInterpreter(PyErr_SetString, PyExc_TypeError, "key in dictionary is not a string");
            return 0;
        }
    }
    const bool converted = cbase::runNative([&] {
        auto dict = std::make_unique<PythonCallbackDict>();
        pos = 0;
        while (PyDict_Next(pyDict, &pos, &key, &value)) {
            Py_ssize_t size;
            const char* text = cbase::callInterpreter(PyUnicode_AsUTF8AndSize, key, &size);
            if (!text) {  // lone surrogates: no element bears such a name
                PyErr_Clear();
                continue;
            }
            dict->put(std::string_view(text, static_cast<std::size_t>(size)), value);
        }
        *result = dict.release();
    });
    return converted ? Py_CLEANUP_SUPPORTED | 1 : 0;
}

// Reads the document with the callbacks, reporting to `errorManager`, the parse's own: the
// warnings, or null with the exception set.
PyObject* parseWith(const DtdDescriptor& dtd, PythonDocParseCallbacks& callbacks, ErrorManager& errorManager,
                    const char* fileName, int flags)
{
    DocParser parser(&errorManager, &callbacks);
    const int rc = parser.parse(dtd, fileName, flags);
    if (rc == PARSE_CALLBACK_ERROR && PyErr_Occurred())
        return nullptr;  // a callback raised: its exception wins over the messages
    if (rc == PARSE_OK)
        return decodeText(errorManager.warnings().view());
    PyObject* errors = decodeText(errorManager.errors().view());
    if (errors) {
        cbase::callInterpreter(PyErr_SetObject, ParseErrorObject, errors);
        Py_DECREF(errors);  // a str: runs no Python code
    }
    return nullptr;
}

PyObject* xmldoc_parse(PyObject*, PyObject* args)
{
    const char* dtdName;
    PythonCallbackDict* converted = nullptr;
    const char* fileName;
    int flags;
    if (!cbase::callInterpreter(PyArg_ParseTuple, args, "sO&si:parse", &dtdName, dictFromPyDict, &converted,
                                &fileName, &flags))
        return nullptr;
    std::unique_ptr<PythonCallbackDict> callbackDict(converted);
    const DtdDescriptor* dtd = dtdMapping().get(dtdName);
    if (!dtd) {
        cbase::callInterpreter(PyErr_SetString, PyExc_ValueError, "unknown DTD");
        return nullptr;
    }
    // The parse's messages: only its reader, its checks and its callbacks are handed the manager.
    // Made inside the guard, as its buffers take memory.
    std::optional<ErrorManager> errorManager;
    // Its references go back once the parse is over, however it ended, outside every destructor:
    // dropping one may run a finalizer, which may end the thread.
    std::optional<PythonDocParseCallbacks> callbacks;
    PyObject* result = nullptr;
    cbase::runNative([&] {
        errorManager.emplace();
        callbacks.emplace(*dtd, *callbackDict, *errorManager);
        callbackDict.reset();
        result = parseWith(*dtd, *callbacks, *errorManager, fileName, flags);
    });
    if (callbacks)
        callbacks->releaseReferences();
    return result;
}

PyMethodDef xmldoc_functions[] = {
    {"parse", xmldoc_parse, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef xmldocModule = {
    PyModuleDef_HEAD_INIT, "xmldoc", nullptr, -1, xmldoc_functions, nullptr, nullptr, nullptr, nullptr,
};

}  // namespace

}  // namespace xmldoc

PyMODINIT_FUNC PyInit_xmldoc()
{
    using namespace xmldoc;
    if (!cbase::runNative([] {
            for (const DocumentType& type : documentTypes)  // put replaces: no harm when filled before
                dtdMapping().put(type.name, type.dtd);
        }))
        return nullptr;

    PyObject* module = PyModule_Create(&xmldocModule);
    if (!module)
        return nullptr;
    if (!ParseErrorObject) {
        ParseErrorObject = PyErr_NewException("xmldoc.ParseError", nullptr, nullptr);
        if (!ParseErrorObject) {
            Py_DECREF(module);
            return nullptr;
        }
    }
    if (PyModule_AddObjectRef(module, "ParseError", ParseErrorObject) < 0
        || PyModule_AddIntConstant(module, "PARSE_STRICT", PARSE_STRICT) < 0
        || PyModule_AddIntConstant(module, "PARSE_IGNORE_WRONG_ATTRIBUTES", PARSE_IGNORE_WRONG_ATTRIBUTES) < 0
        || PyModule_AddIntConstant(module, "PARSE_IGNORE_UNKNOWN_ATTRIBUTES", PARSE_IGNORE_UNKNOWN_ATTRIBUTES) < 0
        || PyModule_AddIntConstant(module, "PARSE_IGNORE_WRONG_ELEMENTS", PARSE_IGNORE_WRONG_ELEMENTS) < 0) {
        Py_DECREF(module);
        return nullptr;
    }
    return module;
}
