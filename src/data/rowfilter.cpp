#include "data/rowfilter.h"
#include "data/field.h"

namespace brevant::data {

void RowFilter::setPattern(int field, const QString &pattern, bool caseInsensitive)
{
    matcher_ = std::make_unique<LikeFilter>(pattern, caseInsensitive);
    field_ = field;
    caseInsensitive_ = caseInsensitive;
}

void RowFilter::clear()
{
    matcher_.reset();
    field_ = -1;
}

const RowFilter::Column &RowFilter::column(const Rows &rows, quint64 rowsVersion, const Field &field)
{
    Column &c = column_;
    if (c.version == rowsVersion && c.field == field_ && c.folded == caseInsensitive_)
        return c;
    c.text.clear();
    c.ends.clear();
    c.ends.reserve(rows.size());
    c.text.reserve(rows.size() * 32);
    QString converted;
    for (const auto &row : rows) {
        const QVariant &v = row[field_];
        // Tested through data_ptr() because QVariant::metaType() is a library
        // call; a value of another type is matched by its text form.
        const QString *text = static_cast<const QString *>(v.constData());
        if (v.data_ptr().type() != QMetaType::fromType<QString>()) {
            converted = field.fitted(fromRowValue(field.type(), v)).toString();
            text = &converted;
        }
        if (caseInsensitive_)
            appendFolded(*text, c.text);
        else
            c.text.insert(c.text.end(), text->utf16(), text->utf16() + text->size());
        c.ends.push_back(qsizetype(c.text.size()));
    }
    c.version = rowsVersion;
    c.field = field_;
    c.folded = caseInsensitive_;
    return c;
}

void RowFilter::apply(const Rows &rows, quint64 rowsVersion, const Field &field, std::vector<int> &visible)
{
    visible.clear();
    if (!matcher_)
        return;
    const Column &c = column(rows, rowsVersion, field);
    qsizetype start = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const qsizetype end = c.ends[i];
        if (matcher_->matchesFolded(QStringView(c.text.data() + start, end - start)))
            visible.push_back(int(i));
        start = end;
    }
}

} // namespace brevant::data
