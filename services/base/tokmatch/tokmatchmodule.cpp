// The tokmatch module: constructors of token patterns, the pattern object type with `add` and
// `match`, the module's own node object type, the last-error accessors and the exception NoMatch.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <algorithm>
#include <memory>
#include <new>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "PyCSyntaxTreeNode.h"
#include "PyRef.h"
#include "PythonNodeAdapter.h"
#include "TokenPatterns.h"

namespace tokmatch {

namespace {

using syntaxtree::PyCSyntaxTreeNode;
using syntaxtree::textToPython;

PyObject* NoMatchObject;

// Set while a match runs on this thread: host node methods, which run in the middle of a match,
// must not start another one on it. A match on another thread may run meanwhile (while a host
// node method of this one gives up the interpreter): every match keeps its failures to itself.
thread_local bool matchRunning = false;

// What a C++ exception that ends a function of the module becomes.
enum class Failure { noMemory, overflow, interrupted, other };

// Sets the Python error for what a handler caught. Called once the handler is left: making the
// exception object may start a collection, which may end the thread (see InterpreterCalls.h).
[[gnu::cold, gnu::noinline]] void raiseCaught(const cbase::Caught<Failure>& caught) {
    switch (caught.kind()) {
    case Failure::noMemory:
        callInterpreter(PyErr_NoMemory);
        break;
    case Failure::overflow:
        callInterpreter(PyErr_SetString, PyExc_OverflowError, caught.text());
        break;
    case Failure::interrupted:  // the host's exception is set
        break;
    case Failure::other:
        callInterpreter(PyErr_SetString, PyExc_RuntimeError, caught.text());
        break;
    }
}

// Runs `body`, keeping in `caught` the C++ exception that ends it, if any. Exhausted memory is to
// become MemoryError, a size beyond what the native records can hold OverflowError, and anything
// else RuntimeError, but for a match that a host node method's exception ended (MatchInterrupted),
// which raises that exception. The forced unwind of a thread that the interpreter ends passes (see
// InterpreterCalls.h).
template <class Body>
[[gnu::always_inline]] inline void runCatching(cbase::Caught<Failure>& caught, Body&& body) {
    try {
        body();
    } catch (const std::bad_alloc&) {
        caught.keep(Failure::noMemory);
    } catch (const std::length_error& error) {
        caught.keep(Failure::overflow, error.what());
    } catch (const MatchInterrupted&) {
        caught.keep(Failure::interrupted);
    } catch (const std::exception& error) {
        caught.keep(Failure::other, error.what());
    }
}

// A function of the module run so that no C++ exception reaches the interpreter (see
// runCatching()). Once the function is over, the last references that its destructors let go of
// are given back (see PyRef.h).
template <auto function>
struct Guarded;

template <class... Args, PyObject* (*function)(Args...)>
struct Guarded<function> {
    static PyObject* call(Args... args) {
        PyObject* result = nullptr;
        cbase::Caught<Failure> caught;  // the handlers only keep what they caught
        runCatching(caught, [&] { result = function(args...); });
        if (caught) raiseCaught(caught);
        releaseDeferred();
        return result;
    }
};

// The entry of a function (with or without keywords) in a method table, guarded.
template <auto function>
PyCFunction entry() {
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&Guarded<function>::call));
}

// A pattern object. Patterns may contain themselves, so the objects that may hold members take part
// in the cycle collector, which visits the members' objects and, once nothing outside reaches a
// cycle, clears its objects in any order. Python code may still run while it does (a finalizer
// that an object's release runs, with a weak reference made during finalization) and reach an
// object of the cycle, cleared or not: so clearing an object only makes its pattern let go of the
// members (a cleared group or alternative has none, a cleared optional or repeated pattern a member
// that matches nothing), and each pattern is released with its own object, when no pattern points
// to it any more. A match running through a pattern (on another thread, or suspended on a greenlet)
// keeps the collector from clearing it: a later collection does.
struct PyTokenMatcher {
    PyObject_HEAD
    TokenMatcher* tokenMatcher;              // persistent; released by this object
    cbase::List<PyObject> referencedTokens;  // member pattern objects, one reference on each
    PyTokenMatcher* nextToRelease;           // while released: the next object in releaseQueue
};

// Pattern objects being released whose members are still to be let go. Letting go of a member
// may release it in turn; it then joins this queue instead of being released inside its
// container's release, so that releasing a deeply nested pattern keeps the stack flat.
thread_local PyTokenMatcher* releaseQueue = nullptr;
thread_local bool releasing = false;

PyObject* add(PyObject* self, PyObject* args);
PyObject* match(PyObject* self, PyObject* args);

PyMethodDef PyTokenMatcher_methods[] = {
    {"add", entry<add>(), METH_VARARGS, nullptr},
    {"match", entry<match>(), METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

void dropReference(PyObject* member) { Py_DECREF(member); }

// The pattern goes first: no other pattern points to it, and it looks at no member.
void PyTokenMatcher_del(PyObject* object) {
    PyObject_GC_UnTrack(object);
    auto* self = reinterpret_cast<PyTokenMatcher*>(object);
    if (self->tokenMatcher) self->tokenMatcher->freeAlone();  // null when its making failed
    self->nextToRelease = releaseQueue;
    releaseQueue = self;
    if (releasing) return;  // the release further out goes on with it
    releasing = true;
    while (PyTokenMatcher* next = releaseQueue) {
        releaseQueue = next->nextToRelease;
        next->referencedTokens.clear(dropReference);
        next->referencedTokens.~List();
        PyObject_GC_Del(next);
    }
    releasing = false;
}

int PyTokenMatcher_traverse(PyObject* object, visitproc visit, void* arg) {
    for (PyObject* member : reinterpret_cast<PyTokenMatcher*>(object)->referencedTokens) Py_VISIT(member);
    return 0;
}

// Breaks a cycle that nothing outside reaches, unless a match runs through the pattern. The pattern
// lets go of its members before the object does, and the object of their references once it holds
// none of them: a member that goes releases the patterns only it reaches, through the queue.
int PyTokenMatcher_clear(PyObject* object) {
    auto* self = reinterpret_cast<PyTokenMatcher*>(object);
    if (!self->tokenMatcher->clearMembers()) return 0;
    cbase::List<PyObject> members(std::move(self->referencedTokens));
    members.clear(dropReference);
    return 0;
}

PyTypeObject PyTokenMatcherType = [] {
    PyTypeObject type{};
    PyVarObject head = {PyObject_HEAD_INIT(nullptr) 0};
    type.ob_base = head;
    type.tp_name = "TokenMatcher";
    type.tp_basicsize = sizeof(PyTokenMatcher);
    type.tp_dealloc = PyTokenMatcher_del;
    type.tp_getattro = PyObject_GenericGetAttr;
    type.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC;
    type.tp_traverse = PyTokenMatcher_traverse;
    type.tp_clear = PyTokenMatcher_clear;
    type.tp_methods = PyTokenMatcher_methods;
    return type;
}();

bool isPattern(PyObject* object) { return PyObject_TypeCheck(object, &PyTokenMatcherType); }

TokenMatcher* nativeOf(PyObject* object) { return reinterpret_cast<PyTokenMatcher*>(object)->tokenMatcher; }

// A new pattern object holding the pattern that `make` gives for it, made persistent: the object
// alone releases it. `make` may also take references on members for the object. Making the object
// may start a collection, whose finalizers may wait: through the guard. The collector sees the
// object once it is whole, and only if it may ever hold a member: a pattern without members is
// never part of a cycle.
template <class Make>
PyObject* newPattern(Make make) {
    auto* self = callInterpreter([] { return PyObject_GC_New(PyTokenMatcher, &PyTokenMatcherType); });
    if (!self) return nullptr;
    self->tokenMatcher = nullptr;
    new (&self->referencedTokens) cbase::List<PyObject>();
    PyRef owner(reinterpret_cast<PyObject*>(self));  // released again if `make` throws
    TokenMatcher* pattern = make(self);
    pattern->setPersistent();
    self->tokenMatcher = pattern;
    if (pattern->canAdd() || !self->referencedTokens.empty()) PyObject_GC_Track(self);
    return owner.release();
}

void reference(PyTokenMatcher* self, PyObject* member) {
    self->referencedTokens.append(member);
    Py_INCREF(member);
}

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
    return newPattern([&](PyTokenMatcher*) { return new Kind(type, optionalArg(constraint), nodeType); });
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
    return newPattern([&](PyTokenMatcher* self) {
        cbase::List<TokenMatcher> members;
        for (Py_ssize_t i = 0; i < count; ++i) {
            PyObject* member = PyTuple_GET_ITEM(args, i);
            members.append(nativeOf(member));
            reference(self, member);
        }
        return new Kind(members, nodeType);
    });
}

template <class Kind>
PyObject* singleMemberToken(PyObject* args, PyObject* kwargs, const char* format) {
    PyObject* member = nullptr;
    TextArg nodeType;
    if (!PyArg_ParseTuple(args, format, &PyTokenMatcherType, &member) || !readNodeType(kwargs, nodeType))
        return nullptr;
    return newPattern([&](PyTokenMatcher* self) {
        reference(self, member);
        return new Kind(nativeOf(member), nodeType);
    });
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
    return newPattern([&](PyTokenMatcher*) { return new WarningToken(warning); });
}

PyObject* PyTokenMatcher_InvalidToken(PyObject*, PyObject* args, PyObject* kwargs) {
    TextArg nodeType;
    if (!PyArg_ParseTuple(args, ":InvalidToken") || !readNodeType(kwargs, nodeType)) return nullptr;
    return newPattern([](PyTokenMatcher*) { return new InvalidToken(); });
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
// text. A str whose text needs an encoded copy gets one appended to `copies`. The errors made on
// the way, the UTF-8 form and the copy are objects the interpreter makes: through the guard.
bool borrowText(PyObject* object, std::string_view& text, std::vector<PyRef>& copies) {
    const char* data;
    Py_ssize_t size;
    if (PyUnicode_Check(object)) {
        data = callInterpreter(PyUnicode_AsUTF8AndSize, object, &size);
        if (!data) {
            PyRef encoded(callInterpreter([object]() -> PyObject* {
                if (!PyErr_ExceptionMatches(PyExc_UnicodeEncodeError)) return nullptr;
                PyErr_Clear();
                return PyUnicode_AsEncodedString(object, "utf-8", "surrogateescape");
            }));
            if (!encoded) return false;
            data = PyBytes_AS_STRING(encoded.get());
            size = PyBytes_GET_SIZE(encoded.get());
            copies.push_back(std::move(encoded));
        }
    } else if (PyBytes_Check(object)) {
        data = PyBytes_AS_STRING(object);
        size = PyBytes_GET_SIZE(object);
    } else {
        callInterpreter(PyErr_Format, PyExc_TypeError, "token texts must be str or bytes, not %.200s",
                        Py_TYPE(object)->tp_name);
        return false;
    }
    text = std::string_view(data, static_cast<std::size_t>(size));
    return true;
}

// The tokens of one match as a chain of ActualToken over the caller's strings. The strings are
// held for the whole match, so that the texts stay valid even when host node methods change the
// containers they came from.
class TokenChain {
public:
    // Reads the sequence of (type, text[, id]) items; false with the interpreter's error set.
    bool read(PyObject* sequence) {
        Py_ssize_t count = callInterpreter(PySequence_Size, sequence);
        if (count < 0) return false;
        // The length of a list or tuple is the number of items it holds, so room for them is set
        // aside at once. Any other sequence merely claims its length: the chain then grows with
        // the items it really gives, and an item it cannot give is an error.
        if (PyList_CheckExact(sequence) || PyTuple_CheckExact(sequence)) {
            tokens_.reserve(static_cast<std::size_t>(count));
            objects_.reserve(static_cast<std::size_t>(count));
        }
        for (Py_ssize_t i = 0; i < count; ++i) {
            PyRef item(callInterpreter(PySequence_GetItem, sequence, i));
            if (!item) return false;
            const bool read = readToken(item.get());
            release(item.release());  // its elements are held
            if (!read) return false;
        }
        for (std::size_t i = 1; i < tokens_.size(); ++i) tokens_[i - 1].next = &tokens_[i];
        return true;
    }

    const ActualToken* first() const { return tokens_.empty() ? nullptr : tokens_.data(); }

    // The tokens from `from` to the end, as tuples of the caller's own strings. Only through the
    // guard, like every object the interpreter makes on a match's path.
    PyObject* remaining(const ActualToken* from) const {
        std::size_t start = from ? static_cast<std::size_t>(from - tokens_.data()) : tokens_.size();
        PyObject* list = PyList_New(static_cast<Py_ssize_t>(tokens_.size() - start));
        if (!list) return nullptr;
        for (std::size_t i = start; i < tokens_.size(); ++i) {
            const Objects& token = objects_[i];
            PyObject* tuple = token.id ? PyTuple_Pack(3, token.type.get(), token.text.get(), token.id.get())
                                       : PyTuple_Pack(2, token.type.get(), token.text.get());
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
        PyRef type;
        PyRef text;
        PyRef id;  // null when the item has two elements
    };

    bool readElement(PyObject* item, Py_ssize_t index, PyRef& object, std::string_view& text) {
        object.reset(callInterpreter(PySequence_GetItem, item, index));
        return object && borrowText(object.get(), text, copies_);
    }

    bool readToken(PyObject* item) {
        Py_ssize_t size = callInterpreter(PySequence_Size, item);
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
    std::vector<Objects> objects_;  // the strings of each token
    std::vector<PyRef> copies_;     // encoded copies of texts
};

// The start texts of a match, each compared without regard to case, held like the tokens.
class StartTexts {
public:
    // Reads the texts; false with the interpreter's error set. Read like the tokens.
    bool read(PyObject* sequence) {
        Py_ssize_t count = callInterpreter(PySequence_Size, sequence);
        if (count < 0) return false;
        for (Py_ssize_t i = 0; i < count; ++i) {
            PyRef item(callInterpreter(PySequence_GetItem, sequence, i));
            if (!item) return false;
            std::string_view text;
            if (!borrowText(item.get(), text, copies_)) return false;
            held_.push_back(std::move(item));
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
    std::vector<PyRef> held_;
    std::vector<PyRef> copies_;
};

class RunningMatch {
public:
    RunningMatch() { matchRunning = true; }
    ~RunningMatch() { matchRunning = false; }
    RunningMatch(const RunningMatch&) = delete;
    RunningMatch& operator=(const RunningMatch&) = delete;
};

// Runs `body` with the node that the caller's root object stands for: none for None, the node of
// one of this module's node objects, else an adapter over the host object, deleted (which tells
// the host object) when the body ends, however it ends.
template <class Body>
int underRoot(PyObject* rootNode, Body body) {
    if (rootNode == Py_None) return body(nullptr);
    if (PyCSyntaxTreeNode::check(rootNode)) return body(reinterpret_cast<PyCSyntaxTreeNode*>(rootNode)->actualNode);
    struct DeletedAtEnd {
        PythonNodeAdapter* adapter;
        // The host's delete may end the thread (see InterpreterCalls.h) or the match: the unwind
        // must pass.
        ~DeletedAtEnd() noexcept(false) { adapter->deleteNode(); }
    } root{PythonNodeAdapter::create(rootNode)};
    return body(root.adapter);
}

// Runs the pattern on the chain, or with start texts at every token that has one of them, up to
// the first failure; the tokens between are skipped, so that nothing remains after a success.
int runPattern(TokenMatcher* pattern, const ActualToken* first, const StartTexts* startTexts, syntaxtree::Node* root,
               const ActualToken*& rest, MatchContext& context) {
    if (!startTexts) return pattern->match(first, root, rest, context);
    for (const ActualToken* token = first; token;) {
        if (!startTexts->contains(token->text)) {
            token = token->next;
            continue;
        }
        const ActualToken* after = token;
        int result = pattern->match(token, root, after, context);
        if (result != 0) return result;
        token = after != token ? after : token->next;
    }
    rest = nullptr;
    return 0;
}

// The warnings as (token id, message) tuples. Only through the guard, like remaining().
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

// The answer of a match, or null with the error set. Every call into the interpreter on a match's
// path goes through the guard, the errors and the answer made included: making an object may start
// a collection, which runs Python code.
PyObject* runMatch(PyTokenMatcher* self, PyObject* sequence, PyObject* rootNode, PyObject* tokenTexts) {
    TokenChain chain;
    if (!chain.read(sequence)) return nullptr;
    StartTexts startTexts;
    bool withStartTexts = tokenTexts != Py_None;
    if (withStartTexts && !startTexts.read(tokenTexts)) return nullptr;

    Warnings warnings;
    MatchContext context(warnings);
    // The last failure of the match becomes the module's when the match ends, however it ends, so
    // that a match that has only started (here, while a match on another thread waits in a host
    // node method) changes nothing that can be read. Not while the interpreter ends the thread,
    // though: the state belongs to the thread that holds the interpreter.
    struct PublishedAtEnd {
        MatchError& error;
        ~PublishedAtEnd() {
            if (mayUseInterpreter()) TokenMatcher::publishLastError(error);
        }
    } published{context.lastError};
    const ActualToken* rest = nullptr;
    int result = underRoot(rootNode, [&](syntaxtree::Node* root) {
        return runPattern(self->tokenMatcher, chain.first(), withStartTexts ? &startTexts : nullptr, root, rest,
                          context);
    });

    if (context.aborted()) {
        callInterpreter(PyErr_SetString, PyExc_RecursionError,
                        "maximum recursion depth exceeded while matching tokens");
        return nullptr;
    }
    if (result != 0) {
        TextArg message = context.lastError.message();
        callInterpreter([message] {
            if (!message) {
                PyErr_SetNone(NoMatchObject);
                return;
            }
            PyObject* value = textToPython(*message);
            if (value) {
                PyErr_SetObject(NoMatchObject, value);
                Py_DECREF(value);
            }
        });
        return nullptr;
    }
    return callInterpreter([&]() -> PyObject* {
        PyObject* remaining = chain.remaining(rest);
        PyObject* warningList = remaining ? warningsToPython(warnings) : nullptr;
        PyObject* answer = warningList ? PyTuple_Pack(2, remaining, warningList) : nullptr;
        Py_XDECREF(remaining);
        Py_XDECREF(warningList);
        return answer;
    });
}

PyObject* match(PyObject* object, PyObject* args) {
    PyObject* sequence = nullptr;
    PyObject* rootNode = Py_None;
    PyObject* tokenTexts = Py_None;
    if (!callInterpreter(PyArg_ParseTuple, args, "O|OO:match", &sequence, &rootNode, &tokenTexts)) return nullptr;
    if (matchRunning) {
        callInterpreter(PyErr_SetString, PyExc_RuntimeError, "match cannot be started while another match is running");
        return nullptr;
    }
    RunningMatch running;
    PyObject* answer = nullptr;
    cbase::Caught<Failure> caught;
    runCatching(caught, [&] {
        answer = runMatch(reinterpret_cast<PyTokenMatcher*>(object), sequence, rootNode, tokenTexts);
    });
    // The host nodes whose deletion the exception put off are told while the match still runs, so
    // that, like any host node method, their delete cannot start another match.
    PythonNodeAdapter::deletePending();
    if (caught) raiseCaught(caught);
    return answer;
}

constexpr int anyArguments = METH_VARARGS | METH_KEYWORDS;

PyMethodDef tokmatchMethods[] = {
    {"cSyntaxTreeNode", entry<PyCSyntaxTreeNode::new_>(), anyArguments, nullptr},
    {"Token", entry<PyTokenMatcher_Token>(), anyArguments, nullptr},
    {"LookupToken", entry<PyTokenMatcher_LookupToken>(), anyArguments, nullptr},
    {"GroupToken", entry<PyTokenMatcher_GroupToken>(), anyArguments, nullptr},
    {"AlternativeToken", entry<PyTokenMatcher_AlternativeToken>(), anyArguments, nullptr},
    {"OptionalToken", entry<PyTokenMatcher_OptionalToken>(), anyArguments, nullptr},
    {"RepeatedToken", entry<PyTokenMatcher_RepeatedToken>(), anyArguments, nullptr},
    {"WarningToken", entry<PyTokenMatcher_WarningToken>(), anyArguments, nullptr},
    {"InvalidToken", entry<PyTokenMatcher_InvalidToken>(), anyArguments, nullptr},
    {"getLastMatchErrorMessage", entry<PyTokenMatcher_getLastMatchErrorMessage>(), anyArguments, nullptr},
    {"getLastMatchErrorNodeId", entry<PyTokenMatcher_getLastMatchErrorNodeId>(), anyArguments, nullptr},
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
