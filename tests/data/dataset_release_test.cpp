// A re-read keeps the rows read before until it ends, so that a read that
// fails or is cancelled midway leaves the list as it was, and lets them go
// as soon as it has ended well.
#include "data/dataset.h"
#include "data/errors.h"

#include <gtest/gtest.h>

using namespace brevant::data;

namespace {

enum class Failure { None, BeforeRows, AfterRows };

// Each read gives `count` rows holding `next`, failing where asked.
class SameRows : public Dataset, public DatasetObserver {
public:
    SameRows() : Dataset(QStringLiteral("dsSameRows"))
    {
        addField(QStringLiteral("articol"), FieldType::String, 200);
        addObserver(this);
    }
    QString next;
    QString old; // a text of the rows read before
    int count = 3;
    Failure failure = Failure::None;
    bool oldHeldWhileReading = false;
    int resets = 0;

protected:
    void doOpen() override
    {
        if (failure == Failure::BeforeRows)
            throw DatasetError(QStringLiteral("refused"));
        oldHeldWhileReading = !old.isNull() && !old.isDetached();
        for (int i = 0; i < count; ++i) {
            if (failure == Failure::AfterRows && i == 1)
                throw DatasetError(QStringLiteral("lost"));
            Row row = makeRow();
            row[0] = next;
            appendLoadedRow(std::move(row));
        }
    }
    void doInsert(QVariant *, const std::vector<bool> &) override {}
    void doUpdate(QVariant *, const QVariant *, const std::vector<bool> &) override {}
    void doDelete(const QVariant *) override {}
    void datasetChanged(DatasetChange change, int) override { resets += change == DatasetChange::Reset; }
};

TEST(DatasetReleaseTest, OldRowsGoOnceTheNewReadHasEnded)
{
    SameRows ds;
    ds.next = QString::fromUtf8("Ciment vechi");
    ds.open();
    ds.old = ds.next;
    ds.next = QString::fromUtf8("Ciment nou");
    ds.run();
    EXPECT_TRUE(ds.oldHeldWhileReading) << "the rows read before were gone before the read ended";
    EXPECT_TRUE(ds.old.isDetached()) << "the rows read before are still held after the read";
    EXPECT_EQ(ds.value(0, 0).toString(), "Ciment nou");
    EXPECT_EQ(ds.recordCount(), 3);
}

TEST(DatasetReleaseTest, AFailedReReadKeepsTheOldRows)
{
    struct Case {
        Failure failure;
        int rowsAfter;
        bool told; // the links hear of the change
    };
    // The links hear of it either way: a grid repainted during the read drew none of its rows.
    for (const Case &c : {Case{Failure::BeforeRows, 3, true}, Case{Failure::AfterRows, 3, true}}) {
        SameRows ds;
        ds.next = QString::fromUtf8("Ciment vechi");
        ds.open();
        ds.failure = c.failure;
        ds.next = QString::fromUtf8("Ciment nou");
        const int resets = ds.resets;
        EXPECT_THROW(ds.run(), DatasetError);
        EXPECT_TRUE(ds.isActive());
        ASSERT_EQ(ds.recordCount(), c.rowsAfter) << int(c.failure);
        if (c.rowsAfter > 0) {
            EXPECT_EQ(ds.value(0, 0).toString(), "Ciment vechi");
        }
        EXPECT_EQ(ds.currentRow(), c.rowsAfter > 0 ? 0 : -1);
        EXPECT_EQ(ds.resets > resets, c.told) << int(c.failure);

        // Nothing is left over: the next read is whole.
        ds.failure = Failure::None;
        ds.run();
        EXPECT_EQ(ds.recordCount(), 3);
        EXPECT_EQ(ds.value(2, 0).toString(), "Ciment nou");
    }
}

} // namespace
