#pragma once

#include <QVariant>
#include <optional>
#include <string>

namespace brevant::data {

enum class FieldType { String, Integer, Float, Boolean, Date, DateTime };

// Text form of a value as sent to the server; nullopt stands for SQL NULL.
// Dates and date-times are local (no zone), so the server's session time
// zone, which is the client's, reads them as the user meant them.
std::optional<std::string> toWireText(const QVariant &value);

// A value in the server's text output converted to the field's type. Dates
// and date-times that a field cannot hold (BC, infinity) read as no date; a
// date text in another form than ISO's throws DatabaseError.
QVariant fromWireText(FieldType type, const char *text, int length);

// Rows of a dataset hold a date-time as its wall-clock time marked UTC, so
// that reading a cell needs no time zone (the C library looks the zone up
// again for every local time it makes, a file check per cell when TZ is
// unset); it becomes a local date-time when a row's value is given out.
// Other types are held as given.
QVariant rowValueFromWireText(FieldType type, const char *text, int length);
QVariant toRowValue(FieldType type, const QVariant &value);
QVariant fromRowValue(FieldType type, const QVariant &held);

// The parts of rowValueFromWireText that need no QVariant: what a row
// holds of an integer, a float, a boolean, a date (its Julian day) and a
// date-time (milliseconds since 1970 of its wall-clock time). A date or
// date-time the field cannot hold is nullopt; one that cannot be read
// throws DatabaseError.
qlonglong wireInteger(const char *text, int length);
double wireFloat(const char *text, int length);
bool wireBoolean(const char *text, int length);
std::optional<qint64> wireJulianDay(const char *text, int length);
std::optional<qint64> wireWallClockMs(const char *text, int length);

// The field type that best holds a column of the given PostgreSQL type OID.
FieldType fieldTypeForOid(unsigned oid);

// A value converted to what a field of the given type stores; throws
// DatasetError when the value cannot be read as that type.
QVariant coerce(FieldType type, const QVariant &value, const QString &fieldName);

} // namespace brevant::data
