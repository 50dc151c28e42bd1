/*
 * Builds a grid's context menu on demand and serves copying and exporting of the grid's rows.
 * table() takes the header's visual order of shown columns into a ListTable whose value callback
 * reads the model by grid row and logical column, so copy and all three exports see the grid as it
 * is displayed. copy() takes the selected rows, or with none selected the current cell alone under
 * its column's caption, and puts tab-separated text on the clipboard. exportTo() proposes a file
 * name from the heading, asks for a path and writes the table under a progress window. Actions a
 * screen adds are owned here and join the menu after a separator once it exists.
 */
#include "widgets/gridmenu.h"

#include "widgets/errorguard.h"
#include "widgets/gridlink.h"
#include "widgets/userfiles.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QTableView>
#include <algorithm>

namespace brevant::widgets {

// The object is the link's child and goes with it; the view is held by QPointer because it may be
// destroyed first.
GridMenu::GridMenu(QTableView *view, GridLink &link) : QObject(&link), view_(view), link_(link)
{
    // The copy key is taken from the view, whose own copy would take the cell alone.
    view->installEventFilter(this);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    // The first right-click builds the menu; the point comes in viewport coordinates, so it is
    // mapped from the viewport.
    connect(view, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        if (QMenu *shown = menu(); shown && view_)
            shown->popup(view_->viewport()->mapToGlobal(at));
    });
}

QMenu *GridMenu::menu()
{
    // Once made, the same menu comes back each time; with the view gone none is made and nullptr
    // is returned.
    if (menu_ || !view_)
        return menu_;
    menu_ = new QMenu(view_);
    QAction *copyAction = add(QStringLiteral("Copiaza"), &GridMenu::copy);
    // Shown in the menu; the key itself is the event filter's.
    copyAction->setShortcut(QKeySequence::Copy);
    // Limited to the menu widget, so this shortcut does not compete with the view's event filter
    // for the copy key.
    copyAction->setShortcutContext(Qt::WidgetShortcut);
    add(QStringLiteral("Exporta CSV..."), &GridMenu::exportCsv);
    add(QStringLiteral("Exporta Excel..."), &GridMenu::exportXlsx);
    add(QStringLiteral("Exporta PDF..."), &GridMenu::exportPdf);
    menu_->addSeparator();
    add(QStringLiteral("Latimi initiale"), &GridMenu::initialWidths);
    // The separator is added here only if screen actions came first; otherwise addScreenAction
    // adds it when the first one arrives.
    if (!screenActions_.empty())
        menu_->addSeparator();
    for (QAction *action : screenActions_)
        menu_->addAction(action);
    return menu_;
}

QAction *GridMenu::add(const QString &text, void (GridMenu::*handler)())
{
    QAction *action = menu_->addAction(text);
    connectHandler(action, &QAction::triggered, this, handler);
    return action;
}

QAction *GridMenu::addScreenAction(const QString &text, std::function<void()> handler)
{
    // Owned by this object rather than the menu, so it can exist before the menu is made and is
    // added when the menu is built.
    auto *action = new QAction(text, this);
    connectHandler(action, &QAction::triggered, this, std::move(handler));
    screenActions_.push_back(action);
    if (menu_) {
        if (screenActions_.size() == 1) // the separator between the grid's own and the screen's
            menu_->addSeparator();
        menu_->addAction(action);
    }
    return action;
}

bool GridMenu::eventFilter(QObject *watched, QEvent *event)
{
    // The type first: while the view is being destroyed it is no longer a QTableView to compare with.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->matches(QKeySequence::Copy)
        && watched == view_) {
        guarded([this] { copy(); });
        // Consumed even when copy() finds nothing to copy, so the view never sees the copy key.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

ListHeading GridMenu::heading() const
{
    // The screen's callback comes first; an empty title falls back to the window title and an
    // invalid print time to the current time.
    ListHeading heading = heading_ ? heading_() : ListHeading{};
    if (heading.title.isEmpty() && view_)
        heading.title = view_->window()->windowTitle();
    if (!heading.printed.isValid())
        heading.printed = QDateTime::currentDateTime();
    return heading;
}

ListTable GridMenu::table() const
{
    ListTable table;
    if (!view_)
        return table;
    const QHeaderView *header = view_->horizontalHeader();
    DatasetTableModel *model = link_.model();
    std::vector<int> logical;
    // Walking visual positions follows the user's column order; hidden sections are skipped, so
    // `logical` maps an exported column to a model column, e.g. visual order 2,0,1 with column 0
    // hidden gives {2,1}.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        if (column < 0 || header->isSectionHidden(column))
            continue;
        const data::Field *field = model->fieldAt(column);
        logical.push_back(column);
        // A column with no field is typed as a string.
        table.columns.push_back({model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString(),
                                 field ? field->type() : data::FieldType::String, header->sectionSize(column)});
    }
    table.rowCount = model->rowCount();
    // `logical` is captured by value so the callback outlives this call; the model is captured by
    // pointer and must live while the table is read.
    table.value = [model, logical](int row, int column) {
        return model->data(model->index(row, logical[size_t(column)]), Qt::EditRole);
    };
    return table;
}

std::vector<int> GridMenu::selectedRows() const
{
    std::vector<int> rows;
    if (!view_ || !view_->selectionModel())
        return rows;
    for (const QModelIndex &index : view_->selectionModel()->selectedRows())
        rows.push_back(index.row());
    // The selection model's list need not be ordered; sorting puts rows in grid order.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void GridMenu::copy()
{
    if (!view_)
        return;
    const ListTable all = table();
    const std::vector<int> rows = selectedRows();
    QString text;
    if (!rows.empty()) {
        text = tabSeparatedText(all, rows);
    } else if (const QModelIndex current = view_->currentIndex(); current.isValid()) {
        // No row selected: the current cell under its header.
        ListTable cell;
        // The column's visual position indexes all.columns when no column is hidden; the clamp
        // keeps it inside the list otherwise.
        const int visual = view_->horizontalHeader()->visualIndex(current.column());
        cell.columns = {all.columns[size_t(std::clamp(visual, 0, int(all.columns.size()) - 1))]};
        cell.rowCount = 1;
        // Captures `current` by reference; used only within this branch.
        cell.value = [&](int, int) { return current.data(Qt::EditRole); };
        text = tabSeparatedText(cell);
    } else {
        return;
    }
    QApplication::clipboard()->setText(text);
}

void GridMenu::exportTo(const QString &caption, const QString &extension, const QString &filter, const Writer &write)
{
    if (!view_)
        return;
    const ListHeading about = heading();
    // Proposes a name in the documents folder built from the heading's title and its print date in
    // ISO form.
    const QString proposed =
        documentsFolder() + u'/' + safeFileName({about.title, about.printed.date().toString(Qt::ISODate)}, extension);
    QString path = chooseSaveFile(view_->window(), caption, proposed, filter);
    if (path.isEmpty())
        return;
    // Compared without case, so a typed "list.CSV" keeps its name and "list" becomes "list.csv".
    if (!path.endsWith(extension, Qt::CaseInsensitive))
        path += extension;
    const ListTable rows = table();
    WorkProgress progress(view_->window(), QStringLiteral("Se exporta lista..."), rows.rowCount);
    write(rows, path, [&](int done) { return progress.step(done); });
}

void GridMenu::exportCsv()
{
    exportTo(QStringLiteral("Exporta CSV"), QStringLiteral(".csv"), QStringLiteral("CSV (*.csv)"),
             [](const ListTable &t, const QString &p, const ExportProgress &g) { return writeCsv(t, p, g); });
}

void GridMenu::exportXlsx()
{
    exportTo(QStringLiteral("Exporta Excel"), QStringLiteral(".xlsx"), QStringLiteral("Excel (*.xlsx)"),
             [](const ListTable &t, const QString &p, const ExportProgress &g) { return writeXlsx(t, p, g); });
}

void GridMenu::exportPdf()
{
    // Only the PDF writer uses the heading; the lambda holds it by reference, which lives until
    // exportTo returns.
    const ListHeading about = heading();
    exportTo(
        QStringLiteral("Exporta PDF"), QStringLiteral(".pdf"), QStringLiteral("PDF (*.pdf)"),
        [&about](const ListTable &t, const QString &p, const ExportProgress &g) { return writePdf(t, about, p, g); });
}

// Hands over to the link, which forgets the stored layout and applies the columns' specified
// widths and order.
void GridMenu::initialWidths() { link_.restoreInitialWidths(); }

} // namespace brevant::widgets
