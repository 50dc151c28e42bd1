#include "data/value.h"
#include "data/errors.h"

#include <QLocale>

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <charconv>
#include <clocale>
#include <locale.h>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

namespace brevant::data {
namespace {

constexpr qint64 kEpochJulianDay = 2440588; // 1970-01-01
constexpr qint64 kMsPerDay = 86400000;

int digits(const char *p, int count)
{
    int v = 0;
    for (int i = 0; i < count; ++i)
        v = v * 10 + (p[i] - '0');
    return v;
}

bool allDigits(const char *p, int count)
{
    for (int i = 0; i < count; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return false;
    }
    return true;
}

// The server writes " BC" after a date before year 1 (and after the time
// and offset of a timestamp).
bool beforeYearOne(const char *p, int len)
{
    return len >= 3 && p[len - 3] == ' ' && p[len - 2] == 'B' && p[len - 1] == 'C';
}

bool infinite(const char *p, int len)
{
    const std::string_view text(p, size_t(len));
    return text == "infinity" || text == "-infinity";
}

// A date text not in the form the session asks the server for: read as no
// date, it would hide that the session is not set as it must be (a server
// or pooler that kept its own date style), so the read fails.
[[noreturn]] void unreadable(const char *p, int len)
{
    constexpr int kShown = 40;
    QString shown = QString::fromUtf8(p, std::min(len, kShown));
    if (len > kShown)
        shown += QStringLiteral("...");
    throw DatabaseError(QStringLiteral("Data '%1' primita de la baza de date nu poate fi citita: se asteapta forma "
                                       "AAAA-LL-ZZ (stilul de data ISO)")
                            .arg(shown),
                        QStringLiteral("22007"));
}

// "YYYY-MM-DD" as the ISO date style writes it, the year of four to seven
// digits (the server's dates end in the year 5874897); `end` gets the place
// after it. Infinity and dates before year 1 are dates a field cannot hold:
// an invalid QDate. Any other text (another date style) cannot be read.
QDate parseDate(const char *p, int len, int *end)
{
    if (infinite(p, len))
        return {};
    const bool bc = beforeYearOne(p, len);
    int year = 0, i = 0;
    for (; i < len && i < 7 && p[i] >= '0' && p[i] <= '9'; ++i)
        year = year * 10 + (p[i] - '0');
    if (i < 4 || i + 6 > len || p[i] != '-' || p[i + 3] != '-' || !allDigits(p + i + 1, 2) || !allDigits(p + i + 4, 2))
        unreadable(p, len);
    const QDate d(year, digits(p + i + 1, 2), digits(p + i + 4, 2));
    if (!d.isValid())
        unreadable(p, len);
    *end = i + 6;
    return bc ? QDate() : d;
}

} // namespace

// "YYYY-MM-DD[ HH:MM:SS[.ffffff][+zz[:mm[:ss]]]]" as wall-clock time; an
// offset is dropped because the session's time zone is the client's own. A
// date alone is its midnight.
std::optional<qint64> wireWallClockMs(const char *p, int len)
{
    int at = 0;
    const QDate d = parseDate(p, len, &at);
    if (!d.isValid())
        return std::nullopt;
    int h = 0, m = 0, sec = 0, ms = 0;
    if (at < len && p[at] == ' ' && at + 9 <= len) {
        const char *t = p + at + 1;
        if (!allDigits(t, 2) || t[2] != ':' || !allDigits(t + 3, 2) || t[5] != ':' || !allDigits(t + 6, 2))
            unreadable(p, len);
        h = digits(t, 2);
        m = digits(t + 3, 2);
        sec = digits(t + 6, 2);
        at += 9;
        if (at < len && p[at] == '.') {
            int scale = 100;
            for (++at; at < len && p[at] >= '0' && p[at] <= '9'; ++at) {
                ms += (p[at] - '0') * scale;
                scale /= 10;
            }
        }
    } else if (at != len) {
        unreadable(p, len);
    }
    if (h > 23 || m > 59 || sec > 59)
        unreadable(p, len);
    const qint64 msOfDay = ((h * 60 + m) * 60 + sec) * qint64(1000) + ms;
    return (d.toJulianDay() - kEpochJulianDay) * kMsPerDay + msOfDay;
}

std::optional<qint64> wireJulianDay(const char *text, int length)
{
    int end = 0;
    const QDate d = parseDate(text, length, &end);
    return d.isValid() ? std::optional<qint64>(d.toJulianDay()) : std::nullopt;
}

qlonglong wireInteger(const char *text, int length)
{
    qlonglong v = 0;
    std::from_chars(text, text + length, v);
    return v;
}

double wireFloat(const char *text, int length)
{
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

bool wireBoolean(const char *text, int length)
{
    return length > 0 && (text[0] == 't' || text[0] == 'T' || text[0] == '1');
}

std::optional<std::string> toWireText(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return std::nullopt;
    switch (value.metaType().id()) {
    case QMetaType::Bool: return value.toBool() ? "true" : "false";
    case QMetaType::Double:
    case QMetaType::Float: return QByteArray::number(value.toDouble(), 'g', 17).toStdString();
    case QMetaType::QDate: return value.toDate().toString(Qt::ISODate).toStdString();
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toStdString();
    case QMetaType::QTime: return value.toTime().toString(QStringLiteral("HH:mm:ss.zzz")).toStdString();
    case QMetaType::QByteArray: return value.toByteArray().toStdString();
    default: return value.toString().toStdString();
    }
}

QVariant fromWireText(FieldType type, const char *text, int length)
{
    return fromRowValue(type, rowValueFromWireText(type, text, length));
}

QVariant toRowValue(FieldType type, const QVariant &value)
{
    if (type != FieldType::DateTime || value.metaType().id() != QMetaType::QDateTime || value.isNull())
        return value;
    const QDateTime dt = value.toDateTime();
    if (!dt.isValid() || dt.timeSpec() == Qt::UTC)
        return value;
    // The wall-clock time is what is written to the server, in any zone.
    return QDateTime(dt.date(), dt.time(), Qt::UTC);
}

QVariant fromRowValue(FieldType type, const QVariant &held)
{
    if (type != FieldType::DateTime || held.metaType().id() != QMetaType::QDateTime || held.isNull())
        return held;
    const QDateTime &dt = *static_cast<const QDateTime *>(held.constData());
    if (!dt.isValid() || dt.timeSpec() != Qt::UTC)
        return held;
    return QDateTime(dt.date(), dt.time());
}

QVariant rowValueFromWireText(FieldType type, const char *text, int length)
{
    switch (type) {
    case FieldType::String: return QString::fromUtf8(text, length);
    case FieldType::Integer: return wireInteger(text, length);
    case FieldType::Float: return wireFloat(text, length);
    case FieldType::Boolean: return wireBoolean(text, length);
    case FieldType::Date: {
        const auto day = wireJulianDay(text, length);
        return day ? QVariant(QDate::fromJulianDay(*day)) : QVariant(QMetaType::fromType<QDate>());
    }
    case FieldType::DateTime: {
        const auto ms = wireWallClockMs(text, length);
        return ms ? QVariant(QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC)) : QVariant(QMetaType::fromType<QDateTime>());
    }
    }
    return {};
}

FieldType fieldTypeForOid(unsigned oid)
{
    switch (oid) {
    case 16: return FieldType::Boolean;
    case 20:
    case 21:
    case 23:
    case 26: return FieldType::Integer;
    case 700:
    case 701:
    case 1700:
    case 790: return FieldType::Float;
    case 1082: return FieldType::Date;
    case 1114:
    case 1184: return FieldType::DateTime;
    default: return FieldType::String;
    }
}

QVariant coerce(FieldType type, const QVariant &value, const QString &fieldName)
{
    if (value.isNull() || !value.isValid())
        return {};
    auto fail = [&]() -> QVariant {
        throw DatasetError(
            QStringLiteral("'%1' nu este o valoare valida pentru campul '%2'").arg(value.toString(), fieldName));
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
