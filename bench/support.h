#pragma once

// What the benchmarks share: failing loudly, the cluster's settings that
// bench/run exports, timing, and a plain libpq session to measure against.

#include "data/connection.h"

#include <libpq-fe.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// A benchmark that cannot measure what it says stops the whole run.
[[noreturn]] inline void fail(const std::string &message)
{
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, message.c_str());
    std::exit(2);
}

inline std::string envOrFail(const char *name)
{
    const char *v = std::getenv(name);
    if (!v || !*v)
        fail(std::string(name) + " is not set: run through bench/run (it starts the cluster and exports its env)");
    return v;
}

// A plain libpq session with the same parameters the dataset layer uses.
class RawConn {
public:
    explicit RawConn(const brevant::data::ConnectionSettings &s)
    {
        const std::string host = s.server.toStdString(), port = std::to_string(s.port),
                          db = s.database.toStdString(), user = s.user.toStdString(),
                          password = s.password.toStdString();
        const char *keys[] = {"host", "port", "dbname", "user", "password", "client_encoding", nullptr};
        const char *values[] = {host.c_str(), port.c_str(), db.c_str(), user.c_str(), password.c_str(), "UTF8", nullptr};
        c = PQconnectdbParams(keys, values, 0);
        if (PQstatus(c) != CONNECTION_OK)
            fail(std::string("raw connect: ") + PQerrorMessage(c));
    }
    ~RawConn() { PQfinish(c); }
    RawConn(const RawConn &) = delete;
    RawConn &operator=(const RawConn &) = delete;

    PGconn *c = nullptr;
};

} // namespace bench
