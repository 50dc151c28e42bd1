/*
 * Orders a dataset's row indices by one field without changing the dataset. Each row's key is read
 * once into a vector, with a flag for empty cells, and sortByKeys stable-sorts the indices against
 * those vectors. Texts are compared by a QCollator for the default locale; other types become
 * doubles through numericKey. An out-of-range field index returns the rows in their natural order.
 */
#include "widgets/rowsort.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>
#include <numeric>

namespace brevant::widgets {

namespace {

// Sorts `rows` by the keys, empty keys (per `isEmpty`) first; `less` compares two present keys.
template <typename Key, typename Less>
void sortByKeys(std::vector<int> &rows, const std::vector<Key> &keys, const std::vector<char> &empty, Less less,
                Qt::SortOrder order)
{
    // Empty rows come before present ones and are equal among themselves, so stable_sort keeps
    // their order.
    const auto ascending = [&](int a, int b) {
        if (empty[size_t(a)] || empty[size_t(b)])
            return empty[size_t(a)] && !empty[size_t(b)];
        return less(keys[size_t(a)], keys[size_t(b)]);
    };
    // Descending swaps the arguments instead of reversing the result, so equal rows keep their
    // original order in both directions.
    if (order == Qt::AscendingOrder)
        std::stable_sort(rows.begin(), rows.end(), ascending);
    else
        std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) { return ascending(b, a); });
}

double numericKey(data::FieldType type, const QVariant &value)
{
    switch (type) {
    case data::FieldType::Date: return double(value.toDate().toJulianDay());
    case data::FieldType::DateTime: return double(value.toDateTime().toMSecsSinceEpoch());
    case data::FieldType::Boolean: return value.toBool() ? 1 : 0;
    default: return value.toDouble();
    }
}

} // namespace

std::vector<int> sortedRows(const data::Dataset &dataset, int fieldIndex, Qt::SortOrder order)
{
    const int count = dataset.recordCount();
    std::vector<int> rows(static_cast<size_t>(count));
    std::iota(rows.begin(), rows.end(), 0);
    if (fieldIndex < 0 || fieldIndex >= int(dataset.fields().size()))
        return rows;
    const data::FieldType type = dataset.fields()[size_t(fieldIndex)]->type();
    std::vector<char> empty(static_cast<size_t>(count));
    // For text, an empty string counts as empty, so null and "" cells sort together.
    if (type == data::FieldType::String) {
        std::vector<QString> keys(static_cast<size_t>(count));
        for (int r = 0; r < count; ++r) {
            keys[size_t(r)] = dataset.value(r, fieldIndex).toString();
            empty[size_t(r)] = keys[size_t(r)].isEmpty();
        }
        // One collator serves the whole sort rather than one per comparison.
        QCollator collator{QLocale()};
        sortByKeys(
            rows, keys, empty, [&](const QString &a, const QString &b) { return collator.compare(a, b) < 0; }, order);
        return rows;
    }
    std::vector<double> keys(static_cast<size_t>(count));
    for (int r = 0; r < count; ++r) {
        const QVariant value = dataset.value(r, fieldIndex);
        empty[size_t(r)] = value.isNull() || !value.isValid();
        // Empty rows get a key of 0 that is never compared, since the flags are tested first.
        keys[size_t(r)] = empty[size_t(r)] ? 0 : numericKey(type, value);
    }
    sortByKeys(rows, keys, empty, std::less<double>(), order);
    return rows;
}

} // namespace brevant::widgets
