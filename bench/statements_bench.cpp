// The statement screens at volume, each next to plain libpq running the same
// statement in the same run, so that the figures read as ratios on a busy
// machine. Run through bench/run (BENCH=statements_bench), which starts a
// throwaway cluster; the volumes are seeded here, not in the demo data.
//   documents/cauta    "Cauta" over 100,000 documents of the firm in the
//                      period, from the click to the grid painted with its
//                      first rows
//   remaining/show     "De platit" shown over 20,000 open documents: the
//                      statement with its three window sums, the grid
//                      rebuilt, the totals shown and the window painted
//   .../query, remaining/formshow   their parts: the statement read into
//                      the dataset, the show handler on an open window

#include "account/u_wDocumenteInPerioada.h"
#include "account/u_wRestDePlata.h"
#include "data/errors.h"
#include "desktop/config.h"
#include "reports/u_fmxProcedures.h"
#include "session/u_dmCon.h"
#include "widgets/application.h"
#include "widgets/errorguard.h"

#include "support.h"

#include <QCoreApplication>
#include <QDateEdit>
#include <QPushButton>
#include <QTableView>
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace brevant;
using namespace bench;

namespace {

constexpr int kDocuments = 100000;
constexpr int kOpen = 20000;
const QString kPeriodFirm = QStringLiteral("BENCH PERIOADA");
const QString kOwingFirm = QStringLiteral("BENCH DE PLATA");
const QDate kStart(2020, 1, 1), kEnd(2020, 12, 31);

// A screen's statement as the program sends it, named parameters made $n.
std::string positional(const data::Query &query, const std::vector<std::string> &names)
{
    std::string sql = query.sql().toStdString();
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string name = ":" + names[i];
        const size_t at = sql.find(name);
        if (at == std::string::npos)
            fail("no parameter " + name + " in " + sql);
        sql.replace(at, name.size(), "$" + std::to_string(i + 1));
    }
    return sql;
}

// A plain libpq session on the supplier database, kept for the whole run.
class Raw : public RawConn {
public:
    Raw() : RawConn(dmCon->conZul.settings()) {}

    // Runs the statement and keeps every cell, as a dataset holds them.
    size_t read(const std::string &sql, const std::vector<std::string> &params)
    {
        std::vector<const char *> values;
        for (const std::string &p : params)
            values.push_back(p.c_str());
        PGresult *r = PQexecParams(c, sql.c_str(), int(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
        if (PQresultStatus(r) != PGRES_TUPLES_OK)
            fail(std::string("raw exec: ") + PQresultErrorMessage(r));
        const RawTable rows = copyCells(r);
        PQclear(r);
        return rows.size();
    }
};

std::unique_ptr<Raw> g_raw;
TwDocumenteInPerioada *g_documents = nullptr;
TwRestDePlata *g_remaining = nullptr;

// 100,000 documents of the nine listed types across 2020 for one firm, and
// 20,000 open ones for another: invoices within and past term, some without
// a due date, advances, a few not followed for collection.
void seed()
{
    data::Connection &c = dmCon->conZul;
    c.exec("insert into partener (partener, cod_cci, limita_creditare_la_client, nr_zile_intirz_admise) "
           "values ($1, 'RO991', 50000, 30), ($2, 'RO992', 10000, 15)",
           {kPeriodFirm.toStdString(), kOwingFirm.toStdString()});
    c.exec("insert into doc (data_doc, tip_doc, nr_doc, partener, val_mon, moneda, data_anulare) "
           "select date '2020-01-01' + (g.i % 366), "
           "       (array['FactCI', 'Ch_INC', 'Ch_PL', 'OP_INC', 'OP_PL', 'CardINC', 'CardPL', 'BO_INC', "
           "              'BO_PL'])[g.i % 9 + 1], "
           "       'P' || lpad(g.i::text, 7, '0'), $1, round(((g.i * 7919) % 100000) / 10.0, 2), "
           "       case when g.i % 10 = 0 then 'EUR' else 'LEI' end, "
           "       case when g.i % 50 = 0 then timestamp '2020-12-31 10:00' end "
           "  from generate_series(1, $2) as g(i)",
           {kPeriodFirm.toStdString(), std::to_string(kDocuments)});
    c.exec("insert into doc (data_doc, tip_doc, nr_doc, partener, val_mon, moneda, curs, data_scadenta, rest_mon, "
           "                 val_mon_avans, urm_incasare) "
           "select current_date - 400 + (g.i % 400), "
           "       case when g.i % 20 = 0 then 'OP_INC' else 'FactCI' end, "
           "       'R' || lpad(g.i::text, 7, '0'), $1, 100 + g.i % 900, "
           "       case when g.i % 10 = 0 then 'EUR' else 'LEI' end, "
           "       case when g.i % 10 = 0 then 4.95 else 1 end, "
           "       case when g.i % 20 = 0 or g.i % 97 = 0 then null else current_date - 400 + (g.i % 400) + 30 end, "
           "       case when g.i % 20 = 0 then 0 else 50 + g.i % 850 end, "
           "       case when g.i % 20 = 0 then 100 + g.i % 900 else 0 end, "
           "       g.i % 41 <> 0 "
           "  from generate_series(1, $2) as g(i)",
           {kOwingFirm.toStdString(), std::to_string(kOpen)});
    c.exec("analyze doc");
}

void unseed()
{
    for (const char *table : {"doc", "partener"})
        dmCon->conZul.exec(std::string("delete from ") + table + " where partener in ($1, $2)",
                           {kPeriodFirm.toStdString(), kOwingFirm.toStdString()});
}

// Times `ours` and `raw` in turns within one iteration, alternating which
// goes first, so that both see the same load of a shared machine; `after`
// follows ours (what comes once the user sees the rows: the event loop, the
// window closed again) and is reported on its own. The iteration time is
// ours; the counters give raw's, the ratio and after's.
template <class Ours, class RawWork, class After>
void paired(benchmark::State &state, Ours ours, RawWork raw, After after)
{
    auto timed = [](auto &work) {
        const Clock::time_point start = Clock::now();
        work();
        return seconds(Clock::now() - start);
    };
    double oursTotal = 0, rawTotal = 0, afterTotal = 0;
    bool oursFirst = true;
    for (auto _ : state) {
        double o = 0, r = 0;
        if (oursFirst) {
            o = timed(ours);
            afterTotal += timed(after);
            r = timed(raw);
        } else {
            r = timed(raw);
            o = timed(ours);
            afterTotal += timed(after);
        }
        oursFirst = !oursFirst;
        oursTotal += o;
        rawTotal += r;
        state.SetIterationTime(o);
    }
    state.counters["raw_ms"] = rawTotal * 1e3 / double(state.iterations());
    state.counters["after_ms"] = afterTotal * 1e3 / double(state.iterations());
    state.counters["ratio"] = oursTotal / rawTotal;
}

void cauta(benchmark::State &state)
{
    dmCon->glB2B_client = kPeriodFirm;
    TwDocumenteInPerioada &screen = *g_documents;
    auto *button = screen.findChild<QPushButton *>(QStringLiteral("Cauta"));
    auto *grid = screen.findChild<QTableView *>(QStringLiteral("Grid1"));
    const std::string sql = positional(screen.dsDocInPerioada, {"pPartener", "pDataIncep", "pDataSf"});
    const std::vector<std::string> params{kPeriodFirm.toStdString(), kStart.toString(Qt::ISODate).toStdString(),
                                          kEnd.toString(Qt::ISODate).toStdString()};
    button->click(); // warm-up: session, server cache, allocator
    QCoreApplication::processEvents();
    if (grid->model()->rowCount() != kDocuments || g_raw->read(sql, params) != size_t(kDocuments))
        fail("the period does not hold the firm's " + std::to_string(kDocuments) + " documents");
    paired(
        state,
        [&] {
            button->click();
            grid->viewport()->repaint();
        },
        [&] { benchmark::DoNotOptimize(g_raw->read(sql, params)); },
        // Whatever the search left to the event loop belongs to it as well.
        [] { QCoreApplication::processEvents(); });
}

void showRemaining(benchmark::State &state)
{
    dmCon->glB2B_client = kOwingFirm;
    TwRestDePlata &screen = *g_remaining;
    const std::string sql = positional(screen.dsRestPlataCurent, {"Partener"});
    const std::vector<std::string> params{kOwingFirm.toStdString()};
    const size_t expected = g_raw->read(sql, params);
    if (expected < size_t(kOpen) * 9 / 10)
        fail("the firm has " + std::to_string(expected) + " open documents followed for collection");
    screen.show(); // warm-up
    QCoreApplication::processEvents();
    screen.close();
    QCoreApplication::processEvents();
    paired(
        state,
        [&] {
            screen.show();
            QCoreApplication::processEvents(); // the rebuilt grid and the totals painted
        },
        [&] { benchmark::DoNotOptimize(g_raw->read(sql, params)); },
        [&] {
            if (size_t(screen.dsRestPlataCurent.recordCount()) != expected)
                fail("the screen does not list the open documents");
            screen.close();
            QCoreApplication::processEvents();
        });
}

// The statement alone, read into the dataset, against the same raw read.
void queryAlone(benchmark::State &state, data::Query *query, std::vector<std::string> names,
                std::vector<std::string> values)
{
    const std::string sql = positional(*query, names);
    for (size_t i = 0; i < names.size(); ++i)
        query->setParam(QString::fromStdString(names[i]), QString::fromStdString(values[i]));
    paired(
        state, [&] { query->run(); }, [&] { benchmark::DoNotOptimize(g_raw->read(sql, values)); },
        [] { QCoreApplication::processEvents(); });
}

// The show handler alone on the open window: statement, grid rebuilt, totals.
void formShowAlone(benchmark::State &state)
{
    TwRestDePlata &screen = *g_remaining;
    const std::string sql = positional(screen.dsRestPlataCurent, {"Partener"});
    const std::vector<std::string> params{kOwingFirm.toStdString()};
    dmCon->glB2B_client = kOwingFirm;
    screen.show();
    QCoreApplication::processEvents();
    paired(
        state, [&] { screen.FormShow(); }, [&] { benchmark::DoNotOptimize(g_raw->read(sql, params)); },
        [] { QCoreApplication::processEvents(); });
    screen.close();
}

class SummaryReporter : public benchmark::ConsoleReporter {
public:
    using ConsoleReporter::ConsoleReporter;

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs) {
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (r.error_occurred || !(median || (r.run_type == Run::RT_Iteration && r.repetitions <= 1)))
                continue;
            Entry &e = entries_[r.run_name.function_name];
            e.ours = r.real_accumulated_time / double(r.iterations);
            e.raw = r.counters.count("raw_ms") ? r.counters.at("raw_ms").value / 1e3 : 0;
            e.ratio = r.counters.count("ratio") ? r.counters.at("ratio").value : 0;
            e.after = r.counters.count("after_ms") ? r.counters.at("after_ms").value / 1e3 : 0;
        }
    }

    void Finalize() override
    {
        auto say = [&](const char *what, const std::string &name, const char *after = nullptr) {
            if (!entries_.count(name))
                return;
            const Entry &e = entries_[name];
            std::printf("%s: %.2f ms, raw libpq %.2f ms -> %.2fx%s\n", what, e.ours * 1e3, e.raw * 1e3, e.ratio,
                        after ? " (target <= 1.3x)" : "");
            if (after)
                std::printf("    then %s: %.2f ms\n", after, e.after * 1e3);
        };
        std::printf("\nSummary (each ratio from interleaved runs of both sides)\n");
        say("\"Cauta\" over 100,000 documents, click to first rows painted", "documents/cauta",
            "the event loop's next turn");
        say("    the statement alone", "documents/query");
        say("\"De platit\" shown over 20,000 open documents, totals and grid painted", "remaining/show",
            "closing the window, which releases its rows");
        say("    the show handler alone (statement, grid rebuilt, totals)", "remaining/formshow");
        say("    the statement alone", "remaining/query");
    }

private:
    struct Entry {
        double ours = 0, raw = 0, ratio = 0, after = 0;
    };
    std::map<std::string, Entry> entries_;
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    widgets::Application app(argc, argv);
    widgets::setErrorSink([](const QString &m) { fail(m.toStdString()); });

    std::optional<desktop::Config> config;
    try {
        config = desktop::Config::load();
    } catch (const Error &e) {
        fail(e.what());
    }
    if (qEnvironmentVariableIsEmpty("BREVANT_SUPPLIER_PORT"))
        fail("BREVANT_SUPPLIER_PORT is not set: run through bench/run (it starts the cluster and exports its env)");

    TdmCon con(*config);
    dmCon = &con;
    con.glB2B_furnizor = QStringLiteral("Alfa Distribuție");
    int code = 0;
    {
        TfmxProcedures procedures(con);
        TwDocumenteInPerioada documents(con, procedures);
        TwRestDePlata remaining(con, procedures);
        g_documents = &documents;
        g_remaining = &remaining;
        try {
            seed();
            g_raw = std::make_unique<Raw>();
        } catch (const Error &e) {
            fail(e.what());
        }
        documents.findChild<QDateEdit *>(QStringLiteral("DateEdit1"))->setDate(kStart);
        documents.findChild<QDateEdit *>(QStringLiteral("DateEdit2"))->setDate(kEnd);
        documents.show();
        QCoreApplication::processEvents();

        using benchmark::kMillisecond;
        const std::string start = kStart.toString(Qt::ISODate).toStdString(),
                          end = kEnd.toString(Qt::ISODate).toStdString();
        benchmark::RegisterBenchmark("documents/cauta", cauta)->UseManualTime()->Unit(kMillisecond);
        benchmark::RegisterBenchmark("documents/query", queryAlone, &documents.dsDocInPerioada,
                                     std::vector<std::string>{"pPartener", "pDataIncep", "pDataSf"},
                                     std::vector<std::string>{kPeriodFirm.toStdString(), start, end})
            ->UseManualTime()
            ->Unit(kMillisecond);
        benchmark::RegisterBenchmark("remaining/show", showRemaining)->UseManualTime()->Unit(kMillisecond);
        benchmark::RegisterBenchmark("remaining/formshow", formShowAlone)->UseManualTime()->Unit(kMillisecond);
        benchmark::RegisterBenchmark("remaining/query", queryAlone, &remaining.dsRestPlataCurent,
                                     std::vector<std::string>{"Partener"},
                                     std::vector<std::string>{kOwingFirm.toStdString()})
            ->UseManualTime()
            ->Unit(kMillisecond);

        SummaryReporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Color
                                                       : benchmark::ConsoleReporter::OO_None);
        try {
            benchmark::RunSpecifiedBenchmarks(&reporter);
            unseed();
        } catch (const Error &e) {
            std::fprintf(stderr, "statements_bench: %s\n", e.what());
            code = 2;
        }
        benchmark::Shutdown();
        g_raw.reset();
        g_documents = nullptr;
        g_remaining = nullptr;
    }
    dmCon = nullptr;
    return code;
}
