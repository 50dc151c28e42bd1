#pragma once

#include "widgets/listexport.h"

#include <QObject>
#include <QMenu>
#include <QPointer>
#include <functional>
#include <vector>

class QAction;
class QMenu;
class QTableView;

namespace brevant::widgets {

class GridLink;

// The context menu every grid gets from its link: copy, export to CSV,
// Excel and PDF of the rows as shown (order and filter included), and the
// grid's initial widths. A screen adds actions of its own at the end.
class GridMenu : public QObject {
    Q_OBJECT
public:
    GridMenu(QTableView *view, GridLink &link);

    // What a printed list and a proposed file name say of the screen; by
    // default the window's title.
    void setHeading(std::function<ListHeading()> heading) { heading_ = std::move(heading); }
    ListHeading heading() const;
    // Adds an action of the screen below the grid's own; its handler runs guarded.
    QAction *addScreenAction(const QString &text, std::function<void()> handler);

    // Made on its first showing (or asking): a grid of a window that is not
    // shown does without one.
    QMenu *menu();
    // The grid's columns in their visual order and its rows as shown.
    ListTable table() const;
    // The grid rows selected, in the grid's order.
    std::vector<int> selectedRows() const;

    void copy();
    void exportCsv();
    void exportXlsx();
    void exportPdf();
    void initialWidths();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using Writer = std::function<ExportResult(const ListTable &, const QString &, const ExportProgress &)>;
    void exportTo(const QString &caption, const QString &extension, const QString &filter, const Writer &write);
    QAction *add(const QString &text, void (GridMenu::*handler)());
    QPointer<QTableView> view_;
    GridLink &link_;
    QPointer<QMenu> menu_;                 // the view's
    std::vector<QAction *> screenActions_; // this object's, in the menu once it is made
    std::function<ListHeading()> heading_;
};

} // namespace brevant::widgets
