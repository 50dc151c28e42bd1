// Date and date-time texts of the server as the value reader takes them:
// the ISO form is read, what a field cannot hold (infinity, before year 1)
// is no date, and any other form fails the read with a message instead of
// turning into an empty value.
#include "data/errors.h"
#include "data/rowstore.h"
#include "data/value.h"

#include <QDate>
#include <QDateTime>
#include <cstring>
#include <gtest/gtest.h>

using namespace brevant::data;

namespace {

enum Outcome { Read, NoDate, Refused };

struct Case {
    const char *text;
    FieldType type;
    Outcome outcome;
    QVariant value = {}; // what is read
};

const Case kCases[] = {
    {"2026-03-15", FieldType::Date, Read, QDate(2026, 3, 15)},
    {"2026-03-15 10:20:30.125+02", FieldType::Date, Read, QDate(2026, 3, 15)},
    {"2026-03-15 10:20:30.125+02", FieldType::DateTime, Read, QDateTime(QDate(2026, 3, 15), QTime(10, 20, 30, 125))},
    {"2026-03-15", FieldType::DateTime, Read, QDateTime(QDate(2026, 3, 15), QTime(0, 0))},
    {"infinity", FieldType::Date, NoDate},
    {"-infinity", FieldType::DateTime, NoDate},
    {"0044-03-15 BC", FieldType::Date, NoDate},
    {"0044-03-15 10:00:00+00 BC", FieldType::DateTime, NoDate},
    // The other date styles of the server, as a session that kept the
    // server's own style reads them.
    {"15/03/2026", FieldType::Date, Refused},
    {"03/15/2026", FieldType::Date, Refused},
    {"15.03.2026", FieldType::Date, Refused},
    {"15/03/2026 10:20:30.125 EET", FieldType::DateTime, Refused},
    {"Sun 15 Mar 10:20:30 2026 EET", FieldType::DateTime, Refused},
    {"15/03/0044 BC", FieldType::Date, Refused},
    // Not the server's at all.
    {"", FieldType::Date, Refused},
    {"2026-02-30", FieldType::Date, Refused},
    {"2026-03-15T10:20:30", FieldType::DateTime, Refused},
    {"2026-03-15 10:20", FieldType::DateTime, Refused},
    {"2026-03-15 24:00:00", FieldType::DateTime, Refused},
};

TEST(WireDate, IsoIsReadOtherFormsFailTheRead)
{
    for (const Case &c : kCases) {
        SCOPED_TRACE(std::string(c.text) + (c.type == FieldType::Date ? " as date" : " as date-time"));
        const int length = int(std::strlen(c.text));
        RowStore store;
        store.reset({FieldType::String, c.type});
        const RowStore::WireCell cells[] = {{"x", 1}, {c.text, length}};
        if (c.outcome == Refused) {
            try {
                fromWireText(c.type, c.text, length);
                ADD_FAILURE() << "read without complaint";
            } catch (const DatabaseError &e) {
                EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.text))) << e.message().toStdString();
                EXPECT_TRUE(e.message().contains(QStringLiteral("nu poate fi citita"))) << e.message().toStdString();
            }
            EXPECT_THROW(store.appendWire(cells), DatabaseError);
            EXPECT_EQ(store.size(), 0u) << "no part of the row is kept";
            continue;
        }
        const QVariant v = fromWireText(c.type, c.text, length);
        store.appendWire(cells);
        ASSERT_EQ(store.size(), 1u);
        EXPECT_EQ(fromRowValue(c.type, store.held(0, 1)), v) << "a packed row holds the same";
        if (c.outcome == NoDate) {
            EXPECT_TRUE(v.isValid() && v.isNull()) << "no date, but of the field's type";
            EXPECT_EQ(v.metaType().id(), c.type == FieldType::Date ? QMetaType::QDate : QMetaType::QDateTime);
        } else {
            EXPECT_EQ(v, c.value);
        }
    }
}

} // namespace
