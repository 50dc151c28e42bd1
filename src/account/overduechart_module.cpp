// The module that draws the overdue chart with Qt Charts (overduechart.h).

#include "account/overduechart.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QValueAxis>

#include <algorithm>

// Exported with C linkage so the loader finds it by the plain name in BREVANT_OVERDUE_CHART_MAKE;
// the view is parented, so the widget tree owns it.
extern "C" Q_DECL_EXPORT QWidget *brevantMakeOverdueChart(QWidget *parent)
{
    auto *view = new QChartView(parent);
    view->setRenderHint(QPainter::Antialiasing);
    return view;
}

extern "C" Q_DECL_EXPORT void brevantDrawOverdueChart(QWidget *widget,
                                                      const brevant::account::OverdueAnalysis *analysis)
{
    // Relies on widget being a view made by brevantMakeOverdueChart.
    auto *view = static_cast<QChartView *>(widget);
    // The bar set, series and axes each pass to their container, and in the end to the view
    // through setChart.
    auto *amounts = new QBarSet(QStringLiteral("Rest de plata (Lei)"));
    QStringList categories;
    double highest = 0;
    for (const brevant::account::OverdueBucket &bucket : analysis->buckets) {
        *amounts << bucket.lei;
        categories << bucket.label;
        highest = std::max(highest, bucket.lei);
    }
    auto *series = new QBarSeries;
    series->append(amounts);
    auto *chart = new QChart;
    chart->addSeries(series);
    chart->setTitle(QStringLiteral("Rest de plata pe vechime (Lei)"));
    chart->legend()->hide();
    auto *axisX = new QBarCategoryAxis;
    axisX->append(categories);
    chart->addAxis(axisX, Qt::AlignBottom);
    series->attachAxis(axisX);
    auto *axisY = new QValueAxis;
    // The top of the axis is 10% above the largest bucket, so 2000 gives 0 to 2200; when no bucket
    // is above zero, the range is 0 to 1 so the axis still has a span.
    axisY->setRange(0, highest > 0 ? highest * 1.1 : 1);
    axisY->setLabelFormat(QStringLiteral("%.0f"));
    chart->addAxis(axisY, Qt::AlignLeft);
    series->attachAxis(axisY);
    QChart *old = view->chart();
    view->setChart(chart);
    // The view owned the chart it showed before; a default one was its own too.
    delete old;
}
