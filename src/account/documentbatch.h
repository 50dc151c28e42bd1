#pragma once

#include "data/query.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace brevant {
class TfmxProcedures;
}

namespace brevant::account {

// A document of a list: its key.
struct DocumentKey {
    QDate date;
    QString type;
    QString number;
};

// What saving several documents came to: the files written, the documents
// skipped for their type, those that failed with their reason, and whether
// the user stopped it.
struct BatchOutcome {
    QStringList saved;
    QStringList skipped;
    QStringList failed; // "document: reason"
    bool cancelled = false;
    // The closing message for the user.
    QString summary() const;
};

// Told before document `index` (0-based) of `total`; false stops the batch
// there, after the documents done so far.
using BatchProgress = std::function<bool(int index, int total, const DocumentKey &document)>;

// Saves every invoice and receipt of `documents` as a PDF in `folder`, one
// after the other: per document the report lookup and the report service's
// request of "Print doc", the file named from the document's type, number
// and date and written whole. Documents of other types are skipped; one
// that fails is noted with its reason and the others are still saved.
// Nothing is opened. A folder that cannot be written to is refused (an
// error) before any document is asked for.
BatchOutcome saveDocumentPdfs(TfmxProcedures &procedures, data::Query &reportLookup,
                              const std::vector<DocumentKey> &documents, const QString &folder,
                              const BatchProgress &progress = {});

} // namespace brevant::account
