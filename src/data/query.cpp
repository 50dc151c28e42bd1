#include "data/query.h"
#include "data/errors.h"
#include "data/tableinfo.h"

#include <optional>

namespace brevant::data {
namespace {

QString quoteIdent(const QString &name)
{
    QString q = name;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

// "column = $n", in one arg() call: a "%1" in the name is text, not a place for n.
QString assignment(const QString &column, int param)
{
    return QStringLiteral("%1 = $%2").arg(quoteIdent(column), QString::number(param));
}

} // namespace

struct Query::WriteTarget {
    QString table;                    // as the server prints the table's name
    std::vector<QString> tableColumn; // per field; empty when not a column of the table
    std::vector<QString> keyColumns;
    std::vector<int> keyFields; // field per key column, -1 when not in the result
};

class Query::MasterLink : public DatasetObserver {
public:
    MasterLink(Query &detail, Dataset &master, QString masterField, QString detailField)
        : detail_(detail), master_(master), masterField_(std::move(masterField)), detailField_(std::move(detailField))
    {
        master_.addObserver(this);
    }
    ~MasterLink() override { master_.removeObserver(this); }

    QVariant masterValue() const
    {
        if (!master_.isActive() || master_.currentRow() < 0)
            return {};
        const Field *f = master_.findField(masterField_);
        return f ? f->value() : QVariant();
    }

    void applyParam(const QVariant &key)
    {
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
        if (detail_.isActive())
            detail_.run();
    }

    void fillNewRow()
    {
        if (!master_.isActive() || master_.currentRow() < 0)
            return;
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

Query::Query(QString name, Connection &connection, const QString &sql)
    : Dataset(std::move(name)), connection_(&connection)
{
    setSql(sql);
}

Query::~Query() = default;

void Query::setSql(const QString &sql)
{
    close();
    sql_ = sql;
    knownTable_ = 0;
    translated_ = translateNamedParameters(sql);
    params_.setNames(translated_.names);
}

void Query::setMaster(Dataset &master, const QString &masterField, const QString &detailField)
{
    masterLink_ = std::make_unique<MasterLink>(*this, master, masterField, detailField);
}

void Query::doOpen()
{
    if (sql_.trimmed().isEmpty())
        throw DatasetError(QStringLiteral("%1: No SQL statement to run").arg(name()));
    if (masterLink_)
        masterLink_->applyParam(masterLink_->masterValue());
    target_.reset();

    // A written list needs its table's key from the catalogue, asked on this
    // session before any row comes; known from an earlier read, as on every
    // re-read, its rows come as those of a read-only list do.
    const bool writtenTableKnown = knownTable_ != 0 && cachedTableInfo(*connection_, knownTable_);
    if ((!updatable_ || writtenTableKnown) && streamRows())
        return;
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
    std::optional<Bindings> bindings;
    std::vector<RowStore::WireCell> cells;
    try {
        connection_->stream(translated_.text, params_.wireValues(), [&](const PgResult &part) {
            if (!bindings) {
                Bindings b;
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
    bindings = bindFields(r);
    if (updatable_ && !findWriteTarget(r, bindings, cachedOnly))
        return false;
    beginRows();
    dropPreviousRows();
    return true;
}

Query::Bindings Query::bindFields(const PgResult &r)
{
    removeHiddenFields();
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
            throw DatasetError(QStringLiteral("%1: Field '%2' not found").arg(name(), f->column()));
        bindings.emplace_back(f->index(), c);
    }
    return bindings;
}

bool Query::findWriteTarget(const PgResult &r, Bindings &bindings, bool cachedOnly)
{
    unsigned oid = 0;
    for (int c = 0; c < r.columnCount() && oid == 0; ++c)
        oid = r.columnTable(c);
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
    auto columnOf = [&](int c) -> QString {
        if (r.columnTable(c) != oid)
            return {};
        auto it = info.columns.find(r.columnTableColumn(c));
        return it == info.columns.end() ? QString() : it->second;
    };
    for (auto [f, c] : bindings)
        t->tableColumn[size_t(f)] = columnOf(c);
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
    if (!updatable_)
        throw DatasetError(QStringLiteral("%1: Cannot modify a read-only dataset").arg(name()));
    if (!target_)
        throw DatasetError(QStringLiteral("%1: The query names no table to write to").arg(name()));
    if (target_->keyColumns.empty())
        throw DatasetError(
            QStringLiteral("Table %1 has no primary key; its rows cannot be written").arg(target_->table));
    for (size_t k = 0; k < target_->keyFields.size(); ++k) {
        if (target_->keyFields[k] < 0)
            throw DatasetError(QStringLiteral("%1: the key column '%2' of %3 is not in the result")
                                   .arg(name(), target_->keyColumns[k], target_->table));
    }
    return *target_;
}

Connection::ParamValues Query::keyValues(const QVariant *row) const
{
    Connection::ParamValues values;
    for (int f : target_->keyFields)
        values.push_back(toWireText(row[f]));
    return values;
}

QString Query::keyCondition(int firstParam) const
{
    QStringList parts;
    for (size_t k = 0; k < target_->keyColumns.size(); ++k)
        parts << assignment(target_->keyColumns[k], firstParam + int(k));
    return parts.join(QStringLiteral(" and "));
}

void Query::readBack(const PgResult &r, QVariant *row) const
{
    if (r.rowCount() < 1)
        return;
    const auto &t = *target_;
    for (size_t f = 0; f < t.tableColumn.size(); ++f) {
        if (t.tableColumn[f].isEmpty())
            continue;
        const bool isKey = std::find(t.keyFields.begin(), t.keyFields.end(), int(f)) != t.keyFields.end();
        if (!refreshAfterWrite_ && !isKey)
            continue;
        const int c = r.columnIndex(t.tableColumn[f]);
        if (c < 0)
            continue;
        row[f] = r.isNull(0, c) ? QVariant() : rowValueFromWireText(fields()[f]->type(), r.text(0, c), r.length(0, c));
    }
}

void Query::doInsert(QVariant *row, const std::vector<bool> &assigned)
{
    const WriteTarget &t = writeTarget();
    QStringList columns, placeholders;
    Connection::ParamValues values;
    for (size_t f = 0; f < t.tableColumn.size() && f < assigned.size(); ++f) {
        if (!assigned[f] || t.tableColumn[f].isEmpty() || row[f].isNull() || !row[f].isValid())
            continue;
        columns << quoteIdent(t.tableColumn[f]);
        values.push_back(toWireText(row[f]));
        placeholders << QStringLiteral("$%1").arg(values.size());
    }
    const QString sql = columns.isEmpty() ? QStringLiteral("insert into %1 default values returning *").arg(t.table)
                                          : QStringLiteral("insert into %1 (%2) values (%3) returning *")
                                                .arg(t.table, columns.join(u", "), placeholders.join(u", "));
    readBack(connection_->exec(sql.toStdString(), values), row);
}

void Query::doUpdate(QVariant *row, const QVariant *before, const std::vector<bool> &assigned)
{
    const WriteTarget &t = writeTarget();
    QStringList sets;
    Connection::ParamValues values;
    for (size_t f = 0; f < t.tableColumn.size() && f < assigned.size(); ++f) {
        if (!assigned[f] || t.tableColumn[f].isEmpty())
            continue;
        values.push_back(toWireText(row[f]));
        sets << assignment(t.tableColumn[f], int(values.size()));
    }
    if (sets.isEmpty())
        return;
    const int firstKey = int(values.size()) + 1;
    for (auto &k : keyValues(before))
        values.push_back(std::move(k));
    const QString sql =
        QStringLiteral("update %1 set %2 where %3 returning *").arg(t.table, sets.join(u", "), keyCondition(firstKey));
    const PgResult r = connection_->exec(sql.toStdString(), values);
    if (r.rowCount() == 0)
        throw DatasetError(
            QStringLiteral("The row to update was not found in %1; it may have been deleted meanwhile").arg(t.table));
    readBack(r, row);
}

void Query::doDelete(const QVariant *row)
{
    const WriteTarget &t = writeTarget();
    const QString sql = QStringLiteral("delete from %1 where %2").arg(t.table, keyCondition(1));
    const PgResult r = connection_->exec(sql.toStdString(), keyValues(row));
    if (r.affectedRows() == 0)
        throw DatasetError(
            QStringLiteral("The row to delete was not found in %1; it may have been deleted meanwhile").arg(t.table));
}

void Query::applyNewRowDefaults()
{
    if (masterLink_)
        masterLink_->fillNewRow();
}

} // namespace brevant::data
