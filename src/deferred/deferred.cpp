/*
 * Opens a shared library on the first lookup of one of its functions. A failed open or lookup
 * becomes an Error naming the library. Each accessor returns one process-wide Library for its
 * soname.
 */
#include "deferred/deferred.h"

#include <QString>

namespace brevant::deferred {

namespace {

QString dlMessage()
{
    const char *message = dlerror();
    return message ? QString::fromLocal8Bit(message) : QString();
}

} // namespace

void *Library::address(const char *name)
{
    // call_once opens the library at most once, even when first calls run at the same time. A
    // failed open is not retried, so every later call throws again.
    std::call_once(opened_, [this] { handle_ = dlopen(soname_, RTLD_NOW | RTLD_LOCAL); });
    if (!handle_)
        throw Error(QStringLiteral("Biblioteca %1 nu poate fi incarcata: %2").arg(QLatin1String(soname_), dlMessage()));
    void *address = dlsym(handle_, name);
    if (!address)
        throw Error(QStringLiteral("Biblioteca %1 nu are functia %2: %3")
                        .arg(QLatin1String(soname_), QLatin1String(name), dlMessage()));
    return address;
}

bool Library::loaded() const
{
    void *handle = dlopen(soname_, RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

Library &libpq()
{
    static Library library("libpq.so.5");
    return library;
}

Library &libcurl()
{
    static Library library("libcurl.so.4");
    return library;
}

Library &libxlsxwriter()
{
    static Library library("libxlsxwriter.so.4");
    return library;
}

} // namespace brevant::deferred
