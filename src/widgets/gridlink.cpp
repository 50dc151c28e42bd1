#include "widgets/gridlink.h"

#include "widgets/errorguard.h"
#include "widgets/gridmenu.h"
#include "widgets/layoutstore.h"

#include <QEvent>
#include <QHeaderView>
#include <QPersistentModelIndex>
#include <QScopedValueRollback>
#include <QTableView>

namespace brevant::widgets {

namespace {

// The grid's row header. Told of a reset to fewer rows, QHeaderView looks at
// every row that stays for hidden ones to keep (near a millisecond of a
// filter keystroke at a million rows); a grid hides no row, so with none
// hidden the sections are only cut to the new count.
class RowHeader : public QHeaderView {
public:
    explicit RowHeader(QWidget *parent) : QHeaderView(Qt::Vertical, parent) {}

    void reset() override
    {
        const int known = count();
        const int rows = model() ? model()->rowCount(rootIndex()) : 0;
        if (rows >= known || rows <= 0 || hiddenSectionCount() > 0 || stretchLastSection()) {
            QHeaderView::reset();
            return;
        }
        QAbstractItemView::reset(); // the item view's part; the header's own would walk the rows
        initializeSections(rows - 1, rows - 1);
    }
};

} // namespace

GridLink::GridLink(QTableView *view, data::Dataset &dataset, std::vector<GridColumn> columns, QObject *parent)
    : QObject(parent), view_(view)
{
    model_ = new DatasetTableModel(dataset, std::move(columns), this);
    view_->setVerticalHeader(new RowHeader(view_));
    // Hidden headers are not measured: each new column would otherwise size
    // the column header from its captions' text at once, in a window that
    // is maybe not shown for a long while (most are built hidden at start)
    // and that sizes it again when it shows. The header shows again below.
    view_->horizontalHeader()->hide();
    view_->setModel(model_);
    // The view keeps its delegate even if the link goes first.
    delegate_ = new CellDelegate(view_);
    view_->setItemDelegate(delegate_);

    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked
                           | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    view_->setAlternatingRowColors(true);
    view_->setShowGrid(true);
    view_->setWordWrap(false);

    // Fixed row heights keep a grid over many rows cheap: nothing is measured per row.
    QHeaderView *rows = view_->verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setMinimumSectionSize(1);
    rows->setDefaultSectionSize(view_->fontMetrics().height() + 8);
    rows->hide();

    QHeaderView *header = view_->horizontalHeader();
    header->show();
    header->setSectionsMovable(true);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(false);

    // The link may outlive its view while its owner is being torn down.
    connect(view_, &QObject::destroyed, this, [this] { view_ = nullptr; });
    connect(view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { viewRowChosen(current); });
    connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { viewSelectionChanged(); });
    connect(model_, &DatasetTableModel::currentRowChanged, this, [this] { selectDatasetRow(); });
    // A new set of columns (fields made on open) gets the widths of its specifications.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { applyColumnWidths(); });
    const auto userChanged = [this] {
        if (!applyingWidths_)
            userLayout_ = true;
    };
    connect(header, &QHeaderView::sectionResized, this, userChanged);
    connect(header, &QHeaderView::sectionMoved, this, userChanged);
    header->setSectionsClickable(true);
    connect(header, &QHeaderView::sectionClicked, this, [this](int column) { headerClicked(column); });

    menu_ = new GridMenu(view_, *this);
    // The layout is kept when the window closes; the window is known once the view sits in it.
    // A view that is its own window is hidden by its destructor, when it is a
    // view no more: its layout is kept by the link's destructor alone.
    if (view_->window() != view_) {
        window_ = view_->window();
        window_->installEventFilter(this);
    }

    applyColumnWidths();
    selectDatasetRow();
}

GridLink::~GridLink() { saveLayout(); }

bool GridLink::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Hide && watched == window_)
        saveLayout();
    return QObject::eventFilter(watched, event);
}

QString GridLink::layoutKey() const
{
    if (!view_)
        return {};
    const QWidget *window = view_->window();
    return (window->objectName().isEmpty() ? QString::fromLatin1(window->metaObject()->className())
                                           : window->objectName())
           + u'/' + view_->objectName();
}

void GridLink::saveLayout()
{
    if (view_ && userLayout_ && !widthsFor_.isEmpty())
        saveGridLayout(layoutKey(), view_->horizontalHeader(), widthsFor_);
}

void GridLink::restoreInitialWidths()
{
    if (!view_)
        return;
    forgetGridLayout(layoutKey());
    QHeaderView *header = view_->horizontalHeader();
    {
        QScopedValueRollback<bool> applying(applyingWidths_, true);
        for (int logical = 0; logical < header->count(); ++logical)
            header->moveSection(header->visualIndex(logical), logical);
    }
    applyColumnWidths(true);
    userLayout_ = false;
}

void GridLink::setMultiSelect(bool on)
{
    multiSelect_ = on;
    if (view_)
        view_->setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

void GridLink::headerClicked(int column)
{
    if (!view_ || !model_->isReadOnly())
        return;
    QHeaderView *header = view_->horizontalHeader();
    // Ascending, descending, then the statement's own order.
    if (model_->sortColumn() != column)
        model_->sortBy(column, Qt::AscendingOrder);
    else if (model_->sortOrder() == Qt::AscendingOrder)
        model_->sortBy(column, Qt::DescendingOrder);
    else
        model_->clearSort();
    header->setSortIndicatorShown(model_->sortColumn() >= 0);
    header->setSortIndicator(model_->sortColumn(), model_->sortOrder());
    selectDatasetRow();
    if (const QModelIndex current = view_->currentIndex(); current.isValid())
        view_->scrollTo(current);
}

void GridLink::applyColumnWidths(bool force)
{
    if (!view_)
        return;
    QStringList fields;
    for (const GridColumn &column : model_->columns())
        fields << column.field;
    // Widths the user dragged stay while the columns stay the same.
    if (fields == widthsFor_ && !fields.isEmpty() && !force)
        return;
    const bool newColumns = fields != widthsFor_;
    widthsFor_ = fields;
    QScopedValueRollback<bool> applying(applyingWidths_, true);
    int i = 0;
    for (const GridColumn &column : model_->columns())
        view_->setColumnWidth(i++, column.width == kGridDefaultWidth ? view_->horizontalHeader()->defaultSectionSize()
                                                                     : column.width);
    // Columns the user laid out before, in this run or an earlier one, come back so.
    if (newColumns && !fields.isEmpty() && !force)
        userLayout_ = restoreGridLayout(layoutKey(), view_->horizontalHeader(), fields);
}

void GridLink::setLines(GridLines lines)
{
    if (delegate_)
        delegate_->columnLinesOnly = lines == GridLines::ColumnsOnly;
    if (view_) {
        view_->setShowGrid(lines == GridLines::ColumnsAndRows);
        view_->viewport()->update();
    }
}

void GridLink::selectDatasetRow()
{
    QItemSelectionModel *selection = view_ ? view_->selectionModel() : nullptr;
    if (!selection)
        return;
    QScopedValueRollback<bool> syncing(syncing_, true);
    const data::Dataset &dataset = model_->dataset();
    const int row = dataset.isActive() ? model_->viewRowOf(dataset.currentRow()) : -1;
    if (row < 0 || row >= model_->rowCount() || model_->columnCount() == 0) {
        if (selection->currentIndex().isValid() || selection->hasSelection())
            selection->clear();
        return;
    }
    const QModelIndex current = selection->currentIndex();
    int column = current.isValid() ? current.column() : view_->horizontalHeader()->logicalIndex(0);
    if (column < 0)
        column = 0;
    const QModelIndex target = model_->index(row, column);
    // Where several rows may be selected, the view's own selection is the user's.
    if (current == target && (multiSelect_ || (selection->isRowSelected(row) && selection->selectedRows().size() == 1)))
        return;
    selection->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void GridLink::viewRowChosen(const QModelIndex &current)
{
    if (syncing_ || model_->isUpdating() || !model_->isActive() || !current.isValid())
        return;
    data::Dataset &dataset = model_->dataset();
    if (model_->datasetRowAt(current.row()) == dataset.currentRow())
        return;
    const QPersistentModelIndex target(current);
    guarded([&] {
        dataset.moveTo(model_->datasetRowAt(target.row()));
        // Moving may drop an unchanged pending row above the target and shift it up.
        if (target.isValid() && model_->datasetRowAt(target.row()) != dataset.currentRow())
            dataset.moveTo(model_->datasetRowAt(target.row()));
    });
    // When the move failed the view goes back to the dataset's row.
    selectDatasetRow();
}

void GridLink::viewSelectionChanged()
{
    // Views select a row just after making it current (or just before, while
    // dragging); a selection the dataset did not follow goes back to its row.
    // While the view's current row is not the dataset's, a move is under way
    // and settles the selection itself.
    if (!view_ || syncing_ || model_->isUpdating() || !model_->isActive())
        return;
    const QModelIndex current = view_->selectionModel()->currentIndex();
    const data::Dataset &dataset = model_->dataset();
    if (current.isValid() && dataset.isActive() && model_->datasetRowAt(current.row()) != dataset.currentRow())
        return;
    if (multiSelect_ && current.isValid())
        return;
    selectDatasetRow();
}

void GridLink::setActive(bool on)
{
    model_->setActive(on);
    if (on)
        selectDatasetRow();
}

void GridLink::rebuild()
{
    model_->reload();
    selectDatasetRow();
}

} // namespace brevant::widgets
