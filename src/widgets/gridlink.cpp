#include "widgets/gridlink.h"

#include "widgets/errorguard.h"

#include <QDateEdit>
#include <QDateTimeEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPersistentModelIndex>
#include <QStyle>
#include <QScopedValueRollback>
#include <QStyledItemDelegate>
#include <QTableView>

namespace brevant::widgets {

namespace {
constexpr const char *kInitialValue = "brevantInitialValue";

bool isNumeric(data::FieldType type)
{
    return type == data::FieldType::Integer || type == data::FieldType::Float;
}

} // namespace

// Cells are edited as the grid shows them (text, numbers in the user's
// format); dates get a date editor. An editor closed without a change
// writes nothing, so merely opening a cell does not put the row in edit.
// A grid without row lines has its column lines drawn here, since the view
// draws both or neither.
class CellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool columnLinesOnly = false;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        if (!columnLinesOnly)
            return;
        const QWidget *view = option.widget;
        const int gridHint = view ? view->style()->styleHint(QStyle::SH_Table_GridLineColor, &option, view) : 0;
        const QColor colour = QColor::fromRgba(static_cast<QRgb>(gridHint));
        painter->save();
        painter->setPen(colour.isValid() && gridHint != 0 ? colour : option.palette.color(QPalette::Mid));
        painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
        painter->restore();
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        const auto *model = qobject_cast<const DatasetTableModel *>(index.model());
        const data::Field *field = model ? model->fieldAt(index.column()) : nullptr;
        const data::FieldType type = field ? field->type() : data::FieldType::String;
        if (type == data::FieldType::Date) {
            auto *editor = new QDateEdit(parent);
            editor->setCalendarPopup(true);
            editor->setDisplayFormat(data::dateDisplayFormat());
            return editor;
        }
        if (type == data::FieldType::DateTime) {
            auto *editor = new QDateTimeEdit(parent);
            editor->setCalendarPopup(true);
            editor->setDisplayFormat(data::dateTimeDisplayFormat());
            return editor;
        }
        auto *editor = new QLineEdit(parent);
        editor->setFrame(false);
        if (isNumeric(type))
            editor->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return editor;
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        if (auto *dateTime = qobject_cast<QDateTimeEdit *>(editor)) { // QDateEdit too
            const QVariant raw = index.data(Qt::EditRole);
            if (qobject_cast<QDateEdit *>(editor)) {
                const QDate date = raw.isNull() ? QDate::currentDate() : raw.toDate();
                dateTime->setDate(date);
                dateTime->setProperty(kInitialValue, date);
            } else {
                const QDateTime value = raw.isNull() ? QDateTime::currentDateTime() : raw.toDateTime();
                dateTime->setDateTime(value);
                dateTime->setProperty(kInitialValue, dateTime->dateTime());
            }
            return;
        }
        if (auto *line = qobject_cast<QLineEdit *>(editor)) {
            const QString text = index.data(Qt::DisplayRole).toString();
            line->setText(text);
            line->setProperty(kInitialValue, text);
        }
    }

    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        QVariant value;
        if (auto *date = qobject_cast<QDateEdit *>(editor))
            value = date->date();
        else if (auto *dateTime = qobject_cast<QDateTimeEdit *>(editor))
            value = dateTime->dateTime();
        else if (auto *line = qobject_cast<QLineEdit *>(editor))
            value = line->text();
        if (value == editor->property(kInitialValue))
            return;
        model->setData(index, value, Qt::EditRole);
    }
};

// ---- DatasetTableModel ------------------------------------------------------

DatasetTableModel::DatasetTableModel(data::Dataset &dataset, std::vector<GridColumn> columns, QObject *parent)
    : QAbstractTableModel(parent), dataset_(dataset), columns_(std::move(columns)), autoColumns_(columns_.empty())
{
    resolveFields();
    rowCount_ = dataset_.recordCount();
    dataset_.addObserver(this);
}

DatasetTableModel::~DatasetTableModel()
{
    dataset_.removeObserver(this);
}

void DatasetTableModel::resolveFields()
{
    if (autoColumns_) {
        columns_.clear();
        for (const auto &field : dataset_.fields()) {
            if (field->isHidden())
                continue;
            GridColumn column;
            column.header = field->column();
            column.field = field->column();
            columns_.push_back(column);
        }
    }
    // Fields may be made anew on each open, so indexes are looked up again on every reset.
    fieldIndex_.clear();
    for (const GridColumn &column : columns_) {
        const data::Field *field = dataset_.findField(column.field);
        fieldIndex_.push_back(field ? field->index() : -1);
    }
}

data::Field *DatasetTableModel::fieldAt(int column) const
{
    if (column < 0 || column >= int(fieldIndex_.size()))
        return nullptr;
    const int index = fieldIndex_[size_t(column)];
    const auto &fields = dataset_.fields();
    return index >= 0 && index < int(fields.size()) ? fields[size_t(index)].get() : nullptr;
}

void DatasetTableModel::resetAll()
{
    beginResetModel();
    resolveFields();
    rowCount_ = active_ ? dataset_.recordCount() : 0;
    endResetModel();
}

void DatasetTableModel::setActive(bool on)
{
    if (on == active_)
        return;
    QScopedValueRollback<int> updating(updating_, updating_ + 1);
    active_ = on;
    resetAll();
    if (on)
        emit currentRowChanged(dataset_.isActive() ? dataset_.currentRow() : -1);
}

int DatasetTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : rowCount_;
}

int DatasetTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(columns_.size());
}

int DatasetTableModel::datasetRow(int row) const
{
    // The dataset has changed already when it tells; until the views know,
    // they ask about rows as they were.
    if (pendingAt_ < 0 || row < pendingAt_)
        return row;
    if (pendingShift_ > 0)
        return row + 1;
    return row == pendingAt_ ? -1 : row - 1;
}

QVariant DatasetTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount_)
        return {};
    const data::Field *field = fieldAt(index.column());
    if (!field)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
        const int row = datasetRow(index.row());
        if (row < 0)
            return {};
        const QVariant value = dataset_.value(row, field->index());
        return role == Qt::EditRole ? value : QVariant(data::displayText(field->type(), value));
    }
    case Qt::TextAlignmentRole:
        if (isNumeric(field->type()))
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        return {};
    default:
        return {};
    }
}

QVariant DatasetTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < int(columns_.size()))
        return columns_[size_t(section)].header;
    if (orientation == Qt::Vertical && role == Qt::DisplayRole)
        return section + 1;
    return {};
}

Qt::ItemFlags DatasetTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    const data::Field *field = fieldAt(index.column());
    if (active_ && field && !field->isReadOnly() && !columns_[size_t(index.column())].readOnly)
        result |= Qt::ItemIsEditable;
    return result;
}

bool DatasetTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || !(flags(index) & Qt::ItemIsEditable))
        return false;
    data::Field *field = fieldAt(index.column());
    const QPersistentModelIndex target(index);
    bool written = false;
    const bool ok = guarded([&] {
        if (target.row() != dataset_.currentRow()) {
            dataset_.moveTo(target.row());
            // Moving may drop an unchanged pending row above the target and shift it up.
            if (target.isValid() && target.row() != dataset_.currentRow())
                dataset_.moveTo(target.row());
            if (!target.isValid() || target.row() != dataset_.currentRow())
                return;
        }
        dataset_.edit();
        field->setValue(value);
        written = true;
    });
    return ok && written;
}

void DatasetTableModel::datasetChanged(data::DatasetChange change, int row)
{
    if (!active_)
        return;
    QScopedValueRollback<int> updating(updating_, updating_ + 1);
    const int count = dataset_.recordCount();
    switch (change) {
    case data::DatasetChange::Reset:
        resetAll();
        break;
    case data::DatasetChange::RowInserted:
        if (row < 0 || row > rowCount_ || count != rowCount_ + 1) {
            resetAll();
            break;
        }
        pendingAt_ = row;
        pendingShift_ = 1;
        beginInsertRows({}, row, row);
        ++rowCount_;
        pendingAt_ = -1;
        endInsertRows();
        break;
    case data::DatasetChange::RowRemoved:
        if (row < 0 || row >= rowCount_ || count != rowCount_ - 1) {
            resetAll();
            break;
        }
        pendingAt_ = row;
        pendingShift_ = -1;
        beginRemoveRows({}, row, row);
        --rowCount_;
        pendingAt_ = -1;
        endRemoveRows();
        break;
    case data::DatasetChange::RowChanged:
        if (row >= 0 && row < rowCount_ && !columns_.empty())
            emit dataChanged(index(row, 0), index(row, int(columns_.size()) - 1));
        break;
    case data::DatasetChange::CurrentChanged:
        if (count != rowCount_) // never expected; keeps the views consistent all the same
            resetAll();
        emit currentRowChanged(dataset_.isActive() ? dataset_.currentRow() : -1);
        break;
    case data::DatasetChange::StateChanged:
        break;
    }
}

// ---- GridLink -----------------------------------------------------------------

GridLink::GridLink(QTableView *view, data::Dataset &dataset, std::vector<GridColumn> columns, QObject *parent)
    : QObject(parent), view_(view)
{
    model_ = new DatasetTableModel(dataset, std::move(columns), this);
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

    applyColumnWidths();
    selectDatasetRow();
}

void GridLink::applyColumnWidths()
{
    if (!view_)
        return;
    QStringList fields;
    for (const GridColumn &column : model_->columns())
        fields << column.field;
    // Widths the user dragged stay while the columns stay the same.
    if (fields == widthsFor_ && !fields.isEmpty())
        return;
    widthsFor_ = fields;
    int i = 0;
    for (const GridColumn &column : model_->columns())
        view_->setColumnWidth(i++, column.width == kGridDefaultWidth
                                       ? view_->horizontalHeader()->defaultSectionSize()
                                       : column.width);
}

void GridLink::setLines(GridLines lines)
{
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
    const int row = dataset.isActive() ? dataset.currentRow() : -1;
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
    if (current == target && selection->isRowSelected(row) && selection->selectedRows().size() == 1)
        return;
    selection->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void GridLink::viewRowChosen(const QModelIndex &current)
{
    if (syncing_ || model_->isUpdating() || !model_->isActive() || !current.isValid())
        return;
    data::Dataset &dataset = model_->dataset();
    if (current.row() == dataset.currentRow())
        return;
    const QPersistentModelIndex target(current);
    guarded([&] {
        dataset.moveTo(target.row());
        // Moving may drop an unchanged pending row above the target and shift it up.
        if (target.isValid() && target.row() != dataset.currentRow())
            dataset.moveTo(target.row());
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
    if (current.isValid() && dataset.isActive() && current.row() != dataset.currentRow())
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
    setActive(false);
    setActive(true);
}

} // namespace brevant::widgets
