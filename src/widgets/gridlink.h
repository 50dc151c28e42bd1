#pragma once

#include "data/dataset.h"

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>
#include <vector>

class QTableView;

namespace brevant::widgets {

// The width of a column that has none of its own: the grid's default.
inline constexpr int kGridDefaultWidth = 0;

struct GridColumn {
    QString header;
    QString field;      // column name of the dataset's field
    int width = 64;     // kGridDefaultWidth: the grid's default section size
    bool readOnly = true;

    // A column headed by its field's name.
    static GridColumn named(const QString &field, int width = kGridDefaultWidth, bool readOnly = true)
    {
        return {field, field, width, readOnly};
    }
};

// Which cell borders a grid draws.
enum class GridLines { ColumnsAndRows, ColumnsOnly };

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
    bool autoColumns_ = false;    // no columns given: every visible field, re-read on each reset
    int rowCount_ = 0;            // rows the views know of; follows the dataset's notifications
    int updating_ = 0;
    int pendingAt_ = -1;          // a row being announced as inserted or removed
    int pendingShift_ = 0;
};

class CellDelegate;

// Binds a QTableView to a dataset: whole-row selection follows and sets
// the dataset's current row; editing a cell edits the dataset. An empty
// column list shows every visible field under its column name. When moving
// the dataset fails (the pending row cannot be stored), the error is shown
// and the selection goes back to the dataset's current row. Cells are edited
// as text, date and date-time fields with date editors. The dataset must
// outlive the link.
class GridLink : public QObject {
    Q_OBJECT
public:
    GridLink(QTableView *view, data::Dataset &dataset, std::vector<GridColumn> columns = {}, QObject *parent = nullptr);

    DatasetTableModel *model() const { return model_; }
    QTableView *view() const { return view_; }
    // Switches the binding off and on: re-reads all rows and columns.
    void rebuild();
    void setActive(bool on);
    // Column lines are always drawn; row lines by default too.
    void setLines(GridLines lines);

private:
    void applyColumnWidths();
    void selectDatasetRow();
    void viewRowChosen(const QModelIndex &current);
    void viewSelectionChanged();
    QTableView *view_;
    DatasetTableModel *model_;
    CellDelegate *delegate_;
    bool syncing_ = false;
    QStringList widthsFor_; // the fields whose widths were last applied
};

} // namespace brevant::widgets
