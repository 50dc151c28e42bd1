/*
 * Runs one translated statement and keeps its affected-row count and the first column of its first
 * row.
 */
#include "data/command.h"
#include "data/value.h"

namespace brevant::data {

Command::Command(Connection &connection, const QString &sql) : connection_(connection) { setSql(sql); }

void Command::setSql(const QString &sql)
{
    translated_ = translateNamedParameters(sql);
    params_.setNames(translated_.names);
}

void Command::execute()
{
    // Cleared first, so a run that returns no rows, or a NULL, leaves an empty result.
    result_ = QVariant();
    const PgResult r = connection_.exec(translated_.text, params_.wireValues());
    rowsAffected_ = r.affectedRows();
    if (r.rowCount() > 0 && r.columnCount() > 0 && !r.isNull(0, 0))
        result_ = fromWireText(fieldTypeForOid(r.columnType(0)), r.text(0, 0), r.length(0, 0));
}

} // namespace brevant::data
