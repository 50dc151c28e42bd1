#pragma once

#include "data/connection.h"

#include <QString>
#include <map>
#include <vector>

namespace brevant::data {

// What a writable dataset needs to know of the table it writes to, read
// from the server's catalogue once per table and target.
struct TableInfo {
    QString qualifiedName;           // as regclass prints it, quoted where needed
    std::map<int, QString> columns;  // attnum -> column name
    std::vector<QString> keyColumns; // primary key, in index order
};

struct Connection::MetaCache {
    std::map<unsigned, TableInfo> tables;
};

// Looks the table up (cached on the connection).
const TableInfo &tableInfo(Connection &connection, unsigned tableOid);
// The table as cached, or null: asks nothing.
const TableInfo *cachedTableInfo(Connection &connection, unsigned tableOid);

} // namespace brevant::data
