#include "data/rowfilter.h"
#include "data/field.h"

namespace brevant::data {

void RowFilter::setPattern(int field, const QString &pattern, bool caseInsensitive)
{
    matcher_ = std::make_shared<const LikeFilter>(pattern, caseInsensitive);
    field_ = field;
    caseInsensitive_ = caseInsensitive;
}

void RowFilter::clear()
{
    matcher_.reset();
    applied_.reset();
    field_ = -1;
}

const RowFilter::Column &RowFilter::column(const Rows &rows, quint64 rowsVersion, const Field &field)
{
    Column &c = column_;
    if (columnCurrent(rowsVersion))
        return c;
    c.text.clear();
    c.ends.clear();
    c.ends.reserve(rows.size());
    c.text.reserve(rows.size() * 32);
    QString converted;
    for (size_t i = 0; i < rows.size(); ++i) {
        // A value of another type is matched by its text form.
        QStringView text;
        if (!rows.text(i, field_, &text)) {
            converted = field.fitted(fromRowValue(field.type(), rows.held(i, field_))).toString();
            text = converted;
        }
        if (caseInsensitive_)
            appendFolded(text, c.text);
        else
            c.text.insert(c.text.end(), text.utf16(), text.utf16() + text.size());
        c.ends.push_back(qsizetype(c.text.size()));
    }
    c.version = rowsVersion;
    c.field = field_;
    c.folded = caseInsensitive_;
    return c;
}

void RowFilter::apply(const Rows &rows, quint64 rowsVersion, const Field &field, std::vector<int> &visible)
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
    const Column &c = column(rows, rowsVersion, field);
    const auto matches = [&](size_t i) {
        const qsizetype start = i == 0 ? 0 : c.ends[i - 1];
        return matcher_->matchesFolded(QStringView(c.text.data() + start, c.ends[i] - start));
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
