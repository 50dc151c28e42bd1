// The article dialog at 100,000 and at a million stock rows, driven as a
// user drives it, each figure next to plain libpq doing the same read in the
// same iteration. Run through bench/run with BENCH=article_search_bench (it
// starts a throwaway cluster; the million rows are seeded here).
//   search/stock/...  "Search" on the stock tab, from the click until the
//                     window is free again: grid painted, and whatever the
//                     event loop runs next; on a list read before (again)
//                     or closed first, the close timed as well (first). In turns with a raw PQexec of
//                     the same statement, and with that PQexec plus a copy
//                     of every cell into strings.
//   keystroke/...     one key typed into the stock filter until the window
//                     is free again; first_after_search: the first key after
//                     each Search.
//   part/...          where a keystroke's time goes (100,000 rows; with
//                     /1000000, at a million rows under keys that leave
//                     most of them shown).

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
#include <unistd.h>
#include <vector>
#include <memory>
#include <string>

using namespace brevant;
using namespace bench;

namespace {

constexpr const char *kStockSql = "select * from view_stoc_curent_b2b_det order by articol ;";

const char *databaseFor(int rows) { return rows == kMillion ? kMillionDb : "zul1"; }

// The program's session module and the dialog, logged in to the supplier
// database that holds `rows` stock rows.
struct Session {
    int rows;
    std::unique_ptr<TdmCon> con;
    std::unique_ptr<TmArticolCautaB2B> dialog;
    std::unique_ptr<RawConn> raw;

    explicit Session(int rowCount) : rows(rowCount)
    {
        desktop::Config config = desktop::Config::load(QString());
        con = std::make_unique<TdmCon>(config);
        dmCon = con.get();
        con->retargetSupplier(config.supplierHost, config.supplierPort, QString::fromUtf8(databaseFor(rows)));
        raw = std::make_unique<RawConn>(con->conZul.settings());
        if (rows == kMillion)
            seedMillionArticles(raw->c);
        // One session for the whole run, as a user searching repeatedly has.
        con->conZul.setIdleKeep(std::chrono::hours(1));
        con->glB2B_furnizor = QStringLiteral("Alfa Distribuție");
        con->glB2B_client = QStringLiteral("CLIENT UNU");
        dialog = std::make_unique<TmArticolCautaB2B>(*con);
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
        raw.reset();
        con.reset();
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
    // The window free again: the grid painted now, then whatever the event
    // loop has queued.
    void settle() const
    {
        grid->viewport()->repaint();
        QCoreApplication::processEvents();
    }
    bool read() const { return dialog->dsArtStoc.isActive(); }
};

std::unique_ptr<Session> g_session;

Session &session(int rows)
{
    if (!g_session || g_session->rows != rows) {
        g_session.reset();
        g_session = std::make_unique<Session>(rows);
    }
    return *g_session;
}

// again: "Search" on a list read before (its old rows are replaced); first:
// the list closed first, as before the first "Search" of a showing.
void searchStock(benchmark::State &state, int rows, bool again)
{
    Session &s = session(rows);
    s.filter->clear();
    s.search->click(); // warm-up: session, server cache
    s.settle();
    PQclear(PQexec(s.raw->c, kStockSql));
    int rawRows = 0;
    paired(state, {
                      {"Search",
                       [&] {
                           if (!again)
                               s.dialog->dsArtStoc.close();
                           s.search->click();
                           s.settle();
                       }},
                      {"raw_exec",
                       [&] {
                           PGresult *r = PQexec(s.raw->c, kStockSql);
                           rawRows = PQntuples(r);
                           PQclear(r);
                       }},
                      {"raw_copy",
                       [&] {
                           PGresult *r = PQexec(s.raw->c, kStockSql);
                           std::vector<std::vector<std::string>> t(size_t(PQntuples(r)));
                           for (int i = 0; i < PQntuples(r); ++i) {
                               auto &row = t[size_t(i)];
                               row.reserve(size_t(PQnfields(r)));
                               for (int c = 0; c < PQnfields(r); ++c)
                                   row.emplace_back(PQgetvalue(r, i, c), size_t(PQgetlength(r, i, c)));
                           }
                           PQclear(r);
                       }},
                  });
    if (rawRows != rows || s.grid->model()->rowCount() != rows)
        state.SkipWithError("the stock view does not hold the rows expected");
}

void sendKey(QLineEdit *edit, QChar c)
{
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(edit, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(edit, &release);
}

void reportKeys(benchmark::State &state, const std::vector<double> &times, const Session &s)
{
    state.counters["median_ms"] = median(times) * 1e3;
    state.counters["max_ms"] = times.empty() ? 0 : *std::max_element(times.begin(), times.end()) * 1e3;
    state.counters["rows_shown"] = s.grid->model()->rowCount();
}

// Types the last character of `text` into the stock filter holding the rest.
void keystroke(benchmark::State &state, int rows, const QString &text)
{
    Session &s = session(rows);
    QLineEdit *edit = s.filter;
    if (!s.read())
        s.search->click();
    edit->setFocus();
    const QString before = text.left(text.size() - 1);
    std::vector<double> times;
    for (auto _ : state) {
        edit->setText(before);
        s.settle();
        const double t = measure([&] {
                             sendKey(edit, text.back());
                             s.settle();
                         }).wall;
        times.push_back(t);
        state.SetIterationTime(t);
    }
    if (edit->text() != text)
        state.SkipWithError("the filter box did not take the key");
    reportKeys(state, times, s);
    edit->clear();
    s.settle();
}

// The first key after each "Search".
void firstKeystroke(benchmark::State &state, int rows, QChar key)
{
    Session &s = session(rows);
    QLineEdit *edit = s.filter;
    edit->setFocus();
    std::vector<double> times;
    for (auto _ : state) {
        edit->clear();
        s.search->click();
        s.settle();
        const double t = measure([&] {
                             sendKey(edit, key);
                             s.settle();
                         }).wall;
        times.push_back(t);
        state.SetIterationTime(t);
    }
    reportKeys(state, times, s);
    edit->clear();
    s.settle();
}

// The parts of a keystroke on their own, to tell where its time goes: the
// filter pass over the rows read (the dataset layer), the grid's rebuild and
// its repaint.
QString filterFor(const QString &typed) { return QStringLiteral("articol = '%1*'").arg(typed); }

void filterPass(benchmark::State &state, int rows, const QString &typed)
{
    Session &s = session(rows);
    if (!s.read())
        s.search->click();
    data::Query &q = s.dialog->dsArtStoc;
    q.setFilter(filterFor(typed));
    q.setFiltered(true);
    s.settle();
    for (auto _ : state)
        q.setFilter(filterFor(typed)); // one pass over all rows read
    state.counters["rows_shown"] = q.recordCount();
    q.setFiltered(false);
    s.settle();
}

void gridPart(benchmark::State &state, bool paint)
{
    Session &s = session(100000);
    if (!s.read())
        s.search->click();
    data::Query &q = s.dialog->dsArtStoc;
    q.setFilter(filterFor(QStringLiteral("%ab")));
    q.setFiltered(true);
    for (auto _ : state) {
        if (paint)
            s.grid->viewport()->repaint();
        else
            s.dialog->LinkGridToDataSourceBindSourceDB1->rebuild();
    }
    q.setFiltered(false);
}

// The grid's share of a key at `rows`, the filter pass left out: the rows
// shown go from those of `from` to those of `to` (the keystroke as the grid
// sees it: the dataset's reset and current row, then the dialog's rebuild),
// each time until the window is free again; or the repaint alone.
enum class GridStep { Rebuild, Paint };

void gridPartAt(benchmark::State &state, int rows, GridStep step, const QString &from, const QString &to)
{
    Session &s = session(rows);
    if (!s.read())
        s.search->click();
    data::Query &q = s.dialog->dsArtStoc;
    widgets::GridLink &link = *s.dialog->LinkGridToDataSourceBindSourceDB1;
    widgets::DatasetTableModel *model = link.model();
    q.setFilter(filterFor(to));
    q.setFiltered(true);
    s.settle();
    const int shown = q.recordCount();
    q.setFilter(filterFor(from));
    s.settle();
    const int before = q.recordCount();
    if (step == GridStep::Paint) {
        q.setFilter(filterFor(to));
        s.settle();
    }
    // The views see the rows of `from` while the dataset already holds those
    // of `to`, as they do on a keystroke: the model alone is kept from
    // hearing of the filter pass, which is not timed.
    for (auto _ : state) {
        if (step == GridStep::Paint) {
            s.grid->viewport()->repaint();
            continue;
        }
        state.PauseTiming();
        q.setFilter(filterFor(from));
        s.settle();
        q.removeObserver(model);
        q.setFilter(filterFor(to));
        q.addObserver(model);
        state.ResumeTiming();
        model->datasetChanged(data::DatasetChange::Reset, -1);
        model->datasetChanged(data::DatasetChange::CurrentChanged, q.currentRow());
        link.rebuild();
        s.settle();
    }
    state.counters["rows_before"] = before;
    state.counters["rows_shown"] = shown;
    if (s.grid->model()->rowCount() != shown)
        state.SkipWithError("the grid does not show the filtered rows");
    q.setFiltered(false);
    s.settle();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    widgets::Application app(argc, argv);
    widgets::setErrorSink([](const QString &m) { fail("error shown: " + m.toStdString()); });
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    using benchmark::kMillisecond;
    RatioSummary reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Color
                                                : benchmark::ConsoleReporter::OO_None);
    for (const char *typed : {"a", "ab", "abc", "%ab"}) {
        const std::string name = std::string("part/filter_pass/") + typed;
        benchmark::RegisterBenchmark(name.c_str(), filterPass, 100000, QString::fromUtf8(typed))->Unit(kMillisecond);
    }
    benchmark::RegisterBenchmark("part/grid_rebuild", gridPart, false)->Unit(kMillisecond);
    benchmark::RegisterBenchmark("part/grid_paint", gridPart, true)->Unit(kMillisecond);
    {
        const std::string r = "/" + std::to_string(kMillion);
        for (const char *typed : {"%a", "%ab"}) {
            const std::string name = std::string("part/filter_pass") + r + "/" + typed;
            benchmark::RegisterBenchmark(name.c_str(), filterPass, kMillion, QString::fromUtf8(typed))
                ->Unit(kMillisecond);
        }
        // "%" then "a": a million rows to 960,000; "%a" then "b": to 500,000;
        // a backspace on "%ab": back to 960,000.
        const struct {
            const char *from, *to, *name;
        } keys[] = {{"%", "%a", "%a"}, {"%a", "%ab", "%ab"}, {"%ab", "%a", "backspace_to_%a"}};
        for (const auto &[from, to, key] : keys) {
            const std::string name = std::string("part/grid_rebuild") + r + "/" + key;
            benchmark::RegisterBenchmark(name.c_str(), gridPartAt, kMillion, GridStep::Rebuild, QString::fromUtf8(from),
                                         QString::fromUtf8(to))
                ->Unit(kMillisecond);
        }
        benchmark::RegisterBenchmark(("part/grid_paint" + r + "/%a").c_str(), gridPartAt, kMillion, GridStep::Paint,
                                     QStringLiteral("%"), QStringLiteral("%a"))
            ->Unit(kMillisecond);
    }
    for (int rows : {100000, kMillion}) {
        const bool big = rows == kMillion;
        const std::string r = "/" + std::to_string(rows);
        for (bool again : {true, false}) {
            const std::string name = std::string("search/stock/") + (again ? "again" : "first") + r;
            benchmark::RegisterBenchmark(name.c_str(), searchStock, rows, again)
                ->UseManualTime()
                ->Unit(kMillisecond)
                ->Iterations(big ? 4 : 10);
            reporter.add(name, [](const auto &c) {
                return format("window free again %.0f ms (client CPU %.0f ms); raw PQexec %.0f ms -> wall %.2fx "
                              "(target <= 1.2x); raw PQexec+copy CPU %.0f ms -> client CPU %.2fx (target <= 1.5x)",
                              c.at("Search_ms"), c.at("Search_cpu_ms"), c.at("raw_exec_ms"), c.at("ratio_vs_raw_exec"),
                              c.at("raw_copy_cpu_ms"), c.at("cpu_ratio_vs_raw_copy"));
            });
        }
        const double target = big ? 20 : 5;
        auto keyLine = [target](const auto &c) {
            return format("median %.2f ms, max %.2f ms (target <= %.0f ms), rows shown %ld", c.at("median_ms"),
                          c.at("max_ms"), target, long(c.at("rows_shown")));
        };
        for (const char *typed : {"a", "ab", "abc", "%ab", "%a"}) {
            const std::string name = std::string("keystroke") + r + "/" + typed;
            benchmark::RegisterBenchmark(name.c_str(), keystroke, rows, QString::fromUtf8(typed))
                ->UseManualTime()
                ->Unit(kMillisecond)
                ->Iterations(big ? 10 : 30);
            reporter.add(name, keyLine);
        }
        for (const char key : {'a', '%'}) {
            const std::string name = "keystroke" + r + "/first_after_search/" + key;
            benchmark::RegisterBenchmark(name.c_str(), firstKeystroke, rows, QChar(key))
                ->UseManualTime()
                ->Unit(kMillisecond)
                ->Iterations(big ? 4 : 10);
            reporter.add(name, keyLine);
        }
    }

    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    g_session.reset();
    return 0;
}
