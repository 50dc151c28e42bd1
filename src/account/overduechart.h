#pragma once

// What is owed by days past due, and its bar chart. Qt Charts, with the
// OpenGL libraries it brings, is loaded and relocated by whoever links it,
// yet only this chart uses it: the chart is drawn by a module of its own
// (overduechart_module.cpp), opened when the first chart is made, so that the
// program starts without those libraries.

#include <QString>
#include <vector>

class QWidget;

namespace brevant::account {

// What is still to pay in lei, by days past the due date.
struct OverdueBucket {
    QString label;
    double lei = 0;
    int documents = 0;
};

struct OverdueAnalysis {
    // Not yet due, 1-30, 31-60, 61-90 and over 90 days; then, only when
    // some row has no days of delay, those rows.
    std::vector<OverdueBucket> buckets;
    double advancesLei = 0; // unallocated advances, apart from what is owed
};

// A chart view (a QChartView) in parent, empty; a module that cannot be
// opened fails the action that needed it, with a message.
QWidget *makeOverdueChart(QWidget *parent);
// Shows the amounts of the analysis' buckets in a view made above.
void drawOverdueChart(QWidget *view, const OverdueAnalysis &analysis);

} // namespace brevant::account

// The module's entry points, as the program looks them up.
#define BREVANT_OVERDUE_CHART_MAKE "brevantMakeOverdueChart"
#define BREVANT_OVERDUE_CHART_DRAW "brevantDrawOverdueChart"
