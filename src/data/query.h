#pragma once

#include "data/connection.h"
#include "data/dataset.h"
#include "data/errors.h"
#include "data/params.h"

#include <functional>
#include <memory>
#include <optional>

namespace brevant::data {

// A dataset read by a statement with named parameters on a connection.
// Declared fields are bound to result columns by name; columns that are not
// declared are ignored (a dataset with no declared fields takes them all).
//
// An updatable query writes each stored, changed or deleted row to one
// table: by default the table of its first result column. Rows are found by
// the table's primary key, looked up in the server's catalogue; only
// assigned columns of that table are written, each write its own statement.
// An update finds its row only while the written columns still hold what
// was read, a delete only while the row is as read: a row another session
// changed or deleted meanwhile is refused with a StaleRowError.
class Query : public Dataset {
public:
    Query(QString name, Connection &connection, const QString &sql = {});
    ~Query() override;

    Connection &connection() const { return *connection_; }

    void setSql(const QString &sql);
    const QString &sql() const { return sql_; }

    Params &params() { return params_; }
    void setParam(const QString &name, const QVariant &value) { params_.set(name, value); }

    void setUpdatable(bool on) { updatable_ = on; }
    // Reads every written row back from the server (RETURNING), so that
    // values the database fills (keys, defaults) show at once.
    void setRefreshAfterWrite(bool on) { refreshAfterWrite_ = on; }

    // Detail of `master`: the parameter named like `masterField` follows the
    // master's current row, the detail is re-read whenever that row changes,
    // and a new detail row gets the master's value in `detailField`.
    void setMaster(Dataset &master, const QString &masterField, const QString &detailField);

    // Runs `check` before every insert, update and delete, in one
    // transaction with the write, with the row's value of `field` (for an
    // update that changes it, the value read and the value written): a
    // check that throws refuses the write. Locks the check takes hold
    // until the write is committed.
    void setWriteGuard(const QString &field, std::function<void(const QVariant &value)> check);

protected:
    void doOpen() override;
    void doClose() override;
    void doInsert(QVariant *row, const std::vector<bool> &assigned) override;
    void doUpdate(QVariant *row, const QVariant *before, const std::vector<bool> &assigned) override;
    void doDelete(const QVariant *row) override;
    void applyNewRowDefaults() override;
    bool canModify() const override { return updatable_; }

private:
    class MasterLink;
    class GuardedWrite;
    struct WriteTarget;
    // Which result column fills each field: (field, column) pairs.
    using Bindings = std::vector<std::pair<int, int>>;
    Bindings bindFields(const PgResult &result);
    // The table written to: that of the first column read from a table;
    // its key columns not among the fields are carried in hidden ones.
    // `cachedOnly`: false, and nothing found, when the catalogue would have
    // to be asked.
    bool findWriteTarget(const PgResult &result, Bindings &bindings, bool cachedOnly);
    // The first result of a read (or the whole one) seen: fields bound,
    // the written table found, the rows read before dropped. False under
    // `cachedOnly`, the rows read before kept, when the table's key would
    // have to be asked of the catalogue.
    bool beginRead(const PgResult &result, Bindings &bindings, bool cachedOnly);
    // Reads the rows as they come; false, with nothing read, when the
    // written table's key is not known without asking the catalogue.
    bool streamRows();
    // Appends the result's rows; `cells` is room for one row's cells.
    void loadRows(const PgResult &result, const Bindings &bindings, std::vector<RowStore::WireCell> &cells);
    const WriteTarget &writeTarget() const;
    Connection::ParamValues keyValues(const QVariant *row) const;
    QString keyCondition(int firstParam) const;
    // Per field, the values of the first row of a result of the written
    // table's columns; none for fields not of that table.
    std::vector<std::optional<QVariant>> storedValues(const PgResult &result) const;
    void readBack(const PgResult &result, QVariant *row) const;
    // Conditions that the `compared` columns of the written table still
    // hold the row's values, their parameters appended to `values`.
    void addSameValues(const QVariant *row, const std::vector<bool> &compared, QStringList &conditions,
                       Connection::ParamValues &values) const;
    // The error for a write that found no row: deleted meanwhile, or changed
    // (with the values stored now).
    StaleRowError staleRow(const QVariant *row, bool deleting) const;

    Connection *connection_;
    QString sql_;
    TranslatedSql translated_;
    Params params_;
    bool updatable_ = false;
    bool refreshAfterWrite_ = false;
    bool autoFields_ = false;
    unsigned knownTable_ = 0; // the written table of the last read
    std::unique_ptr<WriteTarget> target_;
    std::unique_ptr<MasterLink> masterLink_;
    QString guardField_;
    std::function<void(const QVariant &)> writeGuard_;
};

} // namespace brevant::data
