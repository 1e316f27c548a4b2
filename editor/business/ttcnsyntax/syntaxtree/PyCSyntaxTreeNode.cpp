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

cSyntaxTreeNode* nodeOf(PyObject* object) { return reinterpret_cast<PyCSyntaxTreeNode*>(object)->actualNode; }

PyObject* getType(PyObject* object, void*) { return textToPython(nodeOf(object)->getType()); }
PyObject* getText(PyObject* object, void*) { return textToPython(nodeOf(object)->getText()); }
PyObject* getTokenId(PyObject* object, void*) { return textToPython(nodeOf(object)->getTokenId()); }
PyObject* getFirstChild(PyObject* object, void*) { return PyCSyntaxTreeNode::wrap(nodeOf(object)->firstChild()); }
PyObject* getNextChild(PyObject* object, void*) { return PyCSyntaxTreeNode::wrap(nodeOf(object)->nextChild()); }

// The five attributes, read-only: the type holds them as descriptors without a setter, so the
// generic setattr that the type inherits refuses to assign or delete them on every path
// (object.__setattr__ included) in CPython's own words, as for a read-only attribute of a
// built-in type. Reading goes through getattro below, which knows no other names.
PyGetSetDef attributes[] = {
    {"type", getType, nullptr, nullptr, nullptr},
    {"text", getText, nullptr, nullptr, nullptr},
    {"tokenId", getTokenId, nullptr, nullptr, nullptr},
    {"firstChild", getFirstChild, nullptr, nullptr, nullptr},
    {"nextChild", getNextChild, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Only the five attributes can be read, each by its whole name; any other name (__class__ and the
// other names the type inherits too) is no attribute, with the name itself as the message.
PyObject* getattro(PyObject* object, PyObject* nameObject) {
    if (!PyUnicode_Check(nameObject)) {  // only type(node).__getattribute__ lets one through
        PyErr_Format(PyExc_TypeError, "attribute name must be string, not '%.200s'", Py_TYPE(nameObject)->tp_name);
        return nullptr;
    }
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(nameObject, &size);
    if (!data) {
        // A name without a UTF-8 form (a lone surrogate) is none of the attributes.
        if (!PyErr_ExceptionMatches(PyExc_UnicodeEncodeError)) return nullptr;
        PyErr_Clear();
    }
    // The whole name is compared, length included: "type\0x" is not "type".
    const std::string_view name = data ? std::string_view(data, static_cast<size_t>(size)) : std::string_view();
    for (const PyGetSetDef* attribute = attributes; attribute->name; ++attribute) {
        if (name == attribute->name) return attribute->get(object, nullptr);
    }
    PyErr_SetObject(PyExc_AttributeError, nameObject);
    return nullptr;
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
    type.tp_getset = attributes;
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
