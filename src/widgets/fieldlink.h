#pragma once

#include "data/dataset.h"

#include <QObject>
#include <QString>

class QLineEdit;

namespace brevant::widgets {

// Binds an edit box to a field of the dataset's current row: the box shows
// the value; typing puts the row in edit (a new row when the dataset is
// empty); the text is written into the field when editing of the box ends
// (focus leaves it or Enter) or on commit(). A read-only field gives a
// read-only box. Dataset changes show the field again, except while the box
// holds typed text not yet written. Over a closed dataset typing changes
// nothing in it. The dataset must outlive the link.
class FieldLink : public QObject, public data::DatasetObserver {
    Q_OBJECT
public:
    FieldLink(QLineEdit *edit, data::Dataset &dataset, const QString &field, QObject *parent = nullptr);
    ~FieldLink() override;

    // Writes pending typed text into the field now; throws when the field
    // refuses it (the caller guards), the typed text then stays.
    void commit();
    // Shows the field's current value again.
    void refresh();

    void datasetChanged(data::DatasetChange change, int row) override;

    // Whether the box holds typed text not yet written into the field.
    bool isDirty() const { return dirty_; }

private:
    void textTyped();
    QLineEdit *edit_;
    data::Dataset &dataset_;
    QString field_;
    bool dirty_ = false;
    bool updating_ = false;
    bool madeReadOnly_ = false; // the box is read-only because of the field, not its owner
};

} // namespace brevant::widgets
