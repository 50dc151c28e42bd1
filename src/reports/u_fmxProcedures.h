#pragma once

#include "data/command.h"
#include "reports/ZulWebReportService.h"
#include "reports/mailclient.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>

namespace brevant {

class TdmCon;

// The document operations the screens share: printing a document of the
// chosen supplier through its report web service, mailing a document file
// through the supplier's mail server and recording the sending.
// Created after the session module, on whose supplier connection it works.
class TfmxProcedures {
public:
    explicit TfmxProcedures(TdmCon &con);
    TfmxProcedures(const TfmxProcedures &) = delete;
    TfmxProcedures &operator=(const TfmxProcedures &) = delete;

    // The client of the supplier's report service, reused by every call.
    reports::THTTPRIO HTTPRIOprintDoc;

    // Has the service render a document as PDF, writes it to the home folder
    // as pFileName + ".pdf" (replacing an older one) and applies the shell
    // verb pPrintOpen to it pNrExemplare times. Returns the file's path.
    QString printDocNume(const QDate &pDataDoc, const QString &pTipDoc, const QString &pNrDoc,
                         bool pDaNuMarcheazaListarea, const QString &pRptNume, const QString &pFileName,
                         const QString &pPrintOpen, int pNrExemplare);

    // The same document's PDF bytes, for a caller that files it itself.
    QByteArray printDocBytes(const QDate &pDataDoc, const QString &pTipDoc, const QString &pNrDoc,
                             bool pDaNuMarcheazaListarea, const QString &pRptNume)
    {
        return renderDocument(pDataDoc, pTipDoc, pNrDoc, pDaNuMarcheazaListarea, pRptNume);
    }

    // The same document as Base64 text (lines of 76 characters, CR LF between).
    QString getB64PrintDocNume(const QDate &pDataDoc, const QString &pTipDoc, const QString &pNrDoc,
                               bool pDaNuMarcheazaListarea, const QString &pRptNume);

    // How mail reaches the server: time-outs and the certificate authorities
    // trusted (the system's store unless set otherwise).
    reports::MailClient mailClient;

    // Sends one message through the outgoing mail server configured for the
    // service identity's operator (dsEmitent), the files attached in list order.
    void sendMailZUL(const QString &pSubject, const QString &pBody, const QString &pToEmailAdress,
                     const QStringList &pListaFisiereDeAtasat);

    // Records in the supplier database that a document was mailed to an address.
    data::Command PgSQLInsertDocEmail;
    void InsertDocEmail(const QDate &pDataDoc, const QString &pTipDoc, const QString &pNrDoc, const QString &pEmitent,
                        const QString &pEmailAdr);

private:
    TdmCon &con_;
    QByteArray renderDocument(const QDate &pDataDoc, const QString &pTipDoc, const QString &pNrDoc,
                              bool pDaNuMarcheazaListarea, const QString &pRptNume);
};

// Base64 of `bytes` with CR LF after each 76 characters but the last ones.
QString base64Lines(const QByteArray &bytes);

// The one procedures module of the program.
extern TfmxProcedures *fmxProcedures;

} // namespace brevant
