// A library loaded when first needed, not at the start (a run that needs none
// starts as fast as cp). Its calls are a list of X(member, symbol); in a
// struct, LIBRARY_CALLS(LIST) declares a member of each symbol's type and
// load(file), which opens the library and looks them all up: false when it,
// or any of them, is missing.
#pragma once

#include <dlfcn.h>

namespace host {

template <typename Call>
bool look_up(void* library, const char* symbol, Call& call) {
    call = reinterpret_cast<Call>(::dlsym(library, symbol));
    return call != nullptr;
}

}  // namespace host

#define LIBRARY_CALL_MEMBER(member, symbol) decltype(&::symbol) member = nullptr;
#define LIBRARY_CALL_LOOK_UP(member, symbol) &&::host::look_up(library, #symbol, member)
#define LIBRARY_CALLS(LIST)                                          \
    void* library = nullptr;                                         \
    LIST(LIBRARY_CALL_MEMBER)                                        \
    bool load(const char* file, int flags = RTLD_NOW | RTLD_LOCAL) { \
        library = ::dlopen(file, flags);                             \
        return library LIST(LIBRARY_CALL_LOOK_UP);                   \
    }
