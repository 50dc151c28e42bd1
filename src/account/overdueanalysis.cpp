/*
 * Sorts the remaining-to-pay rows by days past due into five fixed age buckets, plus one for rows
 * without a delay, and shows the result in a small window with a grid and a bar chart.
 * analyseOverdue reads columns by name and tolerates absent ones. showAnalysis refills the
 * in-memory table the grid is linked to, sets the advances label and passes the same analysis to
 * the chart module. The constructor creates the chart through makeOverdueChart, so a chart module
 * that cannot be opened makes construction throw.
 */
#include "account/overdueanalysis.h"

#include "widgets/gridmenu.h"
#include "widgets/style.h"

#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

namespace brevant::account {

namespace {

double number(const data::Dataset &rows, int row, const data::Field *field)
{
    // A missing column reads as 0 on every row: without rest_mon_com_lei every row is skipped, and
    // without the advance column advancesLei stays 0.
    return field ? rows.value(row, field->index()).toDouble() : 0;
}

} // namespace

OverdueAnalysis analyseOverdue(const data::Dataset &rows)
{
    OverdueAnalysis analysis;
    analysis.buckets = {{QStringLiteral("Nescadent")},
                        {QStringLiteral("1-30 zile")},
                        {QStringLiteral("31-60 zile")},
                        {QStringLiteral("61-90 zile")},
                        {QStringLiteral("Peste 90 zile")}};
    // Kept apart so it is appended after the five fixed buckets, and only if some row landed in
    // it.
    OverdueBucket unknown{QStringLiteral("Fara zile de intarziere")};
    const data::Field *rest = rows.findField(QStringLiteral("rest_mon_com_lei"));
    const data::Field *days = rows.findField(QStringLiteral("zile_intirziere"));
    const data::Field *advance = rows.findField(QStringLiteral("val_mon_avans_lei"));
    for (int r = 0; r < rows.recordCount(); ++r) {
        // Advances are summed on every row, including rows that then owe nothing.
        analysis.advancesLei += number(rows, r, advance);
        const double owed = number(rows, r, rest);
        // Only an exact zero is skipped, so negative remainders are counted and lower their
        // bucket's total.
        if (owed == 0)
            continue; // an advance alone owes nothing
        const QVariant delay = days ? rows.value(r, days->index()) : QVariant();
        OverdueBucket *bucket = &unknown;
        // A null value, or no zile_intirziere column at all, leaves the row in the unknown bucket.
        if (!delay.isNull() && delay.isValid()) {
            const qlonglong d = delay.toLongLong();
            // For example, d = 45 picks index 2 ("31-60 zile"), d = 0 or negative picks
            // "Nescadent", and d = 91 picks "Peste 90 zile".
            bucket = &analysis.buckets[d <= 0 ? 0 : d <= 30 ? 1 : d <= 60 ? 2 : d <= 90 ? 3 : 4];
        }
        bucket->lei += owed;
        ++bucket->documents;
    }
    if (unknown.documents > 0)
        analysis.buckets.push_back(unknown);
    return analysis;
}

TwAnalizaVechime::TwAnalizaVechime(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("wAnalizaVechime"));
    setWindowTitle(QStringLiteral("Analiza pe vechime"));
    resize(640, 520);
    dsVechime.addField(QStringLiteral("interval"), data::FieldType::String, 40);
    dsVechime.addField(QStringLiteral("suma_lei"), data::FieldType::Float);
    dsVechime.addField(QStringLiteral("documente"), data::FieldType::Integer);
    dsVechime.open();

    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("Rest de plata pe vechime (Lei)"), this);
    title->setObjectName(QStringLiteral("Label1"));
    widgets::setBold(title);
    layout->addWidget(title);
    auto *grid = new QTableView(this);
    grid->setObjectName(QStringLiteral("GridVechime"));
    layout->addWidget(grid, 1);
    gridLink = std::make_unique<widgets::GridLink>(
        grid, dsVechime,
        std::vector<widgets::GridColumn>{{QStringLiteral("Interval"), QStringLiteral("interval"), 200, true},
                                         {QStringLiteral("Suma (Lei)"), QStringLiteral("suma_lei"), 130, true},
                                         {QStringLiteral("Documente"), QStringLiteral("documente"), 90, true}});
    // The heading is built when the menu asks for it, so it carries the supplier and firm of the
    // latest showAnalysis call.
    gridLink->menu()->setHeading([this, title] {
        widgets::ListHeading heading;
        heading.title = windowTitle() + QStringLiteral(" - ") + title->text();
        heading.supplier = supplier_;
        heading.firm = firm_;
        return heading;
    });
    advances_ = new QLabel(this);
    advances_->setObjectName(QStringLiteral("LabelAvansuri"));
    layout->addWidget(advances_);
    chart_ = makeOverdueChart(this);
    chart_->setObjectName(QStringLiteral("ChartVechime"));
    chart_->setMinimumHeight(240);
    layout->addWidget(chart_, 2);
}

TwAnalizaVechime::~TwAnalizaVechime() = default;

void TwAnalizaVechime::showAnalysis(const OverdueAnalysis &analysis, const QString &supplier, const QString &firm)
{
    supplier_ = supplier;
    firm_ = firm;
    // Emptying first makes each call replace the rows instead of adding to the previous analysis.
    dsVechime.emptyTable();
    for (const OverdueBucket &bucket : analysis.buckets) {
        dsVechime.append();
        dsVechime.field(QStringLiteral("interval")).setValue(bucket.label);
        dsVechime.field(QStringLiteral("suma_lei")).setValue(bucket.lei);
        dsVechime.field(QStringLiteral("documente")).setValue(bucket.documents);
        dsVechime.post();
    }
    // Returns the cursor to the first bucket after the appends.
    dsVechime.first();
    advances_->setText(
        QStringLiteral("Avansuri nerepartizate (Lei): %1").arg(data::formatGeneral(analysis.advancesLei)));

    drawOverdueChart(chart_, analysis);
}

} // namespace brevant::account
