#pragma once

#include "data/pattern.h"
#include "data/rowstore.h"

#include <QVariant>
#include <memory>
#include <vector>

namespace brevant::data {

class Field;

// The client-side filter of a dataset: which of its rows hold a value in
// one field that matches a pattern (LikeFilter).
//
// The field's values of all rows are kept in one buffer, folded when the
// filter ignores case: a pass streams through it instead of visiting each
// row's values spread over the heap. The buffer is rebuilt only when the
// rows changed since the last pass, or the field or the letter-case mode
// did; a new pattern on the same field reuses it. A pattern that only
// narrows the one before (a character typed on) is matched against the
// previous matches alone, while the rows are unchanged.
class RowFilter {
public:
    using Rows = RowStore;

    void setPattern(int field, const QString &pattern, bool caseInsensitive);
    void clear();
    bool isSet() const { return matcher_ != nullptr; }
    int field() const { return field_; }

    // Replaces `visible` by the indexes of the rows that pass. `rowsVersion`
    // changes whenever the rows do; `field` is the filtered field. `visible`
    // must hold the previous apply's result, unless forgetMatches was called
    // since.
    void apply(const Rows &rows, quint64 rowsVersion, const Field &field, std::vector<int> &visible);
    // The last result is no longer what the caller holds.
    void forgetMatches() { applied_.reset(); }
    // Frees the buffer (the rows are gone).
    void releaseColumn() { column_ = {}; }

private:
    struct Column {
        std::vector<char16_t> text;
        std::vector<qsizetype> ends; // row i's text is [ends[i-1], ends[i])
        quint64 version = ~quint64(0);
        int field = -1;
        bool folded = false;
    };
    const Column &column(const Rows &rows, quint64 rowsVersion, const Field &field);
    bool columnCurrent(quint64 rowsVersion) const
    {
        return column_.version == rowsVersion && column_.field == field_ && column_.folded == caseInsensitive_;
    }

    std::shared_ptr<const LikeFilter> matcher_;
    // The pattern, rows and field of the last result.
    std::shared_ptr<const LikeFilter> applied_;
    quint64 appliedVersion_ = 0;
    int appliedField_ = -1;
    int field_ = -1;
    bool caseInsensitive_ = false;
    Column column_;
};

} // namespace brevant::data
