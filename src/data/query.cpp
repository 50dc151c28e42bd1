/*
 * Reads a statement's result into the dataset and writes stored, changed or deleted rows back to
 * one table with statements built here. Opening applies the master's key, binds fields to result
 * columns and, for an updatable query, finds the written table and its key (WriteTarget). It then
 * streams rows or reads the whole result. Each write builds its SQL from the WriteTarget: key
 * conditions find the row, sameValue conditions require compared columns to still hold what was
 * read, and RETURNING values are read back into the row. MasterLink ties a detail's parameter to
 * its master's current row, and GuardedWrite wraps a write in the transaction its guard check
 * opens.
 */
#include "data/query.h"
#include "data/errors.h"
#include "data/tableinfo.h"

#include <optional>

namespace brevant::data {
namespace {

// Doubles any quote inside the name before wrapping it, so a name such as a"b becomes "a""b" and
// cannot end the identifier early.
QString quoteIdent(const QString &name)
{
    QString q = name;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

// "column = $n", in one arg() call: a "%1" in the name is text, not a place for n.
QString assignment(const QString &column, int param)
{
    // Example: column id with param 3 gives "id" = $3.
    return QStringLiteral("%1 = $%2").arg(quoteIdent(column), QString::number(param));
}

// How a column is compared with the value a field of `type` read from it
// (%1 the column, %2 the parameter), such that a value nobody changed
// always compares equal: date-times are held to the millisecond, floats
// read from numeric columns as doubles. Empty when no such comparison is
// known; the column is then not compared.
QString sameValueTemplate(FieldType type, unsigned columnOid)
{
    // Server type ids of the columns that need special handling; any other column is judged by the
    // field type its oid maps to.
    constexpr unsigned kFloat4 = 700, kFloat8 = 701, kBpchar = 1042, kNumeric = 1700;
    // In SQL, "is not distinct from" treats two nulls as equal, so a value read as null and still
    // null passes the check.
    const QString plain = QStringLiteral("%1 is not distinct from %2");
    const FieldType natural = fieldTypeForOid(columnOid);
    // Example: a Float field read from an integer column gives the float8 cast form, so 3 read
    // back as 3.0 still compares equal; a Float field read from a text column gives an empty
    // template, and that column is left out of the check.
    switch (type) {
    case FieldType::String:
        // Held as the server prints it, so compared in that form, which any
        // type has; blank-padded text would lose its padding there.
        return columnOid == kBpchar ? plain : QStringLiteral("%1::text is not distinct from %2::text");
    case FieldType::Float:
        if (columnOid == kFloat4 || columnOid == kFloat8)
            return plain;
        return natural == FieldType::Integer || columnOid == kNumeric
                   ? QStringLiteral("%1::float8 is not distinct from %2::float8")
                   : QString();
    case FieldType::DateTime:
        return natural == FieldType::DateTime ? QStringLiteral("date_trunc('milliseconds', %1) is not distinct from %2")
                                              : QString();
    default: return natural == type ? plain : QString();
    }
}

} // namespace

// Filled by findWriteTarget on each updatable read. tableColumn and sameValue are indexed by field
// and gain entries for hidden key fields; keyColumns and keyFields run in parallel, one entry per
// primary key column.
struct Query::WriteTarget {
    QString table;                    // as the server prints the table's name
    std::vector<QString> tableColumn; // per field; empty when not a column of the table
    std::vector<QString> sameValue;   // per field: sameValueTemplate of its column
    std::vector<QString> keyColumns;
    std::vector<int> keyFields; // field per key column, -1 when not in the result
};

// Registered with the master in its constructor and removed in its destructor, so the master must
// outlive the link; lastKey_ lets a move to a row with the same key skip the re-read.
class Query::MasterLink : public DatasetObserver {
public:
    MasterLink(Query &detail, Dataset &master, QString masterField, QString detailField)
        : detail_(detail), master_(master), masterField_(std::move(masterField)), detailField_(std::move(detailField))
    {
        master_.addObserver(this);
    }
    ~MasterLink() override { master_.removeObserver(this); }

    // Returns a null QVariant when the master is closed, has no current row or lacks the field;
    // that null is then passed on as the parameter.
    QVariant masterValue() const
    {
        if (!master_.isActive() || master_.currentRow() < 0)
            return {};
        const Field *f = master_.findField(masterField_);
        return f ? f->value() : QVariant();
    }

    void applyParam(const QVariant &key)
    {
        // Recorded even when the detail's statement has no parameter of that name, so later moves
        // still compare against it.
        lastKey_ = key;
        applied_ = true;
        if (detail_.params().contains(masterField_))
            detail_.setParam(masterField_, key);
    }

    void datasetChanged(DatasetChange change, int) override
    {
        if (change != DatasetChange::Reset && change != DatasetChange::CurrentChanged)
            return;
        const QVariant key = masterValue();
        // A re-read of the master always re-reads the detail; a move only when the key differs.
        if (change == DatasetChange::CurrentChanged && applied_ && key == lastKey_)
            return;
        applyParam(key);
        // A closed detail only takes the new parameter; doOpen applies the key again when it is
        // opened.
        if (detail_.isActive())
            detail_.run();
    }

    void fillNewRow()
    {
        if (!master_.isActive() || master_.currentRow() < 0)
            return;
        // Does nothing when the master has no current row or the detail lacks the field.
        if (Field *f = detail_.findField(detailField_))
            detail_.assignInternal(f->index(), masterValue());
    }

private:
    Query &detail_;
    Dataset &master_;
    QString masterField_;
    QString detailField_;
    QVariant lastKey_;
    bool applied_ = false;
};

// The transaction of a write whose query has a guard, begun by running it.
class Query::GuardedWrite {
public:
    GuardedWrite(const Query &query, const QVariant *row, const QVariant *written = nullptr)
    {
        // Without a guard no transaction is opened and commit() does nothing. `row` and `written`
        // are indexed by field index.
        if (!query.writeGuard_)
            return;
        const Field *field = query.findField(query.guardField_);
        if (!field)
            throw DatasetError(QStringLiteral("%1: Campul '%2' nu exista").arg(query.name(), query.guardField_));
        const int f = field->index();
        // Opened before the first check, so the checks and the write share one transaction.
        transaction_.emplace(*query.connection_);
        query.writeGuard_(row[f]);
        // Checked a second time only when the written value differs: an update moving a row from
        // group 1 to group 2 checks 1, then 2.
        if (written && written[f] != row[f])
            query.writeGuard_(written[f]);
    }
    // Reached only after the write succeeded; a check or statement that throws skips it.
    void commit()
    {
        if (transaction_)
            transaction_->commit();
    }

private:
    std::optional<Transaction> transaction_;
};

Query::Query(QString name, Connection &connection, const QString &sql)
    : Dataset(std::move(name)), connection_(&connection)
{
    setSql(sql);
}

Query::~Query() = default;

void Query::setSql(const QString &sql)
{
    // Changing the statement drops the rows read. knownTable_ is cleared so the next open cannot
    // stream on the strength of the old statement's table.
    close();
    sql_ = sql;
    knownTable_ = 0;
    translated_ = translateNamedParameters(sql);
    params_.setNames(translated_.names);
}

void Query::setMaster(Dataset &master, const QString &masterField, const QString &detailField)
{
    // Replacing the link destroys the previous one, which detaches it from its master.
    masterLink_ = std::make_unique<MasterLink>(*this, master, masterField, detailField);
}

void Query::setWriteGuard(const QString &field, std::function<void(const QVariant &)> check)
{
    guardField_ = field;
    writeGuard_ = std::move(check);
}

void Query::doOpen()
{
    if (sql_.trimmed().isEmpty())
        throw DatasetError(QStringLiteral("%1: Nu exista nicio instructiune SQL de rulat").arg(name()));
    // Applied before the statement runs, so the detail reads the rows for the master's current
    // row.
    if (masterLink_)
        masterLink_->applyParam(masterLink_->masterValue());
    // Cleared here and set again only by a successful updatable read; until then writeTarget
    // throws.
    target_.reset();

    // A written list needs its table's key from the catalogue, asked on this
    // session before any row comes; known from an earlier read, as on every
    // re-read, its rows come as those of a read-only list do.
    const bool writtenTableKnown = knownTable_ != 0 && cachedTableInfo(*connection_, knownTable_);
    // If streaming stops because the table's key is not cached, the statement is run a second time
    // below, whole.
    if ((!updatable_ || writtenTableKnown) && streamRows())
        return;
    // Here beginRead may ask the catalogue (cachedOnly false), and rows are reserved from the
    // known row count.
    const PgResult r = connection_->exec(translated_.text, params_.wireValues());
    Bindings bindings;
    beginRead(r, bindings, false);
    reserveRows(size_t(r.rowCount()));
    std::vector<RowStore::WireCell> cells;
    loadRows(r, bindings, cells);
}

bool Query::streamRows()
{
    // Each row is packed as it comes: neither the server's whole result nor
    // the rows read before are held beside the new rows.
    struct TableNotKnown {};
    // Bound from the first part only; every later part reuses these bindings.
    std::optional<Bindings> bindings;
    std::vector<RowStore::WireCell> cells;
    try {
        // TableNotKnown carries the refusal out of the callback and through stream(), and is
        // turned into false below; other exceptions propagate.
        connection_->stream(translated_.text, params_.wireValues(), [&](const PgResult &part) {
            if (!bindings) {
                Bindings b;
                // beginRead refuses before beginRows, so the rows already in the dataset stay
                // until the whole read replaces them.
                if (!beginRead(part, b, true))
                    throw TableNotKnown{}; // another table than last time: read whole
                bindings = std::move(b);
            }
            loadRows(part, *bindings, cells);
        });
    } catch (const TableNotKnown &) {
        return false;
    }
    return true;
}

bool Query::beginRead(const PgResult &r, Bindings &bindings, bool cachedOnly)
{
    // Fields are bound first because findWriteTarget may add hidden key fields and their bindings.
    bindings = bindFields(r);
    if (updatable_ && !findWriteTarget(r, bindings, cachedOnly))
        return false;
    beginRows();
    return true;
}

Query::Bindings Query::bindFields(const PgResult &r)
{
    // Hidden key fields of the last read are removed, so they are added again only if this read
    // still needs them.
    removeHiddenFields();
    // autoFields_ marks fields taken from an earlier result: they are rebuilt from every new
    // result. Declared fields are kept and must each find a column by name.
    if (fields().empty() || autoFields_) {
        removeAllFields();
        autoFields_ = true;
        for (int c = 0; c < r.columnCount(); ++c)
            addResultField(r.columnName(c), fieldTypeForOid(r.columnType(c)));
    }
    Bindings bindings;
    for (const auto &f : fields()) {
        const int c = r.columnIndex(f->column());
        if (c < 0)
            throw DatasetError(QStringLiteral("%1: Campul '%2' nu exista").arg(name(), f->column()));
        bindings.emplace_back(f->index(), c);
    }
    return bindings;
}

bool Query::findWriteTarget(const PgResult &r, Bindings &bindings, bool cachedOnly)
{
    unsigned oid = 0;
    // Columns not read from a table report table 0 and are skipped; with none read from a table no
    // target is set and writes are refused.
    for (int c = 0; c < r.columnCount() && oid == 0; ++c)
        oid = r.columnTable(c);
    // Recorded before the cachedOnly refusal, so the whole read that follows in doOpen asks the
    // catalogue for this table.
    knownTable_ = oid;
    if (oid == 0)
        return true;
    const TableInfo *cached = cachedTableInfo(*connection_, oid);
    if (!cached && cachedOnly)
        return false;
    const TableInfo &info = cached ? *cached : tableInfo(*connection_, oid);
    auto t = std::make_unique<WriteTarget>();
    t->table = info.qualifiedName;
    t->tableColumn.resize(fields().size());
    // Maps a result column to its table column name through its column number in the table;
    // columns of another table (a join) or numbers the catalogue lacks give an empty name and are
    // never written.
    auto columnOf = [&](int c) -> QString {
        if (r.columnTable(c) != oid)
            return {};
        auto it = info.columns.find(r.columnTableColumn(c));
        return it == info.columns.end() ? QString() : it->second;
    };
    t->sameValue.resize(fields().size());
    // Only table columns get a comparison template; a field whose template stays empty is not
    // checked for concurrent changes.
    for (auto [f, c] : bindings) {
        t->tableColumn[size_t(f)] = columnOf(c);
        if (!t->tableColumn[size_t(f)].isEmpty())
            t->sameValue[size_t(f)] = sameValueTemplate(fields()[size_t(f)]->type(), r.columnType(c));
    }
    // Each key column gets a field: the last field bound to it, or else a new hidden String field
    // read from the result. keyField stays -1 when the result lacks the column, and writeTarget
    // then refuses writes.
    for (const QString &key : info.keyColumns) {
        int keyField = -1;
        for (size_t f = 0; f < t->tableColumn.size(); ++f) {
            if (t->tableColumn[f] == key)
                keyField = int(f);
        }
        if (keyField < 0) {
            // A key the program does not show: carry it in a hidden field.
            for (int c = 0; c < r.columnCount(); ++c) {
                if (columnOf(c) == key) {
                    keyField = addHiddenField(key, FieldType::String).index();
                    bindings.emplace_back(keyField, c);
                    t->tableColumn.push_back(key);
                    t->sameValue.push_back(sameValueTemplate(FieldType::String, r.columnType(c)));
                    break;
                }
            }
        }
        t->keyColumns.push_back(key);
        t->keyFields.push_back(keyField);
    }
    target_ = std::move(t);
    return true;
}

void Query::loadRows(const PgResult &r, const Bindings &bindings, std::vector<RowStore::WireCell> &cells)
{
    // Every field has a binding (bindFields throws otherwise, hidden fields are bound when added),
    // so each cell is set anew for every row.
    cells.resize(fields().size());
    for (int i = 0; i < r.rowCount(); ++i) {
        for (auto [f, c] : bindings)
            cells[size_t(f)] = r.isNull(i, c) ? RowStore::WireCell{} : RowStore::WireCell{r.text(i, c), r.length(i, c)};
        appendWireRow(cells.data());
    }
}

void Query::doClose() { target_.reset(); }

const Query::WriteTarget &Query::writeTarget() const
{
    // Checked on every write, in this order. The other methods here that read target_ run only
    // inside a write, after this check.
    if (!updatable_)
        throw DatasetError(QStringLiteral("%1: Setul de date este doar de citit si nu se poate modifica").arg(name()));
    if (!target_)
        throw DatasetError(QStringLiteral("%1: Interogarea nu numeste niciun tabel in care sa scrie").arg(name()));
    if (target_->keyColumns.empty())
        throw DatasetError(
            QStringLiteral("Tabelul %1 nu are cheie primara; randurile lui nu se pot scrie").arg(target_->table));
    for (size_t k = 0; k < target_->keyFields.size(); ++k) {
        if (target_->keyFields[k] < 0)
            throw DatasetError(QStringLiteral("%1: coloana cheie '%2' a tabelului %3 nu se afla in rezultat")
                                   .arg(name(), target_->keyColumns[k], target_->table));
    }
    return *target_;
}

// Values in keyColumns order, matching keyCondition's parameter numbering.
Connection::ParamValues Query::keyValues(const QVariant *row) const
{
    Connection::ParamValues values;
    for (int f : target_->keyFields)
        values.push_back(toWireText(row[f]));
    return values;
}

// Example: keys (a, b) with firstParam 3 give "a" = $3 and "b" = $4.
QString Query::keyCondition(int firstParam) const
{
    QStringList parts;
    for (size_t k = 0; k < target_->keyColumns.size(); ++k)
        parts << assignment(target_->keyColumns[k], firstParam + int(k));
    return parts.join(QStringLiteral(" and "));
}

std::vector<std::optional<QVariant>> Query::storedValues(const PgResult &r) const
{
    const auto &t = *target_;
    std::vector<std::optional<QVariant>> values(t.tableColumn.size());
    // A result with no rows leaves every entry empty.
    if (r.rowCount() < 1)
        return values;
    for (size_t f = 0; f < t.tableColumn.size(); ++f) {
        // Found by name, as RETURNING * and select * name the table's own columns.
        const int c = t.tableColumn[f].isEmpty() ? -1 : r.columnIndex(t.tableColumn[f]);
        if (c >= 0)
            values[f] =
                r.isNull(0, c) ? QVariant() : rowValueFromWireText(fields()[f]->type(), r.text(0, c), r.length(0, c));
    }
    return values;
}

void Query::readBack(const PgResult &r, QVariant *row) const
{
    const auto &t = *target_;
    const auto values = storedValues(r);
    for (size_t f = 0; f < values.size(); ++f) {
        // Key fields are always taken back, so a key the server generated shows at once; other
        // fields only with refreshAfterWrite_.
        const bool isKey = std::find(t.keyFields.begin(), t.keyFields.end(), int(f)) != t.keyFields.end();
        if (values[f] && (refreshAfterWrite_ || isKey))
            row[f] = *values[f];
    }
}

void Query::addSameValues(const QVariant *row, const std::vector<bool> &compared, QStringList &conditions,
                          Connection::ParamValues &values) const
{
    const auto &t = *target_;
    for (size_t f = 0; f < t.sameValue.size() && f < compared.size(); ++f) {
        if (!compared[f] || t.sameValue[f].isEmpty())
            continue;
        values.push_back(toWireText(row[f]));
        // Numbers continue after the parameters already in `values`: with one set value and one
        // key, the first compared column is $3.
        conditions << t.sameValue[f].arg(quoteIdent(t.tableColumn[f]), QStringLiteral("$%1").arg(values.size()));
    }
}

StaleRowError Query::staleRow(const QVariant *row, bool deleting) const
{
    const auto &t = *target_;
    // Re-reads the row by key alone to tell a deleted row from a changed one; a changed row's
    // current values go into the error.
    const PgResult r = connection_->exec(
        QStringLiteral("select * from %1 where %2").arg(t.table, keyCondition(1)).toStdString(), keyValues(row));
    if (r.rowCount() == 0) {
        return StaleRowError(
            deleting ? QStringLiteral("Randul de sters din %1 nu mai exista: a fost sters intre timp de alt "
                                      "utilizator. Randul a fost scos din lista.")
                           .arg(t.table)
                     : QStringLiteral("Randul de salvat din %1 nu mai exista: a fost sters intre timp de alt "
                                      "utilizator. Modificarea nu a fost salvata, iar randul a fost scos din lista.")
                           .arg(t.table),
            true);
    }
    return StaleRowError(
        deleting ? QStringLiteral("Randul din %1 a fost modificat intre timp de alt utilizator si nu a fost sters. "
                                  "Lista arata acum randul asa cum este in baza de date.")
                       .arg(t.table)
                 : QStringLiteral("Randul din %1 a fost modificat intre timp de alt utilizator. Modificarea nu a "
                                  "fost salvata, ca sa nu o piarda pe a lui; lista arata acum randul asa cum este "
                                  "in baza de date.")
                       .arg(t.table),
        false, storedValues(r));
}

void Query::doInsert(QVariant *row, const std::vector<bool> &assigned)
{
    const WriteTarget &t = writeTarget();
    QStringList columns, placeholders;
    Connection::ParamValues values;
    for (size_t f = 0; f < t.tableColumn.size() && f < assigned.size(); ++f) {
        // Unassigned and null fields are left out, so the server fills its defaults; with none
        // left, "default values" is used.
        if (!assigned[f] || t.tableColumn[f].isEmpty() || row[f].isNull() || !row[f].isValid())
            continue;
        columns << quoteIdent(t.tableColumn[f]);
        values.push_back(toWireText(row[f]));
        placeholders << QStringLiteral("$%1").arg(values.size());
    }
    const QString sql = columns.isEmpty() ? QStringLiteral("insert into %1 default values returning *").arg(t.table)
                                          : QStringLiteral("insert into %1 (%2) values (%3) returning *")
                                                .arg(t.table, columns.join(u", "), placeholders.join(u", "));
    GuardedWrite write(*this, row);
    readBack(connection_->exec(sql.toStdString(), values), row);
    write.commit();
}

void Query::doUpdate(QVariant *row, const QVariant *before, const std::vector<bool> &assigned)
{
    const WriteTarget &t = writeTarget();
    QStringList sets;
    Connection::ParamValues values;
    // Unlike an insert, a null here is sent, so an update can clear a column.
    for (size_t f = 0; f < t.tableColumn.size() && f < assigned.size(); ++f) {
        if (!assigned[f] || t.tableColumn[f].isEmpty())
            continue;
        values.push_back(toWireText(row[f]));
        sets << assignment(t.tableColumn[f], int(values.size()));
    }
    // With no table column assigned, no statement runs and the guard is not checked.
    if (sets.isEmpty())
        return;
    // Key parameters follow the set values (two sets put the key at $3) and come from `before`, so
    // a row whose key is being changed is still found.
    QStringList conditions{keyCondition(int(values.size()) + 1)};
    for (auto &k : keyValues(before))
        values.push_back(std::move(k));
    // What is overwritten must still be what the user started from: a value
    // stored meanwhile by another session is not lost without a word.
    addSameValues(before, assigned, conditions, values);
    const QString sql = QStringLiteral("update %1 set %2 where %3 returning *")
                            .arg(t.table, sets.join(u", "), conditions.join(QStringLiteral(" and ")));
    GuardedWrite write(*this, before, row);
    const PgResult r = connection_->exec(sql.toStdString(), values);
    // No row returned means the key or a compared column no longer matched.
    if (r.rowCount() == 0)
        throw staleRow(before, false);
    readBack(r, row);
    write.commit();
}

void Query::doDelete(const QVariant *row)
{
    const WriteTarget &t = writeTarget();
    QStringList conditions{keyCondition(1)};
    Connection::ParamValues values = keyValues(row);
    // Deleted only as the user saw it: a row changed meanwhile may no longer be one he would delete.
    addSameValues(row, std::vector<bool>(t.tableColumn.size(), true), conditions, values);
    const QString sql =
        QStringLiteral("delete from %1 where %2").arg(t.table, conditions.join(QStringLiteral(" and ")));
    GuardedWrite write(*this, row);
    const PgResult r = connection_->exec(sql.toStdString(), values);
    // Counted as affected rows because this statement returns none.
    if (r.affectedRows() == 0)
        throw staleRow(row, true);
    write.commit();
}

void Query::applyNewRowDefaults()
{
    // Only a query with a master fills anything into a new row.
    if (masterLink_)
        masterLink_->fillNewRow();
}

} // namespace brevant::data
