/*
 * Adapts a data::Dataset to Qt's item views and lets the user edit its cells. DatasetTableModel
 * keeps its own row count, which datasetChanged moves. A single insert or removal that fits is
 * announced through begin/end calls, and anything else through a full reset; during an
 * announcement, datasetRow maps the views' old row numbers onto the already changed dataset. An
 * optional sort keeps order_ and position_ between grid rows and dataset rows, rebuilt on every
 * reset. CellDelegate picks a date editor or a line edit by field type, and writes only changed or
 * accepted values through setData, which first moves the dataset onto the edited row.
 */
#include "widgets/datasetmodel.h"

#include "widgets/errorguard.h"
#include "widgets/rowsort.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPersistentModelIndex>
#include <QScopedValueRollback>
#include <QStyle>

namespace brevant::widgets {

namespace {
// Each editor keeps the value it opened with under this property, so setModelData can skip an
// untouched editor.
constexpr const char *kInitialValue = "brevantInitialValue";
// A date editor opened on an empty cell, which shows today (now) instead.
constexpr const char *kOpenedEmpty = "brevantOpenedEmpty";
// The user took the date the editor shows: Enter, or a day picked in the calendar.
constexpr const char *kAccepted = "brevantAccepted";

bool isNumeric(data::FieldType type) { return type == data::FieldType::Integer || type == data::FieldType::Float; }

} // namespace

// ---- CellDelegate ------------------------------------------------------------

void CellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    // The extra line is drawn over the default painting, and only when columnLinesOnly is set.
    if (!columnLinesOnly)
        return;
    const QWidget *view = option.widget;
    const int gridHint = view ? view->style()->styleHint(QStyle::SH_Table_GridLineColor, &option, view) : 0;
    const QColor colour = QColor::fromRgba(static_cast<QRgb>(gridHint));
    painter->save();
    // Without a view, or when the style's hint is 0, the palette's Mid colour is used, even though
    // QColor::fromRgba(0) would be a valid transparent black.
    painter->setPen(colour.isValid() && gridHint != 0 ? colour : option.palette.color(QPalette::Mid));
    // Only each cell's right edge is drawn, so a column's cells together form one line.
    painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
    painter->restore();
}

QWidget *CellDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    // Another model, or a column whose field is missing, gets a plain line edit.
    const auto *model = qobject_cast<const DatasetTableModel *>(index.model());
    const data::Field *field = model ? model->fieldAt(index.column()) : nullptr;
    const data::FieldType type = field ? field->type() : data::FieldType::String;
    if (type == data::FieldType::Date || type == data::FieldType::DateTime) {
        QDateTimeEdit *editor = type == data::FieldType::Date ? new QDateEdit(parent) : new QDateTimeEdit(parent);
        editor->setCalendarPopup(true);
        editor->setDisplayFormat(type == data::FieldType::Date ? data::dateDisplayFormat()
                                                               : data::dateTimeDisplayFormat());
        // A day picked in the calendar is taken even when it is the one shown.
        const auto picked = [editor] { editor->setProperty(kAccepted, true); };
        connect(editor->calendarWidget(), &QCalendarWidget::clicked, editor, picked);
        connect(editor->calendarWidget(), &QCalendarWidget::activated, editor, picked);
        return editor;
    }
    auto *editor = new QLineEdit(parent);
    editor->setFrame(false);
    if (isNumeric(type))
        editor->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return editor;
}

void CellDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (auto *dateTime = qobject_cast<QDateTimeEdit *>(editor)) { // QDateEdit too
        const QVariant raw = index.data(Qt::EditRole);
        // Both flags are set afresh each time the editor is loaded from the cell.
        dateTime->setProperty(kOpenedEmpty, raw.isNull());
        dateTime->setProperty(kAccepted, false);
        if (qobject_cast<QDateEdit *>(editor)) {
            // An empty cell opens on today, and kOpenedEmpty records that the date shown did not
            // come from the cell.
            const QDate date = raw.isNull() ? QDate::currentDate() : raw.toDate();
            dateTime->setDate(date);
            dateTime->setProperty(kInitialValue, date);
        } else {
            const QDateTime value = raw.isNull() ? QDateTime::currentDateTime() : raw.toDateTime();
            dateTime->setDateTime(value);
            // The value is read back from the editor, so setModelData compares against it exactly
            // as the editor holds it.
            dateTime->setProperty(kInitialValue, dateTime->dateTime());
        }
        return;
    }
    if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        // The line edit opens on the text the grid shows, not on the raw value.
        const QString text = index.data(Qt::DisplayRole).toString();
        line->setText(text);
        line->setProperty(kInitialValue, text);
    }
}

void CellDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    QVariant value;
    // QDateEdit is tested first because it also matches the QDateTimeEdit cast.
    if (auto *date = qobject_cast<QDateEdit *>(editor))
        value = date->date();
    else if (auto *dateTime = qobject_cast<QDateTimeEdit *>(editor))
        value = dateTime->dateTime();
    else if (auto *line = qobject_cast<QLineEdit *>(editor))
        value = line->text();
    // An empty date's editor shows today: taking it as shown stores it, while
    // leaving the editor without taking anything writes nothing.
    const bool takenFromEmpty = editor->property(kOpenedEmpty).toBool() && editor->property(kAccepted).toBool();
    // Example: a line edit opened on "12" that still holds "12" returns here, so the row is not
    // put in edit; an empty date left alone returns too, since today was its initial value.
    if (value == editor->property(kInitialValue) && !takenFromEmpty)
        return;
    model->setData(index, value, Qt::EditRole);
}

bool CellDelegate::eventFilter(QObject *object, QEvent *event)
{
    // The view installs its delegate as the editor's event filter, so the date editor's key
    // presses pass through here.
    if (event->type() == QEvent::KeyPress && qobject_cast<QDateTimeEdit *>(object)) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            object->setProperty(kAccepted, true);
    }
    // Enter is only noted, not consumed, so the base filter still commits the value and closes the
    // editor.
    return QStyledItemDelegate::eventFilter(object, event);
}

// ---- DatasetTableModel ------------------------------------------------------

DatasetTableModel::DatasetTableModel(data::Dataset &dataset, std::vector<GridColumn> columns, QObject *parent)
    : QAbstractTableModel(parent), dataset_(dataset), columns_(std::move(columns)), autoColumns_(columns_.empty())
{
    resolveFields();
    rowCount_ = dataset_.recordCount();
    dataset_.addObserver(this);
}

DatasetTableModel::~DatasetTableModel() { dataset_.removeObserver(this); }

void DatasetTableModel::resolveFields()
{
    // With no columns given, the list is rebuilt on each reset from the non-hidden fields, each
    // one headed and looked up by its column name.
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
        // A missing field stores -1, and fieldAt then returns nullptr, so that column's cells show
        // nothing and cannot be edited.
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
    // Fields, row count and order are all recomputed between begin and end.
    beginResetModel();
    resolveFields();
    rowCount_ = active_ ? dataset_.recordCount() : 0;
    computeOrder();
    endResetModel();
}

bool DatasetTableModel::isReadOnly() const
{
    for (size_t c = 0; c < columns_.size(); ++c) {
        const data::Field *field = fieldAt(int(c));
        // One column whose field and specification both allow editing makes the grid editable;
        // with no columns, the grid is read-only.
        if (field && !field->isReadOnly() && !columns_[c].readOnly)
            return false;
    }
    return true;
}

void DatasetTableModel::computeOrder()
{
    order_.clear();
    position_.clear();
    const data::Field *field = fieldAt(sortColumn_);
    // A sort column of -1, a missing field or no rows leaves both vectors empty, which means the
    // dataset's own order.
    if (!field || rowCount_ == 0)
        return;
    order_ = sortedRows(dataset_, field->index(), sortOrder_);
    // position_ inverts order_: for order_ {2, 0, 1} it becomes {1, 2, 0}, so dataset row 2 shows
    // at grid row 0.
    position_.assign(order_.size(), -1);
    for (size_t i = 0; i < order_.size(); ++i)
        position_[size_t(order_[i])] = int(i);
}

void DatasetTableModel::sortBy(int column, Qt::SortOrder order)
{
    // A column past the last means the dataset's order; fieldAt rejects negative columns in the
    // same way.
    if (column >= int(columns_.size()))
        column = -1;
    // The views' selection and current cell stay on the same dataset rows.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Persistent indexes become dataset rows under the old order and grid rows again under the new
    // one; a row no longer shown becomes an invalid index.
    const QModelIndexList before = persistentIndexList();
    std::vector<int> rows;
    rows.reserve(size_t(before.size()));
    for (const QModelIndex &index : before)
        rows.push_back(datasetRowAt(index.row()));
    sortColumn_ = column;
    sortOrder_ = order;
    computeOrder();
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        const int row = viewRowOf(rows[size_t(i)]);
        after << (row < 0 ? QModelIndex() : index(row, before[i].column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int DatasetTableModel::viewRowOf(int datasetRow) const
{
    if (datasetRow < 0 || datasetRow >= rowCount_)
        return -1;
    return position_.empty() ? datasetRow : position_[size_t(datasetRow)];
}

int DatasetTableModel::datasetRowAt(int viewRow) const
{
    if (viewRow < 0 || viewRow >= rowCount_)
        return -1;
    return order_.empty() ? viewRow : order_[size_t(viewRow)];
}

void DatasetTableModel::setActive(bool on)
{
    if (on == active_)
        return;
    // updating_ is restored on return or on an exception, so isUpdating() covers only the reset
    // and the signal.
    QScopedValueRollback<int> updating(updating_, updating_ + 1);
    active_ = on;
    resetAll();
    if (on)
        emit currentRowChanged(dataset_.isActive() ? dataset_.currentRow() : -1);
}

void DatasetTableModel::reload()
{
    // An inactive model is switched on instead, which resets it and reports the current row in the
    // same way.
    if (!active_) {
        setActive(true);
        return;
    }
    QScopedValueRollback<int> updating(updating_, updating_ + 1);
    resetAll();
    emit currentRowChanged(dataset_.isActive() ? dataset_.currentRow() : -1);
}

int DatasetTableModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : rowCount_; }

int DatasetTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(columns_.size());
}

int DatasetTableModel::datasetRow(int row) const
{
    // The dataset has changed already when it tells; until the views know,
    // they ask about rows as they were.
    if (!order_.empty())
        return datasetRowAt(row);
    // Example: with row 2 being announced, rows 0 and 1 map to themselves; for an insert, old row
    // 2 reads dataset row 3, and for a removal old row 2 is gone (-1) while old row 3 reads
    // dataset row 2.
    if (pendingAt_ < 0 || row < pendingAt_)
        return row;
    if (pendingShift_ > 0)
        return row + 1;
    return row == pendingAt_ ? -1 : row - 1;
}

QVariant DatasetTableModel::data(const QModelIndex &index, int role) const
{
    // Painted while a read waits: its rows and fields are not whole yet.
    if (!index.isValid() || index.row() >= rowCount_ || dataset_.isReading())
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
        // EditRole gives the stored value, and DisplayRole the text formatted for the field's
        // type.
        return role == Qt::EditRole ? value : QVariant(data::displayText(field->type(), value));
    }
    case Qt::TextAlignmentRole:
        if (isNumeric(field->type()))
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        return {};
    default: return {};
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
    // The flags check applies the same editability rules to callers that bypass the view.
    if (role != Qt::EditRole || !index.isValid() || !(flags(index) & Qt::ItemIsEditable))
        return false;
    data::Field *field = fieldAt(index.column());
    // The persistent index follows the row when a move shifts the rows before it.
    const QPersistentModelIndex target(index);
    bool written = false;
    const bool ok = guarded([&] {
        if (target.row() != dataset_.currentRow()) {
            dataset_.moveTo(target.row());
            // Moving may drop an unchanged pending row above the target and shift it up.
            if (target.isValid() && target.row() != dataset_.currentRow())
                dataset_.moveTo(target.row());
            // If the row vanished or the dataset did not land on it, nothing is written and false
            // is returned without a message.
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
    // An inactive model ignores every change; switching it on later resets it from scratch.
    if (!active_)
        return;
    QScopedValueRollback<int> updating(updating_, updating_ + 1);
    const int count = dataset_.recordCount();
    switch (change) {
    case data::DatasetChange::Reset: resetAll(); break;
    case data::DatasetChange::RowInserted:
        // Example: with 10 rows shown, an insert at 10 that leaves 11 records is announced as one
        // row; an insert at 11, a count of 12 or any sort resets instead.
        if (!order_.empty() || row < 0 || row > rowCount_ || count != rowCount_ + 1) {
            resetAll();
            break;
        }
        // pendingAt_ holds only until the count grows, so views reading rows inside
        // beginInsertRows see the old numbering.
        pendingAt_ = row;
        pendingShift_ = 1;
        beginInsertRows({}, row, row);
        ++rowCount_;
        pendingAt_ = -1;
        endInsertRows();
        break;
    case data::DatasetChange::RowRemoved:
        if (!order_.empty() || row < 0 || row >= rowCount_ || count != rowCount_ - 1) {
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
        // A changed row repaints all its columns at its grid position; a row not shown repaints
        // nothing.
        if (const int shown = viewRowOf(row); shown >= 0 && !columns_.empty())
            emit dataChanged(index(shown, 0), index(shown, int(columns_.size()) - 1));
        break;
    case data::DatasetChange::CurrentChanged:
        if (count != rowCount_) // never expected; keeps the views consistent all the same
            resetAll();
        emit currentRowChanged(dataset_.isActive() ? dataset_.currentRow() : -1);
        break;
    case data::DatasetChange::StateChanged: break;
    }
}

} // namespace brevant::widgets
