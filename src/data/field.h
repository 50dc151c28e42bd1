#pragma once

#include "data/value.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

namespace brevant::data {

class Dataset;

// A typed column of a dataset, read and written on the dataset's current
// row. Texts longer than the field's size are cut to it when assigned.
class Field {
public:
    Field(Dataset &dataset, int index, QString column, FieldType type, int size);

    Dataset &dataset() const { return *dataset_; }
    int index() const { return index_; }
    const QString &column() const { return column_; }
    // The program-wide name: dataset name followed by the column ("dsCmdB2Bid_tranz").
    QString objectName() const;
    FieldType type() const { return type_; }
    int size() const { return size_; }

    bool isRequired() const { return required_; }
    Field &setRequired(bool on = true)
    {
        required_ = on;
        return *this;
    }
    bool isReadOnly() const { return readOnly_; }
    Field &setReadOnly(bool on = true)
    {
        readOnly_ = on;
        return *this;
    }
    // Hidden fields carry a table's key columns the program did not declare.
    bool isHidden() const { return hidden_; }
    Field &setHidden(bool on = true)
    {
        hidden_ = on;
        return *this;
    }

    QVariant value() const;
    bool isNull() const;
    QString asString() const;
    qlonglong asInteger() const;
    double asFloat() const;
    bool asBoolean() const;
    QDate asDate() const;
    QDateTime asDateTime() const;
    // The value as a grid or an edit box shows it (the user's regional settings).
    QString displayText() const;

    // Assigning needs the dataset in insert or edit state.
    void setValue(const QVariant &value);
    void clear() { setValue(QVariant()); }
    Field &operator=(const QVariant &value)
    {
        setValue(value);
        return *this;
    }

    // Fits a value to this field: type conversion and the size cut.
    QVariant fitted(const QVariant &value) const;

private:
    Dataset *dataset_;
    int index_;
    QString column_;
    FieldType type_;
    int size_;
    bool required_ = false;
    bool readOnly_ = false;
    bool hidden_ = false;
};

// Display text of a value of the given type, as a field shows it.
QString displayText(FieldType type, const QVariant &value);
// The user's short date and date-time formats with a four-digit year: grids
// show dates and date pickers edit them in the same format.
QString dateDisplayFormat();
QString dateTimeDisplayFormat();
// A number in general format: shortest form, at most 15 significant digits,
// the user's decimal separator, no thousands separator; the exponent form
// ("1.5E+15", "1E-06") only from 1e15 up or below 0.00001.
QString formatGeneral(double value);

} // namespace brevant::data
