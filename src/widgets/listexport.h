#pragma once

#include "data/field.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <functional>
#include <vector>

namespace brevant::widgets {

// One column of a list as a grid shows it.
struct ListColumn {
    QString header;
    data::FieldType type = data::FieldType::String;
    int width = 64; // pixels
};

// A list taken out of a grid: its columns and, row by row in the grid's
// order, the values it holds. The writers below know nothing of grids, so
// they are tried and timed on their own.
struct ListTable {
    std::vector<ListColumn> columns;
    int rowCount = 0;
    std::function<QVariant(int row, int column)> value;

    // The cell as the grid shows it.
    QString text(int row, int column) const;
};

// What a printed list says at the top of its first page.
struct ListHeading {
    QString title;
    QString supplier;
    QString firm;
    QString period; // empty: the screen has none
    QDateTime printed;
};

// Told the rows written so far; returning false stops the writing, and
// nothing is left on the disk.
using ExportProgress = std::function<bool(int rowsDone)>;

enum class ExportResult { Written, Cancelled };

// The rows (all when `rows` is empty) as tab-separated text under a header
// line, each cell as shown; tabs and line breaks inside a cell become spaces.
QString tabSeparatedText(const ListTable &table, const std::vector<int> &rows = {});

// The separator between fields of a CSV file that a spreadsheet in
// `locale` reads: ';' where the comma is the decimal separator.
QChar csvSeparator(const QLocale &locale);

// The whole CSV file: UTF-8 with a byte order mark, numbers and dates as the
// locale writes them, texts quoted where needed; a text that a spreadsheet
// would take for a formula is kept as text. `cancelled` (when given) tells
// whether the progress stopped it.
QByteArray csvBytes(const ListTable &table, const QLocale &locale, const ExportProgress &progress = {},
                    bool *cancelled = nullptr);

// Refuses (brevant::Error) a path that cannot be a file to write: empty, a
// folder, or in a folder that does not exist. Checked before any work.
void checkExportPath(const QString &path);

// Writers of whole files: the file appears complete or not at all, and a
// file already at `path` stays as it was when they fail or are cancelled.
// Failures raise brevant::Error with a message for the user.
ExportResult writeCsv(const ListTable &table, const QString &path, const ExportProgress &progress = {});
// Typed cells (numbers, dates with a date format, texts), a bold frozen
// header, column widths as in the grid.
ExportResult writeXlsx(const ListTable &table, const QString &path, const ExportProgress &progress = {});
// An A4 table, landscape when the columns are wider than a portrait page,
// the heading on the first page and the page number on each.
ExportResult writePdf(const ListTable &table, const ListHeading &heading, const QString &path,
                      const ExportProgress &progress = {});

} // namespace brevant::widgets
