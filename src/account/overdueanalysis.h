#pragma once

#include "account/overduechart.h"
#include "data/memtable.h"
#include "widgets/gridlink.h"

#include <QString>
#include <QWidget>
#include <memory>

class QLabel;

namespace brevant::account {

// Reads the rows of the remaining-to-pay list: rest_mon_com_lei by
// zile_intirziere, val_mon_avans_lei apart. Rows the dataset filters out
// are not counted.
OverdueAnalysis analyseOverdue(const data::Dataset &rows);

// The small window of the analysis: a table (a grid like any other, with
// its menu) and a bar chart of the amounts by age (a QChartView, made by the
// chart module when the window is).
class TwAnalizaVechime : public QWidget {
    Q_OBJECT
public:
    explicit TwAnalizaVechime(QWidget *parent = nullptr);
    ~TwAnalizaVechime() override;

    void showAnalysis(const OverdueAnalysis &analysis, const QString &supplier, const QString &firm);

    data::MemTable dsVechime{QStringLiteral("dsVechime")};
    std::unique_ptr<widgets::GridLink> gridLink;
    QWidget *chartView() const { return chart_; }

private:
    QLabel *advances_ = nullptr;
    QWidget *chart_ = nullptr;
    QString supplier_, firm_;
};

} // namespace brevant::account
