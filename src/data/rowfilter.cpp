#include "data/rowfilter.h"
#include "data/field.h"

namespace brevant::data {

void RowFilter::setPattern(int field, const QString &pattern, bool caseInsensitive)
{
    matcher_ = std::make_shared<const LikeFilter>(pattern, caseInsensitive);
    field_ = field;
}

void RowFilter::clear()
{
    matcher_.reset();
    applied_.reset();
    field_ = -1;
}

void RowFilter::apply(const RowStore &rows, quint64 rowsVersion, const Field &field, std::vector<int> &visible)
{
    const bool narrowing = applied_ && appliedVersion_ == rowsVersion && appliedField_ == field_ && matcher_
                           && matcher_->narrows(*applied_);
    applied_ = matcher_;
    appliedVersion_ = rowsVersion;
    appliedField_ = field_;
    if (!matcher_) {
        visible.clear();
        return;
    }
    if (!narrowing && matcher_->matchesAnything()) {
        visible.resize(rows.size());
        for (size_t i = 0; i < rows.size(); ++i)
            visible[i] = int(i);
        return;
    }
    // Texts are matched where the rows hold them, folded as they are read
    // when the filter ignores case: nothing is built before the first pass.
    QString converted;
    const auto matches = [&](size_t i) {
        QStringView text;
        if (!rows.text(i, field_, &text)) {
            // A value of another type is matched by its text form.
            converted = field.fitted(fromRowValue(field.type(), rows.held(i, field_))).toString();
            text = converted;
        }
        return matcher_->matches(text);
    };
    if (narrowing) {
        size_t kept = 0;
        for (const int i : visible) {
            if (matches(size_t(i)))
                visible[kept++] = i;
        }
        visible.resize(kept);
        return;
    }
    visible.clear();
    for (size_t i = 0; i < rows.size(); ++i) {
        if (matches(i))
            visible.push_back(int(i));
    }
}

} // namespace brevant::data
