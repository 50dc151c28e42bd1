// Lists taken out of a grid of 100,000 article rows, each next to its plain
// baseline in the same run: CSV against a loop writing the same displayed
// texts to a file, XLSX against libxlsxwriter alone writing the same typed
// cells, and a header-click sort against std::stable_sort of the same keys
// with the same collator. No database: the rows sit in a memory table.
//
//   build/bench/lists_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true

#include "data/memtable.h"
#include "widgets/gridlink.h"
#include "widgets/gridmenu.h"
#include "widgets/listexport.h"

#include <QApplication>
#include <QCollator>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <clocale>
#include <memory>
#include <numeric>

using namespace brevant;

namespace {

// Row count of the memory table; also the modulus that scrambles the article numbers below.
constexpr int kRows = 100000;

// Built once in main, before any benchmark runs: the table is filled, then the grid is linked to
// it and shown, so every benchmark reads the same rows through the same view.
struct Fixture {
    data::MemTable table{QStringLiteral("dsArticole")};
    QTableView view;
    std::unique_ptr<widgets::GridLink> link;
    QTemporaryDir dir;

    Fixture()
    {
        table.addField(QStringLiteral("articol"), data::FieldType::String, 100);
        table.addField(QStringLiteral("um"), data::FieldType::String, 10);
        table.addField(QStringLiteral("pret"), data::FieldType::Float);
        table.addField(QStringLiteral("stoc"), data::FieldType::Integer);
        table.addField(QStringLiteral("data"), data::FieldType::Date);
        table.open();
        for (int i = 0; i < kRows; ++i) {
            // Each row is appended, its five fields set, then posted. The article number is (i *
            // 7919) % kRows; 7919 and 100000 share no factor, so each number 0..99999 appears
            // exactly once, in scrambled order. For example, i=13 gives 102947 % 100000 = 2947,
            // shown as "002947".
            table.append();
            // Texts in no order, with diacritics, as an article list has them.
            table.field(QStringLiteral("articol"))
                .setValue(QStringLiteral("Articol %1 ăîșț").arg((i * 7919) % kRows, 6, 10, QChar(u'0')));
            table.field(QStringLiteral("um")).setValue(QStringLiteral("buc"));
            table.field(QStringLiteral("pret")).setValue(i * 1.25);
            // Stock cycles through 0..999, and dates through 1500 consecutive days.
            table.field(QStringLiteral("stoc")).setValue(i % 1000);
            table.field(QStringLiteral("data")).setValue(QDate(2020, 1, 1).addDays(i % 1500));
            table.post();
        }
        // Puts the cursor back on the first row, where the last append left it on the last row,
        // before the grid binds to the table.
        table.first();
        link = std::make_unique<widgets::GridLink>(&view, table);
        view.resize(800, 600);
        // Showing the view and handling its pending events here keeps the first layout and paint
        // out of every timed iteration.
        view.show();
        QApplication::processEvents();
    }
    // Files land in the temporary directory, which is removed when the fixture is destroyed.
    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
};

// Set in main only while the fixture lives; every benchmark dereferences it.
Fixture *g_fixture = nullptr;

// Baseline for csvExport: each row's five displayed texts are joined by ';', ended with CRLF and
// written as UTF-8. The file is truncated on each iteration.
void csvRaw(benchmark::State &state)
{
    const data::Dataset &t = g_fixture->table;
    const QString path = g_fixture->path("raw.csv");
    for (auto _ : state) {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        QString line;
        for (int r = 0; r < t.recordCount(); ++r) {
            line.clear();
            // Five columns, matching the five fields declared in the fixture.
            for (int c = 0; c < 5; ++c) {
                if (c)
                    line += u';';
                line += data::displayText(t.fields()[size_t(c)]->type(), t.value(r, c));
            }
            line += QStringLiteral("\r\n");
            file.write(line.toUtf8());
        }
    }
}

// The grid's menu writing its rows as shown, to a file named `name`.
template <widgets::ExportResult (*Write)(const widgets::ListTable &, const QString &, const widgets::ExportProgress &)>
void exportList(benchmark::State &state, const char *name)
{
    // Each iteration overwrites the same file.
    const QString path = g_fixture->path(name);
    for (auto _ : state)
        Write(g_fixture->link->menu()->table(), path, {});
}

void csvExport(benchmark::State &state) { exportList<widgets::writeCsv>(state, "list.csv"); }

// Baseline for xlsxExport: each iteration creates, fills and closes a whole workbook, with
// strings, numbers and dates as typed cells.
void xlsxRaw(benchmark::State &state)
{
    const data::Dataset &t = g_fixture->table;
    const QByteArray path = QFile::encodeName(g_fixture->path("raw.xlsx"));
    for (auto _ : state) {
        lxw_workbook *book = workbook_new(path.constData());
        lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
        lxw_format *date = workbook_add_format(book);
        format_set_num_format(date, "dd.mm.yyyy");
        for (int r = 0; r < t.recordCount(); ++r) {
            // Data goes to sheet rows 1..kRows; row 0 is never written.
            const auto row = lxw_row_t(r + 1);
            worksheet_write_string(sheet, row, 0, t.value(r, 0).toString().toUtf8().constData(), nullptr);
            worksheet_write_string(sheet, row, 1, t.value(r, 1).toString().toUtf8().constData(), nullptr);
            worksheet_write_number(sheet, row, 2, t.value(r, 2).toDouble(), nullptr);
            worksheet_write_number(sheet, row, 3, t.value(r, 3).toDouble(), nullptr);
            const QDate d = t.value(r, 4).toDate();
            // Date only, with the time fields zero, shown through the dd.mm.yyyy format.
            lxw_datetime when{d.year(), d.month(), d.day(), 0, 0, 0};
            worksheet_write_datetime(sheet, row, 4, &when, date);
        }
        // Writes the file and frees the workbook, so this call is part of the timed work.
        workbook_close(book);
    }
}

void xlsxExport(benchmark::State &state) { exportList<widgets::writeXlsx>(state, "list.xlsx"); }

// Key copying and collator construction sit inside the timed loop, alongside the stable sort of
// row indices.
void sortRaw(benchmark::State &state)
{
    const data::Dataset &t = g_fixture->table;
    for (auto _ : state) {
        std::vector<QString> keys(static_cast<size_t>(t.recordCount()));
        for (int r = 0; r < t.recordCount(); ++r)
            keys[size_t(r)] = t.value(r, 0).toString();
        std::vector<int> order(keys.size());
        std::iota(order.begin(), order.end(), 0);
        // QLocale() is the default locale, which main sets before any benchmark runs.
        QCollator collator{QLocale()};
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return collator.compare(keys[size_t(a)], keys[size_t(b)]) < 0; });
        benchmark::DoNotOptimize(order.data());
    }
}

// A click on the header and the window free again; the third click of the
// cycle, back to the statement's order, is made outside the timing.
void sortGrid(benchmark::State &state)
{
    widgets::GridLink &link = *g_fixture->link;
    for (auto _ : state) {
        // A sort on the first column, so each timed click starts from the unsorted order and sorts
        // the same input.
        link.headerClicked(0);
        QApplication::processEvents();
        state.PauseTiming();
        link.model()->clearSort();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(csvRaw)->Name("csv/raw_loop")->Unit(benchmark::kMillisecond);
BENCHMARK(csvExport)->Name("csv/export")->Unit(benchmark::kMillisecond);
BENCHMARK(xlsxRaw)->Name("xlsx/libxlsxwriter_alone")->Unit(benchmark::kMillisecond);
BENCHMARK(xlsxExport)->Name("xlsx/export")->Unit(benchmark::kMillisecond);
BENCHMARK(sortRaw)->Name("sort/stable_sort_collator")->Unit(benchmark::kMillisecond);
BENCHMARK(sortGrid)->Name("sort/header_click")->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Must be set before QApplication is constructed, so the views need no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Set before the fixture and the benchmarks, so every default-constructed QLocale in this file
    // is the Romanian one.
    QLocale::setDefault(QLocale(QLocale::Romanian, QLocale::Romania));
    Fixture fixture;
    g_fixture = &fixture;
    // QApplication has already removed its own options from argv, leaving the rest for the
    // benchmark flags.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The fixture is destroyed at return, so the pointer is cleared before it dangles.
    g_fixture = nullptr;
    return 0;
}
