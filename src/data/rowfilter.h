#pragma once

#include "data/pattern.h"
#include "data/rowstore.h"

#include <QVariant>
#include <memory>
#include <vector>

namespace brevant::data {

class Field;

// The client-side filter of a dataset: which of its rows hold a value in
// one field that matches a pattern (LikeFilter), kept as the list of rows
// shown. A pattern that only narrows the one before (a character typed on)
// is matched against the previous matches alone, while the rows and the
// field are unchanged.
class RowFilter {
public:
    // The field is named, not numbered: a read may make the fields anew.
    void setPattern(const QString &column, const QString &pattern, bool caseInsensitive);
    void clear();
    bool isSet() const { return matcher_ != nullptr; }
    const QString &column() const { return column_; }

    // Keeps the rows whose value in `field` (the filtered one) passes.
    // `rowsVersion` changes whenever the rows do.
    void apply(const RowStore &rows, quint64 rowsVersion, const Field &field);
    // The store indexes of the rows shown, in order.
    const std::vector<int> &visible() const { return visible_; }
    // No row is shown until the next apply, which reads every row.
    void clearMatches();
    // A row new in the store at `store` shows as row `at`, whatever the
    // pattern says; the rows stored after it moved on by one.
    void insertShown(int at, int store);
    // Shown row `at` is gone from the store.
    void removeShown(int at);

private:
    std::shared_ptr<const LikeFilter> matcher_;
    QString column_;
    std::vector<int> visible_;
    // The pattern, rows and field that visible_ is the result of; none once
    // the list no longer is a result of the pattern alone.
    std::shared_ptr<const LikeFilter> applied_;
    quint64 appliedVersion_ = 0;
    int appliedField_ = -1;
};

} // namespace brevant::data
