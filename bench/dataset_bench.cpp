// Costs of the dataset layer against a real server, each next to what plain
// libpq does for the same work, so that the figures read as ratios on a busy
// machine. Run through bench/run, which starts a throwaway cluster and
// exports its env file; arguments go to Google Benchmark, plus
//   --no_restart   skip the server restart at the end (profiling runs).

#include "data/connection.h"
#include "data/errors.h"
#include "data/query.h"

#include <QCoreApplication>
#include "support.h"

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace brevant::data;
using namespace bench;

namespace {

constexpr const char *kAllArticles = "select * from articol order by articol";
constexpr const char *kSmallQuery = "select jas_ip from eu";
constexpr const char *kSupplierDb = "zul1";
// Long enough that no session of the bulk connection expires during the run.
constexpr std::chrono::hours kKeepForRun{1};

struct Server {
    std::string host = envOrFail("BREVANT_CENTRAL_HOST");
    std::string port = envOrFail("BREVANT_CENTRAL_PORT");
    std::string password = envOrFail("BREVANT_DB_PASSWORD");
};

const Server &server()
{
    static const Server s;
    return s;
}

ConnectionSettings settingsFor(const char *database)
{
    ConnectionSettings s;
    s.server = QString::fromStdString(server().host);
    s.port = std::stoi(server().port);
    s.database = QString::fromUtf8(database);
    s.user = QStringLiteral("zul");
    s.password = QString::fromStdString(server().password);
    return s;
}

// A plain libpq session on one of the cluster's databases.
struct RawDb : RawConn {
    explicit RawDb(const char *database) : RawConn(settingsFor(database)) {}
};

PGresult *rawExec(PGconn *c, const char *sql)
{
    PGresult *r = PQexec(c, sql);
    if (PQresultStatus(r) != PGRES_TUPLES_OK)
        fail(std::string("raw exec: ") + PQresultErrorMessage(r));
    return r;
}

using RawTable = std::vector<std::vector<std::string>>;

RawTable copyCells(const PGresult *r)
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

// Bytes handed out by malloc right now (heap chunks plus mmapped blocks).
double heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd);
}

void declareArticleFields(Query &q)
{
    q.addField(QStringLiteral("articol"), FieldType::String, 200);
    q.addField(QStringLiteral("um"), FieldType::String, 5);
    q.addField(QStringLiteral("pret_vanz_lei"), FieldType::Float);
    q.addField(QStringLiteral("proc_tva"), FieldType::Float);
    q.addField(QStringLiteral("cod_bare"), FieldType::String, 20);
    q.addField(QStringLiteral("da_nu_stocabil"), FieldType::Boolean);
    q.addField(QStringLiteral("da_nu_listare_catalog"), FieldType::Boolean);
}

// One kept session for the bulk reads, shared by the dataset and the
// Connection::exec variant; the raw variants have their own, also kept.
// Made on first use, dropped in main() while the application object lives.
std::unique_ptr<Connection> g_bulk;
std::unique_ptr<RawDb> g_rawBulk;

Connection &bulkConnection()
{
    if (!g_bulk) {
        g_bulk = std::make_unique<Connection>(QStringLiteral("bench"), settingsFor(kSupplierDb));
        g_bulk->setIdleKeep(kKeepForRun);
    }
    return *g_bulk;
}

// The server's process of the session a statement runs on: a changed one
// means a new session.
int sessionPid(Connection &conn)
{
    return std::atoi(conn.exec("select pg_backend_pid()").text(0, 0));
}

RawDb &rawBulk()
{
    if (!g_rawBulk)
        g_rawBulk = std::make_unique<RawDb>(kSupplierDb);
    return *g_rawBulk;
}


// CPU time of this thread, user and system (page faults included). The
// server's share of a read is the same for every variant, and the wall
// clock waits for it on a shared machine; the client's CPU is what the
// dataset layer changes.
double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Wall and client CPU time of one timed read.
struct ReadTimer {
    Clock::time_point wall = Clock::now();
    double cpu = threadCpuSeconds();
};

void finishRead(benchmark::State &state, const ReadTimer &t, double &cpuTotal)
{
    cpuTotal += threadCpuSeconds() - t.cpu;
    state.SetIterationTime(seconds(Clock::now() - t.wall));
}

void reportCpu(benchmark::State &state, double cpuTotal)
{
    state.counters["client_cpu_ms"] = cpuTotal * 1e3 / double(state.iterations());
}

// ---- (a) + (b): reading 100,000 articles ----------------------------------
//
// Tens of megabytes are allocated and freed per read, so the allocator's
// state decides much of the cost: pages handed back to the kernel fault in
// again on the next read. main() keeps freed memory in the process (trim
// threshold), and each variant runs twice under a stated condition:
//   cold  pages released before each read (malloc_trim): a first read;
//   warm  the pages of the previous read are reused: reading again.

enum class Heap { Cold, Warm };

void prepareHeap(Heap heap)
{
    if (heap == Heap::Cold)
        malloc_trim(0);
}

void openQuery(benchmark::State &state, Heap heap)
{
    Connection &conn = bulkConnection();
    Query q(QStringLiteral("dsArticol"), conn, QString::fromUtf8(kAllArticles));
    declareArticleFields(q);
    q.open(); // warm-up: session, server cache, allocator
    q.close();
    const int session = sessionPid(conn);
    double held = 0, cpu = 0;
    for (auto _ : state) {
        prepareHeap(heap);
        const double before = heapInUse();
        const ReadTimer timer;
        q.open();
        finishRead(state, timer, cpu);
        held = heapInUse() - before;
        if (q.recordCount() != 100000)
            state.SkipWithError("articol does not hold 100,000 rows");
        q.close();
    }
    state.counters["held_B/row"] = held / 100000;
    state.counters["session_changed"] = sessionPid(conn) != session;
    reportCpu(state, cpu);
}

void openRawCopy(benchmark::State &state, Heap heap)
{
    PGconn *c = rawBulk().c;
    // Warm-up, and the size of the result that both variants hold while reading.
    const double beforeResult = heapInUse();
    PGresult *warm = rawExec(c, kAllArticles);
    state.counters["pgresult_B/row"] = (heapInUse() - beforeResult) / 100000;
    PQclear(warm);
    double held = 0, cpu = 0;
    for (auto _ : state) {
        prepareHeap(heap);
        const double before = heapInUse();
        const ReadTimer timer;
        PGresult *r = rawExec(c, kAllArticles);
        RawTable t = copyCells(r);
        PQclear(r);
        finishRead(state, timer, cpu);
        held = heapInUse() - before;
        benchmark::DoNotOptimize(t.data());
        if (t.size() != 100000)
            state.SkipWithError("articol does not hold 100,000 rows");
    }
    state.counters["held_B/row"] = held / 100000;
    reportCpu(state, cpu);
}

// The same copy on the dataset layer's own session: shows what the
// Connection adds to libpq (parameterised protocol, checks) by itself.
void openConnectionExecCopy(benchmark::State &state, Heap heap)
{
    Connection &conn = bulkConnection();
    conn.exec(kAllArticles); // warm-up
    const int session = sessionPid(conn);
    double cpu = 0;
    for (auto _ : state) {
        prepareHeap(heap);
        const ReadTimer timer;
        RawTable t = copyCells(conn.exec(kAllArticles).get());
        finishRead(state, timer, cpu);
        benchmark::DoNotOptimize(t.data());
    }
    state.counters["session_changed"] = sessionPid(conn) != session;
    reportCpu(state, cpu);
}

// Server, wire and libpq's parsing alone: the floor of any client.
void openRawExecOnly(benchmark::State &state, Heap heap)
{
    PGconn *c = rawBulk().c;
    PQclear(rawExec(c, kAllArticles));
    double cpu = 0;
    for (auto _ : state) {
        prepareHeap(heap);
        const ReadTimer timer;
        PQclear(rawExec(c, kAllArticles));
        finishRead(state, timer, cpu);
    }
    reportCpu(state, cpu);
}

// ---- (c): one filter pass over the 100,000 rows ---------------------------

class FilterSet : public Query {
public:
    FilterSet() : Query(QStringLiteral("dsArticolFiltru"), bulkConnection(), QString::fromUtf8(kAllArticles))
    {
        declareArticleFields(*this);
        open();
        setFilterCaseInsensitive(true);
        setFilter(QStringLiteral("articol = 'ab*'"));
        setFiltered(true);
    }
};

std::unique_ptr<FilterSet> g_filterSet;

FilterSet &filterSet()
{
    if (!g_filterSet)
        g_filterSet = std::make_unique<FilterSet>();
    return *g_filterSet;
}

// `like` is the same pattern for the server's ILIKE, to cross-check the count.
void filterPass(benchmark::State &state, const QString &expression, const char *like)
{
    FilterSet &ds = filterSet();
    ds.setFilter(expression); // warm-up
    for (auto _ : state)
        ds.setFilter(expression); // re-filters all 100,000 rows each time
    // How the matches are spelled where "ab" first occurs (the filter folds case).
    std::map<std::string, int> byPrefix{{"ab", 0}, {"aB", 0}, {"Ab", 0}, {"AB", 0}};
    for (int row = 0; row < ds.recordCount(); ++row) {
        const QString v = ds.value(row, 0).toString();
        const qsizetype at = v.indexOf(QStringLiteral("ab"), 0, Qt::CaseInsensitive);
        byPrefix[v.mid(at, 2).toStdString()]++;
    }
    state.counters["matches"] = ds.recordCount();
    const PgResult server =
        bulkConnection().exec("select count(*) from articol where articol ilike $1", {std::string(like)});
    state.counters["server_ilike"] = std::atof(server.text(0, 0));
    for (const auto &[prefix, n] : byPrefix)
        state.counters["n_" + prefix] = n;
}

// ---- (d): one small operation in disconnected mode ------------------------

enum class Session { Fresh, Kept };

void smallExec(benchmark::State &state, Session mode)
{
    Connection conn(QStringLiteral("bench"), settingsFor(kSupplierDb));
    if (mode == Session::Fresh)
        conn.setIdleKeep(std::chrono::milliseconds(0));
    conn.exec("select 1"); // warm-up (and the kept session's first connect)
    // Each statement names its session, so the sessions used are counted.
    std::set<int> sessions;
    for (auto _ : state)
        sessions.insert(std::atoi(conn.exec("select pg_backend_pid()").text(0, 0)));
    state.counters["connects/op"] = double(sessions.size() - (mode == Session::Kept)) / double(state.iterations());
}

void smallExecRaw(benchmark::State &state)
{
    RawDb c(kSupplierDb);
    PQclear(rawExec(c.c, "select 1"));
    for (auto _ : state)
        PQclear(rawExec(c.c, "select pg_backend_pid()"));
}

void smallQuery(benchmark::State &state, Session mode)
{
    Connection conn(QStringLiteral("bench"), settingsFor(kSupplierDb));
    if (mode == Session::Fresh)
        conn.setIdleKeep(std::chrono::milliseconds(0));
    Query q(QStringLiteral("dsEu"), conn, QString::fromUtf8(kSmallQuery));
    q.addField(QStringLiteral("jas_ip"), FieldType::String);
    q.open();
    q.close();
    // The sessions used, counted by the statement that names its session
    // beside the timed one.
    std::set<int> sessions;
    for (auto _ : state) {
        q.open();
        benchmark::DoNotOptimize(q.recordCount());
        q.close();
        state.PauseTiming();
        if (mode == Session::Kept)
            sessions.insert(sessionPid(conn));
        state.ResumeTiming();
    }
    state.counters["connects/op"] = mode == Session::Fresh ? 1.0 : double(sessions.size() - 1) / double(state.iterations());
}

void smallQueryRaw(benchmark::State &state)
{
    RawDb c(kSupplierDb);
    PQclear(rawExec(c.c, kSmallQuery));
    for (auto _ : state) {
        PGresult *r = rawExec(c.c, kSmallQuery);
        RawTable t = copyCells(r);
        PQclear(r);
        benchmark::DoNotOptimize(t.data());
    }
}

// ---- (e): timestamps ---------------------------------------------------------
//
// 100,000 rows of three timestamp columns, read by a Query and by plain
// libpq copying the texts, both in every iteration and in alternating order,
// so that each pair meets the same server and machine. The figure is the
// median of the pairs' client CPU ratios. Run it with TZ unset, as on a
// normal desktop: then every local time computed through the C library
// checks /etc/localtime again unless the layer avoids it.

constexpr const char *kTimestamps =
    "select g as id, timestamp '2020-01-01' + g * interval '7 minutes 13.125 seconds' as t1, "
    "timestamp '2026-03-01' + g * interval '1 minute' as t2, "
    "timestamp '1999-12-31 23:59:59.5' - g * interval '1 hour 1 second' as t3 "
    "from generate_series(1, 100000) g";

void timestampsPaired(benchmark::State &state)
{
    Connection &conn = bulkConnection();
    PGconn *raw = rawBulk().c;
    Query q(QStringLiteral("dsTimestamps"), conn, QString::fromUtf8(kTimestamps));
    q.addField(QStringLiteral("id"), FieldType::Integer);
    for (const char *column : {"t1", "t2", "t3"})
        q.addField(QString::fromUtf8(column), FieldType::DateTime);
    q.open(); // warm-up
    q.close();
    PQclear(rawExec(raw, kTimestamps));

    std::vector<double> ratios;
    double queryCpu = 0, rawCpu = 0;
    bool queryFirst = true;
    for (auto _ : state) {
        double oneQuery = 0, oneRaw = 0;
        Clock::duration queryWall{};
        const auto runQuery = [&] {
            const ReadTimer t;
            q.open();
            if (q.recordCount() != 100000)
                state.SkipWithError("the timestamp query did not give 100,000 rows");
            q.close();
            oneQuery = threadCpuSeconds() - t.cpu;
            queryWall = Clock::now() - t.wall;
        };
        const auto runRaw = [&] {
            const ReadTimer t;
            {
                PGresult *r = rawExec(raw, kTimestamps);
                RawTable cells = copyCells(r);
                PQclear(r);
                benchmark::DoNotOptimize(cells.data());
            }
            oneRaw = threadCpuSeconds() - t.cpu;
        };
        if (queryFirst) {
            runQuery();
            runRaw();
        } else {
            runRaw();
            runQuery();
        }
        queryFirst = !queryFirst;
        state.SetIterationTime(seconds(queryWall));
        queryCpu += oneQuery;
        rawCpu += oneRaw;
        ratios.push_back(oneQuery / oneRaw);
    }
    std::sort(ratios.begin(), ratios.end());
    const size_t n = ratios.size();
    state.counters["cpu_ratio_median"] = n % 2 ? ratios[n / 2] : (ratios[n / 2 - 1] + ratios[n / 2]) / 2;
    state.counters["query_cpu_ms"] = queryCpu * 1e3 / double(state.iterations());
    state.counters["raw_cpu_ms"] = rawCpu * 1e3 / double(state.iterations());
    state.counters["tz_set"] = std::getenv("TZ") != nullptr;
}

// ---- summary ----------------------------------------------------------------

// Prints the usual table and keeps each benchmark's median time per
// operation (over repetitions) and its last counters for the ratios.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    using ConsoleReporter::ConsoleReporter;

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // Repetitions arrive one by one, or only as aggregates
        // (--benchmark_report_aggregates_only): then the median is taken.
        for (const Run &r : runs) {
            if (r.error_occurred)
                continue;
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (r.run_type != Run::RT_Iteration && !median)
                continue;
            Entry &e = entries_[r.run_name.function_name];
            const double perOp = r.real_accumulated_time / double(r.iterations);
            if (median)
                e.median = perOp;
            else
                e.seconds.push_back(perOp);
            for (const auto &[name, counter] : r.counters) {
                if (median || !e.median)
                    e.counters[name] = counter.value;
            }
            e.repetitions = std::max<int64_t>(e.repetitions, r.repetitions);
        }
    }

    void Finalize() override
    {
        auto &out = GetOutputStream();
        char line[512];
        auto say = [&](const char *fmt, auto... args) {
            std::snprintf(line, sizeof line, fmt, args...);
            out << line << '\n';
        };
        out << "\nSummary (median over " << repetitions() << " repetition(s); ratios within this run)\n";

        for (const char *heap : {"cold", "warm"}) {
            const std::string h = std::string("/") + heap;
            if (!has("open/Query" + h) || !has("open/raw_PQexec_copy" + h))
                continue;
            const double query = t("open/Query" + h), raw = t("open/raw_PQexec_copy" + h);
            const double connCopy = t("open/Connection_exec_copy" + h), floor = t("open/raw_PQexec_only" + h);
            say("(a) open 100,000 articles, %s heap: Query %.1f ms, raw PQexec+copy %.1f ms -> %.2fx "
                "(target <= 1.3x)", heap, query * 1e3, raw * 1e3, query / raw);
            const double cq = c("open/Query" + h, "client_cpu_ms"), cr = c("open/raw_PQexec_copy" + h, "client_cpu_ms");
            const double cc = c("open/Connection_exec_copy" + h, "client_cpu_ms");
            const double cf = c("open/raw_PQexec_only" + h, "client_cpu_ms");
            say("    client CPU: Query %.1f ms, raw %.1f ms -> %.2fx; Connection::exec+copy %.1f ms, "
                "PQexec alone %.1f ms", cq, cr, cq / cr, cc, cf);
            say("    PQexec alone %.1f ms; Connection::exec+copy %.1f ms (%.2fx raw); beyond PQexec alone: "
                "Query +%.1f ms, raw copy +%.1f ms", floor * 1e3, connCopy * 1e3, connCopy / raw,
                (query - floor) * 1e3, (raw - floor) * 1e3);
        }
        if (has("open/Query/cold") && has("open/raw_PQexec_copy/cold")) {
            const double heldQ = c("open/Query/cold", "held_B/row");
            const double heldRaw = c("open/raw_PQexec_copy/cold", "held_B/row");
            const double res = c("open/raw_PQexec_copy/cold", "pgresult_B/row");
            say("(b) held per row (malloc'd): dataset %.0f B, raw strings %.0f B -> %.2fx; "
                "PGresult while reading %.0f B/row", heldQ, heldRaw, heldQ / heldRaw, res);
            say("    peak while opening (rows and result alive together): dataset ~%.0f B/row, raw ~%.0f B/row "
                "-> %.2fx", heldQ + res, heldRaw + res, (heldQ + res) / (heldRaw + res));
        }
        for (const char *name : {"filter/prefix", "filter/contains"}) {
            if (!has(name))
                continue;
            std::string split;
            for (const auto &[k, v] : entries_[name].counters) {
                if (k.rfind("n_", 0) == 0)
                    split += " " + k.substr(2) + "=" + std::to_string(long(v));
            }
            say("(c) %-15s pass over 100,000 rows %.2f ms (target <= 5 ms), matches %ld:%s (server ILIKE: %ld)",
                name, t(name) * 1e3, long(c(name, "matches")), split.c_str(), long(c(name, "server_ilike")));
        }
        for (const char *op : {"small_exec", "small_query"}) {
            const std::string k = op;
            if (!has(k + "/fresh") || !has(k + "/kept") || !has(k + "/raw"))
                continue;
            const double fresh = t(k + "/fresh"), kept = t(k + "/kept"), rawT = t(k + "/raw");
            say("(d) %-11s fresh %.0f us, kept %.1f us, raw kept %.1f us -> fresh/kept %.0fx, kept/raw %.2fx",
                op, fresh * 1e6, kept * 1e6, rawT * 1e6, fresh / kept, kept / rawT);
        }
        if (has("timestamps/paired")) {
            const std::string k = "timestamps/paired";
            say("(e) 100,000 rows of three timestamps, client CPU: Query %.1f ms, raw PQexec+copy %.1f ms, median "
                "of paired ratios %.2fx (target <= 1.2x); TZ %s",
                c(k, "query_cpu_ms"), c(k, "raw_cpu_ms"), c(k, "cpu_ratio_median"),
                c(k, "tz_set") != 0 ? "set" : "unset");
        }
        ConsoleReporter::Finalize();
    }

private:
    struct Entry {
        std::vector<double> seconds;
        std::optional<double> median;
        int64_t repetitions = 1;
        std::map<std::string, double> counters;
    };

    bool has(const std::string &name) const
    {
        auto it = entries_.find(name);
        return it != entries_.end() && (it->second.median || !it->second.seconds.empty());
    }
    double t(const std::string &name)
    {
        auto it = entries_.find(name);
        if (it == entries_.end() || !has(name))
            return std::numeric_limits<double>::quiet_NaN();
        if (it->second.median)
            return *it->second.median;
        std::vector<double> s = it->second.seconds;
        std::nth_element(s.begin(), s.begin() + long(s.size() / 2), s.end());
        return s[s.size() / 2];
    }
    double c(const std::string &name, const std::string &counter)
    {
        auto it = entries_.find(name);
        if (it == entries_.end() || !it->second.counters.count(counter))
            return std::numeric_limits<double>::quiet_NaN();
        return it->second.counters[counter];
    }
    int64_t repetitions() const
    {
        int64_t n = 0;
        for (const auto &[name, e] : entries_)
            n = std::max(n, e.repetitions);
        return n;
    }

    std::map<std::string, Entry> entries_;
};

// ---- recovery ---------------------------------------------------------------

// A kept session survives a server restart: the next operation notices the
// dropped session and connects anew before sending its statement.
int showRecovery()
{
    const char *dir = std::getenv("BREVANT_TESTDB_DIR");
    if (!dir || !*dir) {
        std::printf("recovery: BREVANT_TESTDB_DIR not set, skipped\n");
        return 0;
    }
    Connection conn(QStringLiteral("recovery"), settingsFor(kSupplierDb));
    // Well above the restart's duration: what must be caught is the dropped
    // session, not an expired one.
    conn.setIdleKeep(std::chrono::seconds(60));
    RawDb raw(kSupplierDb);
    const int before = sessionPid(conn);
    PQclear(rawExec(raw.c, "select 1"));

    const std::string cmd = std::string("'" BREVANT_SOURCE_DIR "/scripts/testdb' restart '") + dir + "'";
    const auto t0 = Clock::now();
    if (std::system(cmd.c_str()) != 0) {
        std::printf("recovery: FAILED, %s did not succeed\n", cmd.c_str());
        return 1;
    }
    const double restartSeconds = seconds(Clock::now() - t0);

    int rc = 0;
    try {
        const PgResult r = conn.exec("select count(*) from articol");
        std::printf("recovery: kept session (idle keep 60 s), server restarted in %.1f s; next operation "
                    "succeeded: select count(*) from articol = %s; server process of the session %d -> %d\n",
                    restartSeconds, r.text(0, 0), before, sessionPid(conn));
    } catch (const DatabaseError &e) {
        std::printf("recovery: FAILED, next operation after restart: %s\n", e.what());
        rc = 1;
    }
    PGresult *r = PQexec(raw.c, "select 1");
    if (PQresultStatus(r) == PGRES_TUPLES_OK)
        std::printf("recovery: raw libpq kept connection: next statement succeeded as well\n");
    else
        std::printf("recovery: raw libpq kept connection, for contrast: next statement fails: %s",
                    PQerrorMessage(raw.c));
    PQclear(r);
    return rc;
}

} // namespace

int main(int argc, char **argv)
{
    bool restart = true;
    std::vector<char *> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no_restart") == 0)
            restart = false;
        else
            args.push_back(argv[i]);
    }
    int n = int(args.size());
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data()))
        return 1;
    // The program runs its connections under an application object, which
    // arms the kept session's idle timer on every operation; so does this.
    QCoreApplication app(n, args.data());

    // Kept in the process, so that "warm" means what it says; "cold" trims explicitly.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 64 << 20);

    using benchmark::kMicrosecond;
    using benchmark::kMillisecond;
    for (Heap heap : {Heap::Cold, Heap::Warm}) {
        const std::string h = heap == Heap::Cold ? "/cold" : "/warm";
        benchmark::RegisterBenchmark(("open/Query" + h).c_str(), openQuery, heap)
            ->UseManualTime()->Unit(kMillisecond);
        benchmark::RegisterBenchmark(("open/raw_PQexec_copy" + h).c_str(), openRawCopy, heap)
            ->UseManualTime()->Unit(kMillisecond);
        benchmark::RegisterBenchmark(("open/Connection_exec_copy" + h).c_str(), openConnectionExecCopy, heap)
            ->UseManualTime()->Unit(kMillisecond);
        benchmark::RegisterBenchmark(("open/raw_PQexec_only" + h).c_str(), openRawExecOnly, heap)
            ->UseManualTime()->Unit(kMillisecond);
    }
    benchmark::RegisterBenchmark("filter/prefix", filterPass, QStringLiteral("articol = 'ab*'"), "ab%")
        ->Unit(kMillisecond);
    benchmark::RegisterBenchmark("filter/contains", filterPass, QStringLiteral("articol = '%ab*'"),
                                 "%ab%")
        ->Unit(kMillisecond);
    benchmark::RegisterBenchmark("small_exec/fresh", smallExec, Session::Fresh)->UseRealTime()->Unit(kMicrosecond);
    benchmark::RegisterBenchmark("small_exec/kept", smallExec, Session::Kept)->UseRealTime()->Unit(kMicrosecond);
    benchmark::RegisterBenchmark("small_exec/raw", smallExecRaw)->UseRealTime()->Unit(kMicrosecond);
    benchmark::RegisterBenchmark("small_query/fresh", smallQuery, Session::Fresh)->UseRealTime()->Unit(kMicrosecond);
    benchmark::RegisterBenchmark("small_query/kept", smallQuery, Session::Kept)->UseRealTime()->Unit(kMicrosecond);
    benchmark::RegisterBenchmark("small_query/raw", smallQueryRaw)->UseRealTime()->Unit(kMicrosecond);
    benchmark::RegisterBenchmark("timestamps/paired", timestampsPaired)->UseManualTime()->Unit(kMillisecond);

    // A freshly loaded table has its hint bits and visibility map still to
    // be written, and autovacuum would do it in the middle of the run.
    try {
        bulkConnection().exec("vacuum (freeze, analyze) articol");
    } catch (const brevant::Error &e) {
        fail(std::string("vacuum: ") + e.what());
    }

    SummaryReporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Color
                                                   : benchmark::ConsoleReporter::OO_None);
    try {
        benchmark::RunSpecifiedBenchmarks(&reporter);
    } catch (const brevant::Error &e) {
        fail(e.what());
    }
    benchmark::Shutdown();
    g_filterSet.reset();
    g_bulk.reset();
    g_rawBulk.reset();
    return restart ? showRecovery() : 0;
}
