/*
 * Reads a table's qualified name, its columns by attribute number and its primary key from the
 * server's catalogue. The result is kept in the connection's metadata cache, so each table oid is
 * queried once per connection. cachedTableInfo only looks in that cache.
 */
#include "data/tableinfo.h"

namespace brevant::data {

const TableInfo *cachedTableInfo(Connection &connection, unsigned tableOid)
{
    const auto &cache = connection.metaCache().tables;
    const auto it = cache.find(tableOid);
    return it == cache.end() ? nullptr : &it->second;
}

const TableInfo &tableInfo(Connection &connection, unsigned tableOid)
{
    if (const TableInfo *cached = cachedTableInfo(connection, tableOid))
        return *cached;
    auto &cache = connection.metaCache().tables;

    // attnum > 0 leaves out system columns and attisdropped leaves out dropped ones. The last
    // column is the column's 1-based place in the primary key, or 0 when the column is not in it
    // or there is none.
    PgResult r = connection.exec(
        "select a.attnum, a.attname, c.oid::regclass::text, "
        "       coalesce(array_position(i.indkey::int2[], a.attnum) - array_lower(i.indkey::int2[], 1) + 1, 0) "
        "from pg_class c join pg_attribute a on a.attrelid = c.oid "
        "left join pg_index i on i.indrelid = c.oid and i.indisprimary "
        "where c.oid = $1::oid and a.attnum > 0 and not a.attisdropped",
        {std::to_string(tableOid)});
    TableInfo info;
    std::map<int, QString> keys;
    for (int row = 0; row < r.rowCount(); ++row) {
        const int attnum = QByteArray(r.text(row, 0)).toInt();
        const QString column = QString::fromUtf8(r.text(row, 1));
        info.qualifiedName = QString::fromUtf8(r.text(row, 2));
        info.columns[attnum] = column;
        if (const int keyPos = QByteArray(r.text(row, 3)).toInt(); keyPos > 0)
            keys[keyPos] = column;
    }
    for (auto &[pos, column] : keys)
        info.keyColumns.push_back(column);
    // A reference into a std::map stays valid as later tables are added.
    return cache.emplace(tableOid, std::move(info)).first->second;
}

} // namespace brevant::data
