#include "data/value.h"
#include "data/errors.h"

#include <QLocale>

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <charconv>
#include <clocale>
#include <locale.h>
#include <string>
#include <cstdlib>

namespace brevant::data {
namespace {

int digits(const char *p, int count)
{
    int v = 0;
    for (int i = 0; i < count; ++i)
        v = v * 10 + (p[i] - '0');
    return v;
}

// "YYYY-MM-DD"; anything else (infinity, BC dates) reads as no date.
QDate parseDate(const char *p, int len)
{
    if (len < 10 || p[4] != '-' || p[7] != '-')
        return {};
    return QDate(digits(p, 4), digits(p + 5, 2), digits(p + 8, 2));
}

// "YYYY-MM-DD HH:MM:SS[.ffffff][+zz[:mm]]"; an offset is dropped because
// the session's time zone is the client's own.
QDateTime parseDateTime(const char *p, int len)
{
    const QDate d = parseDate(p, len);
    if (!d.isValid() || len < 19)
        return {};
    const char *t = p + 11;
    int ms = 0;
    if (len > 19 && p[19] == '.') {
        int scale = 100;
        for (int i = 20; i < len && p[i] >= '0' && p[i] <= '9'; ++i) {
            ms += (p[i] - '0') * scale;
            scale /= 10;
        }
    }
    return QDateTime(d, QTime(digits(t, 2), digits(t + 3, 2), digits(t + 6, 2), ms));
}

} // namespace

std::optional<std::string> toWireText(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return std::nullopt;
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return value.toBool() ? "true" : "false";
    case QMetaType::Double:
    case QMetaType::Float:
        return QByteArray::number(value.toDouble(), 'g', 17).toStdString();
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate).toStdString();
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toStdString();
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("HH:mm:ss.zzz")).toStdString();
    case QMetaType::QByteArray:
        return value.toByteArray().toStdString();
    default:
        return value.toString().toStdString();
    }
}

QVariant fromWireText(FieldType type, const char *text, int length)
{
    switch (type) {
    case FieldType::String:
        return QString::fromUtf8(text, length);
    case FieldType::Integer: {
        qlonglong v = 0;
        std::from_chars(text, text + length, v);
        return v;
    }
    case FieldType::Float: {
        // from_chars reads the server's point whatever the C locale says
        // (strtod under a decimal-comma locale would read "32.5" as 32).
        double v = 0;
        const auto [end, error] = std::from_chars(text, text + length, v);
        // A numeric beyond a double's range reads as strtod has it (infinity,
        // or zero for a tiny one), in the C locale: from_chars leaves it unset.
        if (error == std::errc::result_out_of_range) {
            static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", locale_t(0));
            v = strtod_l(std::string(text, size_t(length)).c_str(), nullptr, cLocale);
        }
        return v;
    }
    case FieldType::Boolean:
        return length > 0 && (text[0] == 't' || text[0] == 'T' || text[0] == '1');
    case FieldType::Date: {
        const QDate d = parseDate(text, length);
        return d.isValid() ? QVariant(d) : QVariant(QMetaType::fromType<QDate>());
    }
    case FieldType::DateTime: {
        const QDateTime dt = parseDateTime(text, length);
        return dt.isValid() ? QVariant(dt) : QVariant(QMetaType::fromType<QDateTime>());
    }
    }
    return {};
}

FieldType fieldTypeForOid(unsigned oid)
{
    switch (oid) {
    case 16: return FieldType::Boolean;
    case 20: case 21: case 23: case 26: return FieldType::Integer;
    case 700: case 701: case 1700: case 790: return FieldType::Float;
    case 1082: return FieldType::Date;
    case 1114: case 1184: return FieldType::DateTime;
    default: return FieldType::String;
    }
}

QVariant coerce(FieldType type, const QVariant &value, const QString &fieldName)
{
    if (value.isNull() || !value.isValid())
        return {};
    auto fail = [&]() -> QVariant {
        throw DatasetError(QStringLiteral("'%1' is not a valid value for field '%2'").arg(value.toString(), fieldName));
    };
    bool ok = true;
    switch (type) {
    case FieldType::String:
        if (value.metaType().id() == QMetaType::Double)
            return QString::number(value.toDouble(), 'g', 15);
        return value.toString();
    case FieldType::Integer: {
        if (value.metaType().id() == QMetaType::QString) {
            const QString s = value.toString().trimmed();
            if (s.isEmpty())
                return {};
            const qlonglong v = s.toLongLong(&ok);
            return ok ? QVariant(v) : fail();
        }
        const qlonglong v = value.toLongLong(&ok);
        return ok ? QVariant(v) : fail();
    }
    case FieldType::Float: {
        if (value.metaType().id() == QMetaType::QString) {
            QString s = value.toString().trimmed();
            if (s.isEmpty())
                return {};
            double v = s.toDouble(&ok);
            if (!ok) // the user's own decimal separator
                v = QLocale().toDouble(s, &ok);
            return ok ? QVariant(v) : fail();
        }
        const double v = value.toDouble(&ok);
        return ok ? QVariant(v) : fail();
    }
    case FieldType::Boolean:
        if (value.metaType().id() == QMetaType::QString) {
            const QString s = value.toString().trimmed().toLower();
            if (s == u"true" || s == u"t" || s == u"1")
                return true;
            if (s == u"false" || s == u"f" || s == u"0")
                return false;
            if (s.isEmpty())
                return {};
            return fail();
        }
        return value.toBool();
    case FieldType::Date: {
        if (value.metaType().id() == QMetaType::QDateTime)
            return value.toDateTime().date();
        if (value.metaType().id() == QMetaType::QString) {
            const QString s = value.toString().trimmed();
            if (s.isEmpty())
                return {};
            QDate d = QDate::fromString(s, Qt::ISODate);
            if (!d.isValid())
                d = QLocale().toDate(s, QLocale::ShortFormat);
            return d.isValid() ? QVariant(d) : fail();
        }
        const QDate d = value.toDate();
        return d.isValid() ? QVariant(d) : fail();
    }
    case FieldType::DateTime: {
        if (value.metaType().id() == QMetaType::QDate)
            return QDateTime(value.toDate(), QTime(0, 0));
        if (value.metaType().id() == QMetaType::QString) {
            const QString s = value.toString().trimmed();
            if (s.isEmpty())
                return {};
            QDateTime dt = QDateTime::fromString(s, Qt::ISODate);
            if (!dt.isValid())
                dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            if (!dt.isValid())
                dt = QLocale().toDateTime(s, QLocale::ShortFormat);
            return dt.isValid() ? QVariant(dt) : fail();
        }
        const QDateTime dt = value.toDateTime();
        return dt.isValid() ? QVariant(dt) : fail();
    }
    }
    return value;
}

} // namespace brevant::data
