#pragma once

#include "core/error.h"
#include "data/errors.h"
#include "data/field.h"
#include "data/rowfilter.h"
#include "data/rowstore.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

namespace brevant::data {

enum class DatasetState { Inactive, Browse, Insert, Edit };

// What changed, told to the links that show a dataset (grids, edit boxes,
// detail datasets).
enum class DatasetChange {
    Reset,          // opened, closed, re-read, filtered: read everything again
    RowInserted,    // row `row` is new (a pending insert)
    RowRemoved,     // row `row` is gone
    RowChanged,     // values of row `row` changed
    CurrentChanged, // another row is current (or the current row's key may have changed)
    StateChanged,   // browse / insert / edit
};

class DatasetObserver {
public:
    virtual ~DatasetObserver() = default;
    virtual void datasetChanged(DatasetChange change, int row) = 0;
};

// Rows of typed fields with a current row and the editing rules the screens
// rely on: moving, re-reading, inserting and appending store a changed
// pending row first and drop an unchanged one; closing drops it.
class Dataset {
public:
    explicit Dataset(QString name);
    virtual ~Dataset();
    Dataset(const Dataset &) = delete;
    Dataset &operator=(const Dataset &) = delete;

    const QString &name() const { return name_; }

    // ---- fields
    // Declares a field; declared fields must be added while the dataset is closed.
    Field &addField(const QString &column, FieldType type, int size = 0);
    Field &field(const QString &column); // throws when unknown
    Field *findField(const QString &column) const;
    const std::vector<std::unique_ptr<Field>> &fields() const { return fields_; }
    int visibleFieldCount() const;

    // ---- lifecycle
    void open();
    void close();
    // Re-reads when open, else opens. The first row becomes current.
    void run();
    bool isActive() const { return state_ != DatasetState::Inactive; }
    // A read is under way: its rows and fields are not whole yet. A window
    // repainted meanwhile (while the read waits for the server) shows none.
    bool isReading() const { return reading_; }
    DatasetState state() const { return state_; }

    // ---- navigation (over the rows that pass the filter)
    int recordCount() const;
    bool isEmpty() const { return recordCount() == 0; }
    int currentRow() const { return current_; }
    void first();
    void last();
    void next();
    void prior();
    void moveTo(int row);
    bool eof() const { return eof_; }
    bool bof() const { return bof_; }

    // ---- editing
    void insert();
    void append();
    void edit();
    void post();
    void cancel();
    void remove();
    // A pending row with at least one field changed.
    bool hasUnsavedChanges() const;
    // Stores a changed pending row and drops an unchanged one, as moving
    // does; nothing when no row is pending.
    void storeOrDropPending();

    // ---- row access for links (row is an index among visible rows)
    QVariant value(int row, int fieldIndex) const;
    void setValue(int fieldIndex, const QVariant &value); // on the current row

    // ---- client-side filter over the rows already read:
    // "column = 'pattern'" with * and % for any run, _ for one character.
    void setFilter(const QString &expression);
    void setFiltered(bool on);
    bool isFiltered() const { return filtered_; }
    void setFilterCaseInsensitive(bool on);

    // ---- events, one handler each; a handler may throw to stop the operation
    std::function<void(Dataset &)> onNewRecord;
    std::function<void(Dataset &)> onAfterPost;
    std::function<void(Dataset &)> onAfterDelete;
    std::function<void(Dataset &)> onAfterScroll;
    // Called with the error when storing a row fails; the error is raised
    // again afterwards unless the handler raises one of its own.
    std::function<void(Dataset &, const Error &)> onPostError;
    // Called when a save or delete was refused because another session
    // changed or deleted the row meanwhile, once the list shows the row as
    // it is stored now (or no longer shows it); before onPostError.
    std::function<void(Dataset &)> onStaleRow;

    void addObserver(DatasetObserver *observer);
    void removeObserver(DatasetObserver *observer);

protected:
    using Row = RowStore::LiveRow;

    // Loading: subclasses fill rows in doOpen, after beginRows.
    virtual void doOpen() = 0;
    virtual void doClose() {}
    // Writing a pending row; `assigned` tells which fields were set.
    virtual void doInsert(QVariant *row, const std::vector<bool> &assigned) = 0;
    virtual void doUpdate(QVariant *row, const QVariant *before, const std::vector<bool> &assigned) = 0;
    virtual void doDelete(const QVariant *row) = 0;
    // Defaults applied to a new row after onNewRecord (master key of a detail).
    virtual void applyNewRowDefaults() {}
    // Whether post checks required fields.
    virtual bool checksRequired() const { return true; }
    // Whether rows may be inserted, edited and deleted at all.
    virtual bool canModify() const { return true; }
    // Auto-created fields are dropped and made anew on the next open.
    void removeAllFields() { fields_.clear(); }

    Field &addHiddenField(const QString &column, FieldType type);
    // A field made from the result being read (a re-read makes them anew).
    Field &addResultField(const QString &column, FieldType type);
    void removeHiddenFields();
    Row makeRow() const;
    // The fields are final for this read: rows may be appended.
    void beginRows();
    void appendLoadedRow(Row row)
    {
        rows_.insertLive(rows_.size(), std::move(row));
        ++rowsVersion_;
    }
    // A row in the server's text form, one cell per field.
    void appendWireRow(const RowStore::WireCell *cells)
    {
        rows_.appendWire(cells);
        ++rowsVersion_;
    }
    void reserveRows(size_t count) { rows_.reserve(count); }
    // Sets a value on the current pending row without the read-only check.
    void assignInternal(int fieldIndex, const QVariant &value);
    void notify(DatasetChange change, int row = -1);
    // Row index in rows_ of a visible row.
    int storeIndex(int row) const;

private:
    friend class Field;
    void checkActive() const;
    void checkCanModify() const;
    void startNewRow(int at);
    void dropPendingInsert();
    // Takes the current row out of the list; returns where it was.
    int eraseCurrentRow();
    // After a write refused as stale: the row shows what is stored now, or
    // is gone from the list, and is no longer pending.
    void settleStaleRow(const StaleRowError &stale);
    void setCurrent(int row, bool forceEvent = false);
    bool filtering() const { return filtered_ && rowFilter_.isSet(); }
    // The filtered field, found by name: a read may make the fields anew.
    const Field &filterField() const;
    // Throws when the filter's field is gone, no row shown then.
    void applyFilter();
    // After the filter changed: applied, the links told, the first row current.
    void refilter();
    // After a read that leaves no row to show.
    void showNoRows();
    void reload();
    void clearRows();

    QString name_;
    std::vector<std::unique_ptr<Field>> fields_;
    RowStore rows_;
    RowStore previous_; // during a re-read: the rows read before
    bool reading_ = false;
    // Marks a read under way, on every path out.
    struct Reading {
        explicit Reading(Dataset &d) : d(d) { d.reading_ = true; }
        ~Reading() { d.reading_ = false; }
        Dataset &d;
    };
    DatasetState state_ = DatasetState::Inactive;
    int current_ = -1;
    bool eof_ = true;
    bool bof_ = true;
    bool modified_ = false;
    Row editBackup_;
    std::vector<bool> assigned_;

    QString filterText_;
    bool filtered_ = false;
    bool filterCaseInsensitive_ = false;
    RowFilter rowFilter_;     // the rows shown when filtering
    quint64 rowsVersion_ = 0; // counts changes to the rows read: every change bumps it

    std::vector<DatasetObserver *> observers_;
};

// Keeps a dataset open for one action only: closes it when the scope ends,
// on every path, errors included (lookups opened just for one action).
class CloseOnExit {
public:
    explicit CloseOnExit(Dataset &dataset) : dataset_(dataset) {}
    ~CloseOnExit() { dataset_.close(); }
    CloseOnExit(const CloseOnExit &) = delete;
    CloseOnExit &operator=(const CloseOnExit &) = delete;

private:
    Dataset &dataset_;
};

} // namespace brevant::data
