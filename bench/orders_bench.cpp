// The orders screen's positions re-read on an order of 200 lines, next to
// plain libpq doing the same statement, so that the figures read as ratios
// on a busy machine. Run through bench/run (BENCH=orders_bench), which
// starts a throwaway cluster and exports its env file.

#include "data/errors.h"
#include "desktop/config.h"
#include "orders/u_dmB2B.h"
#include "orders/u_mArticolCautaB2B.h"
#include "orders/u_wConfirm.h"
#include "orders/u_wCmdB2B.h"
#include "session/u_dmCon.h"
#include "widgets/application.h"
#include "widgets/errorguard.h"

#include "support.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace brevant;
using namespace bench;

namespace {

constexpr int kLines = 200;
const QString kFirm = QStringLiteral("CLIENT UNU");

// The positions statement as the program sends it (named parameter made $1).
std::string positionsSql()
{
    std::string sql = dmB2B->dsCmdPozB2B.sql().toStdString();
    const std::string name = ":id_tranz";
    sql.replace(sql.find(name), name.size(), "$1");
    return sql;
}

// A plain libpq session on the supplier database, kept for the whole run.
class Raw : public RawConn {
public:
    Raw() : RawConn(dmCon->conZul.settings()) {}

    PGresult *exec(const std::string &sql, const std::vector<std::string> &params, ExecStatusType expected)
    {
        std::vector<const char *> values;
        for (const std::string &p : params)
            values.push_back(p.c_str());
        PGresult *r = PQexecParams(c, sql.c_str(), int(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
        if (PQresultStatus(r) != expected)
            fail(std::string("raw exec: ") + PQresultErrorMessage(r));
        return r;
    }

    // Reads the positions and keeps every cell, as a dataset holds them.
    size_t readPositions(const std::string &sql, const std::string &idTranz)
    {
        PGresult *r = exec(sql, {idTranz}, PGRES_TUPLES_OK);
        const RawTable rows = copyCells(r);
        PQclear(r);
        return rows.size();
    }
};

std::unique_ptr<Raw> g_raw;
QString g_idTranz;

// An order of the firm with 200 lines of generated articles; the newest,
// so the screen shows it first.
void seedOrder()
{
    data::Connection &c = dmCon->conZul;
    const data::PgResult r = c.exec("insert into b2b_c (partener, user_email_adr, canal_vanzare) "
                                    "values ($1, 'bench@client-unu.ro', 'Brevant') returning id_tranz",
                                    {kFirm.toStdString()});
    g_idTranz = QString::fromUtf8(r.text(0, 0));
    c.exec("insert into b2b_c_poz (id_tranz, articol, cant) "
           "select $1, articol, 1 + row_number() over (order by articol) % 9 from articol "
           "where articol like '% cod _____' order by articol limit $2",
           {g_idTranz.toStdString(), std::to_string(kLines)});
    c.exec("analyze b2b_c_poz");
}

void removeOrder() { dmCon->conZul.exec("delete from b2b_c where id_tranz = $1", {g_idTranz.toStdString()}); }

using Clock = std::chrono::steady_clock;

// Times `ours` and `raw` in turns within one iteration, alternating which
// goes first, so that both see the same load of a shared machine; the
// iteration time is ours, the counters give raw's and the ratio.
template <class Ours, class RawWork>
void paired(benchmark::State &state, Ours ours, RawWork raw)
{
    auto timed = [](auto &work) {
        const Clock::time_point start = Clock::now();
        work();
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    double oursTotal = 0, rawTotal = 0;
    bool oursFirst = true;
    for (auto _ : state) {
        double o = 0, r = 0;
        if (oursFirst) {
            o = timed(ours);
            r = timed(raw);
        } else {
            r = timed(raw);
            o = timed(ours);
        }
        oursFirst = !oursFirst;
        oursTotal += o;
        rawTotal += r;
        state.SetIterationTime(o);
    }
    state.counters["raw_ms"] = rawTotal * 1e3 / double(state.iterations());
    state.counters["ratio"] = oursTotal / rawTotal;
}

data::Query &positions()
{
    data::Query &p = dmB2B->dsCmdPozB2B;
    if (p.recordCount() != kLines)
        fail("the order of " + std::to_string(kLines) + " lines is not current on the screen");
    p.moveTo(kLines / 2);
    QCoreApplication::processEvents();
    return p;
}

// The step after a stored quantity: the positions read again, the line
// found again and the grid's binding rebuilt, against the same statement
// read by libpq with every cell copied. `painted` also waits for the grid
// to paint its visible rows, which raw libpq never does.
void reread(benchmark::State &state, bool painted)
{
    data::Query &p = positions();
    const std::string sql = positionsSql(), id = g_idTranz.toStdString();
    paired(
        state,
        [&] {
            dmB2B->dsCmdPozB2BAfterPost(p);
            if (painted)
                QCoreApplication::processEvents();
        },
        [&] { benchmark::DoNotOptimize(g_raw->readPositions(sql, id)); });
}

// The query alone, without finding the line again and the grid.
void rereadQuery(benchmark::State &state)
{
    data::Query &p = positions();
    const std::string sql = positionsSql(), id = g_idTranz.toStdString();
    paired(
        state, [&] { p.run(); }, [&] { benchmark::DoNotOptimize(g_raw->readPositions(sql, id)); });
}

// "Salveaza" after a quantity typed in the grid: the update, the re-read and
// the grid painted, against libpq's update and read of the same line.
void saveQuantity(benchmark::State &state)
{
    data::Query &p = positions();
    const std::string sql = positionsSql(), id = g_idTranz.toStdString();
    PGresult *ids = g_raw->exec("select id from b2b_c_poz where id_tranz = $1 order by articol", {id}, PGRES_TUPLES_OK);
    const std::string line = PQgetvalue(ids, kLines / 2, 0);
    PQclear(ids);
    double quantity = 1;
    paired(
        state,
        [&] {
            p.edit();
            dmB2B->dsCmdPozB2Bcant.setValue(quantity += 1);
            wCmdB2B->Button6Click();
            QCoreApplication::processEvents();
        },
        [&] {
            PQclear(g_raw->exec("update b2b_c_poz set cant = $1 where id = $2", {std::to_string(quantity += 1), line},
                                PGRES_COMMAND_OK));
            benchmark::DoNotOptimize(g_raw->readPositions(sql, id));
        });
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
        }
    }

    void Finalize() override
    {
        auto say = [&](const char *what, const std::string &name, const char *target) {
            if (!entries_.count(name))
                return;
            const Entry &e = entries_[name];
            std::printf("%s: %.2f ms, raw libpq %.2f ms -> %.2fx%s%s%s\n", what, e.ours * 1e3, e.raw * 1e3, e.ratio,
                        *target ? " (" : "", target, *target ? ")" : "");
        };
        std::printf("\nSummary (%d lines; each ratio from interleaved runs of both sides)\n", kLines);
        say("positions re-read after a stored quantity (query, line found again, grid rebuilt)",
            "positions/reread/dataset", "target <= 2x");
        say("    the query alone", "positions/reread/query", "");
        say("    with the grid painted as well", "positions/reread/painted", "");
        say("\"Salveaza\" of a quantity: update, re-read, grid painted", "positions/save_quantity", "");
    }

private:
    struct Entry {
        double ours = 0, raw = 0, ratio = 0;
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
    con.glB2B_client = kFirm;
    con.glB2B_furnizor = QStringLiteral("Alfa Distribuție");
    TdmB2B module(con);
    dmB2B = &module;
    int code = 0;
    {
        TmArticolCautaB2B articles(con);
        TwConfirm confirm;
        TwCmdB2B screen(con, module, articles, confirm);
        wCmdB2B = &screen;
        try {
            seedOrder();
            g_raw = std::make_unique<Raw>();
        } catch (const Error &e) {
            fail(e.what());
        }
        screen.show();
        QCoreApplication::processEvents();

        using benchmark::kMillisecond;
        benchmark::RegisterBenchmark("positions/reread/dataset", reread, false)->UseManualTime()->Unit(kMillisecond);
        benchmark::RegisterBenchmark("positions/reread/query", rereadQuery)->UseManualTime()->Unit(kMillisecond);
        benchmark::RegisterBenchmark("positions/reread/painted", reread, true)->UseManualTime()->Unit(kMillisecond);
        benchmark::RegisterBenchmark("positions/save_quantity", saveQuantity)->UseManualTime()->Unit(kMillisecond);

        SummaryReporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Color
                                                       : benchmark::ConsoleReporter::OO_None);
        try {
            benchmark::RunSpecifiedBenchmarks(&reporter);
            removeOrder();
        } catch (const Error &e) {
            std::fprintf(stderr, "orders_bench: %s\n", e.what());
            code = 2;
        }
        benchmark::Shutdown();
        g_raw.reset();
        wCmdB2B = nullptr;
    }
    dmB2B = nullptr;
    dmCon = nullptr;
    return code;
}
