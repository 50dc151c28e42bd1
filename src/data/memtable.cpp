/*
 * Keeps a dataset's rows only in memory and moves them to and from a JSON file. The write hooks do
 * nothing, so posted rows live only in the row store; doOpen moves the rows staged in loaded_ into
 * it and empties loaded_. loadFromFile parses and checks the whole file first, then closes the
 * table, adds the file's fields if it had none, stages the rows and opens it again, so doOpen
 * consumes them last.
 */
#include "data/memtable.h"
#include "core/savefile.h"
#include "data/errors.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace brevant::data {
namespace {

const char *typeName(FieldType t)
{
    switch (t) {
    case FieldType::String: return "string";
    case FieldType::Integer: return "integer";
    case FieldType::Float: return "float";
    case FieldType::Boolean: return "boolean";
    case FieldType::Date: return "date";
    case FieldType::DateTime: return "datetime";
    }
    // Reached only for a value outside the listed enumerators; such a field is saved as a string.
    return "string";
}

bool typeFromName(const QString &name, FieldType *out)
{
    for (FieldType t : {FieldType::String, FieldType::Integer, FieldType::Float, FieldType::Boolean, FieldType::Date,
                        FieldType::DateTime}) {
        // Names are matched exactly, letter case included; an unknown name returns false and
        // leaves *out untouched.
        if (name == QLatin1String(typeName(t))) {
            *out = t;
            return true;
        }
    }
    return false;
}

QJsonValue toJson(FieldType type, const QVariant &v)
{
    if (v.isNull() || !v.isValid())
        return QJsonValue::Null;
    switch (type) {
    case FieldType::Integer: return QJsonValue(v.toLongLong());
    case FieldType::Float: return QJsonValue(v.toDouble());
    case FieldType::Boolean: return QJsonValue(v.toBool());
    case FieldType::Date: return v.toDate().toString(Qt::ISODate);
    // Date-times keep their milliseconds; dates use the ISO yyyy-MM-dd form.
    case FieldType::DateTime: return v.toDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    case FieldType::String: return v.toString();
    }
    return QJsonValue::Null;
}

} // namespace

void MemTable::doOpen()
{
    for (Row &row : loaded_)
        appendLoadedRow(std::move(row));
    loaded_.clear();
}

void MemTable::emptyTable()
{
    // The last open consumed loaded_, so it is empty and the reopen appends no rows.
    close();
    open();
}

void MemTable::saveToFile(const QString &path)
{
    // Done first so a changed pending row is written; an unchanged one is dropped.
    storeOrDropPending();

    QJsonArray fieldList;
    for (const auto &f : fields()) {
        QJsonObject o{{"name", f->column()}, {"type", QLatin1String(typeName(f->type()))}};
        if (f->size() > 0)
            o.insert("size", f->size());
        fieldList.append(o);
    }
    QJsonArray rowList;
    // recordCount and value work on visible rows, so while a filter is on only the rows that pass
    // it are written.
    for (int r = 0; r < recordCount(); ++r) {
        QJsonObject o;
        for (const auto &f : fields())
            o.insert(f->column(), toJson(f->type(), value(r, f->index())));
        rowList.append(o);
    }
    const QJsonObject root{{"format", "brevant-memtable"}, {"version", 1}, {"fields", fieldList}, {"rows", rowList}};

    // saveWholeFile returns an empty text on success and the reason otherwise.
    const QString error = saveWholeFile(path, QJsonDocument(root).toJson(QJsonDocument::Indented));
    if (!error.isEmpty())
        throw DatasetError(QStringLiteral("Fisierul %1 nu poate fi scris: %2").arg(path, error));
}

void MemTable::loadFromFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw DatasetError(QStringLiteral("Fisierul %1 nu poate fi citit: %2").arg(path, file.errorString()));
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    auto bad = [&](const QString &why) {
        return DatasetError(QStringLiteral("%1 nu este un fisier de tabel: %2").arg(path, why));
    };
    if (error.error != QJsonParseError::NoError)
        throw bad(error.errorString());
    if (!doc.isObject())
        throw bad(QStringLiteral("nu este un obiect JSON"));
    const QJsonObject root = doc.object();
    if (!root.value("rows").isArray() || !root.value("fields").isArray())
        throw bad(QStringLiteral("nu are campuri sau randuri"));

    // A table without declared fields takes the file's, once the whole file
    // is read: a refused file leaves the table as it was.
    std::vector<std::unique_ptr<Field>> fileFields;
    // A table with declared fields ignores the file's field list and reads each row by its own
    // column names.
    if (fields().empty()) {
        for (const QJsonValue &fv : root.value("fields").toArray()) {
            const QJsonObject fo = fv.toObject();
            FieldType type;
            const QString name = fo.value("name").toString();
            if (name.isEmpty() || !typeFromName(fo.value("type").toString(), &type))
                throw bad(QStringLiteral("un camp nu are nume sau are un tip necunoscut"));
            // Fields are found by name, letter case aside: a second one would never be.
            for (const auto &f : fileFields) {
                if (f->column().compare(name, Qt::CaseInsensitive) == 0)
                    throw bad(QStringLiteral("campul '%1' este numit de doua ori").arg(name));
            }
            // Made with this table as their dataset but not added yet: they only shape the rows
            // until the whole file is accepted.
            fileFields.push_back(
                std::make_unique<Field>(*this, int(fileFields.size()), name, type, fo.value("size").toInt()));
        }
    }
    const auto &rowFields = fields().empty() ? fileFields : fields();

    std::vector<Row> rows;
    for (const QJsonValue &rv : root.value("rows").toArray()) {
        if (!rv.isObject())
            throw bad(QStringLiteral("un rand nu este un obiect"));
        const QJsonObject ro = rv.toObject();
        Row row(new QVariant[rowFields.size()]);
        for (const auto &f : rowFields) {
            const QJsonValue v = ro.value(f->column());
            // A missing key or a JSON null leaves the cell a default, null QVariant.
            if (v.isUndefined() || v.isNull())
                continue;
            if (v.isArray() || v.isObject())
                throw bad(QStringLiteral("campul '%1' contine o lista").arg(f->column()));
            // Each value goes through the field's conversion and size cut, then into the form rows
            // hold.
            row[f->index()] = toRowValue(f->type(), f->fitted(v.toVariant()));
        }
        rows.push_back(std::move(row));
    }

    // Only now is the table touched: every throw above leaves its fields and rows as they were.
    close();
    for (const auto &f : fileFields)
        addField(f->column(), f->type(), f->size());
    loaded_ = std::move(rows);
    open();
}

} // namespace brevant::data
