#pragma once

#include "data/connection.h"
#include "data/sqlparams.h"

#include <QString>
#include <QVariant>
#include <vector>

namespace brevant::data {

// The named parameters of a statement and their current values.
class Params {
public:
    // Takes the statement's parameter names; values of names kept stay.
    void setNames(const QStringList &names);
    bool contains(const QString &name) const { return indexOf(name) >= 0; }

    void set(const QString &name, const QVariant &value); // throws when unknown
    QVariant value(const QString &name) const;
    Connection::ParamValues wireValues() const;

private:
    int indexOf(const QString &name) const;
    QStringList names_;
    std::vector<QVariant> values_;
};

} // namespace brevant::data
