#include "widgets/fieldlink.h"

#include "widgets/errorguard.h"

#include <QLineEdit>
#include <QScopedValueRollback>

namespace brevant::widgets {

FieldLink::FieldLink(QLineEdit *edit, data::Dataset &dataset, const QString &field, QObject *parent)
    : QObject(parent), edit_(edit), dataset_(dataset), field_(field)
{
    dataset_.addObserver(this);
    connect(edit_, &QObject::destroyed, this, [this] { edit_ = nullptr; });
    connect(edit_, &QLineEdit::textEdited, this, [this] { textTyped(); });
    connect(edit_, &QLineEdit::editingFinished, this, [this] { guarded([this] { commit(); }); });
    refresh();
}

FieldLink::~FieldLink() { dataset_.removeObserver(this); }

void FieldLink::textTyped()
{
    // Over a closed dataset the box is not bound to anything.
    if (updating_ || !dataset_.isActive())
        return;
    // Set before edit(): the notifications edit() sends must not overwrite what was typed.
    dirty_ = true;
    if (dataset_.state() != data::DatasetState::Browse)
        return;
    if (!guarded([this] { dataset_.edit(); }))
        refresh(); // the row cannot be edited: the typed text goes
}

void FieldLink::commit()
{
    if (!dirty_)
        return;
    data::Field *field = dataset_.findField(field_);
    if (!edit_ || !field || !dataset_.isActive()) {
        dirty_ = false;
        return;
    }
    // Something may have stored the row since the typing started.
    if (dataset_.state() == data::DatasetState::Browse)
        dataset_.edit();
    field->setValue(edit_->text());
    dirty_ = false;
    refresh(); // shows the value as the field keeps it (cut to its size, formatted)
}

void FieldLink::refresh()
{
    if (!edit_)
        return;
    QScopedValueRollback<bool> updating(updating_, true);
    dirty_ = false;
    const data::Field *field = dataset_.findField(field_);
    const QString text = field && dataset_.isActive() && dataset_.currentRow() >= 0 ? field->displayText() : QString();
    if (edit_->text() != text)
        edit_->setText(text);

    const bool fieldReadOnly = field && field->isReadOnly();
    if (fieldReadOnly && !edit_->isReadOnly()) {
        edit_->setReadOnly(true);
        madeReadOnly_ = true;
    } else if (!fieldReadOnly && madeReadOnly_) {
        edit_->setReadOnly(false);
        madeReadOnly_ = false;
    }
}

void FieldLink::datasetChanged(data::DatasetChange change, int row)
{
    if (updating_)
        return;
    if (change == data::DatasetChange::RowChanged && row != dataset_.currentRow())
        return;
    // A closed dataset has nothing typed text could go to.
    if (dirty_ && dataset_.isActive())
        return;
    refresh();
}

} // namespace brevant::widgets
