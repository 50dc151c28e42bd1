// The article dialog at 100,000 stock rows, driven as a user drives it, each
// figure next to plain libpq doing the same read in the same run. Run through
// bench/run with BENCH=article_search_bench (it starts a throwaway cluster).
//   search/stock/  "Search" on the stock tab, from the click to the grid
//                  painted with its first rows, on a list read before
//                  (again) or closed (first); paired in every iteration
//                  with a raw PQexec of the same statement (ratio counter).
//   keystroke/...  one key typed into the stock filter, including the grid
//                  update and its repaint; first_after_search: the first key
//                  after a Search, which also gathers the filter column.

#include "orders/u_mArticolCautaB2B.h"
#include "session/u_dmCon.h"
#include "widgets/application.h"
#include "widgets/errorguard.h"
#include "data/pattern.h"

#include "support.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

using namespace brevant;
using namespace bench;

namespace {

constexpr const char *kStockSql = "select * from view_stoc_curent_b2b_det order by articol ;";

// The program's session module and the dialog, logged in to zul1.
struct Session {
    std::unique_ptr<TdmCon> con;
    std::unique_ptr<TmArticolCautaB2B> dialog;
    std::unique_ptr<RawConn> raw;

    Session()
    {
        desktop::Config config = desktop::Config::load(QString());
        con = std::make_unique<TdmCon>(config);
        dmCon = con.get();
        con->retargetSupplier(config.supplierHost, config.supplierPort, QStringLiteral("zul1"));
        // One session for the whole run, as a user searching repeatedly has.
        con->conZul.setIdleKeep(std::chrono::hours(1));
        raw = std::make_unique<RawConn>(con->conZul.settings());
        con->glB2B_furnizor = QStringLiteral("Alfa Distribuție");
        con->glB2B_client = QStringLiteral("CLIENT UNU");
        dialog = std::make_unique<TmArticolCautaB2B>();
        mArticolCautaB2B = dialog.get();
        search = control<QPushButton>("Button3");
        filter = control<QLineEdit>("Edit2");
        grid = control<QTableView>("StringGrid1");
        dialog->show();
        QApplication::processEvents();
    }
    ~Session()
    {
        mArticolCautaB2B = nullptr;
        dialog.reset();
        dmCon = nullptr;
    }
    // The stock tab's controls, found by the names the dialog gives them.
    template <typename T>
    T *control(const char *name) const
    {
        T *found = dialog->findChild<T *>(QLatin1String(name));
        if (!found) {
            std::fprintf(stderr, "the article dialog has no control %s\n", name);
            std::abort();
        }
        return found;
    }
    QPushButton *search = nullptr; // "Search"
    QLineEdit *filter = nullptr;
    QTableView *grid = nullptr;
    // What the user sees: the grid painted now.
    void paintStockGrid() const { grid->viewport()->repaint(); }
};

std::unique_ptr<Session> g_session;

Session &session()
{
    if (!g_session)
        g_session = std::make_unique<Session>();
    return *g_session;
}

// again: "Search" on a list read before (its old rows are released in the
// same click); first: the list is closed, as at the first "Search" of a run.
void searchStock(benchmark::State &state, bool again)
{
    Session &s = session();
    s.filter->clear();
    s.search->click(); // warm-up: session, server cache, allocator
    PQclear(PQexec(s.raw->c, kStockSql));
    double dialogTotal = 0, rawTotal = 0;
    for (auto _ : state) {
        // The raw fetch first, then the dialog, in every iteration, so that
        // both see the same load of a shared machine.
        const auto r0 = Clock::now();
        PGresult *r = PQexec(s.raw->c, kStockSql);
        const int rawRows = PQntuples(r);
        PQclear(r);
        const double rawTime = seconds(Clock::now() - r0);

        if (!again)
            s.dialog->dsArtStoc.close();
        const auto d0 = Clock::now();
        s.search->click();
        s.paintStockGrid();
        const double dialogTime = seconds(Clock::now() - d0);
        // What the event loop does next, the old rows' release among it.
        QCoreApplication::processEvents();

        state.SetIterationTime(dialogTime);
        dialogTotal += dialogTime;
        rawTotal += rawTime;
        if (rawRows != 100000 || s.grid->model()->rowCount() != 100000)
            state.SkipWithError("the stock view does not hold 100,000 rows");
    }
    state.counters["dialog_ms"] = dialogTotal * 1e3 / double(state.iterations());
    state.counters["raw_PQexec_ms"] = rawTotal * 1e3 / double(state.iterations());
    state.counters["ratio"] = dialogTotal / rawTotal;
}

void sendKey(QLineEdit *edit, QChar c)
{
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(edit, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(edit, &release);
}

// Types the last character of `text` into the stock filter holding the rest.
void keystroke(benchmark::State &state, const QString &text)
{
    Session &s = session();
    QLineEdit *edit = s.filter;
    if (!s.dialog->dsArtStoc.isActive()) {
        s.search->click();
    }
    edit->setFocus();
    const QString before = text.left(text.size() - 1);
    for (auto _ : state) {
        state.PauseTiming();
        edit->setText(before);
        s.paintStockGrid();
        state.ResumeTiming();
        sendKey(edit, text.back());
        s.paintStockGrid();
    }
    if (edit->text() != text)
        state.SkipWithError("the filter box did not take the key");
    state.counters["rows_shown"] = s.grid->model()->rowCount();
    edit->clear();
}

// The first key after "Search": the filter then also gathers the article
// column of the rows just read, which later keys reuse.
void firstKeystroke(benchmark::State &state)
{
    Session &s = session();
    QLineEdit *edit = s.filter;
    edit->setFocus();
    for (auto _ : state) {
        state.PauseTiming();
        edit->clear();
        s.search->click();
        s.paintStockGrid();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        sendKey(edit, u'a');
        s.paintStockGrid();
    }
    state.counters["rows_shown"] = s.grid->model()->rowCount();
    edit->clear();
}

// The parts of a keystroke on their own, to tell where its time goes: the
// filter pass over the rows read (the dataset layer), the grid's rebuild and
// its repaint.
QString filterFor(const QString &typed) { return QStringLiteral("articol = '%1*'").arg(typed); }

void filterPass(benchmark::State &state, const QString &typed)
{
    Session &s = session();
    if (!s.dialog->dsArtStoc.isActive())
        s.search->click();
    data::Query &q = s.dialog->dsArtStoc;
    q.setFilter(filterFor(typed));
    q.setFiltered(true);
    for (auto _ : state)
        q.setFilter(filterFor(typed)); // one pass over all rows read
    state.counters["rows_shown"] = q.recordCount();
    q.setFiltered(false);
}

void gridPart(benchmark::State &state, bool paint)
{
    Session &s = session();
    if (!s.dialog->dsArtStoc.isActive())
        s.search->click();
    data::Query &q = s.dialog->dsArtStoc;
    q.setFilter(filterFor(QStringLiteral("%ab")));
    q.setFiltered(true);
    for (auto _ : state) {
        if (paint)
            s.paintStockGrid();
        else
            s.dialog->LinkGridToDataSourceBindSourceDB1->rebuild();
    }
    q.setFiltered(false);
}

} // namespace

BENCHMARK_CAPTURE(searchStock, again, true)->Name("search/stock/again")->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK_CAPTURE(searchStock, first, false)->Name("search/stock/first")->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK_CAPTURE(keystroke, a, QStringLiteral("a"))->Name("keystroke/a")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(keystroke, ab, QStringLiteral("ab"))->Name("keystroke/ab")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(keystroke, abc, QStringLiteral("abc"))->Name("keystroke/abc")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(keystroke, pct_ab, QStringLiteral("%ab"))->Name("keystroke/%ab")->Unit(benchmark::kMillisecond);
BENCHMARK(firstKeystroke)->Name("keystroke/first_after_search")->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(filterPass, a, QStringLiteral("a"))->Name("part/filter_pass/a")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(filterPass, ab, QStringLiteral("ab"))->Name("part/filter_pass/ab")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(filterPass, abc, QStringLiteral("abc"))->Name("part/filter_pass/abc")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(filterPass, pct_ab, QStringLiteral("%ab"))->Name("part/filter_pass/%ab")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(gridPart, rebuild, false)->Name("part/grid_rebuild")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(gridPart, paint, true)->Name("part/grid_paint")->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    widgets::Application app(argc, argv);
    widgets::setErrorSink([](const QString &m) { fail("error shown: " + m.toStdString()); });
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_session.reset();
    return 0;
}
