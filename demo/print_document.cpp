// A step of the demo: prints one document of the first demo supplier through
// the program's procedures module, with the arguments the documents-in-period
// screen passes for its selected row, and writes the path of the PDF to
// standard output. The session is set as a login with that supplier sets it.
//
//   brevant_demo_print TIP_DOC NR_DOC        (FactCI F1002, Ch_INC C0501, ...)
//
// The databases are found through the program's configuration (the demo's
// environment); the PDF goes to the home folder, and nothing is opened.
#include "app/program.h"
#include "core/error.h"
#include "data/query.h"
#include "reports/u_fmxProcedures.h"
#include "session/u_dmCon.h"
#include "widgets/application.h"
#include "widgets/errorguard.h"

#include <cstdio>

using namespace brevant;

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen"); // the program's windows are created, never shown
    widgets::Application app(argc, argv);
    widgets::setErrorSink([](const QString &message) { std::fprintf(stderr, "demo-print: %s\n", qPrintable(message)); });
    if (argc != 3) {
        widgets::showError(QStringLiteral("usage: brevant_demo_print TIP_DOC NR_DOC"));
        return 2;
    }
    const QString tipDoc = QString::fromLocal8Bit(argv[1]);
    const QString nrDoc = QString::fromLocal8Bit(argv[2]);

    const bool printed = widgets::guarded([&] {
        const desktop::Config config = desktop::Config::load();
        Program program(config);
        dmCon->retargetSupplier(config.supplierHost, config.supplierPort, QStringLiteral("zul1"));
        dmCon->dsEu.run();
        dmCon->glJasIP = dmCon->dsEujas_ip.asString();
        dmCon->glJasProtocol = TdmCon::reportProtocolFor(dmCon->glJasIP);

        data::Query doc(QStringLiteral("dsDoc"), dmCon->conZul,
                        QStringLiteral("select data_doc from doc where tip_doc = :pTipDoc and nr_doc = :pNrDoc"));
        data::Field &dataDoc = doc.addField(QStringLiteral("data_doc"), data::FieldType::Date);
        doc.setParam(QStringLiteral("pTipDoc"), tipDoc);
        doc.setParam(QStringLiteral("pNrDoc"), nrDoc);
        doc.open();
        if (doc.isEmpty())
            throw Error(QStringLiteral("Documentul %1 %2 nu exista").arg(tipDoc, nrDoc));

        data::Query report(QStringLiteral("dsRaportTipizate"), dmCon->conZul,
                           QStringLiteral("select r_java_service from raport_tipizate "
                                          "where tipizat = :pTipizat and not discontinued"));
        data::Field &reportName = report.addField(QStringLiteral("r_java_service"), data::FieldType::String);
        report.setParam(QStringLiteral("pTipizat"), tipDoc == u"FactCI" ? QStringLiteral("FactCIM") : QStringLiteral("Ch_INCM"));
        report.open();

        const QString path = fmxProcedures->printDocNume(dataDoc.asDate(), tipDoc, nrDoc, false, reportName.asString(),
                                                         reportName.asString(), QStringLiteral("open"), 0);
        std::printf("%s\n", qPrintable(path));
    });
    return printed ? 0 : 1;
}
