/*
 * Reads and writes one column of its dataset's current row: each getter fetches the value through
 * Dataset::value with the current row and this field's index, and setValue hands it to
 * Dataset::setValue after the read-only check. The free functions give the text a grid or an edit
 * box shows, with the user's locale for dates and the decimal separator.
 */
#include "data/field.h"
#include "data/dataset.h"
#include "data/errors.h"

#include <QLocale>
#include <cmath>

namespace brevant::data {

Field::Field(Dataset &dataset, int index, QString column, FieldType type, int size)
    : dataset_(&dataset), index_(index), column_(std::move(column)), type_(type), size_(size)
{
}

QString Field::objectName() const { return dataset_->name() + column_; }

QVariant Field::value() const
{
    // With no current row (an index below 0) the value is an invalid QVariant, which isNull and
    // displayText both treat as null.
    const int row = dataset_->currentRow();
    return row < 0 ? QVariant() : dataset_->value(row, index_);
}

bool Field::isNull() const
{
    const QVariant v = value();
    return v.isNull() || !v.isValid();
}

QString Field::asString() const
{
    const QVariant v = value();
    if (v.isNull())
        return {};
    switch (type_) {
    case FieldType::Float: return formatGeneral(v.toDouble());
    case FieldType::Boolean: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case FieldType::Date: return v.toDate().toString(Qt::ISODate);
    case FieldType::DateTime: return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    default: return v.toString();
    }
}

qlonglong Field::asInteger() const { return value().toLongLong(); }
double Field::asFloat() const { return value().toDouble(); }
bool Field::asBoolean() const { return value().toBool(); }
QDate Field::asDate() const
{
    const QVariant v = value();
    // A date-time field yields its date part here, and asDateTime below turns a date field into
    // midnight of that day.
    return type_ == FieldType::DateTime ? v.toDateTime().date() : v.toDate();
}
QDateTime Field::asDateTime() const
{
    const QVariant v = value();
    return type_ == FieldType::Date ? QDateTime(v.toDate(), QTime(0, 0)) : v.toDateTime();
}

QString Field::displayText() const { return data::displayText(type_, value()); }

QVariant Field::fitted(const QVariant &v) const
{
    QVariant out = coerce(type_, v, column_);
    // Only non-null strings are cut, and only when a size is set: with size 5, "abcdefg" becomes
    // "abcde"; size 0 leaves any length.
    if (type_ == FieldType::String && size_ > 0 && !out.isNull()) {
        QString s = out.toString();
        if (s.size() > size_)
            out = s.left(size_);
    }
    return out;
}

void Field::setValue(const QVariant &v)
{
    // The read-only check is made here only; assignInternal on the dataset writes past it.
    if (readOnly_)
        throw DatasetError(QStringLiteral("Campul '%1' nu se poate modifica").arg(column_));
    dataset_->setValue(index_, v);
}

QString formatGeneral(double value)
{
    if (std::isnan(value) || std::isinf(value))
        return QString::number(value);
    if (value == 0)
        return QStringLiteral("0"); // -0 as well: a sign on nothing only puzzles
    // The value rounded to 15 significant digits decides the form, so that a
    // value rounding up to 1e15 takes the exponent form like 1e15 itself.
    const QString scientific = QString::number(value, 'e', 14); // [-]d.dddddddddddddde[+-]xx
    const qsizetype e = scientific.indexOf(u'e');
    const bool negative = scientific.startsWith(u'-');
    QString digits = scientific.left(e).remove(u'-').remove(u'.');
    const int exponent = scientific.mid(e + 1).toInt();
    while (digits.size() > 1 && digits.endsWith(u'0'))
        digits.chop(1);

    QString text;
    if (exponent >= 15 || exponent < -5) {
        // More than 15 digits before the separator, or smaller than 0.00001.
        text = digits.left(1);
        if (digits.size() > 1)
            text += u'.' + digits.mid(1);
        // 1.5e15 gives "1.5E+15"; the exponent is padded to at least two digits, so 1e-6 gives
        // "1E-06".
        text +=
            QStringLiteral("E%1%2").arg(QChar(exponent < 0 ? u'-' : u'+')).arg(std::abs(exponent), 2, 10, QChar(u'0'));
    } else if (exponent < 0) {
        // 0.00012: digits "12", exponent -4, so three zeros after "0." give "0.00012".
        text = QStringLiteral("0.") + QString(-exponent - 1, u'0') + digits;
    } else if (digits.size() > exponent + 1) {
        text = digits.left(exponent + 1) + u'.' + digits.mid(exponent + 1);
    } else {
        // Fewer digits than places before the separator: 1500 has digits "15", exponent 3, and is
        // padded to "1500".
        text = digits + QString(exponent + 1 - digits.size(), u'0');
    }
    if (negative)
        text.prepend(u'-');
    return text.replace(u'.', QLocale().decimalPoint());
}

namespace {

// Regional short formats often have a two-digit year, which a reader or an
// editor would take for the wrong century.
QString withFullYear(QString format)
{
    // "dd/MM/yy" becomes "dd/MM/yyyy"; a format that already has "yyyy" is left as is, since
    // replacing inside it would give eight y's.
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return format;
}

} // namespace

QString dateDisplayFormat() { return withFullYear(QLocale().dateFormat(QLocale::ShortFormat)); }

QString dateTimeDisplayFormat() { return withFullYear(QLocale().dateTimeFormat(QLocale::ShortFormat)); }

QString displayText(FieldType type, const QVariant &v)
{
    if (v.isNull() || !v.isValid())
        return {};
    const QLocale locale;
    switch (type) {
    case FieldType::Float: return formatGeneral(v.toDouble());
    case FieldType::Integer: return QString::number(v.toLongLong());
    case FieldType::Boolean: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case FieldType::Date: return locale.toString(v.toDate(), dateDisplayFormat());
    case FieldType::DateTime: {
        const QDateTime dt = v.toDateTime();
        // Midnight shows as the date alone, as regional settings usually do.
        if (dt.time() == QTime(0, 0))
            return locale.toString(dt.date(), dateDisplayFormat());
        return locale.toString(dt, dateTimeDisplayFormat());
    }
    default: return v.toString();
    }
}

} // namespace brevant::data
