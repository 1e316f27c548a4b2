#include "PyCSyntaxTreeNode.h"

#include "NativeErrors.h"

namespace syntaxtree {

namespace {

void dealloc(PyObject* object) {
    auto* self = reinterpret_cast<PyCSyntaxTreeNode*>(object);
    // The pin is always given back: a node that still has a parent stays with its tree, a
    // detached node without other pins is released.
    if (self->actualNode) self->actualNode->dereference();
    PyObject_Free(object);
}

// The attribute name as UTF-8 bytes, or an empty view for a name without a UTF-8 form (a lone
// surrogate), which is none of the attributes. False, with the Python error set, on any other
// failure.
bool nameBytes(PyObject* nameObject, std::string_view& name) {
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(nameObject, &size);
    if (!data) {
        if (!PyErr_ExceptionMatches(PyExc_UnicodeEncodeError)) return false;
        PyErr_Clear();
    }
    // The whole name is compared, length included: "type\0x" is not "type".
    name = data ? std::string_view(data, static_cast<size_t>(size)) : std::string_view();
    return true;
}

bool isAttribute(std::string_view name) {
    return name == "type" || name == "text" || name == "tokenId" || name == "firstChild" ||
           name == "nextChild";
}

PyObject* getattro(PyObject* object, PyObject* nameObject) {
    cSyntaxTreeNode* node = reinterpret_cast<PyCSyntaxTreeNode*>(object)->actualNode;
    std::string_view name;
    if (!nameBytes(nameObject, name)) return nullptr;
    if (name == "type") return textToPython(node->getType());
    if (name == "text") return textToPython(node->getText());
    if (name == "tokenId") return textToPython(node->getTokenId());
    if (name == "firstChild") return PyCSyntaxTreeNode::wrap(node->firstChild());
    if (name == "nextChild") return PyCSyntaxTreeNode::wrap(node->nextChild());
    PyErr_SetObject(PyExc_AttributeError, nameObject);
    return nullptr;
}

// Assigning or deleting (value null) one of the attributes fails as for a read-only attribute of
// a built-in type, in CPython's words; any other name goes the generic way (no such attribute).
int setattro(PyObject* object, PyObject* nameObject, PyObject* value) {
    std::string_view name;
    if (!nameBytes(nameObject, name)) return -1;
    if (isAttribute(name)) {
        PyErr_Format(PyExc_AttributeError, "attribute '%U' of '%.100s' objects is not writable",
                     nameObject, Py_TYPE(object)->tp_name);
        return -1;
    }
    return PyObject_GenericSetAttr(object, nameObject, value);
}

PyTypeObject nodeType = [] {
    PyTypeObject type{};
    PyVarObject head = {PyObject_HEAD_INIT(nullptr) 0};
    type.ob_base = head;
    type.tp_name = "cSyntaxTreeNode";
    type.tp_basicsize = sizeof(PyCSyntaxTreeNode);
    type.tp_itemsize = 0;
    type.tp_dealloc = dealloc;
    type.tp_getattro = getattro;
    type.tp_setattro = setattro;
    type.tp_flags = Py_TPFLAGS_DEFAULT;
    return type;
}();

// An object for a node the caller has pinned on its behalf; null when none could be made.
PyObject* wrapPinned(cSyntaxTreeNode* node) {
    auto* self = PyObject_New(PyCSyntaxTreeNode, &nodeType);
    if (!self) return nullptr;
    self->actualNode = node;
    return reinterpret_cast<PyObject*>(self);
}

}  // namespace

PyObject* textToPython(std::string_view bytes) {
    return PyUnicode_DecodeUTF8(bytes.data(), static_cast<Py_ssize_t>(bytes.size()), "surrogateescape");
}

int PyCSyntaxTreeNode::ready() { return PyType_Ready(&nodeType); }

bool PyCSyntaxTreeNode::check(PyObject* object) { return PyObject_TypeCheck(object, &nodeType); }

PyObject* PyCSyntaxTreeNode::wrap(cSyntaxTreeNode* node) {
    if (!node) Py_RETURN_NONE;
    node->reference();
    PyObject* self = wrapPinned(node);
    if (!self) node->dereference();
    return self;
}

PyObject* PyCSyntaxTreeNode::new_(PyObject*, PyObject* args, PyObject*) {
    const char* type = nullptr;
    const char* text = nullptr;
    const char* tokenId = nullptr;
    if (!PyArg_ParseTuple(args, "s|ss:cSyntaxTreeNode", &type, &text, &tokenId)) return nullptr;
    auto arg = [](const char* s) { return s ? TextArg(s) : TextArg(); };
    cSyntaxTreeNode* node = nullptr;
    if (!cbase::runNative([&] { node = cSyntaxTreeNode::create(arg(type), arg(text), arg(tokenId)); })) {
        return nullptr;
    }
    // The node is pinned by its object; without an object it goes again at once.
    node->reference();
    PyObject* self = wrapPinned(node);
    if (!self) node->dereference();
    return self;
}

}  // namespace syntaxtree
