// The list writers on their own: CSV, the clipboard's text, and the Excel
// and PDF files read back by independent readers (openpyxl, pdftotext).
#include "uitest.h"

#include "core/error.h"
#include "widgets/listexport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <clocale>
#include <unistd.h>
#include <gtest/gtest.h>

using namespace brevant;
using widgets::ExportResult;
using widgets::ListTable;

namespace {

using data::FieldType;

// Three typed columns and rows with the texts a spreadsheet misreads.
struct Rows {
    // The table's value callback reaches these cells through a captured pointer to this Rows, so
    // the Rows object must outlive every ListTable made from it.
    std::vector<std::vector<QVariant>> cells;
    ListTable table()
    {
        ListTable t;
        // Tests index the cells by position, so this order (string, float, date, integer) must
        // match each row of sample().
        t.columns = {{QStringLiteral("articol"), FieldType::String, 140},
                     {QStringLiteral("valoare"), FieldType::Float, 70},
                     {QStringLiteral("data_doc"), FieldType::Date, 90},
                     {QStringLiteral("cant"), FieldType::Integer, 50}};
        // The row count is taken when table() is called, so rows pushed later need a fresh
        // table(); the tests call rows.table() after their pushes.
        t.rowCount = int(cells.size());
        // r must be below rowCount and c below four; the vectors are indexed directly.
        t.value = [this](int r, int c) { return cells[size_t(r)][size_t(c)]; };
        return t;
    }
};

Rows sample()
{
    // Each row is a case: diacritics, texts starting with =, +, - and @, a row of null QVariants,
    // a date before 1900, a leap day, and a text holding the CSV separator, a quote and a line
    // break.
    return {{
        {QStringLiteral("Țiglă ceramică"), 2380.5, QDate(2021, 10, 12), 3},
        {QStringLiteral("=1+2"), -12.25, QDate(1899, 12, 31), -4},
        {QStringLiteral("+40 700"), QVariant(), QVariant(), QVariant()},
        {QStringLiteral("-x"), 0.0, QDate(2024, 2, 29), 0},
        {QStringLiteral("@SUM(A1)"), 1e6, QDate(2000, 1, 1), 1},
        {QStringLiteral("a; \"b\"\nc"), 1.5, QDate(2000, 1, 2), 2},
    }};
}

// Numbers and dates as a Romanian desktop writes them, while it lives.
class RomanianLocale {
public:
    // Only Qt's default locale changes; the C library's LC_NUMERIC stays as it was, which the XLSX
    // test sets on its own.
    RomanianLocale() { QLocale::setDefault(QLocale(QLocale::Romanian, QLocale::Romania)); }
    ~RomanianLocale() { QLocale::setDefault(QLocale::c()); }
};

// Runs Debian's Python on `script` with `args`; its standard output.
QString python(const QString &script, const QStringList &args)
{
    QProcess process;
    process.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + args);
    // If the process fails, its standard error goes into the failure message, but the output is
    // still returned so the caller's line checks show what came out.
    process.waitForFinished(30000);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

class ListExportTest : public ::testing::Test {
protected:
    // Every name resolves inside the fixture's temporary folder, which is removed with the
    // fixture, so each test starts from an empty folder.
    QString path(const QString &name) const { return dir.filePath(name); }
    QTemporaryDir dir;
    Rows rows = sample();
};

TEST_F(ListExportTest, CsvHasABomTheLocaleSeparatorsAndNoFormulas)
{
    // The locale must stay in force over both writeCsv and the QLocale() call below, so the
    // expected date is formatted the same way.
    const RomanianLocale ro;
    ASSERT_EQ(widgets::writeCsv(rows.table(), path("l.csv")), ExportResult::Written);
    QFile file(path("l.csv"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    // Skips the three BOM bytes and splits on CRLF; the bare \n inside the quoted field of the
    // last row stays within one element.
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
    const QString date = QLocale().toString(QDate(2021, 10, 12), data::dateDisplayFormat());
    // A header and six rows make seven elements; a trailing CRLF would add an empty eighth, hence
    // at least.
    ASSERT_GE(lines.size(), 7);
    EXPECT_EQ(lines[0], "articol;valoare;data_doc;cant");
    // 2380.5 becomes 2380,5 under the decimal comma, which is also why the separator is ; rather
    // than ,.
    EXPECT_EQ(lines[1], QStringLiteral("Țiglă ceramică;2380,5;%1;3").arg(date));
    // Texts that would start a formula are kept as text; a number's minus is its own.
    EXPECT_TRUE(lines[2].startsWith("'=1+2;-12,25;")) << lines[2].toStdString();
    EXPECT_TRUE(lines[2].endsWith(";-4")) << lines[2].toStdString();
    // The three null QVariants become empty fields, hence the three bare separators.
    EXPECT_EQ(lines[3], "'+40 700;;;");
    EXPECT_TRUE(lines[4].startsWith("'-x;0;"));
    // 1e6 is written as 1000000, with no group separator and no exponent.
    EXPECT_TRUE(lines[5].startsWith("'@SUM(A1);1000000;"));
    // Separator, quote and line break inside a text: quoted, quotes doubled.
    EXPECT_TRUE(lines[6].startsWith("\"a; \"\"b\"\"\nc\";1,5;")) << lines[6].toStdString();
}

TEST_F(ListExportTest, CsvSeparatorFollowsTheDecimalSeparator)
{
    // The C locale's decimal point gives a comma; Romanian and German use a decimal comma, so ; is
    // used to keep fields apart.
    EXPECT_EQ(widgets::csvSeparator(QLocale::c()), u',');
    EXPECT_EQ(widgets::csvSeparator(QLocale(QLocale::Romanian, QLocale::Romania)), u';');
    EXPECT_EQ(widgets::csvSeparator(QLocale(QLocale::German, QLocale::Germany)), u';');
}

TEST_F(ListExportTest, ClipboardTextIsTabSeparatedAsShown)
{
    // The tab inside the cell comes out as a space (a b in the expected text), so the columns stay
    // aligned.
    rows.cells[0][0] = QStringLiteral("a\tb");
    // The rows are listed in the given order, row 3 (-x) first, then row 0; texts get no
    // apostrophe here, and main's C locale gives 2380.5 with a point.
    const QString text = widgets::tabSeparatedText(rows.table(), {3, 0});
    EXPECT_EQ(text, QStringLiteral("articol\tvaloare\tdata_doc\tcant\n-x\t0\t%1\t0\na b\t2380.5\t%2\t3\n")
                        .arg(data::displayText(FieldType::Date, QDate(2024, 2, 29)),
                             data::displayText(FieldType::Date, QDate(2021, 10, 12))));
}

TEST_F(ListExportTest, XlsxCellsAreTypedUnderADecimalCommaLocale)
{
    // The C library's numbers as a Romanian desktop has them: libxlsxwriter
    // must still write 2380.5, not 2380,5.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    // Without an installed ro_RO.UTF-8 the export still runs under the current locale, and the
    // check at the end of this block is skipped.
    const bool romanian = std::setlocale(LC_NUMERIC, "ro_RO.UTF-8") != nullptr;
    const ExportResult result = widgets::writeXlsx(rows.table(), path("l.xlsx"));
    char shown[32];
    // Formatted after the export: 2,5 shows that LC_NUMERIC is still Romanian once writeXlsx has
    // returned.
    std::snprintf(shown, sizeof shown, "%.1f", 2.5);
    // Restored before any assertion, so a failed ASSERT cannot leave the process locale changed
    // for later tests.
    std::setlocale(LC_NUMERIC, before.c_str());
    ASSERT_EQ(result, ExportResult::Written);
    if (romanian) {
        EXPECT_STREQ(shown, "2,5") << "the thread's locale is put back";
    }

    // Prints the freeze pane, A1's bold flag and column A's width, then each row as type:value
    // with line breaks shown as ~, then C2's number format.
    const QString out = python(QStringLiteral(R"(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
print(ws.freeze_panes, ws['A1'].font.b, int(ws.column_dimensions['A'].width))
for row in ws.iter_rows(values_only=True):
    print('|'.join('%s:%s' % (type(v).__name__, str(v).replace('\n', '~')) for v in row))
print(ws['C2'].number_format)
)"),
                               {path("l.xlsx")});
    const QStringList lines = out.trimmed().split(u'\n');
    // The opening line, a header and six rows, and the number format make nine lines.
    ASSERT_EQ(lines.size(), 9) << out.toStdString();
    EXPECT_EQ(lines[0], "A2 True 20");
    EXPECT_EQ(lines[1], "str:articol|str:valoare|str:data_doc|str:cant");
    EXPECT_EQ(lines[2], QStringLiteral("str:Țiglă ceramică|float:2380.5|datetime:2021-10-12 00:00:00|int:3"));
    // Before 1900 Excel holds no date: the text as shown.
    EXPECT_EQ(lines[3], QStringLiteral("str:=1+2|float:-12.25|str:%1|int:-4")
                            .arg(data::displayText(FieldType::Date, QDate(1899, 12, 31))));
    // Null values become empty cells, which openpyxl reads as None.
    EXPECT_EQ(lines[4], "str:+40 700|NoneType:None|NoneType:None|NoneType:None");
    EXPECT_EQ(lines[7], QStringLiteral("str:a; \"b\"~c|float:1.5|datetime:2000-01-02 00:00:00|int:2"));
    // The date cells carry the display date format as their number format, compared without regard
    // to case.
    EXPECT_EQ(lines[8].toLower(), data::dateDisplayFormat().toLower());
}

TEST_F(ListExportTest, PdfReadsBackWithHeadingRowsAndPageNumbers)
{
    // 120 extra rows make 126 in all, which the writer lays out over three pages, as the page
    // footers checked below show.
    for (int i = 0; i < 120; ++i)
        rows.cells.push_back({QStringLiteral("Rând %1 ăâîșț").arg(i), double(i), QDate(2021, 1, 1), i});
    // The expected output shows the writer adding the Furnizor:, Client: and Perioada: prefixes to
    // the second, third and fourth fields.
    widgets::ListHeading heading{QStringLiteral("Documente in perioada"), QStringLiteral("Alfa Distribuție"),
                                 QStringLiteral("FIRMĂ TEST"), QStringLiteral("01.10.2021 - 31.10.2021"),
                                 QDateTime(QDate(2021, 11, 2), QTime(9, 5))};
    ASSERT_EQ(widgets::writePdf(rows.table(), heading, path("l.pdf")), ExportResult::Written);
    QProcess text;
    // -layout keeps the columns in place, and - sends the text to standard output.
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path("l.pdf"), QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString out = QString::fromUtf8(text.readAllStandardOutput());
    for (const QString &expected :
         {QStringLiteral("Documente in perioada"), QStringLiteral("Furnizor: Alfa Distribuție"),
          QStringLiteral("Client: FIRMĂ TEST"), QStringLiteral("Perioada: 01.10.2021 - 31.10.2021"),
          QStringLiteral("Țiglă ceramică"), QStringLiteral("Rând 119 ăâîșț"), QStringLiteral("Pagina 1 din 3"),
          QStringLiteral("Pagina 3 din 3")})
        EXPECT_TRUE(out.contains(expected)) << expected.toStdString() << "\n" << out.toStdString();
}

// Every writer leaves nothing behind when cancelled, refuses a folder it
// cannot write to before doing any work, and keeps an older file as it was.
TEST_F(ListExportTest, CancelAndUnwritableFolderLeaveNoFile)
{
    // Enough rows for each writer to report progress at least twice before it finishes.
    for (int i = 0; i < 2000; ++i)
        rows.cells.push_back({QStringLiteral("r%1").arg(i), double(i), QDate(2021, 1, 1), i});
    using Write = std::function<ExportResult(const ListTable &, const QString &, const widgets::ExportProgress &)>;
    // Wraps the three writers in one signature; the PDF writer gets an empty heading.
    const std::vector<std::pair<QString, Write>> writers{
        {"l.csv", [](auto &t, auto &p, auto &g) { return widgets::writeCsv(t, p, g); }},
        {"l.xlsx", [](auto &t, auto &p, auto &g) { return widgets::writeXlsx(t, p, g); }},
        {"l.pdf", [](auto &t, auto &p, auto &g) { return widgets::writePdf(t, {}, p, g); }},
    };
    // A read-only folder, unless the tests run as root, whom no folder refuses:
    // then a folder path that is a file.
    QDir locked(path("locked"));
    ASSERT_TRUE(QDir().mkpath(locked.path()));
    // Read and search only: nothing can be created inside the folder.
    QFile::setPermissions(locked.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // Root ignores permission bits, so a path under a regular file is used instead, where no file
    // can be created.
    if (geteuid() == 0) {
        QFile plain(path("plain"));
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
        locked.setPath(plain.fileName());
    }
    for (const auto &[name, write] : writers) {
        SCOPED_TRACE(name.toStdString());
        QFile old(path(name));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("older");
        old.close();
        int told = 0;
        // The first call (told 1, done below 1000) lets the writer go on; the second (told 2)
        // returns false and must cancel.
        EXPECT_EQ(write(rows.table(), path(name), [&](int done) { return ++told < 2 && done < 1000; }),
                  ExportResult::Cancelled);
        EXPECT_GE(told, 2);
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        // A cancelled export must leave the existing file's content as it was.
        EXPECT_EQ(old.readAll(), "older");
        old.close();

        int calls = 0;
        try {
            // The callback counts calls, so calls stays 0 only if the writer refuses before its
            // first progress report.
            write(rows.table(), locked.filePath(name), [&](int) { return ++calls > 0; });
            ADD_FAILURE() << "written into a read-only folder";
        } catch (const Error &e) {
            EXPECT_TRUE(e.message().startsWith("Fisierul ")) << e.message().toStdString();
        }
        EXPECT_EQ(calls, 0) << "refused before any work";
        // A missing parent folder must also throw, even with an empty progress callback.
        EXPECT_THROW(write(rows.table(), path("none/") + name, {}), Error);
    }
    // Write permission is restored so the folder can be listed here and removed with the temporary
    // folder.
    QFile::setPermissions(path("locked"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_TRUE(QDir(path("locked")).entryList(QDir::Files | QDir::Hidden).isEmpty());
    QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    left.removeAll(QStringLiteral("plain"));
    // Only the three files holding older remain: neither a cancelled nor a refused writer leaves a
    // scratch file.
    EXPECT_EQ(left, (QStringList{"l.csv", "l.pdf", "l.xlsx"})) << "no scratch file is left";
}

} // namespace
