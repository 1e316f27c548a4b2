// Calls into the interpreter that may never return, and what the cleanups on the way out may do.
//
// When the interpreter shuts down, a daemon thread that wants it back (after a call that let it
// go: a sleep, a wait, a switch to another thread) is ended with pthread_exit. That unwinds the
// thread's C++ frames as a forced unwind (abi::__forced_unwind), which every catch must rethrow
// and no noexcept function may stand in the way of. The thread no longer holds the interpreter
// then: the cleanups that run on the way must not touch any Python object, not even to drop a
// reference. Leaking is right; the process is about to end.
//
// Each call that may run Python code goes through callInterpreter(), which marks the thread as it
// is being ended, before any cleanup of the caller runs; cleanups that use the interpreter first
// ask mayUseInterpreter(). Dropping the last reference on an object runs Python code too, and is
// such a call where it may be the last one.
//
// Nothing here needs the interpreter's headers: `function` is any callable.
#pragma once

#include <atomic>
#include <exception>

namespace cbase {

namespace detail {
// Set once the interpreter ends this thread; the thread never comes back to clear it.
inline thread_local bool interpreterLost = false;
// Set as well once the interpreter ends any thread: until then no thread needs to look at its own
// mark, which spares the cleanups a thread-local access.
inline std::atomic<bool> anyInterpreterLost = false;
}  // namespace detail

// False in the cleanups that run while the interpreter ends the thread.
inline bool mayUseInterpreter() {
    return !detail::anyInterpreterLost.load(std::memory_order_relaxed) || !detail::interpreterLost;
}

// Calls `function` (a call into the interpreter) with `args`. Nothing but the forced unwind of the
// thread comes out of the interpreter as an exception, so every one is taken for it (a handler of
// abi::__forced_unwind itself binds a reference to no object, which the sanitizers report). Always
// inlined, so that the calls cost nothing more.
template <class Function, class... Args>
[[gnu::always_inline]] inline decltype(auto) callInterpreter(Function&& function, Args&&... args) {
    try {
        return function(static_cast<Args&&>(args)...);
    } catch (...) {
        detail::interpreterLost = true;
        detail::anyInterpreterLost.store(true, std::memory_order_relaxed);
        throw;
    }
}

// What a handler caught, kept past the handler. The C++ runtime cannot take the forced unwind of a
// thread while a caught exception is still being handled, and any call into the interpreter may
// end the thread (even making the Python exception: that can start a collection). So a handler
// only keeps what it caught, and the Python error is set once the handler is left:
//
//     cbase::Caught<Kind> caught;
//     try { ... } catch (const std::exception& e) { caught.keep(Kind::Other, e.what()); }
//     if (caught) callInterpreter(PyErr_SetString, PyExc_RuntimeError, caught.text());
//
// Keeping copies nothing and needs no memory: the exception object itself is held, and the text
// points into it.
template <class Kind>
class Caught {
public:
    // Only inside a handler.
    void keep(Kind kind, const char* text = "") noexcept {
        kind_ = kind;
        text_ = text;
        held_ = std::current_exception();
        caught_ = true;
    }
    explicit operator bool() const noexcept { return caught_; }
    Kind kind() const noexcept { return kind_; }
    const char* text() const noexcept { return text_; }

private:
    std::exception_ptr held_;  // keeps the exception, and so text_, alive
    const char* text_ = "";
    Kind kind_{};
    bool caught_ = false;
};

}  // namespace cbase
