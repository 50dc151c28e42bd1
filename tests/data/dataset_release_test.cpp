// A re-read hands the rows it replaced to the event loop, so that a large
// list shows its new rows before the old ones are released.
#include "data/dataset.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace brevant::data;

namespace {

// Each read gives `count` rows holding `next`.
class SameRows : public Dataset {
public:
    SameRows() : Dataset(QStringLiteral("dsSameRows")) { addField(QStringLiteral("articol"), FieldType::String, 200); }
    QString next;
    int count = 2000; // enough for the release to wait for the event loop

protected:
    void doOpen() override
    {
        for (int i = 0; i < count; ++i) {
            Row row = makeRow();
            row[0] = next;
            appendLoadedRow(std::move(row));
        }
    }
    void doInsert(QVariant *, const std::vector<bool> &) override {}
    void doUpdate(QVariant *, const QVariant *, const std::vector<bool> &) override {}
    void doDelete(const QVariant *) override {}
};

// A text that only the test and the rows may share: a row still holding
// it keeps it shared.
QString heapText(const char *text) { return QString::fromUtf8(text); }

QCoreApplication &app()
{
    static int argc = 1;
    static char name[] = "dataset_release_test";
    static char *argv[] = {name, nullptr};
    static QCoreApplication a(argc, argv);
    return a;
}

TEST(DatasetReleaseTest, OldRowsOfAReReadGoWhenTheEventLoopRunsAndNeverPileUp)
{
    app();
    const QString first = heapText("Ciment vechi");
    const QString second = heapText("Ciment nou");
    auto ds = std::make_unique<SameRows>();
    ds->next = first;
    ds->open();
    ds->next = second;

    ds->run();
    EXPECT_EQ(ds->value(0, 0).toString(), "Ciment nou");
    EXPECT_EQ(ds->recordCount(), 2000);
    EXPECT_FALSE(first.isDetached()); // the old row still waits
    QCoreApplication::processEvents();
    EXPECT_TRUE(first.isDetached());

    // Two re-reads with no event in between: the older batch goes at once.
    ds->next = heapText("Ciment al treilea");
    ds->run();
    ds->run();
    EXPECT_TRUE(second.isDetached());

    // The dataset may go before the event loop runs.
    const QString last = ds->value(0, 0).toString();
    ds->run();
    ds.reset();
    EXPECT_FALSE(last.isDetached());
    QCoreApplication::processEvents();
    EXPECT_TRUE(last.isDetached());
}

TEST(DatasetReleaseTest, FewOldRowsGoAtOnce)
{
    app();
    const QString first = heapText("Ciment vechi");
    SameRows ds;
    ds.count = 3;
    ds.next = first;
    ds.open();
    ds.next = heapText("Ciment nou");
    ds.run();
    EXPECT_TRUE(first.isDetached()) << "a small list is freed without waiting";
}

} // namespace
