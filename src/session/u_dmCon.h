#pragma once

#include "data/command.h"
#include "data/connection.h"
#include "data/query.h"
#include "desktop/config.h"

#include <QString>

namespace brevant {

// The session module: the three database connections, the facts of the
// current login and the shared objects that run on the supplier database.
class TdmCon {
public:
    explicit TdmCon(const desktop::Config &config);
    TdmCon(const TdmCon &) = delete;
    TdmCon &operator=(const TdmCon &) = delete;

    // Supplier ERP database: pointed at the chosen supplier at login.
    data::Connection conZul;
    // Central account database.
    data::Connection conZulMob;
    // Same host as conZulMob; never opened.
    data::Connection conZulGen;

    // Session fields; empty until set, never cleared during a run.
    QString glUser; // ERP operator under which this client acts
    QString glUserPass;
    QString glJasIP;       // report service host[:port] from eu.jas_ip
    QString glJasProtocol; // "http" or "https"
    QString glB2B_userEmailAdr;
    QString glB2B_userName;
    QString glB2B_furnizor;
    QString glB2B_cifClient;
    QString glB2B_client; // the firm's partner key at the supplier

    // The supplier's own company record.
    data::Query dsEu;
    data::Field &dsEujas_ip;

    // The ERP operator record of the service identity (outgoing mail settings).
    data::Query dsEmitent;
    data::Field &dsEmitentem_outgoing_email_server;
    data::Field &dsEmitentem_outgoing_email_port;
    data::Field &dsEmitentem_outgoing_email_secure;
    data::Field &dsEmitentem_outgoing_email_user;
    data::Field &dsEmitentem_outgoing_email_psw;
    data::Field &dsEmitentem_email_adr; // the operator's own address: the sender of its mail

    // Whether the supplier database allows a document to be listed; the
    // function's answer is result().
    data::Command o_cl_doc_verif_list;

    // Points conZul at another supplier database; user and password stay.
    void retargetSupplier(const QString &server, int port, const QString &database);

    // The report service scheme for a jas_ip value: "http" when it contains
    // "8080" anywhere, else "https".
    static QString reportProtocolFor(const QString &jasIp);

private:
    void DataModuleCreate();
};

// The one session module of the program.
extern TdmCon *dmCon;

} // namespace brevant
