#pragma once

#include "widgets/datasetmodel.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <vector>

class QTableView;

namespace brevant::widgets {
class GridMenu;
}

namespace brevant::widgets {

// Which cell borders a grid draws.
enum class GridLines { ColumnsAndRows, ColumnsOnly };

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
    ~GridLink() override;

    DatasetTableModel *model() const { return model_; }
    QTableView *view() const { return view_; }
    // Re-reads all rows and columns, as switching the binding off and on
    // would; cheap on many rows, so fit for every filter keystroke.
    void rebuild();
    void setActive(bool on);
    // Column lines are always drawn; row lines by default too.
    void setLines(GridLines lines);

    // The grid's context menu (copy, export, initial widths, the screen's own).
    GridMenu *menu() const { return menu_; }
    // Lets the user select several rows (Ctrl, Shift); the current row still
    // follows the dataset's.
    void setMultiSelect(bool on);
    // A click on a column header of a read-only grid sorts by it: ascending,
    // descending, then the statement's order again.
    void headerClicked(int column);
    // The columns' specified widths and order, forgetting the user's.
    void restoreInitialWidths();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyColumnWidths(bool force = false);
    void saveLayout();
    QString layoutKey() const;
    void selectDatasetRow();
    void viewRowChosen(const QModelIndex &current);
    void viewSelectionChanged();
    QTableView *view_;
    DatasetTableModel *model_;
    QPointer<CellDelegate> delegate_; // the view's: goes with it
    bool syncing_ = false;
    QStringList widthsFor_; // the fields whose widths were last applied
    GridMenu *menu_ = nullptr;
    QPointer<QWidget> window_; // whose hiding keeps the grid's layout
    bool multiSelect_ = false;
    bool applyingWidths_ = false;
    bool userLayout_ = false; // the user resized or moved a column since the widths were applied
};

} // namespace brevant::widgets
