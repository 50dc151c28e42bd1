// What the dataset layer holds, and holds at most while it re-reads a list,
// against plain libpq reading the same statement: every allocation of the
// process (libpq's and Qt's included) is counted by the allocator below, so
// the figures are bytes handed out, the allocator's rounding included. A
// program of its own, because counting costs every allocation a little and
// would weigh on the timed benchmarks. Run through bench/run with
// BENCH=memory_bench.
//   held/...    rows held per row once read: the dataset's rows, the raw
//               strings of the same cells, the libpq result
//   reread/...  the highest count while a read list is read again (the
//               stock list of the article dialog, and the articles as a
//               written list is read), over what one read holds

#include "data/connection.h"
#include "data/query.h"

#include "support.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// ---- counting allocator ---------------------------------------------------
//
// glibc's own entry points do the work; these count the usable size of each
// block (what the block takes) and keep the highest total seen.

extern "C" {
void *__libc_malloc(size_t);
void __libc_free(void *);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void *__libc_memalign(size_t, size_t);
}

namespace {

std::atomic<long long> g_inUse{0};
std::atomic<long long> g_peak{0};

void counted(void *p)
{
    if (!p)
        return;
    const long long now = g_inUse.fetch_add((long long)malloc_usable_size(p), std::memory_order_relaxed)
                          + (long long)malloc_usable_size(p);
    long long peak = g_peak.load(std::memory_order_relaxed);
    while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

void released(void *p)
{
    if (p)
        g_inUse.fetch_sub((long long)malloc_usable_size(p), std::memory_order_relaxed);
}

} // namespace

extern "C" {
void *malloc(size_t size)
{
    void *p = __libc_malloc(size);
    counted(p);
    return p;
}
void free(void *p)
{
    released(p);
    __libc_free(p);
}
void *calloc(size_t n, size_t size)
{
    void *p = __libc_calloc(n, size);
    counted(p);
    return p;
}
void *realloc(void *old, size_t size)
{
    released(old);
    void *p = __libc_realloc(old, size);
    if (p)
        counted(p);
    else if (old && size != 0)
        counted(old); // not moved: the old block stays
    return p;
}
void *memalign(size_t alignment, size_t size)
{
    void *p = __libc_memalign(alignment, size);
    counted(p);
    return p;
}
void *aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }
int posix_memalign(void **out, size_t alignment, size_t size)
{
    void *p = memalign(alignment, size);
    if (!p)
        return ENOMEM;
    *out = p;
    return 0;
}
}

using namespace brevant::data;
using namespace bench;

namespace {

double inUse() { return double(g_inUse.load()); }
// Starts a new highest count from what is in use now.
void restartPeak() { g_peak.store(g_inUse.load()); }
double peak() { return double(g_peak.load()); }

constexpr const char *kAllArticles = "select * from articol order by articol";

const char *databaseFor(int rows) { return rows == kMillion ? kMillionDb : "zul1"; }

// The article list of `rows` rows on a kept session, read once already
// (session, catalogue, server cache), and a plain session beside it.
struct ArticleList {
    RawConn raw;
    Connection conn;
    Query q;

    ArticleList(int rows, bool written)
        : raw(clusterSettings(databaseFor(rows))), conn(QStringLiteral("bench"), clusterSettings(databaseFor(rows))),
          q(QStringLiteral("dsArticol"), conn, QString::fromUtf8(kAllArticles))
    {
        if (rows == kMillion)
            seedMillionArticles(raw.c);
        conn.setIdleKeep(std::chrono::hours(1));
        declareArticleFields(q);
        q.setUpdatable(written);
        q.open();
        q.close();
    }
};

// Held per row: the dataset, the raw strings of every cell, libpq's result.
void held(benchmark::State &state, int rows)
{
    ArticleList list(rows, false);
    Query &q = list.q;
    for (auto _ : state) {
        double before = inUse();
        q.open();
        const double dataset = inUse() - before;
        if (q.recordCount() != rows)
            state.SkipWithError("articol does not hold the rows expected");
        q.close();

        before = inUse();
        PGresult *r = PQexec(list.raw.c, kAllArticles);
        const double result = inUse() - before;
        const RawTable cells = copyCells(r);
        PQclear(r);
        const double strings = inUse() - before;
        state.counters["dataset_B/row"] = dataset / rows;
        state.counters["raw_B/row"] = strings / rows;
        state.counters["pgresult_B/row"] = result / rows;
    }
}

// The highest count while the open list is read again, over what one read
// holds. `written`: the list as a written one is read (whole, then packed).
void reread(benchmark::State &state, int rows, bool written)
{
    ArticleList list(rows, written);
    Query &q = list.q;
    for (auto _ : state) {
        const double empty = inUse();
        q.open();
        const double one = inUse() - empty;
        restartPeak();
        q.run();
        const double highest = peak() - empty;
        q.close();
        state.counters["one_read_MB"] = one / 1e6;
        state.counters["peak_MB"] = highest / 1e6;
        state.counters["peak_ratio"] = highest / one;
    }
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // The kept sessions arm their idle timers under an application object.
    QCoreApplication app(argc, argv);
    RatioSummary reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Color
                                                : benchmark::ConsoleReporter::OO_None);
    for (int rows : {100000, kMillion}) {
        const std::string r = std::to_string(rows);
        const std::string heldName = "held/" + r;
        benchmark::RegisterBenchmark(heldName.c_str(), held, rows)->Iterations(1)->Unit(benchmark::kMillisecond);
        reporter.add(heldName, [](const auto &c) {
            return format("dataset %.0f B/row, raw strings %.0f B/row -> %.2fx (target <= 1.2x); libpq result "
                          "%.0f B/row",
                          c.at("dataset_B/row"), c.at("raw_B/row"), c.at("dataset_B/row") / c.at("raw_B/row"),
                          c.at("pgresult_B/row"));
        });
        for (bool written : {false, true}) {
            const std::string name = "reread/" + std::string(written ? "written/" : "read_only/") + r;
            benchmark::RegisterBenchmark(name.c_str(), reread, rows, written)
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
            reporter.add(name, [](const auto &c) {
                return format("one read holds %.1f MB, highest while read again %.1f MB -> %.2fx (target <= 1.5x)",
                              c.at("one_read_MB"), c.at("peak_MB"), c.at("peak_ratio"));
            });
        }
    }
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
