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
#include <malloc.h> // mallinfo2: bytes in use, read only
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

// A plain libpq session on one of the cluster's databases.
struct RawDb : RawConn {
    explicit RawDb(const char *database) : RawConn(clusterSettings(database)) {}
};

PGresult *rawExec(PGconn *c, const char *sql)
{
    PGresult *r = PQexec(c, sql);
    if (PQresultStatus(r) != PGRES_TUPLES_OK)
        fail(std::string("raw exec: ") + PQresultErrorMessage(r));
    return r;
}

// Bytes handed out by malloc right now (heap chunks plus mmapped blocks).
double heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd);
}

// Kept sessions for the bulk reads, by the number of rows read (100,000 on
// zul1, a million on the grown database): one for the dataset layer (also for
// the Connection::exec variant), one plain. Made on first use, dropped in
// main() while the application object lives.
const char *databaseFor(int rows) { return rows == kMillion ? kMillionDb : kSupplierDb; }

std::map<int, std::unique_ptr<Connection>> g_bulk;
std::map<int, std::unique_ptr<RawDb>> g_rawBulk;

RawDb &rawBulk(int rows = 100000)
{
    auto &raw = g_rawBulk[rows];
    if (!raw) {
        raw = std::make_unique<RawDb>(databaseFor(rows));
        if (rows == kMillion)
            seedMillionArticles(raw->c);
    }
    return *raw;
}

Connection &bulkConnection(int rows = 100000)
{
    auto &conn = g_bulk[rows];
    if (!conn) {
        rawBulk(rows); // seeds the database first
        conn = std::make_unique<Connection>(QStringLiteral("bench"), clusterSettings(databaseFor(rows)));
        conn->setIdleKeep(kKeepForRun);
    }
    return *conn;
}

// The server's process of the session a statement runs on: a changed one
// means a new session.
int sessionPid(Connection &conn) { return std::atoi(conn.exec("select pg_backend_pid()").text(0, 0)); }

// ---- (a) + (b): reading all articles ---------------------------------------
//
// The dataset's open (and close, which frees its rows) against plain libpq
// reading the same statement and copying every cell into strings (freed as
// well), against PQexec alone (the floor of any client) and against the
// Connection's exec with the same copy (what the Connection adds to libpq by
// itself). All four run in turns in every iteration.
void openPaired(benchmark::State &state, int rows)
{
    Connection &conn = bulkConnection(rows);
    PGconn *c = rawBulk(rows).c;
    Query q(QStringLiteral("dsArticol"), conn, QString::fromUtf8(kAllArticles));
    declareArticleFields(q);
    q.open(); // warm-up: session, server cache
    q.close();
    PQclear(rawExec(c, kAllArticles));
    const int session = sessionPid(conn);
    int queryRows = 0;
    size_t rawRows = 0;
    paired(state, {
                      {"Query",
                       [&] {
                           q.open();
                           queryRows = q.recordCount();
                           q.close();
                       }},
                      {"raw_copy",
                       [&] {
                           PGresult *r = rawExec(c, kAllArticles);
                           RawTable t = copyCells(r);
                           PQclear(r);
                           rawRows = t.size();
                       }},
                      {"raw_exec", [&] { PQclear(rawExec(c, kAllArticles)); }},
                      {"Connection_exec_copy",
                       [&] { benchmark::DoNotOptimize(copyCells(conn.exec(kAllArticles).get()).size()); }},
                  });
    if (queryRows != rows || rawRows != size_t(rows))
        state.SkipWithError("articol does not hold the rows expected");
    state.counters["session_changed"] = sessionPid(conn) != session;

    // What each side holds once read: the dataset's rows, the raw strings,
    // and libpq's result that both hold while reading.
    double before = heapInUse();
    q.open();
    const double heldQuery = heapInUse() - before;
    q.close();
    before = heapInUse();
    PGresult *r = rawExec(c, kAllArticles);
    const double result = heapInUse() - before;
    RawTable t = copyCells(r);
    PQclear(r);
    const double heldRaw = heapInUse() - before;
    state.counters["held_B/row"] = heldQuery / rows;
    state.counters["raw_B/row"] = heldRaw / rows;
    state.counters["pgresult_B/row"] = result / rows;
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
    Connection conn(QStringLiteral("bench"), clusterSettings(kSupplierDb));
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
    Connection conn(QStringLiteral("bench"), clusterSettings(kSupplierDb));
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
    state.counters["connects/op"] =
        mode == Session::Fresh ? 1.0 : double(sessions.size() - 1) / double(state.iterations());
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
    int queryRows = 0;
    paired(state, {
                      {"Query",
                       [&] {
                           q.open();
                           queryRows = q.recordCount();
                           q.close();
                       }},
                      {"raw_copy",
                       [&] {
                           PGresult *r = rawExec(raw, kTimestamps);
                           RawTable cells = copyCells(r);
                           PQclear(r);
                           benchmark::DoNotOptimize(cells.data());
                       }},
                  });
    if (queryRows != 100000)
        state.SkipWithError("the timestamp query did not give 100,000 rows");
    state.counters["tz_set"] = std::getenv("TZ") != nullptr;
}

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
    Connection conn(QStringLiteral("recovery"), clusterSettings(kSupplierDb));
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

    RatioSummary reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Color
                                                : benchmark::ConsoleReporter::OO_None);
    using benchmark::kMicrosecond;
    using benchmark::kMillisecond;
    for (int rows : {100000, kMillion}) {
        const std::string name = "open/" + std::to_string(rows);
        benchmark::RegisterBenchmark(name.c_str(), openPaired, rows)
            ->UseManualTime()
            ->Unit(kMillisecond)
            ->Iterations(rows == kMillion ? 5 : 15);
        reporter.add(name, [rows](const auto &c) {
            auto v = [&c](const char *k) { return c.count(k) ? c.at(k) : 0.0; };
            return format("open %d articles: Query %.1f ms (CPU %.1f ms), raw PQexec+copy %.1f ms (CPU %.1f ms) "
                          "-> wall %.2fx, client CPU %.2fx; vs PQexec alone (%.1f ms, CPU %.1f ms) wall %.2fx, "
                          "CPU %.2fx; Connection::exec+copy %.1f ms\n"
                          "    held per row: dataset %.0f B, raw strings %.0f B -> %.2fx (target <= 1.2x); "
                          "libpq result while reading %.0f B/row",
                          rows, v("Query_ms"), v("Query_cpu_ms"), v("raw_copy_ms"), v("raw_copy_cpu_ms"),
                          v("ratio_vs_raw_copy"), v("cpu_ratio_vs_raw_copy"), v("raw_exec_ms"), v("raw_exec_cpu_ms"),
                          v("ratio_vs_raw_exec"), v("cpu_ratio_vs_raw_exec"), v("Connection_exec_copy_ms"),
                          v("held_B/row"), v("raw_B/row"), v("held_B/row") / v("raw_B/row"), v("pgresult_B/row"));
        });
    }
    benchmark::RegisterBenchmark("filter/prefix", filterPass, QStringLiteral("articol = 'ab*'"), "ab%")
        ->Unit(kMillisecond);
    benchmark::RegisterBenchmark("filter/contains", filterPass, QStringLiteral("articol = '%ab*'"), "%ab%")
        ->Unit(kMillisecond);
    for (const char *name : {"filter/prefix", "filter/contains"}) {
        reporter.add(name, [](const auto &c) {
            std::string split;
            for (const auto &[k, v] : c) {
                if (k.rfind("n_", 0) == 0)
                    split += " " + k.substr(2) + "=" + std::to_string(long(v));
            }
            return format("pass over 100,000 rows %.2f ms (target <= 5 ms), matches %ld:%s (server ILIKE: %ld)",
                          c.at("time_ms"), long(c.at("matches")), split.c_str(), long(c.at("server_ilike")));
        });
    }
    for (const char *name : {"small_exec/fresh", "small_exec/kept", "small_exec/raw", "small_query/fresh",
                             "small_query/kept", "small_query/raw"}) {
        reporter.add(name, [](const auto &c) {
            return format("%.1f us, connects/op %.2f", c.at("time_ms") * 1e3,
                          c.count("connects/op") ? c.at("connects/op") : 0.0);
        });
    }
    benchmark::RegisterBenchmark("small_exec/fresh", smallExec, Session::Fresh)->UseRealTime()->Unit(kMicrosecond);
    benchmark::RegisterBenchmark("small_exec/kept", smallExec, Session::Kept)->UseRealTime()->Unit(kMicrosecond);
    benchmark::RegisterBenchmark("small_exec/raw", smallExecRaw)->UseRealTime()->Unit(kMicrosecond);
    benchmark::RegisterBenchmark("small_query/fresh", smallQuery, Session::Fresh)->UseRealTime()->Unit(kMicrosecond);
    benchmark::RegisterBenchmark("small_query/kept", smallQuery, Session::Kept)->UseRealTime()->Unit(kMicrosecond);
    benchmark::RegisterBenchmark("small_query/raw", smallQueryRaw)->UseRealTime()->Unit(kMicrosecond);
    benchmark::RegisterBenchmark("timestamps/paired", timestampsPaired)->UseManualTime()->Unit(kMillisecond);
    reporter.add("timestamps/paired", [](const auto &c) {
        return format("100,000 rows of three timestamps: Query CPU %.1f ms, raw PQexec+copy CPU %.1f ms -> client "
                      "CPU %.2fx (target <= 1.2x, TZ %s)",
                      c.at("Query_cpu_ms"), c.at("raw_copy_cpu_ms"), c.at("cpu_ratio_vs_raw_copy"),
                      c.at("tz_set") ? "set" : "unset");
    });

    // A freshly loaded table has its hint bits and visibility map still to
    // be written, and autovacuum would do it in the middle of the run.
    // On a session of its own: VACUUM runs outside any transaction, while
    // the dataset layer sends each statement with its time-outs in one.
    {
        const bench::RawConn raw(bulkConnection().settings());
        bench::execOrFail(raw.c, "vacuum (freeze, analyze) articol");
    }

    try {
        benchmark::RunSpecifiedBenchmarks(&reporter);
    } catch (const brevant::Error &e) {
        fail(e.what());
    }
    benchmark::Shutdown();
    g_filterSet.reset();
    g_bulk.clear();
    g_rawBulk.clear();
    return restart ? showRecovery() : 0;
}
