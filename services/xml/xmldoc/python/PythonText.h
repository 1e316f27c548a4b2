// Texts handed to Python: str decoded from UTF-8, with undecodable bytes kept as surrogate
// escapes, so that no byte of a document is lost and no decoding error is raised. Made through
// the guard, as every object a parse makes (see InterpreterCalls.h).
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "InterpreterCalls.h"

#include <string_view>

namespace xmldoc {

inline PyObject* decodeText(std::string_view text)
{
    return cbase::callInterpreter(PyUnicode_DecodeUTF8, text.data(), static_cast<Py_ssize_t>(text.size()),
                                  "surrogateescape");
}

}  // namespace xmldoc
