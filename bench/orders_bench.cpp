// The orders screen's positions re-read on an order of 200 lines, next to
// plain libpq doing the same statement, so that the figures read as ratios
// on a busy machine. Run through bench/run (BENCH=orders_bench), which
// starts a throwaway cluster and exports its env file.

#include "data/errors.h"
#include "desktop/config.h"
#include "orders/u_dmB2B.h"
#include "orders/u_wCmdB2B.h"
#include "session/u_dmCon.h"
#include "ui/application.h"
#include "ui/errorguard.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace brevant;

namespace {

constexpr int kLines = 200;
const QString kFirm = QStringLiteral("CLIENT UNU");

[[noreturn]] void fail(const std::string &message)
{
    std::fprintf(stderr, "orders_bench: %s\n", message.c_str());
    std::exit(2);
}

// The positions statement as the program sends it (named parameter made $1).
std::string positionsSql()
{
    std::string sql = dmB2B->dsCmdPozB2B.sql().toStdString();
    const std::string name = ":id_tranz";
    sql.replace(sql.find(name), name.size(), "$1");
    return sql;
}

// A plain libpq session on the supplier database, kept for the whole run.
class Raw {
public:
    Raw()
    {
        const data::ConnectionSettings &s = dmCon->conZul.settings();
        const std::string host = s.server.toStdString(), port = std::to_string(s.port),
                          db = s.database.toStdString(), user = s.user.toStdString(),
                          password = s.password.toStdString();
        const char *keys[] = {"host", "port", "dbname", "user", "password", "client_encoding", nullptr};
        const char *values[] = {host.c_str(), port.c_str(), db.c_str(), user.c_str(), password.c_str(), "UTF8", nullptr};
        c_ = PQconnectdbParams(keys, values, 0);
        if (PQstatus(c_) != CONNECTION_OK)
            fail(std::string("raw connect: ") + PQerrorMessage(c_));
    }
    ~Raw() { PQfinish(c_); }

    PGresult *exec(const std::string &sql, const std::vector<std::string> &params, ExecStatusType expected)
    {
        std::vector<const char *> values;
        for (const std::string &p : params)
            values.push_back(p.c_str());
        PGresult *r = PQexecParams(c_, sql.c_str(), int(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
        if (PQresultStatus(r) != expected)
            fail(std::string("raw exec: ") + PQresultErrorMessage(r));
        return r;
    }

    // Reads the positions and keeps every cell, as a dataset holds them.
    size_t readPositions(const std::string &sql, const std::string &idTranz)
    {
        PGresult *r = exec(sql, {idTranz}, PGRES_TUPLES_OK);
        std::vector<std::vector<std::string>> rows(size_t(PQntuples(r)));
        for (int i = 0; i < PQntuples(r); ++i) {
            rows[size_t(i)].reserve(size_t(PQnfields(r)));
            for (int c = 0; c < PQnfields(r); ++c)
                rows[size_t(i)].emplace_back(PQgetvalue(r, i, c), size_t(PQgetlength(r, i, c)));
        }
        PQclear(r);
        return rows.size();
    }

private:
    PGconn *c_ = nullptr;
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

void removeOrder()
{
    dmCon->conZul.exec("delete from b2b_c where id_tranz = $1", {g_idTranz.toStdString()});
}

// The step after a stored quantity: the positions read again, the line
// found again and the grid's binding rebuilt. With `painted`, the clock also
// waits for the grid to paint its visible rows, which raw libpq never does.
void rereadDataset(benchmark::State &state, bool painted)
{
    data::Query &p = dmB2B->dsCmdPozB2B;
    if (p.recordCount() != kLines)
        state.SkipWithError("the order is not current on the screen");
    p.moveTo(kLines / 2);
    QCoreApplication::processEvents();
    for (auto _ : state) {
        dmB2B->dsCmdPozB2BAfterPost(p);
        if (painted)
            QCoreApplication::processEvents();
    }
    state.counters["rows"] = p.recordCount();
}

// The query alone, without finding the line again and the grid.
void rereadQuery(benchmark::State &state)
{
    data::Query &p = dmB2B->dsCmdPozB2B;
    for (auto _ : state)
        p.run();
}

void rereadRaw(benchmark::State &state)
{
    const std::string sql = positionsSql(), id = g_idTranz.toStdString();
    size_t rows = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(rows = g_raw->readPositions(sql, id));
    state.counters["rows"] = double(rows);
}

// "Salveaza" after a quantity typed in the grid: the update, then the re-read.
void saveQuantityScreen(benchmark::State &state)
{
    data::Query &p = dmB2B->dsCmdPozB2B;
    p.moveTo(kLines / 2);
    double quantity = 1;
    for (auto _ : state) {
        p.edit();
        dmB2B->dsCmdPozB2Bcant.setValue(quantity += 1);
        wCmdB2B->Button6Click();
        QCoreApplication::processEvents();
    }
}

void saveQuantityRaw(benchmark::State &state)
{
    const std::string sql = positionsSql(), id = g_idTranz.toStdString();
    PGresult *ids = g_raw->exec("select id from b2b_c_poz where id_tranz = $1 order by articol", {id}, PGRES_TUPLES_OK);
    const std::string line = PQgetvalue(ids, kLines / 2, 0);
    PQclear(ids);
    double quantity = 1;
    for (auto _ : state) {
        PQclear(g_raw->exec("update b2b_c_poz set cant = $1 where id = $2", {std::to_string(quantity += 1), line},
                            PGRES_COMMAND_OK));
        benchmark::DoNotOptimize(g_raw->readPositions(sql, id));
    }
}

class SummaryReporter : public benchmark::ConsoleReporter {
public:
    using ConsoleReporter::ConsoleReporter;

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs) {
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (!r.error_occurred && (median || (r.run_type == Run::RT_Iteration && r.repetitions <= 1)))
                perOp_[r.run_name.function_name] = r.real_accumulated_time / double(r.iterations);
        }
    }

    void Finalize() override
    {
        auto ratio = [&](const char *what, const std::string &ours, const std::string &raw, const char *target) {
            if (!perOp_.count(ours) || !perOp_.count(raw))
                return;
            std::printf("%s: %.2f ms, raw libpq %.2f ms -> %.2fx%s%s%s\n", what, perOp_[ours] * 1e3, perOp_[raw] * 1e3,
                        perOp_[ours] / perOp_[raw], *target ? " (" : "", target, *target ? ")" : "");
        };
        std::printf("\nSummary (%d lines; ratios within this run)\n", kLines);
        ratio("positions re-read after a stored quantity (query, line found again, grid rebuilt)",
              "positions/reread/dataset", "positions/reread/raw", "target <= 2x");
        ratio("    the query alone", "positions/reread/query", "positions/reread/raw", "");
        ratio("    with the grid painted as well", "positions/reread/painted", "positions/reread/raw", "");
        ratio("\"Salveaza\" of a quantity: update, re-read, grid painted", "positions/save_quantity/screen",
              "positions/save_quantity/raw", "");
    }

private:
    std::map<std::string, double> perOp_;
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    ui::Application app(argc, argv);
    ui::setErrorSink([](const QString &m) { fail(m.toStdString()); });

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
    TdmB2B module;
    dmB2B = &module;
    int code = 0;
    {
        TwCmdB2B screen;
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
        benchmark::RegisterBenchmark("positions/reread/dataset", rereadDataset, false)
            ->UseRealTime()->Unit(kMillisecond);
        benchmark::RegisterBenchmark("positions/reread/painted", rereadDataset, true)
            ->UseRealTime()->Unit(kMillisecond);
        benchmark::RegisterBenchmark("positions/reread/query", rereadQuery)->UseRealTime()->Unit(kMillisecond);
        benchmark::RegisterBenchmark("positions/reread/raw", rereadRaw)->UseRealTime()->Unit(kMillisecond);
        benchmark::RegisterBenchmark("positions/save_quantity/screen", saveQuantityScreen)
            ->UseRealTime()->Unit(kMillisecond);
        benchmark::RegisterBenchmark("positions/save_quantity/raw", saveQuantityRaw)->UseRealTime()->Unit(kMillisecond);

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
