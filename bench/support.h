#pragma once

// What the benchmarks share: failing loudly, the cluster's settings that
// bench/run exports, timing, and a plain libpq session to measure against.

#include "data/connection.h"
#include "data/query.h"

#include <libpq-fe.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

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

// The settings of one database of the cluster bench/run started.
inline brevant::data::ConnectionSettings clusterSettings(const char *database)
{
    static const std::string host = envOrFail("BREVANT_CENTRAL_HOST");
    static const std::string port = envOrFail("BREVANT_CENTRAL_PORT");
    static const std::string password = envOrFail("BREVANT_DB_PASSWORD");
    brevant::data::ConnectionSettings s;
    s.server = QString::fromStdString(host);
    s.port = std::stoi(port);
    s.database = QString::fromUtf8(database);
    s.user = QStringLiteral("zul");
    s.password = QString::fromStdString(password);
    return s;
}

// A plain libpq session with the same parameters the dataset layer uses.
class RawConn {
public:
    explicit RawConn(const brevant::data::ConnectionSettings &s)
    {
        const std::string host = s.server.toStdString(), port = std::to_string(s.port), db = s.database.toStdString(),
                          user = s.user.toStdString(), password = s.password.toStdString();
        const char *keys[] = {"host", "port", "dbname", "user", "password", "client_encoding", nullptr};
        const char *values[] = {host.c_str(),     port.c_str(), db.c_str(), user.c_str(),
                                password.c_str(), "UTF8",       nullptr};
        c = PQconnectdbParams(keys, values, 0);
        if (PQstatus(c) != CONNECTION_OK)
            fail(std::string("raw connect: ") + PQerrorMessage(c));
    }
    ~RawConn() { PQfinish(c); }
    RawConn(const RawConn &) = delete;
    RawConn &operator=(const RawConn &) = delete;

    PGconn *c = nullptr;
};

// Every cell of a result copied into strings: what a plain client keeps of
// what it read, the baseline of the dataset's rows.
using RawTable = std::vector<std::vector<std::string>>;

inline RawTable copyCells(const PGresult *r)
{
    const int rows = PQntuples(r);
    const int columns = PQnfields(r);
    RawTable t;
    t.reserve(size_t(rows));
    for (int i = 0; i < rows; ++i) {
        auto &row = t.emplace_back();
        row.reserve(size_t(columns));
        for (int c = 0; c < columns; ++c)
            row.emplace_back(PQgetvalue(r, i, c), size_t(PQgetlength(r, i, c)));
    }
    return t;
}

// The article list's fields, as "select * from articol" gives them.
inline void declareArticleFields(brevant::data::Query &q)
{
    using brevant::data::FieldType;
    q.addField(QStringLiteral("articol"), FieldType::String, 200);
    q.addField(QStringLiteral("um"), FieldType::String, 5);
    q.addField(QStringLiteral("pret_vanz_lei"), FieldType::Float);
    q.addField(QStringLiteral("proc_tva"), FieldType::Float);
    q.addField(QStringLiteral("cod_bare"), FieldType::String, 20);
    q.addField(QStringLiteral("da_nu_stocabil"), FieldType::Boolean);
    q.addField(QStringLiteral("da_nu_listare_catalog"), FieldType::Boolean);
}

// The supplier database that bench/run's cluster holds small (zul3) grows
// to a million articles, each in stock, for the figures at that size; zul1
// keeps its 100,000. Done once per cluster.
constexpr const char *kMillionDb = "zul3";
constexpr int kMillion = 1000000;

inline void execOrFail(PGconn *c, const char *sql)
{
    PGresult *r = PQexec(c, sql);
    const ExecStatusType status = PQresultStatus(r);
    const std::string message = PQresultErrorMessage(r);
    PQclear(r);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        fail(std::string("seeding a million articles: ") + message);
}

inline void seedMillionArticles(PGconn *c)
{
    PGresult *r = PQexec(c, "select count(*) from view_stoc_curent_b2b_det");
    const bool done = PQresultStatus(r) == PGRES_TUPLES_OK && std::atoi(PQgetvalue(r, 0, 0)) == kMillion;
    PQclear(r);
    if (done)
        return;
    std::fprintf(stderr, "seeding %s with %d articles in stock...\n", kMillionDb, kMillion);
    execOrFail(c, "begin;"
                  "update stoc set cant = 1 where cant <= 0;"
                  "insert into stoc (articol, cant) select articol, 1 from articol a "
                  " where not exists (select 1 from stoc s where s.articol = a.articol);"
                  "alter table stoc drop constraint stoc_articol_fk;"
                  "create temp table gen as "
                  "select (array['Surub autoforant', 'Diblu nylon', 'Abraziv disc debitare', 'Teava PPR', "
                  "              'Cablu electric', 'ABS teava canalizare', 'Garnitura cauciuc', 'Robinet sferic', "
                  "              'Vopsea lavabila', 'abtibild avertizare'])[g.i % 10 + 1] "
                  "       || ' ' || (array['zincat', 'inox A2', 'galvanizat', 'alb mat', 'negru'])[(g.i / 10) % 5 + 1] "
                  "       || ' lot ' || lpad(g.i::text, 7, '0') as articol, g.i "
                  "  from generate_series(1, 1000000 - (select count(*) from articol)) as g(i);"
                  "insert into articol (articol, um, pret_vanz_lei, proc_tva, cod_bare, da_nu_stocabil, "
                  "                     da_nu_listare_catalog) "
                  "select articol, 'buc', (i % 1000) / 10.0 + 0.5, 19, '59' || lpad(i::text, 11, '0'), true, false "
                  "  from gen;"
                  "insert into stoc (articol, cant) select articol, i % 50 + 1 from gen;"
                  "alter table stoc add constraint stoc_articol_fk foreign key (articol) references articol (articol) "
                  "    on update cascade on delete cascade;"
                  "drop table gen;"
                  "commit;");
    execOrFail(c, "vacuum (freeze, analyze) articol");
    execOrFail(c, "vacuum (freeze, analyze) stoc");
}

// CPU time of this thread, user and system (page faults included). On
// loopback the wall clock also waits for the server, whose share is the same
// for every side; the client's CPU is what the program changes.
inline double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    const auto mid = v.begin() + long(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
}

// Wall and client CPU time of one piece of work.
struct Sample {
    double wall = 0;
    double cpu = 0;
};

template <class Work>
Sample measure(Work &&work)
{
    const double cpu0 = threadCpuSeconds();
    const Clock::time_point wall0 = Clock::now();
    work();
    const double wall = seconds(Clock::now() - wall0);
    return {wall, threadCpuSeconds() - cpu0};
}

// One side of a paired measurement: a name for the counters and the work.
struct Side {
    std::string name;
    std::function<void()> work;
};

// Runs the sides in turns within every iteration, the first side moving one
// place on each time, so that all see the same load of a shared machine. The
// iteration time is side 0's; the counters give each side's median wall and
// CPU time (ms) and the median over iterations of side 0's ratio to each other
// side (wall and CPU), the figure that survives a busy machine.
inline void paired(benchmark::State &state, const std::vector<Side> &sides)
{
    const size_t n = sides.size();
    std::vector<std::vector<Sample>> samples(n);
    size_t start = 0;
    for (auto _ : state) {
        std::vector<Sample> now(n);
        for (size_t k = 0; k < n; ++k) {
            const size_t i = (start + k) % n;
            now[i] = measure(sides[i].work);
        }
        start = (start + 1) % n;
        for (size_t i = 0; i < n; ++i)
            samples[i].push_back(now[i]);
        state.SetIterationTime(now[0].wall);
    }
    for (size_t i = 0; i < n; ++i) {
        std::vector<double> wall, cpu, wallRatio, cpuRatio;
        for (size_t j = 0; j < samples[i].size(); ++j) {
            wall.push_back(samples[i][j].wall);
            cpu.push_back(samples[i][j].cpu);
            wallRatio.push_back(samples[0][j].wall / samples[i][j].wall);
            cpuRatio.push_back(samples[0][j].cpu / samples[i][j].cpu);
        }
        const std::string &s = sides[i].name;
        state.counters[s + "_ms"] = median(wall) * 1e3;
        state.counters[s + "_cpu_ms"] = median(cpu) * 1e3;
        if (i > 0) {
            state.counters["ratio_vs_" + s] = median(wallRatio);
            state.counters["cpu_ratio_vs_" + s] = median(cpuRatio);
        }
    }
}

// Prints the usual table, then one summary line per benchmark that has one:
// its counters, taken from the run (or the median of its repetitions).
class RatioSummary : public benchmark::ConsoleReporter {
public:
    using Line = std::function<std::string(const std::map<std::string, double> &counters)>;
    using ConsoleReporter::ConsoleReporter;

    void add(const std::string &benchmark, Line line)
    {
        order_.push_back(benchmark);
        lines_[benchmark] = std::move(line);
    }

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs) {
            const std::string name = r.run_name.function_name;
            if (r.error_occurred || r.run_type != Run::RT_Iteration || !lines_.count(name))
                continue;
            for (const auto &[k, c] : r.counters)
                values_[name][k].push_back(c.value);
            values_[name]["time_ms"].push_back(r.real_accumulated_time * 1e3 / double(r.iterations));
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nSummary (medians of per-iteration figures; ratios from sides run in turns)\n");
        for (const std::string &name : order_) {
            auto it = values_.find(name);
            if (it == values_.end())
                continue;
            std::map<std::string, double> counters;
            for (const auto &[k, v] : it->second)
                counters[k] = median(v);
            std::printf("%s: %s\n", name.c_str(), lines_[name](counters).c_str());
        }
        std::fflush(stdout);
    }

private:
    std::vector<std::string> order_;
    std::map<std::string, Line> lines_;
    std::map<std::string, std::map<std::string, std::vector<double>>> values_;
};

inline std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
inline std::string format(const char *fmt, ...)
{
    char line[1024];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(line, sizeof line, fmt, args);
    va_end(args);
    return line;
}

} // namespace bench
