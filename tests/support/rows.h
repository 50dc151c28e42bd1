#pragma once

#include "data/dataset.h"
#include "data/field.h"

#include <QStringList>
#include <initializer_list>
#include <vector>

namespace brevant::test {

// The dataset's visible rows in its order, each as the text of the named
// fields joined by '|' ("Ciment|2"); a null value gives an empty text.
inline QStringList rowsAsText(const data::Dataset &dataset, std::initializer_list<QString> fields)
{
    std::vector<int> indexes;
    for (const QString &name : fields) {
        const data::Field *field = dataset.findField(name);
        indexes.push_back(field ? field->index() : -1);
    }
    QStringList rows;
    for (int r = 0; r < dataset.recordCount(); ++r) {
        QStringList values;
        for (const int index : indexes)
            values << (index < 0 ? QStringLiteral("<no field>") : dataset.value(r, index).toString());
        rows << values.join(u'|');
    }
    return rows;
}

} // namespace brevant::test
