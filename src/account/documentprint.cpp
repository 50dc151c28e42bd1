#include "account/documentprint.h"

#include "core/error.h"
#include "data/dataset.h"
#include "reports/u_fmxProcedures.h"

namespace brevant::account {

QString reportNameFor(data::Query &reportLookup, const QString &tipDoc)
{
    data::CloseOnExit closeLookup(reportLookup);
    reportLookup.run();
    const QString report = reportLookup.field(QStringLiteral("r_java_service")).asString();
    // An empty name would ask the service for no report and write a nameless
    // file; the supplier has to set the report up first.
    if (report.trimmed().isEmpty())
        throw Error(
            QStringLiteral("Raportul pentru documentele de tip %1 nu este configurat la furnizor.").arg(tipDoc));
    return report;
}

QString reportTypeFor(const QString &documentType)
{
    if (documentType == u"FactCI")
        return QStringLiteral("FactCIM");
    if (documentType == u"Ch_INC")
        return QStringLiteral("Ch_INCM");
    return {};
}

void printDocument(TfmxProcedures &procedures, data::Query &reportLookup, const QDate &dataDoc, const QString &tipDoc,
                   const QString &nrDoc)
{
    const QString report = reportNameFor(reportLookup, tipDoc);
    procedures.printDocNume(dataDoc, tipDoc, nrDoc, false, report, report, QStringLiteral("open"), 1);
}

} // namespace brevant::account
