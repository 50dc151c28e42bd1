/*
 * Holds a statement's parameter names and values in parallel, looked up by name regardless of
 * letter case; wireValues gives the values in name order for the connection.
 */
#include "data/params.h"
#include "data/errors.h"
#include "data/value.h"

namespace brevant::data {

int Params::indexOf(const QString &name) const
{
    for (int i = 0; i < names_.size(); ++i) {
        if (names_[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

void Params::setNames(const QStringList &names)
{
    std::vector<QVariant> values(size_t(names.size()));
    for (int i = 0; i < names.size(); ++i) {
        // indexOf still searches the old names here: with a=1 before, setNames({A, c}) keeps 1 for
        // A and leaves c null.
        if (const int old = indexOf(names[i]); old >= 0)
            values[size_t(i)] = values_[size_t(old)];
    }
    names_ = names;
    values_ = std::move(values);
}

void Params::set(const QString &name, const QVariant &value)
{
    const int i = indexOf(name);
    if (i < 0)
        throw DatasetError(QStringLiteral("Parametrul '%1' nu exista").arg(name));
    values_[size_t(i)] = value;
}

QVariant Params::value(const QString &name) const
{
    const int i = indexOf(name);
    // Unknown names give an invalid QVariant instead of throwing.
    return i < 0 ? QVariant() : values_[size_t(i)];
}

Connection::ParamValues Params::wireValues() const
{
    Connection::ParamValues out;
    out.reserve(values_.size());
    for (const QVariant &v : values_)
        out.push_back(toWireText(v));
    return out;
}

} // namespace brevant::data
