/*
 * Turns a ListTable into tab-separated text, a CSV file, an XLSX workbook or an A4 PDF. Each file
 * writer first checks the path with checkExportPath and builds the whole output before the target
 * changes. CSV and PDF bytes are built in memory and handed to saveWholeFile; the workbook is
 * written to a scratch file beside the target and renamed over it. Cells are read through
 * ListTable::value or ListTable::text, and progress is asked through keepGoing, so a writer
 * returns Cancelled as soon as the callback answers false. Failures are thrown as Error with a
 * message naming the path.
 */
#include "widgets/listexport.h"

#include "core/error.h"
#include "core/savefile.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryFile>
#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <locale.h>
#include <xlsxwriter.h>

namespace brevant::widgets {

namespace {

// Progress is told every so many rows: often enough for a dialog, rarely
// enough to cost nothing.
constexpr int kProgressEvery = 512;

// Calls the progress only on rows 0, 512, 1024 and so on. With no progress given, or on any other
// row, it answers true without calling. Row 0 is asked too, so a callback can stop the writing
// before the first row.
bool keepGoing(const ExportProgress &progress, int row)
{
    return !progress || row % kProgressEvery != 0 || progress(row);
}

// Every write failure ends here, so each message has one form: the path with the platform's
// separators, then the reason.
[[noreturn]] void cannotWrite(const QString &path, const QString &why)
{
    throw Error(QStringLiteral("Fisierul %1 nu poate fi scris: %2").arg(QDir::toNativeSeparators(path), why));
}

// saveWholeFile reports failure as a non-empty message instead of throwing; this turns that
// message into an Error.
void saveOrThrow(const QString &path, const QByteArray &bytes)
{
    if (const QString error = saveWholeFile(path, bytes); !error.isEmpty())
        cannotWrite(path, error);
}

// These are the types right-aligned in the PDF and exempt from the formula guard in CSV.
bool isNumeric(data::FieldType type) { return type == data::FieldType::Integer || type == data::FieldType::Float; }

// A spreadsheet reads a cell that begins with one of these as a formula.
bool looksLikeFormula(const QString &text)
{
    // Only the first character counts: a text "-5 kg" is guarded, "a-b" is not, and an empty text
    // never is.
    return !text.isEmpty() && QStringView(u"=+-@\t\r").contains(text.front());
}

// A field is quoted when it holds the separator, a quote or a line break, or has a leading or
// trailing space that a reader could trim. Inside quotes each quote is doubled, so a"b becomes
// "a""b".
void appendCsvField(QString &line, const QString &text, QChar separator)
{
    const bool quote = text.contains(separator) || text.contains(u'"') || text.contains(u'\n') || text.contains(u'\r')
                       || text.startsWith(u' ') || text.endsWith(u' ');
    if (!quote) {
        line += text;
        return;
    }
    line += u'"';
    for (const QChar c : text) {
        if (c == u'"')
            line += u'"';
        line += c;
    }
    line += u'"';
}

// The C numeric locale for this thread while it lives: libxlsxwriter prints
// numbers with the C library, which would otherwise write "2380,5" under a
// decimal-comma locale and make the file unreadable.
class CNumericLocale {
public:
    // Duplicates the thread's current locale and replaces only its numeric part with C, so the
    // other categories stay as they were. The thread is switched only when newlocale succeeds;
    // otherwise c_ stays null.
    CNumericLocale()
    {
        c_ = newlocale(LC_NUMERIC_MASK, "C", duplocale(uselocale(nullptr)));
        if (c_)
            previous_ = uselocale(c_);
    }
    // The previous locale is put back before the C one is freed, since the thread must not be left
    // using a freed locale. With a null c_ nothing was switched, so nothing is undone.
    ~CNumericLocale()
    {
        if (!c_)
            return;
        uselocale(previous_);
        freelocale(c_);
    }
    // A copy would restore the previous locale and free the same locale twice.
    CNumericLocale(const CNumericLocale &) = delete;
    CNumericLocale &operator=(const CNumericLocale &) = delete;

private:
    locale_t c_ = nullptr;
    locale_t previous_ = nullptr;
};

// Excel's number format for the locale's way of writing a date.
std::string excelDateFormat(bool withTime)
{
    QString format = data::dateDisplayFormat().toLower(); // d, M and y mean the same there in lower case
    if (withTime)
        format += QStringLiteral(" hh:mm");
    return format.toStdString();
}

// Excel holds no date before 1900: such a date goes as text.
bool excelHoldsDate(const QDate &date) { return date.isValid() && date.year() >= 1900 && date.year() <= 9999; }

// Owns the libxlsxwriter workbook handle, which is null when workbook_new failed; callers check
// get() before use.
class Workbook {
public:
    explicit Workbook(const QString &path)
    {
        const QByteArray name = QFile::encodeName(path);
        book_ = workbook_new(name.constData());
    }
    ~Workbook()
    {
        // Closing also frees; a book not closed on purpose is closed here all the same.
        if (book_)
            workbook_close(book_);
    }
    Workbook(const Workbook &) = delete;
    Workbook &operator=(const Workbook &) = delete;
    lxw_workbook *get() const { return book_; }
    // Takes the handle out before closing, so the destructor does not close it a second time. The
    // caller learns from the returned error whether the file was written.
    lxw_error close()
    {
        lxw_workbook *book = std::exchange(book_, nullptr);
        return book ? workbook_close(book) : LXW_ERROR_MEMORY_MALLOC_FAILED;
    }

private:
    lxw_workbook *book_ = nullptr;
};

} // namespace

// Goes through data::displayText with the column's type, so the clipboard, CSV and PDF show each
// cell as the grid does.
QString ListTable::text(int row, int column) const
{
    return data::displayText(columns[size_t(column)].type, value(row, column));
}

// A tab or line break inside a cell would split it into more cells or rows when pasted, so clean
// turns each into a space, in headers as well. Rows come out in the order given, repeated indices
// included.
QString tabSeparatedText(const ListTable &table, const std::vector<int> &rows)
{
    const auto clean = [](QString text) {
        for (QChar &c : text)
            if (c == u'\t' || c == u'\n' || c == u'\r')
                c = u' ';
        return text;
    };
    QString out;
    const int columns = int(table.columns.size());
    for (int c = 0; c < columns; ++c)
        out += (c ? QStringLiteral("\t") : QString()) + clean(table.columns[size_t(c)].header);
    out += u'\n';
    const auto addRow = [&](int r) {
        for (int c = 0; c < columns; ++c) {
            if (c)
                out += u'\t';
            out += clean(table.text(r, c));
        }
        out += u'\n';
    };
    // An empty selection means every row, in table order.
    if (rows.empty())
        for (int r = 0; r < table.rowCount; ++r)
            addRow(r);
    else
        for (const int r : rows)
            addRow(r);
    return out;
}

// Under a decimal-comma locale, where a number reads 2380,5, a comma separator would split
// numbers, so the semicolon is used; any other decimal point gives a comma.
QChar csvSeparator(const QLocale &locale) { return locale.decimalPoint() == u"," ? u';' : u','; }

// Each line is built in one reused string, converted to UTF-8 and appended once complete, with
// CRLF endings. On cancel the partial bytes are dropped and an empty array is returned, so a
// caller must read `cancelled` rather than test for emptiness.
QByteArray csvBytes(const ListTable &table, const QLocale &locale, const ExportProgress &progress, bool *cancelled)
{
    if (cancelled)
        *cancelled = false;
    const QChar separator = csvSeparator(locale);
    const int columns = int(table.columns.size());
    // The header promises a byte order mark; it precedes the header line.
    QByteArray bytes("\xEF\xBB\xBF");
    QString line;
    for (int c = 0; c < columns; ++c) {
        if (c)
            line += separator;
        appendCsvField(line, table.columns[size_t(c)].header, separator);
    }
    line += QStringLiteral("\r\n");
    bytes += line.toUtf8();
    for (int r = 0; r < table.rowCount; ++r) {
        if (!keepGoing(progress, r)) {
            if (cancelled)
                *cancelled = true;
            return {};
        }
        line.clear();
        for (int c = 0; c < columns; ++c) {
            if (c)
                line += separator;
            const ListColumn &column = table.columns[size_t(c)];
            QString text = table.text(r, c);
            // A number's minus sign is its own; a text's first sign must not start a formula.
            if (!isNumeric(column.type) && looksLikeFormula(text))
                text.prepend(u'\'');
            appendCsvField(line, text, separator);
        }
        line += QStringLiteral("\r\n");
        bytes += line.toUtf8();
    }
    return bytes;
}

// The checks run in order: a blank name or a path ending in a separator, the path being a folder,
// the folder missing, then the folder not writable. The folder is tested rather than the file,
// since the file may not exist yet.
void checkExportPath(const QString &path)
{
    const QFileInfo info(path);
    if (path.trimmed().isEmpty() || info.fileName().isEmpty())
        throw Error(QStringLiteral("Alegeti un nume de fisier."));
    if (info.isDir())
        cannotWrite(path, QStringLiteral("este un folder"));
    const QFileInfo folder(info.absolutePath());
    if (!folder.isDir())
        cannotWrite(path, QStringLiteral("folderul nu exista"));
    if (!folder.isWritable())
        cannotWrite(path, QStringLiteral("folderul nu permite scrierea"));
}

// The whole file is built before saving, so a cancel leaves the disk untouched. The default
// QLocale picks the separator.
ExportResult writeCsv(const ListTable &table, const QString &path, const ExportProgress &progress)
{
    checkExportPath(path);
    bool cancelled = false;
    const QByteArray bytes = csvBytes(table, QLocale(), progress, &cancelled);
    if (cancelled)
        return ExportResult::Cancelled;
    saveOrThrow(path, bytes);
    return ExportResult::Written;
}

// The scratch file is declared before the locale guard and the workbook, so on return, cancel or
// throw the workbook is closed first, then the locale is restored, then QTemporaryFile removes the
// scratch file.
ExportResult writeXlsx(const ListTable &table, const QString &path, const ExportProgress &progress)
{
    checkExportPath(path);
    // libxlsxwriter writes a named file: a scratch file beside the target,
    // renamed over it once complete (the same file system, so the file
    // appears whole), removed on every other path.
    const QFileInfo target(path);
    // The scratch name is the target's name with a leading dot and a random suffix, in the
    // target's folder. The file is opened only to create it, then closed so libxlsxwriter can open
    // it by name.
    QTemporaryFile scratch(target.absolutePath() + QStringLiteral("/.") + target.fileName()
                           + QStringLiteral(".XXXXXX"));
    if (!scratch.open())
        cannotWrite(path, scratch.errorString());
    scratch.close();

    // Declared before the workbook so it outlives book.close(), keeping the C numeric format for
    // every number the library prints.
    const CNumericLocale cNumbers;
    Workbook book(scratch.fileName());
    if (!book.get())
        cannotWrite(path, QStringLiteral("registrul nu poate fi creat"));
    lxw_worksheet *sheet = workbook_add_worksheet(book.get(), nullptr);
    lxw_format *bold = workbook_add_format(book.get());
    format_set_bold(bold);
    lxw_format *date = workbook_add_format(book.get());
    format_set_num_format(date, excelDateFormat(false).c_str());
    lxw_format *dateTime = workbook_add_format(book.get());
    format_set_num_format(dateTime, excelDateFormat(true).c_str());

    const int columns = int(table.columns.size());
    // The header row is 0, in bold. Widths go from pixels to characters: a 64 px column gives
    // about 9.1, and anything under 7 px is kept at 1.
    for (int c = 0; c < columns; ++c) {
        const ListColumn &column = table.columns[size_t(c)];
        worksheet_write_string(sheet, 0, lxw_col_t(c), column.header.toUtf8().constData(), bold);
        // A character of the default font is about 7 pixels wide.
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), std::max(1.0, column.width / 7.0), nullptr);
    }
    // Freezes the first row only, so the header stays in view while scrolling.
    worksheet_freeze_panes(sheet, 1, 0);

    for (int r = 0; r < table.rowCount; ++r) {
        if (!keepGoing(progress, r))
            return ExportResult::Cancelled;
        // Data rows start below the header, so table row 0 is sheet row 1.
        const lxw_row_t row = lxw_row_t(r + 1);
        for (int c = 0; c < columns; ++c) {
            const QVariant value = table.value(r, c);
            // A null or invalid value leaves the cell blank rather than writing 0 or an empty
            // text.
            if (value.isNull() || !value.isValid())
                continue;
            const lxw_col_t col = lxw_col_t(c);
            // The column type chooses how a cell is stored; a type with no case here writes
            // nothing.
            switch (table.columns[size_t(c)].type) {
            case data::FieldType::Integer:
            case data::FieldType::Float: worksheet_write_number(sheet, row, col, value.toDouble(), nullptr); break;
            case data::FieldType::Boolean: worksheet_write_boolean(sheet, row, col, value.toBool(), nullptr); break;
            case data::FieldType::Date: {
                // The date alone: a local date-time would look the time zone up for every cell.
                const QDate day = value.toDate();
                // A date outside 1900 to 9999, such as 1899-12-31, goes as the grid's text, so the
                // value is not lost.
                if (!excelHoldsDate(day)) {
                    worksheet_write_string(sheet, row, col, table.text(r, c).toUtf8().constData(), nullptr);
                    break;
                }
                // Midnight of that day, shown with the date-only format.
                lxw_datetime when{day.year(), day.month(), day.day(), 0, 0, 0};
                worksheet_write_datetime(sheet, row, col, &when, date);
                break;
            }
            case data::FieldType::DateTime: {
                const QDateTime at = value.toDateTime();
                if (!excelHoldsDate(at.date())) {
                    worksheet_write_string(sheet, row, col, table.text(r, c).toUtf8().constData(), nullptr);
                    break;
                }
                // Milliseconds are folded into the seconds: 12:30:05.250 gives 5.25.
                lxw_datetime when{at.date().year(), at.date().month(),  at.date().day(),
                                  at.time().hour(), at.time().minute(), at.time().second() + at.time().msec() / 1000.0};
                worksheet_write_datetime(sheet, row, col, &when, dateTime);
                break;
            }
            case data::FieldType::String: {
                // A cell holds at most 32767 characters.
                const QString text = value.toString().left(32767);
                worksheet_write_string(sheet, row, col, text.toUtf8().constData(), nullptr);
                break;
            }
            }
        }
    }
    // close() writes the file to disk, so nothing is renamed until it reports success.
    if (const lxw_error error = book.close(); error != LXW_NO_ERROR)
        cannotWrite(path, QString::fromUtf8(lxw_strerror(error)));

    // As with saveWholeFile: a new file gets the permissions the umask
    // leaves, a replaced one keeps its own.
    const QByteArray from = QFile::encodeName(scratch.fileName());
    const QByteArray to = QFile::encodeName(target.absoluteFilePath());
    struct stat old {};
    mode_t mode = 0;
    // An existing regular file at the target lends its permission bits. A missing target, or a
    // link or other entry there, gets 0666 less the umask, e.g. 0644 under umask 022.
    if (::lstat(to.constData(), &old) == 0 && S_ISREG(old.st_mode)) {
        mode = old.st_mode & 07777;
    } else {
        // The umask can only be read by setting it, so it is set to 0 and put straight back.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::chmod(from.constData(), mode);
    // rename() replaces a link at `path` itself, never what it points at.
    if (std::rename(from.constData(), to.constData()) != 0)
        cannotWrite(path, QString::fromLocal8Bit(std::strerror(errno)));
    // Autoremoval is turned off only after a successful rename, so every earlier exit removes the
    // scratch file.
    scratch.setAutoRemove(false);
    return ExportResult::Written;
}

// Paints into an in-memory buffer and saves only after the painter ends, so a cancelled or failed
// run writes nothing at `path`.
ExportResult writePdf(const ListTable &table, const ListHeading &heading, const QString &path,
                      const ExportProgress &progress)
{
    checkExportPath(path);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setTitle(heading.title);
    writer.setCreator(QStringLiteral("Brevant"));
    writer.setResolution(96); // the grid's pixels are the page's points of measure
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);

    // Each column counts at least 8 pixels, so even a zero-width column gets some room.
    int wanted = 0;
    for (const ListColumn &column : table.columns)
        wanted += std::max(column.width, 8);
    const auto usableWidth = [&] { return writer.pageLayout().paintRectPixels(writer.resolution()).width(); };
    // Portrait is tried first; landscape only when the summed widths exceed portrait's printable
    // width.
    if (wanted > usableWidth())
        writer.setPageOrientation(QPageLayout::Landscape);
    const QRect page = writer.pageLayout().paintRectPixels(writer.resolution());
    // Still too wide: every column is narrowed alike.
    const double scale = wanted > page.width() ? double(page.width()) / wanted : 1.0;
    // With 2000 px wanted on a 1000 px page the scale is 0.5, so a 120 px column becomes 60.
    std::vector<int> widths;
    for (const ListColumn &column : table.columns)
        widths.push_back(int(std::max(column.width, 8) * scale));

    QPainter painter;
    if (!painter.begin(&writer))
        cannotWrite(path, QStringLiteral("documentul PDF nu poate fi inceput"));
    QFont font = painter.font();
    font.setPointSizeF(8);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    // Rows are one and a half text lines tall, leaving room around the text.
    const int rowHeight = int(metrics.height() * 1.5);
    // Supplier, client and period appear only when non-empty; the printed time always appears, in
    // the program's date-time format.
    const QStringList headingLines = [&] {
        QStringList lines;
        if (!heading.supplier.isEmpty())
            lines << QStringLiteral("Furnizor: %1").arg(heading.supplier);
        if (!heading.firm.isEmpty())
            lines << QStringLiteral("Client: %1").arg(heading.firm);
        if (!heading.period.isEmpty())
            lines << QStringLiteral("Perioada: %1").arg(heading.period);
        lines
            << QStringLiteral("Tiparit la: %1").arg(QLocale().toString(heading.printed, data::dateTimeDisplayFormat()));
        return lines;
    }();
    // Two rows for the bold title plus one per heading line.
    const int headingHeight = rowHeight * int(headingLines.size() + 2);
    const int footerHeight = rowHeight;
    // The rows that fit between heading and footer, less one for the column header, and at least
    // one so every page moves forward. A 1000 px page with 20 px rows, a 120 px heading and a 20
    // px footer gives (1000-120-20)/20-1 = 42.
    const int firstRows = std::max(1, (page.height() - headingHeight - footerHeight) / rowHeight - 1);
    const int otherRows = std::max(1, (page.height() - footerHeight) / rowHeight - 1);
    // Rounds the rows beyond the first page up: 100 rows, 42 on the first and 49 on others give 1
    // + (58+48)/49 = 3. An empty table still gets one page.
    const int pages = table.rowCount <= firstRows ? 1 : 1 + (table.rowCount - firstRows + otherRows - 1) / otherRows;

    // Each cell is inset 3 pixels per side and its text elided to fit. Numbers are right-aligned
    // only in data rows, never in the header. A line under the row spans the summed widths.
    const auto drawRow = [&](int y, const auto &textOf, bool header) {
        int x = 0;
        for (size_t c = 0; c < widths.size(); ++c) {
            const QRect cell(x, y, widths[c], rowHeight);
            const Qt::Alignment align =
                Qt::AlignVCenter | (!header && isNumeric(table.columns[c].type) ? Qt::AlignRight : Qt::AlignLeft);
            painter.drawText(cell.adjusted(3, 0, -3, 0), align,
                             metrics.elidedText(textOf(int(c)), Qt::ElideRight, cell.width() - 6));
            x += widths[c];
        }
        painter.drawLine(0, y + rowHeight, x, y + rowHeight);
    };

    // `row` carries across pages, so each page continues where the previous one stopped.
    int row = 0;
    for (int p = 0; p < pages; ++p) {
        if (p > 0)
            writer.newPage();
        int y = 0;
        if (p == 0) {
            QFont titleFont = font;
            titleFont.setBold(true);
            titleFont.setPointSizeF(12);
            painter.setFont(titleFont);
            painter.drawText(QRect(0, 0, page.width(), rowHeight * 2), Qt::AlignLeft | Qt::AlignVCenter, heading.title);
            painter.setFont(font);
            y = rowHeight * 2;
            for (const QString &line : headingLines) {
                painter.drawText(QRect(0, y, page.width(), rowHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
                y += rowHeight;
            }
        }
        // The column header is repeated in bold at the top of every page.
        QFont boldFont = font;
        boldFont.setBold(true);
        painter.setFont(boldFont);
        drawRow(
            y, [&](int c) { return table.columns[size_t(c)].header; }, true);
        painter.setFont(font);
        y += rowHeight;
        const int last = std::min(table.rowCount, row + (p == 0 ? firstRows : otherRows));
        for (; row < last; ++row) {
            // On cancel the painter is ended and the buffer dropped, so nothing is saved.
            if (!keepGoing(progress, row)) {
                painter.end();
                return ExportResult::Cancelled;
            }
            drawRow(
                y, [&](int c) { return table.text(row, c); }, false);
            y += rowHeight;
        }
        painter.drawText(QRect(0, page.height() - footerHeight, page.width(), footerHeight),
                         Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Pagina %1 din %2").arg(p + 1).arg(pages));
    }
    // end() finishes the PDF in the buffer; only after it succeeds are the bytes complete.
    if (!painter.end())
        cannotWrite(path, QStringLiteral("documentul PDF nu poate fi incheiat"));
    saveOrThrow(path, buffer.data());
    return ExportResult::Written;
}

} // namespace brevant::widgets
