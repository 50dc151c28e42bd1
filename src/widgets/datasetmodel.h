#pragma once

#include "data/dataset.h"

#include <QAbstractTableModel>
#include <QString>
#include <QStyledItemDelegate>
#include <vector>

namespace brevant::widgets {

// The width of a column that has none of its own: the grid's default.
inline constexpr int kGridDefaultWidth = 0;
// The width of the columns a grid makes for a dataset's fields when it is
// given none.
inline constexpr int kGridFieldWidth = 64;

struct GridColumn {
    QString header;
    QString field;               // column name of the dataset's field
    int width = kGridFieldWidth; // pixels, or kGridDefaultWidth
    bool readOnly = true;

    // A column headed by its field's name.
    static GridColumn named(const QString &field, int width = kGridDefaultWidth, bool readOnly = true)
    {
        return {field, field, width, readOnly};
    }
};

// Table model over a dataset: rows are the dataset's visible rows, columns
// the given specifications. Cheap for large datasets: values are read on demand.
class DatasetTableModel : public QAbstractTableModel, public data::DatasetObserver {
    Q_OBJECT
public:
    DatasetTableModel(data::Dataset &dataset, std::vector<GridColumn> columns, QObject *parent = nullptr);
    ~DatasetTableModel() override;

    data::Dataset &dataset() const { return dataset_; }
    const std::vector<GridColumn> &columns() const { return columns_; }
    // Switches the binding off (shows nothing, ignores the dataset) or on (reads all anew).
    void setActive(bool on);
    bool isActive() const { return active_; }
    // Reads all rows and columns anew, as switching off and on does, in a
    // single reset: the views keep their per-row state (a vertical header's
    // sections) instead of dropping and remaking it for every row.
    void reload();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

    void datasetChanged(data::DatasetChange change, int row) override;

    // True while the model passes a dataset change on to its views; the
    // view's own selection moves meanwhile are not the user's.
    bool isUpdating() const { return updating_ > 0; }
    // The field shown in `column`, or nullptr when the dataset has no such field.
    data::Field *fieldAt(int column) const;

    // True when no cell of the grid can be edited.
    bool isReadOnly() const;
    // A read-only grid may show the rows ordered by one column; the dataset
    // keeps its own order and current row. The order is kept across
    // re-reads and filters. sortColumn() is -1 for the statement's order.
    void sortBy(int column, Qt::SortOrder order);
    void clearSort() { sortBy(-1, Qt::AscendingOrder); }
    int sortColumn() const { return sortColumn_; }
    Qt::SortOrder sortOrder() const { return sortOrder_; }
    // The grid's row of a dataset row and back; -1 when there is none.
    int viewRowOf(int datasetRow) const;
    int datasetRowAt(int viewRow) const;

signals:
    // The dataset's current row (-1: none), after it moved or the binding came on.
    void currentRowChanged(int row);

private:
    void resolveFields();
    void resetAll();
    int datasetRow(int row) const;
    data::Dataset &dataset_;
    std::vector<GridColumn> columns_;
    std::vector<int> fieldIndex_; // per column, -1 when the field is missing
    bool active_ = true;
    bool autoColumns_ = false; // no columns given: every visible field, re-read on each reset
    int rowCount_ = 0;         // rows the views know of; follows the dataset's notifications
    int updating_ = 0;
    int pendingAt_ = -1; // a row being announced as inserted or removed
    int pendingShift_ = 0;
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    std::vector<int> order_;    // grid row -> dataset row; empty: the dataset's order
    std::vector<int> position_; // dataset row -> grid row
    void computeOrder();
};

// Cells of a DatasetTableModel are edited as the grid shows them (text,
// numbers in the user's format); dates get a date editor. An editor closed
// without a change writes nothing, so merely opening a cell does not put the
// row in edit. The editor of an empty date opens on today: Enter there, or a
// day picked in its calendar, stores the date shown even though it was not
// changed. A grid without row lines has its column lines drawn here, since
// the view draws both or neither.
class CellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool columnLinesOnly = false;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

protected:
    bool eventFilter(QObject *object, QEvent *event) override;
};

} // namespace brevant::widgets
