// Calls into the interpreter that may never return, and what the cleanups on the way out may do.
//
// When the interpreter shuts down, a daemon thread that wants it back (after a call that let it
// go: a sleep, a wait, a switch to another thread) is ended with pthread_exit. That unwinds the
// thread's C++ frames as a forced unwind, which every catch must rethrow and no noexcept function
// may stand in the way of. The thread no longer holds the interpreter then: the cleanups that run
// on the way must not touch any Python object, not even to drop a reference. Leaking is right;
// the process is about to end.
//
// Each call that may run Python code goes through callInterpreter(), which marks the thread as it
// is being ended, before any cleanup of the caller runs; cleanups that use the interpreter first
// ask mayUseInterpreter().
#pragma once

#include <cxxabi.h>

namespace tokmatch {

namespace detail {
// Set once the interpreter ends this thread; the thread never comes back to clear it.
inline thread_local bool interpreterLost = false;
}  // namespace detail

// False in the cleanups that run while the interpreter ends the thread.
inline bool mayUseInterpreter() { return !detail::interpreterLost; }

// Calls `function` (a call into the interpreter) with `args`. A forced unwind carries no exception
// object: the handler's reference is null by design, which the sanitizer's null check must not
// report (nor may it come back with inlining).
template <class Function, class... Args>
[[gnu::no_sanitize("null"), gnu::noinline]]
decltype(auto) callInterpreter(Function&& function, Args&&... args) {
    try {
        return function(static_cast<Args&&>(args)...);
    } catch (abi::__forced_unwind&) {
        detail::interpreterLost = true;
        throw;
    }
}

}  // namespace tokmatch
