#pragma once

// A shared library opened on the first call into it instead of at process
// start. libpq, libcurl and libxlsxwriter each bring a tree of libraries
// (TLS, Kerberos, LDAP, ...) whose loading, relocation and initialisers
// would all run before the menu shows, yet none is used before a login, a
// print or an export. The program links stand-ins for the functions it
// calls (libpq.cpp, libcurl.cpp, libxlsxwriter.cpp), each finding the real
// one here on its first call. A function called that has no stand-in is
// linked from the library itself, which then loads at start again: the test
// app.Start.DatabaseAndTransportLibrariesWaitForFirstUse fails until it has one.

#include "core/error.h"

#include <dlfcn.h>

#include <mutex>

namespace brevant::deferred {

class Library {
public:
    constexpr explicit Library(const char *soname) : soname_(soname) {}

    // The library's function of this name; a library or function that is
    // missing fails the action that needed it, with a message.
    template <typename Function>
    Function function(const char *name)
    {
        return reinterpret_cast<Function>(address(name));
    }

    // Whether the library is in the process already (for the tests).
    bool loaded() const;

private:
    void *address(const char *name);

    const char *soname_;
    std::once_flag opened_;
    void *handle_ = nullptr;
};

Library &libpq();
Library &libcurl();
Library &libxlsxwriter();

} // namespace brevant::deferred

// A stand-in with the library's own declaration (the header's prototype is
// checked against it); the real function is looked up once.
#define BREVANT_DEFERRED(library, result, name, parameters, arguments)                                                 \
    extern "C" result name parameters                                                                                  \
    {                                                                                                                  \
        static const auto real = brevant::deferred::library().function<decltype(&::name)>(#name);                      \
        return real arguments;                                                                                         \
    }
