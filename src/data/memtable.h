#pragma once

#include "data/dataset.h"

namespace brevant::data {

// Rows held in memory only, with typed fields and the same editing rules as
// a query, but no required checks. It can be saved to and loaded from a
// JSON file of our own layout:
//   {"format": "brevant-memtable", "version": 1,
//    "fields": [{"name": "email_adr", "type": "string", "size": 200}],
//    "rows": [{"email_adr": "ana@example.ro"}]}
class MemTable : public Dataset {
public:
    using Dataset::Dataset;

    // Stores the rows (a pending change is posted first); the file is
    // replaced as a whole or not at all.
    void saveToFile(const QString &path);
    // Replaces the rows by the file's and opens the table. Throws
    // DatasetError when the file cannot be read or is not such a file; the
    // table is then left as it was.
    void loadFromFile(const QString &path);

    // Empties the table (it stays open).
    void emptyTable();

protected:
    void doOpen() override;
    void doInsert(QVariant *, const std::vector<bool> &) override {}
    void doUpdate(QVariant *, const QVariant *, const std::vector<bool> &) override {}
    void doDelete(const QVariant *) override {}
    bool checksRequired() const override { return false; }

private:
    std::vector<Row> loaded_;
};

} // namespace brevant::data
