// Feeds arbitrary texts to the reader of the server's text values, for
// each field type (the first byte chooses it): it must never crash, and
// what it gives must be a value of the field's type or none; a date text
// it cannot read fails every reading alike and leaves no row; a date or
// date-time it reads is given back by the writer as the same text form; a
// row packed from the text holds the same value, between other cells.
#include "data/errors.h"
#include "data/rowstore.h"
#include "data/value.h"

#include <QDate>
#include <QDateTime>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace brevant::data;

namespace {

bool same(const QVariant &a, const QVariant &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull() && a.metaType() == b.metaType();
    if (a.metaType().id() == QMetaType::Double && b.metaType().id() == QMetaType::Double)
        return a.toDouble() == b.toDouble() || (std::isnan(a.toDouble()) && std::isnan(b.toDouble()));
    if (a.metaType() != b.metaType())
        return false;
    if (a.metaType().id() == QMetaType::QString && a.toString().isNull() != b.toString().isNull())
        return false;
    return a == b;
}

// The text packed as the middle cell of a row, between a NULL and a text.
void checkPacked(FieldType type, const char *text, int length, const QVariant &held)
{
    RowStore store;
    store.reset({FieldType::Integer, type, FieldType::String});
    const RowStore::WireCell cells[] = {{}, {text, length}, {"ăb", 3}};
    store.appendWire(cells);
    store.appendWire(cells);
    if (!same(store.held(1, 1), held) || store.held(1, 0).isValid() || store.held(1, 2) != QStringLiteral("ăb"))
        std::abort();
    QStringView view;
    if (store.text(1, 1, &view) != (type == FieldType::String)
        || (type == FieldType::String && view != held.toString()))
        std::abort();
    if (!same(store.live(0)[1], held) || !same(store.held(0, 1), held))
        std::abort(); // an unpacked row holds the same
}

template <typename F>
bool refused(F read)
{
    try {
        read();
        return false;
    } catch (const DatabaseError &) {
        return true;
    }
}

// A text no reading takes: only a date's, refused alike when read alone,
// for a row and packed in a row, which then is not added.
void checkRefused(FieldType type, const char *text, int length)
{
    if (type != FieldType::Date && type != FieldType::DateTime)
        std::abort();
    if (!refused([&] { rowValueFromWireText(type, text, length); }))
        std::abort();
    RowStore store;
    store.reset({FieldType::String, type});
    const RowStore::WireCell good[] = {{"a", 1}, {}};
    const RowStore::WireCell bad[] = {{"b", 1}, {text, length}};
    store.appendWire(good);
    if (!refused([&] { store.appendWire(bad); }) || store.size() != 1)
        std::abort();
    store.appendWire(good);
    if (store.size() != 2 || store.held(1, 0) != QStringLiteral("a") || store.held(1, 1).isValid())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    constexpr FieldType kTypes[] = {FieldType::String,  FieldType::Integer, FieldType::Float,
                                    FieldType::Boolean, FieldType::Date,    FieldType::DateTime};
    const FieldType type = kTypes[data[0] % std::size(kTypes)];
    const char *text = reinterpret_cast<const char *>(data + 1);
    const int length = int(size - 1);

    QVariant given;
    try {
        given = fromWireText(type, text, length);
    } catch (const DatabaseError &) {
        checkRefused(type, text, length);
        return 0;
    }
    const QVariant held = rowValueFromWireText(type, text, length);
    if (!same(given, fromRowValue(type, held)))
        std::abort(); // a cell given out differs from the value read directly
    checkPacked(type, text, length, held);
    switch (type) {
    case FieldType::Date:
        if (given.metaType().id() != QMetaType::QDate)
            std::abort();
        if (const QDate d = given.toDate(); d.isValid() && d.year() >= 1 && d.year() <= 9999) {
            const std::string again = toWireText(given).value();
            if (fromWireText(type, again.data(), int(again.size())) != given)
                std::abort();
        }
        break;
    case FieldType::DateTime:
        if (given.metaType().id() != QMetaType::QDateTime)
            std::abort();
        if (const QDateTime dt = given.toDateTime();
            dt.isValid() && dt.date().year() >= 1 && dt.date().year() <= 9999) {
            const std::string again = toWireText(held).value();
            if (rowValueFromWireText(type, again.data(), int(again.size())) != held)
                std::abort();
        }
        break;
    case FieldType::Integer:
        if (given.metaType().id() != QMetaType::LongLong)
            std::abort();
        break;
    case FieldType::Float:
        if (given.metaType().id() != QMetaType::Double)
            std::abort();
        break;
    case FieldType::Boolean:
        if (given.metaType().id() != QMetaType::Bool)
            std::abort();
        break;
    case FieldType::String:
        if (given.toString() != QString::fromUtf8(text, length))
            std::abort();
        break;
    }
    return 0;
}
