#pragma once

#include "data/dataset.h"

#include <QAbstractTableModel>
#include <QString>
#include <vector>

class QTableView;

namespace brevant::ui {

struct GridColumn {
    QString header;
    QString field;      // column name of the dataset's field
    int width = 64;
    bool readOnly = true;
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

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

    void datasetChanged(data::DatasetChange change, int row) override;

signals:
    void currentRowChanged(int row);

private:
    void resolveFields();
    data::Dataset &dataset_;
    std::vector<GridColumn> columns_;
    std::vector<int> fieldIndex_; // per column, -1 when the field is missing
    bool active_ = true;
};

// Binds a QTableView to a dataset: whole-row selection follows and sets
// the dataset's current row; editing a cell edits the dataset. An empty
// column list shows every visible field under its column name.
class GridLink : public QObject {
    Q_OBJECT
public:
    GridLink(QTableView *view, data::Dataset &dataset, std::vector<GridColumn> columns = {}, QObject *parent = nullptr);

    DatasetTableModel *model() const { return model_; }
    QTableView *view() const { return view_; }
    // Switches the binding off and on: re-reads all rows and columns.
    void rebuild();
    void setActive(bool on);

private:
    void applyColumnWidths();
    void selectDatasetRow();
    QTableView *view_;
    DatasetTableModel *model_;
    bool syncing_ = false;
};

} // namespace brevant::ui
