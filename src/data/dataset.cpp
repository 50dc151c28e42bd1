/*
 * Keeps a named, in-memory list of rows that doOpen reads, with fields describing the columns, a
 * current row, a Browse/Insert/Edit state and an optional one-column filter over the rows. open
 * and reload start the rows anew, let doOpen fill them, apply the filter, and tell the observers
 * through Reset, StateChanged and CurrentChanged. Navigation, insert, append, reload and filter
 * changes first call storeOrDropPending, so a pending row is posted when modified and dropped
 * otherwise. Edits go straight into the live row: post hands it to doInsert or doUpdate, cancel
 * puts editBackup_ back, and remove calls doDelete. Every change to the rows raises rowsVersion_,
 * which the filter uses to tell whether its kept result still holds.
 */
#include "data/dataset.h"
#include "data/errors.h"

#include <algorithm>

namespace brevant::data {

Dataset::Dataset(QString name) : name_(std::move(name)) {}
Dataset::~Dataset() = default;

// ---- fields -------------------------------------------------------------

Field &Dataset::addField(const QString &column, FieldType type, int size)
{
    // Declared fields can be added only while the dataset is closed, because rows already held
    // have one slot per field.
    if (isActive())
        throw DatasetError(
            QStringLiteral("Campul '%1' nu se poate adauga setului de date %2, care este deschis").arg(column, name_));
    // A field's index is its position: with two fields already present, the new one gets index 2,
    // which is its slot in every row.
    fields_.push_back(std::make_unique<Field>(*this, int(fields_.size()), column, type, size));
    return *fields_.back();
}

Field &Dataset::addResultField(const QString &column, FieldType type)
{
    // Unlike addField, there is no check for an open dataset, and the size is always 0.
    fields_.push_back(std::make_unique<Field>(*this, int(fields_.size()), column, type, 0));
    return *fields_.back();
}

Field &Dataset::addHiddenField(const QString &column, FieldType type)
{
    return addResultField(column, type).setHidden();
}

void Dataset::removeHiddenFields()
{
    // Hidden fields are removed only while they are last: a hidden field followed by a visible one
    // stays.
    while (!fields_.empty() && fields_.back()->isHidden())
        fields_.pop_back();
}

Field *Dataset::findField(const QString &column) const
{
    // Either the column or the object name matches, ignoring case; the first field that matches
    // wins.
    for (const auto &f : fields_) {
        if (f->column().compare(column, Qt::CaseInsensitive) == 0
            || f->objectName().compare(column, Qt::CaseInsensitive) == 0)
            return f.get();
    }
    return nullptr;
}

Field &Dataset::field(const QString &column)
{
    if (Field *f = findField(column))
        return *f;
    throw DatasetError(QStringLiteral("%1: Campul '%2' nu exista").arg(name_, column));
}

int Dataset::visibleFieldCount() const
{
    return int(std::count_if(fields_.begin(), fields_.end(), [](const auto &f) { return !f->isHidden(); }));
}

// The row has one slot per field as the fields stand now.
Dataset::Row Dataset::makeRow() const { return Row(new QVariant[fields_.size()]); }

void Dataset::clearRows()
{
    rows_.clear();
    // The filter's matches refer to positions in the old rows, so they go with them.
    rowFilter_.clearMatches();
    current_ = -1;
    ++rowsVersion_;
}

void Dataset::beginRows()
{
    // Each field's type is recorded with the rows; reload later compares these types with the
    // fields to decide whether old rows still fit.
    std::vector<FieldType> types;
    types.reserve(fields_.size());
    for (const auto &f : fields_)
        types.push_back(f->type());
    rows_.reset(std::move(types));
    ++rowsVersion_;
}

// ---- observers ------------------------------------------------------------

void Dataset::addObserver(DatasetObserver *observer)
{
    // An observer already present is not added a second time.
    if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
        observers_.push_back(observer);
}

void Dataset::removeObserver(DatasetObserver *observer)
{
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

void Dataset::notify(DatasetChange change, int row)
{
    const auto observers = observers_; // an observer may unsubscribe while told
    for (DatasetObserver *o : observers) {
        // An observer removed by an earlier one during this round is skipped; one added during it
        // is told only from the next change on.
        if (std::find(observers_.begin(), observers_.end(), o) != observers_.end())
            o->datasetChanged(change, row);
    }
}

// ---- lifecycle ------------------------------------------------------------

void Dataset::checkActive() const
{
    if (!isActive())
        throw DatasetError(QStringLiteral("%1: Operatia nu se poate face pe un set de date inchis").arg(name_));
}

void Dataset::checkCanModify() const
{
    checkActive();
    if (!canModify())
        throw DatasetError(QStringLiteral("%1: Setul de date este doar de citit si nu se poate modifica").arg(name_));
}

void Dataset::open()
{
    // Opening an open dataset does nothing; reload is the way to read again.
    if (isActive())
        return;
    clearRows();
    beginRows();
    try {
        const Reading reading(*this);
        doOpen();
        applyFilter(); // a filter on a field the read did not bring fails the open
    } catch (...) {
        // On any failure the dataset stays closed, with no rows and no hidden fields, and the
        // error goes on to the caller.
        clearRows();
        removeHiddenFields();
        throw;
    }
    state_ = DatasetState::Browse;
    modified_ = false;
    // The first row becomes current, or -1 when the read brought none.
    current_ = recordCount() > 0 ? 0 : -1;
    bof_ = true;
    eof_ = current_ < 0;
    notify(DatasetChange::Reset);
    notify(DatasetChange::StateChanged);
    // Forced so that the current-row event and onAfterScroll happen even though current_ was
    // already set just above.
    setCurrent(current_, true);
}

void Dataset::close()
{
    if (!isActive())
        return;
    editBackup_.reset();
    modified_ = false;
    clearRows();
    // doClose runs after the rows are gone; the hidden fields go after it.
    doClose();
    removeHiddenFields();
    state_ = DatasetState::Inactive;
    eof_ = bof_ = true;
    notify(DatasetChange::Reset);
    notify(DatasetChange::StateChanged);
    notify(DatasetChange::CurrentChanged);
}

void Dataset::run()
{
    // Opens a closed dataset, and reads an open one again.
    if (isActive())
        reload();
    else
        open();
}

void Dataset::reload()
{
    // If posting the pending row throws, the error leaves before anything of the read has
    // happened.
    storeOrDropPending();
    // The rows read before stay until the read ends: a read that fails or
    // is cancelled, even after new rows came, leaves the list as it was.
    previous_ = std::move(rows_);
    rowFilter_.clearMatches();
    beginRows();
    try {
        const Reading reading(*this);
        doOpen();
    } catch (...) {
        rows_ = std::move(previous_);
        previous_.clear();
        ++rowsVersion_;
        // The read may have made the fields anew from its result: the old
        // rows are shown only while they still fit them.
        bool shown = rows_.types().size() == fields_.size();
        // The old rows fit only if each recorded type equals the field's type in order: old types
        // (Int, String) against three new fields fail on the count alone.
        for (size_t f = 0; shown && f < fields_.size(); ++f)
            shown = rows_.types()[f] == fields_[f]->type();
        if (!shown)
            rows_.clear();
        try {
            if (shown)
                applyFilter();
        } catch (const DatasetError &) {
            shown = false; // the read's own error is the one raised
        }
        if (!shown)
            showNoRows();
        else
            notify(DatasetChange::Reset); // the grids drew nothing while it read
        throw;
    }
    // The read succeeded, so the old rows are no longer needed.
    previous_.clear();
    try {
        applyFilter();
    } catch (...) {
        // The new rows stay, but none is shown when the filter cannot be applied to them.
        showNoRows();
        throw;
    }
    current_ = recordCount() > 0 ? 0 : -1;
    bof_ = true;
    eof_ = current_ < 0;
    notify(DatasetChange::Reset);
    setCurrent(current_, true);
}

// ---- navigation -------------------------------------------------------------

int Dataset::recordCount() const { return int(filtering() ? rowFilter_.visible().size() : rows_.size()); }

// Maps a visible position to a position in the stored rows; the row must be within recordCount(),
// since it is not checked.
int Dataset::storeIndex(int row) const { return filtering() ? rowFilter_.visible()[size_t(row)] : row; }

QVariant Dataset::value(int row, int fieldIndex) const
{
    // A row or field outside the range gives an invalid QVariant instead of an error.
    if (row < 0 || row >= recordCount() || fieldIndex < 0 || fieldIndex >= int(fields_.size()))
        return {};
    const FieldType type = fields_[size_t(fieldIndex)]->type();
    QVariant held = rows_.held(size_t(storeIndex(row)), fieldIndex);
    // Only DateTime values are converted back from the form they are stored in; every other type
    // is returned as held.
    return type == FieldType::DateTime ? fromRowValue(type, held) : held;
}

void Dataset::setCurrent(int row, bool forceEvent)
{
    const int count = recordCount();
    // With 5 rows, 9 becomes 4 and -3 becomes 0; with no rows the current row is -1.
    row = count == 0 ? -1 : std::clamp(row, 0, count - 1);
    if (row == current_ && !forceEvent)
        return;
    current_ = row;
    notify(DatasetChange::CurrentChanged, row);
    if (onAfterScroll)
        onAfterScroll(*this);
}

void Dataset::storeOrDropPending()
{
    // If post throws, the state stays Insert or Edit and the caller's move does not take place.
    if (state_ == DatasetState::Insert || state_ == DatasetState::Edit) {
        if (modified_)
            post();
        else
            cancel();
    }
}

void Dataset::first()
{
    checkActive();
    storeOrDropPending();
    // On an empty dataset this leaves current_ at -1, and both bof_ and eof_ are set.
    setCurrent(0);
    bof_ = true;
    eof_ = isEmpty();
}

void Dataset::last()
{
    checkActive();
    storeOrDropPending();
    setCurrent(recordCount() - 1);
    eof_ = true;
    bof_ = isEmpty();
}

void Dataset::next()
{
    checkActive();
    storeOrDropPending();
    // At the last row the current row stays where it is and only eof_ is set.
    if (current_ + 1 < recordCount()) {
        setCurrent(current_ + 1);
        bof_ = eof_ = false;
    } else {
        eof_ = true;
    }
}

void Dataset::prior()
{
    checkActive();
    storeOrDropPending();
    if (current_ > 0) {
        setCurrent(current_ - 1);
        bof_ = eof_ = false;
    } else {
        bof_ = true;
    }
}

void Dataset::moveTo(int row)
{
    checkActive();
    // Staying on the same row keeps a pending edit pending.
    if (row == current_)
        return;
    storeOrDropPending();
    setCurrent(row);
    bof_ = eof_ = false;
}

// ---- editing ------------------------------------------------------------------

void Dataset::startNewRow(int at)
{
    // The position is clamped to 0 through recordCount(); recordCount() itself means after the
    // last row.
    at = std::clamp(at, 0, recordCount());
    Row row = makeRow();
    ++rowsVersion_;
    if (filtering()) {
        // A new row stays visible until the next re-read, whatever the filter says.
        const int store = at < recordCount() ? storeIndex(at) : int(rows_.size());
        rows_.insertLive(size_t(store), std::move(row));
        rowFilter_.insertShown(at, store);
    } else {
        rows_.insertLive(size_t(at), std::move(row));
    }
    state_ = DatasetState::Insert;
    current_ = at;
    // Tracks which fields were given a value since the row started; post passes it to doInsert.
    assigned_.assign(fields_.size(), false);
    modified_ = false;
    bof_ = eof_ = false;
    notify(DatasetChange::RowInserted, at);
    notify(DatasetChange::StateChanged);
    // If onNewRecord or the defaults throw, the new row is taken out again and the dataset returns
    // to Browse.
    try {
        if (onNewRecord)
            onNewRecord(*this);
        applyNewRowDefaults();
    } catch (...) {
        dropPendingInsert();
        throw;
    }
    // Defaults alone do not make the row worth storing.
    modified_ = false;
    setCurrent(at, true);
}

void Dataset::insert()
{
    checkCanModify();
    storeOrDropPending();
    // Inserts before the current row, or at the top when there is none.
    startNewRow(current_ < 0 ? 0 : current_);
}

void Dataset::append()
{
    checkCanModify();
    storeOrDropPending();
    startNewRow(recordCount());
}

void Dataset::edit()
{
    checkCanModify();
    if (state_ == DatasetState::Insert || state_ == DatasetState::Edit)
        return;
    // Editing an empty dataset starts a new row at the end instead.
    if (isEmpty()) {
        append();
        return;
    }
    // The stored row is copied before any change, so cancel and a stale-row error can put it back.
    editBackup_ = rows_.copy(size_t(storeIndex(current_)));
    assigned_.assign(fields_.size(), false);
    modified_ = false;
    state_ = DatasetState::Edit;
    notify(DatasetChange::StateChanged);
}

void Dataset::setValue(int fieldIndex, const QVariant &value)
{
    checkActive();
    if (state_ != DatasetState::Insert && state_ != DatasetState::Edit)
        throw DatasetError(QStringLiteral("%1: Setul de date nu este in modificare sau adaugare").arg(name_));
    assignInternal(fieldIndex, value);
}

void Dataset::assignInternal(int fieldIndex, const QVariant &value)
{
    // Without a current row the value is dropped silently.
    if (current_ < 0)
        return;
    const Field &f = *fields_[size_t(fieldIndex)];
    // The field first fits the value, then it is converted to the form stored in the row.
    rows_.live(size_t(storeIndex(current_)))[fieldIndex] = toRowValue(f.type(), f.fitted(value));
    ++rowsVersion_;
    // The index is checked against assigned_, which holds as many entries as there were fields
    // when the insert or edit began.
    if (size_t(fieldIndex) < assigned_.size())
        assigned_[size_t(fieldIndex)] = true;
    modified_ = true;
    notify(DatasetChange::RowChanged, current_);
}

void Dataset::post()
{
    checkActive();
    if (state_ != DatasetState::Insert && state_ != DatasetState::Edit)
        return;
    QVariant *row = rows_.live(size_t(storeIndex(current_)));
    // A missing required value is a refused post like the server's own:
    // the post-error handler sees both.
    try {
        if (checksRequired()) {
            for (const auto &f : fields_) {
                // A value that is null or invalid both count as missing.
                if (f->isRequired() && (row[f->index()].isNull() || !row[f->index()].isValid()))
                    throw DatasetError(QStringLiteral("Campul '%1' trebuie sa aiba o valoare").arg(f->column()));
            }
        }
        ++rowsVersion_; // a read-back writes into the row
        if (state_ == DatasetState::Insert)
            doInsert(row, assigned_);
        else
            doUpdate(row, editBackup_.get(), assigned_);
    } catch (const Error &e) {
        // A stale row is settled before onPostError sees the error; any other failure leaves the
        // row pending in Insert or Edit.
        if (const auto *stale = dynamic_cast<const StaleRowError *>(&e))
            settleStaleRow(*stale);
        if (onPostError)
            onPostError(*this, e);
        throw;
    }
    // Reached only when doInsert or doUpdate returned normally.
    state_ = DatasetState::Browse;
    editBackup_.reset();
    modified_ = false;
    notify(DatasetChange::RowChanged, current_);
    notify(DatasetChange::StateChanged);
    notify(DatasetChange::CurrentChanged, current_); // a new row may have its key now
    if (onAfterPost)
        onAfterPost(*this);
}

int Dataset::eraseCurrentRow()
{
    const int at = current_;
    // The returned position is the visible one, which the callers use for RowRemoved and to choose
    // the next current row.
    rows_.erase(size_t(storeIndex(at)));
    ++rowsVersion_;
    if (filtering())
        rowFilter_.removeShown(at);
    current_ = -2; // forces the current-row event that follows
    return at;
}

void Dataset::dropPendingInsert()
{
    const int at = eraseCurrentRow();
    state_ = DatasetState::Browse;
    modified_ = false;
    notify(DatasetChange::RowRemoved, at);
    notify(DatasetChange::StateChanged);
    // setCurrent clamps: removing the last of 3 rows at position 2 makes row 1 current.
    setCurrent(at, true);
}

void Dataset::settleStaleRow(const StaleRowError &stale)
{
    // Neither the user's values nor what he started from are stored any
    // more: keeping them would only have the next save refused again.
    const bool wasPending = state_ != DatasetState::Browse;
    // When the row still exists on the server, the row from before the edit comes back first and
    // the server's current values are laid over it below.
    if (editBackup_ && !stale.deleted())
        rows_.replace(size_t(storeIndex(current_)), std::move(editBackup_)); // typed values go
    editBackup_.reset();
    state_ = DatasetState::Browse;
    modified_ = false;
    if (stale.deleted()) {
        const int at = eraseCurrentRow();
        notify(DatasetChange::RowRemoved, at);
        if (wasPending)
            notify(DatasetChange::StateChanged);
        setCurrent(at, true);
    } else {
        QVariant *row = rows_.live(size_t(storeIndex(current_)));
        const auto &current = stale.current();
        for (size_t f = 0; f < current.size() && f < fields_.size(); ++f) {
            // Only fields for which the error carries a value are overwritten; entries beyond the
            // field count are ignored.
            if (current[f])
                row[f] = *current[f];
        }
        ++rowsVersion_;
        notify(DatasetChange::RowChanged, current_);
        if (wasPending)
            notify(DatasetChange::StateChanged);
    }
    // Called once the row shows what the server holds, or is gone.
    if (onStaleRow)
        onStaleRow(*this);
}

void Dataset::cancel()
{
    checkActive();
    if (state_ == DatasetState::Insert) {
        dropPendingInsert();
    } else if (state_ == DatasetState::Edit) {
        // The whole row returns to the copy taken by edit, undoing every value set since.
        rows_.replace(size_t(storeIndex(current_)), std::move(editBackup_));
        ++rowsVersion_;
        state_ = DatasetState::Browse;
        modified_ = false;
        notify(DatasetChange::RowChanged, current_);
        notify(DatasetChange::StateChanged);
    }
}

void Dataset::remove()
{
    checkActive();
    // Removing a row not yet stored only drops it; nothing goes to the server.
    if (state_ == DatasetState::Insert) {
        cancel();
        return;
    }
    if (isEmpty())
        throw DatasetError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    checkCanModify();
    // A pending edit is undone first, so doDelete gets the values as stored.
    if (state_ == DatasetState::Edit)
        cancel();
    try {
        doDelete(rows_.live(size_t(storeIndex(current_))));
    } catch (const StaleRowError &stale) {
        // The row is made to match the server, and the error is raised again.
        settleStaleRow(stale);
        throw;
    }
    const int at = eraseCurrentRow();
    notify(DatasetChange::RowRemoved, at);
    try {
        if (onAfterDelete)
            onAfterDelete(*this);
    } catch (...) {
        // The row is gone all the same: a row outside the list must not stay current.
        setCurrent(at, true);
        throw;
    }
    setCurrent(at, true);
}

bool Dataset::hasUnsavedChanges() const
{
    return (state_ == DatasetState::Insert || state_ == DatasetState::Edit) && modified_;
}

// ---- filter -------------------------------------------------------------------

void Dataset::setFilter(const QString &expression)
{
    // A blank expression removes the filter entirely.
    if (expression.trimmed().isEmpty()) {
        filterText_.clear();
        rowFilter_.clear();
    } else {
        QString column, pattern;
        if (!parseFilterExpression(expression, &column, &pattern))
            throw DatasetError(QStringLiteral("Expresie de filtrare gresita: %1").arg(expression));
        // The pattern is kept even while filtering is off; it takes effect only when the dataset
        // is open and filtered.
        field(column); // an unknown field fails here already
        filterText_ = expression;
        rowFilter_.setPattern(column, pattern, filterCaseInsensitive_);
    }
    if (isActive() && filtered_) {
        storeOrDropPending();
        refilter();
    }
}

void Dataset::setFiltered(bool on)
{
    if (on == filtered_)
        return;
    if (isActive()) {
        if (on && rowFilter_.isSet())
            filterField(); // a filter on a field gone since is refused before anything changes
        storeOrDropPending();
    }
    filtered_ = on;
    if (isActive())
        refilter();
}

void Dataset::setFilterCaseInsensitive(bool on)
{
    if (on == filterCaseInsensitive_)
        return;
    filterCaseInsensitive_ = on;
    // The stored text is parsed again, so the new letter-case rule reaches the pattern.
    if (!filterText_.isEmpty())
        setFilter(filterText_);
}

const Field &Dataset::filterField() const
{
    if (const Field *f = findField(rowFilter_.column()))
        return *f;
    throw DatasetError(QStringLiteral("%1: campul '%2' al filtrului nu se afla printre campurile citite")
                           .arg(name_, rowFilter_.column()));
}

void Dataset::applyFilter()
{
    // The filter keeps its last result, which a narrowed pattern re-checks
    // alone; every change to the rows changes rowsVersion_.
    if (!filtering()) {
        // Filtering is off, so every row is shown again.
        rowFilter_.hideAll(); // what it kept of the rows serves when the filter is on again
        return;
    }
    if (!findField(rowFilter_.column()))
        rowFilter_.clearMatches(); // no row shown, and filterField() throws
    rowFilter_.apply(rows_, rowsVersion_, filterField());
}

void Dataset::refilter()
{
    applyFilter();
    notify(DatasetChange::Reset);
    // After a filter change the first visible row becomes current, or -1 when none is left.
    setCurrent(0, true);
}

void Dataset::showNoRows()
{
    // The rows are kept, but none is current, and both ends are reported.
    current_ = -1;
    bof_ = eof_ = true;
    notify(DatasetChange::Reset);
    notify(DatasetChange::CurrentChanged, -1);
}

} // namespace brevant::data
