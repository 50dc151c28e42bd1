/*
 * Saves a list of documents as PDF files in one folder and gathers the results into a
 * BatchOutcome, whose summary is the closing message for the user. The folder is checked before
 * any document is requested. For each document, the progress callback may stop the batch, and
 * types with no report type are skipped. The rest go through the shared report lookup and the
 * procedures module's byte print, and the bytes are written whole. A failure in one document is
 * recorded with its reason and the loop goes on, while a Cancelled exception ends the batch as a
 * user stop.
 */
#include "account/documentbatch.h"

#include "account/documentprint.h"
#include "core/error.h"
#include "core/savefile.h"
#include "core/wait.h"
#include "reports/u_fmxProcedures.h"
#include "widgets/userfiles.h"

#include <QDir>
#include <QFileInfo>

namespace brevant::account {

namespace {

QString describe(const DocumentKey &document)
{
    return QStringLiteral("%1 %2 din %3")
        .arg(document.type, document.number, document.date.toString(QStringLiteral("dd.MM.yyyy")));
}

void checkFolder(const QString &folder)
{
    const QFileInfo info(folder);
    const QString shown = QDir::toNativeSeparators(folder);
    // A blank or whitespace-only path is reported as a missing folder, so the writability check
    // only ever sees an existing directory.
    if (folder.trimmed().isEmpty() || !info.isDir())
        throw Error(QStringLiteral("Folderul %1 nu exista.").arg(shown));
    if (!info.isWritable())
        throw Error(QStringLiteral("In folderul %1 nu se poate scrie.").arg(shown));
}

} // namespace

QString BatchOutcome::summary() const
{
    QStringList parts;
    parts << QStringLiteral("Documente salvate: %1.").arg(saved.size());
    if (cancelled)
        parts << QStringLiteral("Salvarea a fost anulata.");
    if (!skipped.isEmpty())
        parts << QStringLiteral("Sarite (se pot salva doar facturi si chitante):\n") + skipped.join(u'\n');
    if (!failed.isEmpty())
        parts << QStringLiteral("Nu s-au putut salva:\n") + failed.join(u'\n');
    return parts.join(QStringLiteral("\n\n"));
}

BatchOutcome saveDocumentPdfs(TfmxProcedures &procedures, data::Query &reportLookup,
                              const std::vector<DocumentKey> &documents, const QString &folder,
                              const BatchProgress &progress)
{
    checkFolder(folder);
    BatchOutcome outcome;
    const int total = int(documents.size());
    for (int i = 0; i < total; ++i) {
        const DocumentKey &document = documents[size_t(i)];
        // The callback is optional and is told before any work on document i, so a false return
        // leaves documents 0 to i-1 handled and i untouched.
        if (progress && !progress(i, total, document)) {
            outcome.cancelled = true;
            break;
        }
        const QString reportType = reportTypeFor(document.type);
        if (reportType.isEmpty()) {
            outcome.skipped << describe(document);
            continue;
        }
        // Two documents with the same type, number and date map to the same path.
        const QString path = QDir(folder).filePath(widgets::safeFileName(
            {document.type, document.number, document.date.toString(Qt::ISODate)}, QStringLiteral(".pdf")));
        QString reason;
        bool stopped = false;
        const bool ok = [&] {
            try {
                // The lookup is shared by all iterations, so its parameter is set anew for each
                // document; reportNameFor closes it again afterwards.
                reportLookup.setParam(QStringLiteral("pTipizat"), reportType);
                const QString report = reportNameFor(reportLookup, document.type);
                const QByteArray pdf =
                    procedures.printDocBytes(document.date, document.type, document.number, false, report);
                // An empty reason means the file was written; otherwise the reason goes into the
                // failed list.
                reason = saveWholeFile(path, pdf);
                return reason.isEmpty();
            } catch (const Cancelled &) {
                stopped = true; // the user stopped the transfer: the rest is not wanted either
            } catch (const Error &e) {
                reason = e.message();
            } catch (const std::exception &e) {
                reason = QString::fromUtf8(e.what());
            }
            // Reached only after one of the catches above, so ok is false whenever reason or
            // stopped was set.
            return false;
        }();
        if (stopped) {
            outcome.cancelled = true;
            break;
        }
        if (ok)
            outcome.saved << path;
        else
            outcome.failed << describe(document) + QStringLiteral(": ") + reason;
    }
    return outcome;
}

} // namespace brevant::account
