// The tokmatch module: constructors of token patterns, the pattern object type with `add` and
// `match`, the module's own node object type, the last-error accessors and the exception NoMatch.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <pthread.h>

#include <algorithm>
#include <new>
#include <string_view>
#include <vector>

#include "PyCSyntaxTreeNode.h"
#include "PythonNodeAdapter.h"
#include "TokenPatterns.h"

namespace tokmatch {

namespace {

using syntaxtree::PyCSyntaxTreeNode;
using syntaxtree::textToPython;

PyObject* NoMatchObject;

// Set while a match runs. Host node methods run in the middle of a match and must not start
// another one: the last-error state and the patterns' nesting count belong to the running match.
bool matchRunning = false;

// The lowest stack address that nested patterns may reach on this thread, whatever the
// interpreter's recursion limit: the rest of the stack stays for host node methods and the
// interpreter. Null when the thread's stack cannot be found.
const void* stackFloor() {
    thread_local const void* floor = [] () -> const void* {
        pthread_attr_t attributes;
        if (pthread_getattr_np(pthread_self(), &attributes) != 0) return nullptr;
        void* lowest = nullptr;
        std::size_t size = 0;
        int failed = pthread_attr_getstack(&attributes, &lowest, &size);
        pthread_attr_destroy(&attributes);
        if (failed || size == 0) return nullptr;
        std::size_t reserve = std::max(size / 4, std::min<std::size_t>(256 * 1024, size / 2));
        return static_cast<const char*>(lowest) + reserve;
    }();
    return floor;
}

struct PyTokenMatcher {
    PyObject_HEAD
    TokenMatcher* tokenMatcher;              // persistent; released with force by this object
    cbase::List<PyObject> referencedTokens;  // member pattern objects, one reference on each
};

PyObject* add(PyObject* self, PyObject* args);
PyObject* match(PyObject* self, PyObject* args);

PyMethodDef PyTokenMatcher_methods[] = {
    {"add", add, METH_VARARGS, nullptr},
    {"match", match, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

void PyTokenMatcher_del(PyObject* object) {
    auto* self = reinterpret_cast<PyTokenMatcher*>(object);
    // The pattern goes first: it may still look at its members, which the references below keep.
    if (self->tokenMatcher) self->tokenMatcher->free(true);
    self->referencedTokens.clear([](PyObject* member) { Py_DECREF(member); });
    self->referencedTokens.~List();
    PyObject_Free(object);
}

PyTypeObject PyTokenMatcherType = [] {
    PyTypeObject type{};
    PyVarObject head = {PyObject_HEAD_INIT(nullptr) 0};
    type.ob_base = head;
    type.tp_name = "TokenMatcher";
    type.tp_basicsize = sizeof(PyTokenMatcher);
    type.tp_dealloc = PyTokenMatcher_del;
    type.tp_getattro = PyObject_GenericGetAttr;
    type.tp_flags = Py_TPFLAGS_DEFAULT;
    type.tp_methods = PyTokenMatcher_methods;
    return type;
}();

bool isPattern(PyObject* object) { return PyObject_TypeCheck(object, &PyTokenMatcherType); }

TokenMatcher* nativeOf(PyObject* object) { return reinterpret_cast<PyTokenMatcher*>(object)->tokenMatcher; }

// A new pattern object without a pattern yet.
PyTokenMatcher* newPatternObject() {
    auto* self = PyObject_New(PyTokenMatcher, &PyTokenMatcherType);
    if (!self) return nullptr;
    self->tokenMatcher = nullptr;
    new (&self->referencedTokens) cbase::List<PyObject>();
    return self;
}

// Gives the object its pattern, made persistent: the object alone releases it.
PyObject* withPattern(PyTokenMatcher* self, TokenMatcher* pattern) {
    pattern->setPersistent();
    self->tokenMatcher = pattern;
    return reinterpret_cast<PyObject*>(self);
}

void reference(PyTokenMatcher* self, PyObject* member) { self->referencedTokens.append(Py_NewRef(member)); }

// The `nodeType` keyword: null when absent or None; any other keyword is ignored.
bool readNodeType(PyObject* kwargs, TextArg& nodeType) {
    nodeType.reset();
    if (!kwargs) return true;
    PyObject* value = PyDict_GetItemString(kwargs, "nodeType");
    if (!value || value == Py_None) return true;
    if (!PyUnicode_Check(value)) {
        PyErr_Format(PyExc_TypeError, "nodeType must be str, not %.200s", Py_TYPE(value)->tp_name);
        return false;
    }
    Py_ssize_t size;
    const char* data = PyUnicode_AsUTF8AndSize(value, &size);
    if (!data) return false;
    nodeType = std::string_view(data, static_cast<std::size_t>(size));
    return true;
}

TextArg optionalArg(const char* text) { return text ? TextArg(text) : TextArg(); }

template <class Kind>
PyObject* typedToken(PyObject* args, PyObject* kwargs, const char* format) {
    const char* type = nullptr;
    const char* constraint = nullptr;
    TextArg nodeType;
    if (!PyArg_ParseTuple(args, format, &type, &constraint) || !readNodeType(kwargs, nodeType)) return nullptr;
    PyTokenMatcher* self = newPatternObject();
    if (!self) return nullptr;
    return withPattern(self, new Kind(type, optionalArg(constraint), nodeType));
}

template <class Kind>
PyObject* memberListToken(PyObject* args, PyObject* kwargs, const char* function) {
    Py_ssize_t count = PyTuple_GET_SIZE(args);
    for (Py_ssize_t i = 0; i < count; ++i) {
        PyObject* member = PyTuple_GET_ITEM(args, i);
        if (!isPattern(member)) {
            PyErr_Format(PyExc_TypeError, "%s() argument %zd must be TokenMatcher, not %.200s", function, i + 1,
                         Py_TYPE(member)->tp_name);
            return nullptr;
        }
    }
    TextArg nodeType;
    if (!readNodeType(kwargs, nodeType)) return nullptr;
    PyTokenMatcher* self = newPatternObject();
    if (!self) return nullptr;
    cbase::List<TokenMatcher> members;
    for (Py_ssize_t i = 0; i < count; ++i) {
        PyObject* member = PyTuple_GET_ITEM(args, i);
        members.append(nativeOf(member));
        reference(self, member);
    }
    return withPattern(self, new Kind(members, nodeType));
}

template <class Kind>
PyObject* singleMemberToken(PyObject* args, PyObject* kwargs, const char* format) {
    PyObject* member = nullptr;
    TextArg nodeType;
    if (!PyArg_ParseTuple(args, format, &PyTokenMatcherType, &member) || !readNodeType(kwargs, nodeType))
        return nullptr;
    PyTokenMatcher* self = newPatternObject();
    if (!self) return nullptr;
    reference(self, member);
    return withPattern(self, new Kind(nativeOf(member), nodeType));
}

PyObject* PyTokenMatcher_Token(PyObject*, PyObject* args, PyObject* kwargs) {
    return typedToken<Token>(args, kwargs, "s|s:Token");
}

PyObject* PyTokenMatcher_LookupToken(PyObject*, PyObject* args, PyObject* kwargs) {
    return typedToken<LookupToken>(args, kwargs, "s|s:LookupToken");
}

PyObject* PyTokenMatcher_GroupToken(PyObject*, PyObject* args, PyObject* kwargs) {
    return memberListToken<GroupToken>(args, kwargs, "GroupToken");
}

PyObject* PyTokenMatcher_AlternativeToken(PyObject*, PyObject* args, PyObject* kwargs) {
    return memberListToken<AlternativeToken>(args, kwargs, "AlternativeToken");
}

PyObject* PyTokenMatcher_OptionalToken(PyObject*, PyObject* args, PyObject* kwargs) {
    return singleMemberToken<OptionalToken>(args, kwargs, "O!:OptionalToken");
}

PyObject* PyTokenMatcher_RepeatedToken(PyObject*, PyObject* args, PyObject* kwargs) {
    return singleMemberToken<RepeatedToken>(args, kwargs, "O!:RepeatedToken");
}

PyObject* PyTokenMatcher_WarningToken(PyObject*, PyObject* args, PyObject* kwargs) {
    const char* warning = nullptr;
    TextArg nodeType;  // read like everywhere else, but a warning makes no node
    if (!PyArg_ParseTuple(args, "s:WarningToken", &warning) || !readNodeType(kwargs, nodeType)) return nullptr;
    PyTokenMatcher* self = newPatternObject();
    if (!self) return nullptr;
    return withPattern(self, new WarningToken(warning));
}

PyObject* PyTokenMatcher_InvalidToken(PyObject*, PyObject* args, PyObject* kwargs) {
    TextArg nodeType;
    if (!PyArg_ParseTuple(args, ":InvalidToken") || !readNodeType(kwargs, nodeType)) return nullptr;
    PyTokenMatcher* self = newPatternObject();
    if (!self) return nullptr;
    return withPattern(self, new InvalidToken());
}

PyObject* textOrNone(TextArg text) { return text ? textToPython(*text) : Py_NewRef(Py_None); }

PyObject* PyTokenMatcher_getLastMatchErrorMessage(PyObject*, PyObject*, PyObject*) {
    return textOrNone(TokenMatcher::getLastMatchErrorMessage());
}

PyObject* PyTokenMatcher_getLastMatchErrorNodeId(PyObject*, PyObject*, PyObject*) {
    return textOrNone(TokenMatcher::getLastMatchErrorNodeId());
}

PyObject* add(PyObject* object, PyObject* args) {
    auto* self = reinterpret_cast<PyTokenMatcher*>(object);
    if (!self->tokenMatcher->canAdd()) Py_RETURN_NONE;  // patterns without members ignore add
    PyObject* member = nullptr;
    if (!PyArg_ParseTuple(args, "O:add", &member)) return nullptr;
    if (!isPattern(member)) {
        PyErr_Format(PyExc_TypeError, "add() argument must be TokenMatcher, not %.200s", Py_TYPE(member)->tp_name);
        return nullptr;
    }
    reference(self, member);
    self->tokenMatcher->add(nativeOf(member));
    Py_RETURN_NONE;
}

// The bytes of a str (UTF-8; characters that came from undecodable bytes go back to those bytes)
// or of a bytes object, borrowed from the object: the caller holds it for as long as it uses the
// text. A str whose text needs an encoded copy gets one appended to `copies`.
bool borrowText(PyObject* object, std::string_view& text, std::vector<PyObject*>& copies) {
    const char* data;
    Py_ssize_t size;
    if (PyUnicode_Check(object)) {
        data = PyUnicode_AsUTF8AndSize(object, &size);
        if (!data) {
            if (!PyErr_ExceptionMatches(PyExc_UnicodeEncodeError)) return false;
            PyErr_Clear();
            PyObject* encoded = PyUnicode_AsEncodedString(object, "utf-8", "surrogateescape");
            if (!encoded) return false;
            copies.push_back(encoded);
            data = PyBytes_AS_STRING(encoded);
            size = PyBytes_GET_SIZE(encoded);
        }
    } else if (PyBytes_Check(object)) {
        data = PyBytes_AS_STRING(object);
        size = PyBytes_GET_SIZE(object);
    } else {
        PyErr_Format(PyExc_TypeError, "token texts must be str or bytes, not %.200s", Py_TYPE(object)->tp_name);
        return false;
    }
    text = std::string_view(data, static_cast<std::size_t>(size));
    return true;
}

void release(std::vector<PyObject*>& objects) {
    for (PyObject* object : objects) Py_DECREF(object);
    objects.clear();
}

// The tokens of one match as a chain of ActualToken over the caller's strings. The strings are
// held for the whole match, so that the texts stay valid even when host node methods change the
// containers they came from.
class TokenChain {
public:
    TokenChain() = default;
    TokenChain(const TokenChain&) = delete;
    TokenChain& operator=(const TokenChain&) = delete;
    ~TokenChain() {
        for (const Objects& objects : objects_) {
            Py_XDECREF(objects.type);
            Py_XDECREF(objects.text);
            Py_XDECREF(objects.id);
        }
        release(copies_);
    }

    // Reads the sequence of (type, text[, id]) items; false with the interpreter's error set.
    bool read(PyObject* sequence) {
        Py_ssize_t count = PySequence_Size(sequence);
        if (count < 0) return false;
        tokens_.reserve(static_cast<std::size_t>(count));
        objects_.reserve(static_cast<std::size_t>(count));
        for (Py_ssize_t i = 0; i < count; ++i) {
            PyObject* item = PySequence_GetItem(sequence, i);
            if (!item) return false;
            bool ok = readToken(item);
            Py_DECREF(item);
            if (!ok) return false;
        }
        for (std::size_t i = 1; i < tokens_.size(); ++i) tokens_[i - 1].next = &tokens_[i];
        return true;
    }

    const ActualToken* first() const { return tokens_.empty() ? nullptr : tokens_.data(); }

    // The tokens from `from` to the end, as tuples of the caller's own strings.
    PyObject* remaining(const ActualToken* from) const {
        std::size_t start = from ? static_cast<std::size_t>(from - tokens_.data()) : tokens_.size();
        PyObject* list = PyList_New(static_cast<Py_ssize_t>(tokens_.size() - start));
        if (!list) return nullptr;
        for (std::size_t i = start; i < tokens_.size(); ++i) {
            const Objects& token = objects_[i];
            PyObject* tuple = token.id ? PyTuple_Pack(3, token.type, token.text, token.id)
                                       : PyTuple_Pack(2, token.type, token.text);
            if (!tuple) {
                Py_DECREF(list);
                return nullptr;
            }
            PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i - start), tuple);
        }
        return list;
    }

private:
    struct Objects {
        PyObject* type = nullptr;
        PyObject* text = nullptr;
        PyObject* id = nullptr;  // null when the item has two elements
    };

    bool readElement(PyObject* item, Py_ssize_t index, PyObject*& object, std::string_view& text) {
        object = PySequence_GetItem(item, index);
        return object && borrowText(object, text, copies_);
    }

    bool readToken(PyObject* item) {
        Py_ssize_t size = PySequence_Size(item);
        if (size < 0) return false;
        Objects& objects = objects_.emplace_back();  // released with the chain, also when incomplete
        ActualToken token;
        if (!readElement(item, 0, objects.type, token.type) || !readElement(item, 1, objects.text, token.text))
            return false;
        if (size > 2) {
            std::string_view id;
            if (!readElement(item, 2, objects.id, id)) return false;
            token.id = id;
        }
        tokens_.push_back(token);
        return true;
    }

    std::vector<ActualToken> tokens_;
    std::vector<Objects> objects_;   // the strings of each token, one reference on each
    std::vector<PyObject*> copies_;  // encoded copies of texts, one reference on each
};

// The start texts of a match, each compared without regard to case, held like the tokens.
class StartTexts {
public:
    StartTexts() = default;
    StartTexts(const StartTexts&) = delete;
    StartTexts& operator=(const StartTexts&) = delete;
    ~StartTexts() {
        release(held_);
        release(copies_);
    }

    bool read(PyObject* sequence) {
        Py_ssize_t count = PySequence_Size(sequence);
        if (count < 0) return false;
        for (Py_ssize_t i = 0; i < count; ++i) {
            PyObject* item = PySequence_GetItem(sequence, i);
            if (!item) return false;
            held_.push_back(item);
            std::string_view text;
            if (!borrowText(item, text, copies_)) return false;
            texts_.push_back(text);
        }
        return true;
    }

    bool contains(std::string_view text) const {
        return std::any_of(texts_.begin(), texts_.end(),
                           [text](std::string_view start) { return strcmp_nocase(text, start) == 0; });
    }

private:
    std::vector<std::string_view> texts_;
    std::vector<PyObject*> held_;
    std::vector<PyObject*> copies_;
};

class RunningMatch {
public:
    RunningMatch() { matchRunning = true; }
    ~RunningMatch() { matchRunning = false; }
    RunningMatch(const RunningMatch&) = delete;
    RunningMatch& operator=(const RunningMatch&) = delete;
};

PyObject* warningsToPython(const Warnings& warnings) {
    PyObject* list = PyList_New(static_cast<Py_ssize_t>(warnings.length()));
    if (!list) return nullptr;
    Py_ssize_t i = 0;
    for (const Warning* warning : warnings) {
        PyObject* tokenId = textOrNone(warning->tokenId);
        PyObject* message = tokenId ? textToPython(warning->message) : nullptr;
        PyObject* tuple = message ? PyTuple_Pack(2, tokenId, message) : nullptr;
        Py_XDECREF(tokenId);
        Py_XDECREF(message);
        if (!tuple) {
            Py_DECREF(list);
            return nullptr;
        }
        PyList_SET_ITEM(list, i++, tuple);
    }
    return list;
}

PyObject* match(PyObject* object, PyObject* args) {
    auto* self = reinterpret_cast<PyTokenMatcher*>(object);
    PyObject* sequence = nullptr;
    PyObject* rootNode = Py_None;
    PyObject* tokenTexts = Py_None;
    if (!PyArg_ParseTuple(args, "O|OO:match", &sequence, &rootNode, &tokenTexts)) return nullptr;
    if (matchRunning) {
        PyErr_SetString(PyExc_RuntimeError, "match cannot be started while another match is running");
        return nullptr;
    }
    RunningMatch running;

    TokenChain chain;
    if (!chain.read(sequence)) return nullptr;
    StartTexts startTexts;
    bool withStartTexts = tokenTexts != Py_None;
    if (withStartTexts && !startTexts.read(tokenTexts)) return nullptr;

    syntaxtree::Node* root = nullptr;
    PythonNodeAdapter* adapter = nullptr;
    if (rootNode != Py_None) {
        if (PyCSyntaxTreeNode::check(rootNode))
            root = reinterpret_cast<PyCSyntaxTreeNode*>(rootNode)->actualNode;
        else
            root = adapter = PythonNodeAdapter::create(rootNode);
    }

    TokenMatcher::setLastErrorMessage({}, {});
    Warnings warnings;
    MatchContext context(warnings, Py_GetRecursionLimit(), stackFloor());
    TokenMatcher* pattern = self->tokenMatcher;
    int result = 0;
    const ActualToken* rest = nullptr;
    if (!withStartTexts) {
        result = pattern->match(chain.first(), root, rest, context);
    } else {
        // The pattern runs at every token that has one of the start texts, up to the first
        // failure; the tokens between are skipped, so that nothing remains after a success.
        const ActualToken* token = chain.first();
        while (token) {
            if (!startTexts.contains(token->text)) {
                token = token->next;
                continue;
            }
            const ActualToken* after = token;
            result = pattern->match(token, root, after, context);
            if (result != 0) break;
            token = after != token ? after : token->next;
        }
    }
    if (adapter) adapter->deleteNode();

    if (context.aborted()) {
        PyErr_SetString(PyExc_RecursionError, "maximum recursion depth exceeded while matching tokens");
        return nullptr;
    }
    if (result != 0) {
        TextArg message = TokenMatcher::getLastMatchErrorMessage();
        if (!message) {
            PyErr_SetNone(NoMatchObject);
            return nullptr;
        }
        PyObject* value = textToPython(*message);
        if (value) {
            PyErr_SetObject(NoMatchObject, value);
            Py_DECREF(value);
        }
        return nullptr;
    }
    PyObject* remaining = chain.remaining(rest);
    PyObject* warningList = remaining ? warningsToPython(warnings) : nullptr;
    PyObject* answer = warningList ? PyTuple_Pack(2, remaining, warningList) : nullptr;
    Py_XDECREF(remaining);
    Py_XDECREF(warningList);
    return answer;
}

constexpr int anyArguments = METH_VARARGS | METH_KEYWORDS;

template <PyObject* (*function)(PyObject*, PyObject*, PyObject*)>
constexpr PyCFunction withKeywords() {
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function));
}

PyMethodDef tokmatchMethods[] = {
    {"cSyntaxTreeNode", withKeywords<PyCSyntaxTreeNode::new_>(), anyArguments, nullptr},
    {"Token", withKeywords<PyTokenMatcher_Token>(), anyArguments, nullptr},
    {"LookupToken", withKeywords<PyTokenMatcher_LookupToken>(), anyArguments, nullptr},
    {"GroupToken", withKeywords<PyTokenMatcher_GroupToken>(), anyArguments, nullptr},
    {"AlternativeToken", withKeywords<PyTokenMatcher_AlternativeToken>(), anyArguments, nullptr},
    {"OptionalToken", withKeywords<PyTokenMatcher_OptionalToken>(), anyArguments, nullptr},
    {"RepeatedToken", withKeywords<PyTokenMatcher_RepeatedToken>(), anyArguments, nullptr},
    {"WarningToken", withKeywords<PyTokenMatcher_WarningToken>(), anyArguments, nullptr},
    {"InvalidToken", withKeywords<PyTokenMatcher_InvalidToken>(), anyArguments, nullptr},
    {"getLastMatchErrorMessage", withKeywords<PyTokenMatcher_getLastMatchErrorMessage>(), anyArguments, nullptr},
    {"getLastMatchErrorNodeId", withKeywords<PyTokenMatcher_getLastMatchErrorNodeId>(), anyArguments, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef tokmatchModule = {
    PyModuleDef_HEAD_INIT, "tokmatch", nullptr, -1, tokmatchMethods, nullptr, nullptr, nullptr, nullptr,
};

}  // namespace

}  // namespace tokmatch

PyMODINIT_FUNC PyInit_tokmatch() {
    using namespace tokmatch;
    if (syntaxtree::PyCSyntaxTreeNode::ready() < 0 || PyType_Ready(&PyTokenMatcherType) < 0 ||
        PythonNodeAdapter::ready() < 0)
        return nullptr;
    PyObject* module = PyModule_Create(&tokmatchModule);
    if (!module) return nullptr;
    NoMatchObject = PyErr_NewException("tokmatch.NoMatch", nullptr, nullptr);
    if (!NoMatchObject || PyModule_AddObjectRef(module, "NoMatch", NoMatchObject) < 0) {
        Py_DECREF(module);
        return nullptr;
    }
    return module;
}
