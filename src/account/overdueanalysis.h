#pragma once

#include "data/memtable.h"
#include "widgets/gridlink.h"

#include <QString>
#include <QWidget>
#include <memory>
#include <vector>

class QChartView;
class QLabel;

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

// Reads the rows of the remaining-to-pay list: rest_mon_com_lei by
// zile_intirziere, val_mon_avans_lei apart. Rows the dataset filters out
// are not counted.
OverdueAnalysis analyseOverdue(const data::Dataset &rows);

// The small window of the analysis: a table (a grid like any other, with
// its menu) and a bar chart of the amounts by age.
class TwAnalizaVechime : public QWidget {
    Q_OBJECT
public:
    explicit TwAnalizaVechime(QWidget *parent = nullptr);
    ~TwAnalizaVechime() override;

    void showAnalysis(const OverdueAnalysis &analysis, const QString &supplier, const QString &firm);

    data::MemTable dsVechime{QStringLiteral("dsVechime")};
    std::unique_ptr<widgets::GridLink> gridLink;
    QChartView *chartView() const { return chart_; }

private:
    QLabel *advances_ = nullptr;
    QChartView *chart_ = nullptr;
    QString supplier_, firm_;
};

} // namespace brevant::account
