/*
 * Builds the session module: three connections that share one password and SSL setup, the queries
 * and the command that run on the supplier database, and the fixed service identity. Later only
 * conZul's target changes, through retargetSupplier. reportProtocolFor turns the supplier's jas_ip
 * into the report service's scheme.
 */
#include "session/u_dmCon.h"

namespace brevant {

TdmCon *dmCon = nullptr;

namespace {

data::ConnectionSettings settingsFor(const desktop::Config &config, const QString &server, int port,
                                     const QString &database)
{
    // Every connection logs in as the same database user. The config gives its timeouts in seconds
    // and they become milliseconds, so a 30 s statement timeout gives 30000.
    data::ConnectionSettings s;
    s.server = server;
    s.port = port;
    s.database = database;
    s.user = QStringLiteral("zul");
    s.password = config.dbPassword;
    s.connectTimeoutSeconds = 15;
    s.sslMode = config.dbSslMode;
    s.sslRootCert = config.dbSslRootCert;
    s.lockTimeoutMs = config.dbLockTimeoutSeconds * 1000;
    s.statementTimeoutMs = config.dbStatementTimeoutSeconds * 1000;
    return s;
}

} // namespace

// Members initialise in declaration order, so conZul exists before dsEu, dsEmitent and
// o_cl_doc_verif_list bind to it, and each query exists before its fields are added to it.
TdmCon::TdmCon(const desktop::Config &config)
    : conZul(QStringLiteral("conZul"),
             settingsFor(config, config.supplierHost, config.supplierPort, QStringLiteral("zul1"))),
      conZulMob(QStringLiteral("conZulMob"),
                settingsFor(config, config.centralHost, config.centralPort, QStringLiteral("zul_mob"))),
      conZulGen(QStringLiteral("conZulGen"),
                settingsFor(config, config.centralHost, config.centralPort, QStringLiteral("zul_gen"))),
      dsEu(QStringLiteral("dsEu"), conZul, QStringLiteral("select * from eu ;")),
      dsEujas_ip(dsEu.addField(QStringLiteral("jas_ip"), data::FieldType::String)),
      dsEmitent(QStringLiteral("dsEmitent"), conZul,
                QStringLiteral("select * from emitent where emitent = :pEmitent and operator_parola = :pP")),
      dsEmitentem_outgoing_email_server(
          dsEmitent.addField(QStringLiteral("em_outgoing_email_server"), data::FieldType::String, 50)),
      dsEmitentem_outgoing_email_port(
          dsEmitent.addField(QStringLiteral("em_outgoing_email_port"), data::FieldType::Integer)),
      dsEmitentem_outgoing_email_secure(
          dsEmitent.addField(QStringLiteral("em_outgoing_email_secure"), data::FieldType::Boolean).setRequired()),
      dsEmitentem_outgoing_email_user(
          dsEmitent.addField(QStringLiteral("em_outgoing_email_user"), data::FieldType::String, 50)),
      dsEmitentem_outgoing_email_psw(
          dsEmitent.addField(QStringLiteral("em_outgoing_email_psw"), data::FieldType::String, 50)),
      dsEmitentem_email_adr(dsEmitent.addField(QStringLiteral("em_email_adr"), data::FieldType::String, 50)),
      o_cl_doc_verif_list(conZul, QStringLiteral("SELECT o_cl_doc_verif_list(:p_data_doc, :p_tip_doc, :p_nr_doc)"))
{
    DataModuleCreate();
}

void TdmCon::DataModuleCreate()
{
    // The ERP operator this client acts as. sendMailZUL passes this pair as dsEmitent's
    // parameters, and neither is changed again during the run.
    glUser = QStringLiteral("B2B");
    glUserPass = QStringLiteral("k7w405");
}

void TdmCon::retargetSupplier(const QString &server, int port, const QString &database)
{
    // Only the target changes; user, password, SSL and timeouts stay as settingsFor set them at
    // construction.
    conZul.setServer(server);
    conZul.setPort(port);
    conZul.setDatabase(database);
}

QString TdmCon::reportProtocolFor(const QString &jasIp)
{
    // Any occurrence counts: a jas_ip of host:8080 or host:18080 gives http, and a bare host gives
    // https.
    return jasIp.contains(QLatin1String("8080")) ? QStringLiteral("http") : QStringLiteral("https");
}

} // namespace brevant
