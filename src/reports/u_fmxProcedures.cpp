#include "reports/u_fmxProcedures.h"

#include "core/error.h"
#include "core/savefile.h"
#include "data/dataset.h"
#include "desktop/desktop.h"
#include "session/u_dmCon.h"

#include <QDir>
#include <QRegularExpression>
#include <QTime>

namespace brevant {

TfmxProcedures *fmxProcedures = nullptr;

namespace {

const QString kServicePath = QStringLiteral("/JavaReportService/ZulWebReportService?WSDL");

// Types whose listing the supplier database must allow; an order only when
// the print marks it as listed.
bool needsListingCheck(const QString &tipDoc, bool marks)
{
    return tipDoc == u"FactCI" || tipDoc == u"AVZ_C" || (tipDoc == u"Cmd_C" && marks);
}

[[noreturn]] void refuseName(const QString &name, const QString &why)
{
    throw Error(QStringLiteral("Numele de fisier \"%1\" nu este permis: %2.").arg(name, why));
}

// The name comes from the supplier's database; it must stay a plain file
// name inside the home folder on every system the program runs on: no folder
// separator, no "..", no character a file system refuses, no device name.
void checkDocumentFileName(const QString &name)
{
    if (name.trimmed().isEmpty())
        refuseName(name, QStringLiteral("este gol"));
    if (name.contains(u'/') || name.contains(u'\\'))
        refuseName(name, QStringLiteral("contine un separator de folder"));
    if (name.contains(QLatin1StringView("..")))
        refuseName(name, QStringLiteral("contine \"..\""));
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c == u'\x7f' || QStringView(u"<>:\"|?*").contains(c))
            refuseName(name, QStringLiteral("contine un caracter nepermis in numele de fisiere"));
    }
    // Windows opens a device for these names, whatever the extension.
    static const QStringList devices = [] {
        QStringList d{QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"), QStringLiteral("NUL")};
        for (int i = 1; i <= 9; ++i)
            d << QStringLiteral("COM%1").arg(i) << QStringLiteral("LPT%1").arg(i);
        return d;
    }();
    if (devices.contains(name.section(u'.', 0, 0).trimmed(), Qt::CaseInsensitive))
        refuseName(name, QStringLiteral("este numele unui dispozitiv"));
}

// The sender of the operator's mail: its own address, else the mail user
// name when that is an address.
QString mailSender(const QString &operatorAddress, const QString &mailUser)
{
    static const QRegularExpression address(QStringLiteral("^[^@\\s]+@[^@\\s]+$"));
    if (!operatorAddress.trimmed().isEmpty())
        return operatorAddress;
    if (address.match(mailUser).hasMatch())
        return mailUser;
    throw Error(QStringLiteral("Adresa expeditorului nu este configurata: em_email_adr este gol, iar Email_user "
                               "nu este o adresa de e-mail."));
}

} // namespace

TfmxProcedures::TfmxProcedures(TdmCon &con)
    : PgSQLInsertDocEmail(con.conZul,
                          QStringLiteral("insert into doc_email (data_doc, tip_doc, nr_doc, emitent, email_adr) "
                                         "values (:pDataDoc, :pTipDoc, :pNrDoc, :pEmitent, :pEmailAdr);")),
      con_(con)
{
}

QString base64Lines(const QByteArray &bytes)
{
    const QByteArray b64 = bytes.toBase64();
    QString text;
    text.reserve(b64.size() + b64.size() / 76 * 2);
    for (qsizetype i = 0; i < b64.size(); i += 76) {
        if (i > 0)
            text += QLatin1StringView("\r\n");
        text += QLatin1StringView(b64.mid(i, 76));
    }
    return text;
}

QByteArray TfmxProcedures::renderDocument(const QDate &pDataDoc, const QString &pTipDoc, const QString &pNrDoc,
                                          bool pDaNuMarcheazaListarea, const QString &pRptNume)
{
    if (needsListingCheck(pTipDoc, pDaNuMarcheazaListarea)) {
        con_.o_cl_doc_verif_list.setParam(QStringLiteral("p_data_doc"), pDataDoc);
        con_.o_cl_doc_verif_list.setParam(QStringLiteral("p_tip_doc"), pTipDoc);
        con_.o_cl_doc_verif_list.setParam(QStringLiteral("p_nr_doc"), pNrDoc);
        con_.o_cl_doc_verif_list.execute();
        const QVariant allowed = con_.o_cl_doc_verif_list.result();
        // Null (no such document) refuses like false.
        if (allowed.typeId() != QMetaType::Bool || !allowed.toBool())
            throw Error(QStringLiteral("(SQL o_cl_doc_verif_list) nu se poate lista."));
    }

    reports::accessClass access;
    access.user = con_.glUser;
    access.password = con_.glUserPass;
    access.dataBase = con_.conZul.settings().database;
    access.fileType = QStringLiteral("pdf");
    access.reportName = pRptNume;

    // The service expects the document's day at noon UTC, whatever the
    // machine's time zone: the date is never converted from local time.
    reports::parametersClass document;
    document.dataDoc = reports::TXSDateTime::fromDateTime(QDateTime(pDataDoc, QTime(12, 0), Qt::UTC));
    document.tipDoc = pTipDoc;
    document.nrDoc = pNrDoc;
    document.marcheazaListare = pDaNuMarcheazaListarea;

    HTTPRIOprintDoc.invokeOptions = {};
    HTTPRIOprintDoc.url = con_.glJasProtocol + QStringLiteral("://") + con_.glJasIP + kServicePath;
    return reports::GetZulWebReport(HTTPRIOprintDoc).printDoc(access, document);
}

QString TfmxProcedures::printDocNume(const QDate &pDataDoc, const QString &pTipDoc, const QString &pNrDoc,
                                     bool pDaNuMarcheazaListarea, const QString &pRptNume, const QString &pFileName,
                                     const QString &pPrintOpen, int pNrExemplare)
{
    // Refused before anything is asked of the database or the service.
    checkDocumentFileName(pFileName);
    const QByteArray pdf = renderDocument(pDataDoc, pTipDoc, pNrDoc, pDaNuMarcheazaListarea, pRptNume);

    const QString path = desktop::homeFolder() + u'/' + pFileName + QStringLiteral(".pdf");
    // Written whole or not at all: a failed write leaves an older file as it was.
    if (const QString error = saveWholeFile(path, pdf); !error.isEmpty())
        throw Error(QStringLiteral("Fisierul %1 nu poate fi scris: %2").arg(QDir::toNativeSeparators(path), error));

    // What the shell makes of each request is its own matter.
    for (int i = 0; i < pNrExemplare; ++i)
        desktop::applyShellVerb(pPrintOpen, path);
    return path;
}

QString TfmxProcedures::getB64PrintDocNume(const QDate &pDataDoc, const QString &pTipDoc, const QString &pNrDoc,
                                           bool pDaNuMarcheazaListarea, const QString &pRptNume)
{
    return base64Lines(renderDocument(pDataDoc, pTipDoc, pNrDoc, pDaNuMarcheazaListarea, pRptNume));
}

void TfmxProcedures::sendMailZUL(const QString &pSubject, const QString &pBody, const QString &pToEmailAdress,
                                 const QStringList &pListaFisiereDeAtasat)
{
    // The settings are read anew for every message.
    reports::MailServer server;
    QString sender;
    {
        data::Query &emitent = con_.dsEmitent;
        emitent.close();
        emitent.setParam(QStringLiteral("pEmitent"), con_.glUser);
        emitent.setParam(QStringLiteral("pP"), con_.glUserPass);
        const data::CloseOnExit closeEmitent(emitent);
        emitent.open();
        // Without an operator row every column reads as null.
        if (con_.dsEmitentem_outgoing_email_server.isNull())
            throw Error(QStringLiteral("Email_server - neconfigurat"));
        if (con_.dsEmitentem_outgoing_email_port.isNull())
            throw Error(QStringLiteral("Email_port - neconfigurat"));
        if (con_.dsEmitentem_outgoing_email_user.isNull())
            throw Error(QStringLiteral("Email_user - neconfigurat"));
        server.host = con_.dsEmitentem_outgoing_email_server.asString();
        server.port = int(con_.dsEmitentem_outgoing_email_port.asInteger());
        server.requireTls = con_.dsEmitentem_outgoing_email_secure.asBoolean();
        server.user = con_.dsEmitentem_outgoing_email_user.asString();
        server.password = con_.dsEmitentem_outgoing_email_psw.asString(); // null: empty
        sender = mailSender(con_.dsEmitentem_email_adr.asString(), server.user);
    }

    reports::MailMessage message;
    message.from = sender;
    message.to = pToEmailAdress;
    message.subject = pSubject;
    message.body = pBody;
    message.attachments = pListaFisiereDeAtasat;
    mailClient.send(server, message);
}

void TfmxProcedures::InsertDocEmail(const QDate &pDataDoc, const QString &pTipDoc, const QString &pNrDoc,
                                    const QString &pEmitent, const QString &pEmailAdr)
{
    PgSQLInsertDocEmail.setParam(QStringLiteral("pDataDoc"), pDataDoc);
    PgSQLInsertDocEmail.setParam(QStringLiteral("pTipDoc"), pTipDoc);
    PgSQLInsertDocEmail.setParam(QStringLiteral("pNrDoc"), pNrDoc);
    PgSQLInsertDocEmail.setParam(QStringLiteral("pEmitent"), pEmitent);
    PgSQLInsertDocEmail.setParam(QStringLiteral("pEmailAdr"), pEmailAdr);
    PgSQLInsertDocEmail.execute();
}

} // namespace brevant
