#pragma once

#include "data/query.h"

#include <QDate>
#include <QString>

namespace brevant {
class TfmxProcedures;
}

namespace brevant::account {

// Prints one document of the supplier as a PDF that the desktop opens: runs
// `reportLookup`, whose first row names the report in its r_java_service
// column, and has the procedures module print the document under that name
// (file named like the report, opened once, not marked as listed). The
// lookup is closed again on every path. Without a report name the user is
// told that the report for this document type is not configured, and
// neither the service nor the disk is touched.
void printDocument(TfmxProcedures &procedures, data::Query &reportLookup, const QDate &dataDoc, const QString &tipDoc,
                   const QString &nrDoc);

// The report's name that `reportLookup` gives for documents of type
// `tipDoc`, closing the lookup again; raises the same error as
// printDocument when the supplier has none.
QString reportNameFor(data::Query &reportLookup, const QString &tipDoc);

// The report type under which the supplier names the report of a document
// type that can be printed (invoices, receipts); empty for the others.
QString reportTypeFor(const QString &documentType);

} // namespace brevant::account
