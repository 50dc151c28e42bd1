#pragma once

#include "data/pattern.h"
#include "data/rowstore.h"

#include <QVariant>
#include <memory>
#include <vector>

namespace brevant::data {

class Field;

// The client-side filter of a dataset: which of its rows hold a value in
// one field that matches a pattern (LikeFilter). A pattern that only
// narrows the one before (a character typed on) is matched against the
// previous matches alone, while the rows are unchanged.
class RowFilter {
public:
    void setPattern(int field, const QString &pattern, bool caseInsensitive);
    void clear();
    bool isSet() const { return matcher_ != nullptr; }
    int field() const { return field_; }

    // Replaces `visible` by the indexes of the rows that pass. `rowsVersion`
    // changes whenever the rows do; `field` is the filtered field. `visible`
    // must hold the previous apply's result, unless forgetMatches was called
    // since.
    void apply(const RowStore &rows, quint64 rowsVersion, const Field &field, std::vector<int> &visible);
    // The last result is no longer what the caller holds.
    void forgetMatches() { applied_.reset(); }

private:
    std::shared_ptr<const LikeFilter> matcher_;
    // The pattern, rows and field of the last result.
    std::shared_ptr<const LikeFilter> applied_;
    quint64 appliedVersion_ = 0;
    int appliedField_ = -1;
    int field_ = -1;
};

} // namespace brevant::data
