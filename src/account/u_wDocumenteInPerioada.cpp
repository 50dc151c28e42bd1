/*
 * Lists the firm's documents with the session's chosen partner within a period, prints one of
 * them, and saves several as PDFs. The constructor builds the grid over dsDocInPerioada and sets
 * the default period once. CautaClick fills the list from the two date boxes, so nothing is read
 * until the user searches, and showing the window again keeps the last list. Button1Click prints
 * the grid's current row and SalveazaPdfSelectateClick the selected rows. Both pass
 * dsRaportTipizate to the account printing code along with each document's date, type and number.
 */
#include "account/u_wDocumenteInPerioada.h"
#include "ui_u_wDocumenteInPerioada.h"

#include "account/documentbatch.h"
#include "account/documentprint.h"
#include "core/error.h"
#include "session/header.h"
#include "session/u_dmCon.h"
#include "widgets/errorguard.h"
#include "widgets/gridmenu.h"
#include "widgets/userfiles.h"
#include "widgets/style.h"

namespace brevant {

TwDocumenteInPerioada *wDocumenteInPerioada = nullptr;

using data::FieldType;
using widgets::GridColumn;

TwDocumenteInPerioada::TwDocumenteInPerioada(TdmCon &con, TfmxProcedures &procedures, QWidget *parent)
    : widgets::Form(parent), con_(con), procedures_(procedures),
      dsDocInPerioada(QStringLiteral("dsDocInPerioada"), con_.conZul, QString::fromUtf8(kDocumentsSql)),
      dsDocInPerioadadata_doc(dsDocInPerioada.addField(QStringLiteral("data_doc"), FieldType::Date).setRequired()),
      dsDocInPerioadatip_doc(dsDocInPerioada.addField(QStringLiteral("tip_doc"), FieldType::String, 7).setRequired()),
      dsDocInPerioadanr_doc(dsDocInPerioada.addField(QStringLiteral("nr_doc"), FieldType::String, 15).setRequired()),
      dsDocInPerioadapartener(dsDocInPerioada.addField(QStringLiteral("partener"), FieldType::String, 100)),
      dsDocInPerioadaval_mon(dsDocInPerioada.addField(QStringLiteral("val_mon"), FieldType::Float)),
      dsDocInPerioadamoneda(dsDocInPerioada.addField(QStringLiteral("moneda"), FieldType::String, 3).setRequired()),
      dsDocInPerioadadata_anulare(dsDocInPerioada.addField(QStringLiteral("data_anulare"), FieldType::DateTime)),
      dsRaportTipizate(QStringLiteral("dsRaportTipizate"), con_.conZul,
                       QStringLiteral("select tipizat, r_java_service from raport_tipizate "
                                      "where tipizat = :pTipizat and not discontinued;")),
      dsRaportTipizatetipizat(
          dsRaportTipizate.addField(QStringLiteral("tipizat"), FieldType::String, 20).setRequired()),
      dsRaportTipizater_java_service(dsRaportTipizate.addField(QStringLiteral("r_java_service"), FieldType::String)),
      ui_(std::make_unique<Ui::TwDocumenteInPerioada>())
{
    ui_->setupUi(this);
    session::styleScreenHeader(con_, this, {ui_->Label1}, ui_->LabelFurnizor);
    widgets::setPressedTomato({ui_->Cauta, ui_->Button1});
    // Uses the same format as the period text built for the header label below, so the boxes and
    // the label read alike.
    for (QDateEdit *date : {ui_->DateEdit1, ui_->DateEdit2})
        date->setDisplayFormat(data::dateDisplayFormat());

    LinkGridToDataSourceBindSourceDB1 =
        std::make_unique<widgets::GridLink>(ui_->Grid1, dsDocInPerioada,
                                            std::vector<GridColumn>{
                                                GridColumn::named(QStringLiteral("data_doc"), 100),
                                                GridColumn::named(QStringLiteral("tip_doc"), 90),
                                                GridColumn::named(QStringLiteral("nr_doc"), 150),
                                                GridColumn::named(QStringLiteral("val_mon"), 110),
                                                GridColumn::named(QStringLiteral("moneda"), 80),
                                                GridColumn::named(QStringLiteral("data_anulare"), 100),
                                            });

    // Lets the user select several rows for the PDF action added below.
    LinkGridToDataSourceBindSourceDB1->setMultiSelect(true);
    // The lambda reads both boxes each time it is called, so the description shows the period as
    // it is in them at that moment, the two dates joined by " - ".
    session::describeList(con_, *LinkGridToDataSourceBindSourceDB1, ui_->Label1, [this] {
        const QLocale locale;
        return locale.toString(ui_->DateEdit1->date(), data::dateDisplayFormat()) + QStringLiteral(" - ")
               + locale.toString(ui_->DateEdit2->date(), data::dateDisplayFormat());
    });
    LinkGridToDataSourceBindSourceDB1->menu()->addScreenAction(QStringLiteral("Salveaza PDF-urile selectate..."),
                                                               [this] { SalveazaPdfSelectateClick(); });

    widgets::connectHandler(ui_->Cauta, &QPushButton::clicked, this, &TwDocumenteInPerioada::CautaClick);
    widgets::connectHandler(ui_->Button1, &QPushButton::clicked, this, &TwDocumenteInPerioada::Button1Click);

    // This is the only call, so the period is set to its default once at construction and is kept
    // through hiding and showing.
    FormCreate(QDate::currentDate());
}

TwDocumenteInPerioada::~TwDocumenteInPerioada() = default;

void TwDocumenteInPerioada::FormCreate(const QDate &today)
{
    // For example, on the 17th the period runs from the 1st of that month to the 17th; on the 1st
    // both boxes hold the same day.
    ui_->DateEdit1->setDate(QDate(today.year(), today.month(), 1));
    ui_->DateEdit2->setDate(today);
}

void TwDocumenteInPerioada::CautaClick()
{
    // The period is sent as it stands: a start after the end makes the between test match nothing,
    // and the list comes back empty with no error.
    dsDocInPerioada.setParam(QStringLiteral("pPartener"), con_.glB2B_client);
    dsDocInPerioada.setParam(QStringLiteral("pDataIncep"), ui_->DateEdit1->date());
    dsDocInPerioada.setParam(QStringLiteral("pDataSf"), ui_->DateEdit2->date());
    // This replaces whatever list was shown before.
    dsDocInPerioada.run();
}

void TwDocumenteInPerioada::Button1Click()
{
    // Before a search, or on an empty list, the type reads empty.
    const QString tipDoc = dsDocInPerioadatip_doc.asString();
    // An empty answer means the type has no printable report, and the click ends with the message
    // before anything is queried.
    const QString reportType = account::reportTypeFor(tipDoc);
    if (reportType.isEmpty())
        throw Error(QStringLiteral("Se pot lista doar facturi si chitante..."));
    // This must be set before printDocument, which receives the query with this parameter already
    // in place.
    dsRaportTipizate.setParam(QStringLiteral("pTipizat"), reportType);
    account::printDocument(procedures_, dsRaportTipizate, dsDocInPerioadadata_doc.asDate(), tipDoc,
                           dsDocInPerioadanr_doc.asString());
}

void TwDocumenteInPerioada::SalveazaPdfSelectateClick()
{
    const widgets::DatasetTableModel *model = LinkGridToDataSourceBindSourceDB1->model();
    std::vector<account::DocumentKey> documents;
    for (const int row : LinkGridToDataSourceBindSourceDB1->menu()->selectedRows()) {
        // The grid's row numbers are mapped through the model to the dataset's rows, since the two
        // orders need not match.
        const int at = model->datasetRowAt(row);
        // Each document's date, type and number are read from its dataset row by field index.
        documents.push_back({dsDocInPerioada.value(at, dsDocInPerioadadata_doc.index()).toDate(),
                             dsDocInPerioada.value(at, dsDocInPerioadatip_doc.index()).toString(),
                             dsDocInPerioada.value(at, dsDocInPerioadanr_doc.index()).toString()});
    }
    // This is checked before the folder dialog, so an empty selection never asks for a folder.
    if (documents.empty())
        throw Error(QStringLiteral("Selectati documentele de salvat."));
    const QString folder =
        widgets::chooseFolder(this, QStringLiteral("Salveaza PDF-urile selectate"), widgets::documentsFolder());
    // On an empty path nothing is saved and no summary is shown.
    if (folder.isEmpty())
        return;
    account::BatchOutcome outcome;
    {
        // The progress dialog goes before the closing message shows.
        widgets::WorkProgress progress(this, QStringLiteral("Se salveaza documentele..."), int(documents.size()));
        // The callback gets a zero-based index and hands back to saveDocumentPdfs whatever
        // progress.step returns; with three documents the first step reads "Documentul 1 din 3: "
        // followed by its type and number.
        outcome =
            account::saveDocumentPdfs(procedures_, dsRaportTipizate, documents, folder,
                                      [&progress](int index, int total, const account::DocumentKey &document) {
                                          return progress.step(index, QStringLiteral("Documentul %1 din %2: %3 %4")
                                                                          .arg(index + 1)
                                                                          .arg(total)
                                                                          .arg(document.type, document.number));
                                      });
    }
    widgets::showInfo(outcome.summary());
}

} // namespace brevant
