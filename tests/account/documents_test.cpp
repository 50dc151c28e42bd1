// "Documente in perioada" offscreen against supplier database zul1 and a
// stand-in report service.
#include "account/statements_fixture.h"
#include "account/u_wDocumenteInPerioada.h"
#include "account/documentbatch.h"
#include "support/cancelling_wait.h"
#include "core/error.h"
#include "data/field.h"
#include "widgets/errorguard.h"
#include "widgets/gridmenu.h"
#include "widgets/userfiles.h"

#include <QAction>
#include <QDateEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QLabel>
#include <QPushButton>

using namespace brevant;
using test::execSql;

namespace {

const QString kOnlyInvoicesAndReceipts = QStringLiteral("Se pot lista doar facturi si chitante...");

class DocumentsTest : public test::StatementsFixture {
protected:
    void SetUp() override
    {
        StatementsFixture::SetUp();
        // The firm's documents of October 2021 and around it; only the nine
        // admitted types of the firm, from the 1st to the 31st, are listed.
        addDoc("'2021-09-30'", "FactCI", "F0930", "val_mon", "10");
        addDoc("'2021-10-01'", "FactCI", "F1001", "val_mon, listare_permisa", "1500.25, true");
        addDoc("'2021-10-12'", "Ch_INC", "C1012", "val_mon", "750");
        addDoc("'2021-10-12'", "BO_PL", "B1012", "val_mon, data_anulare", "400, '2021-10-14 10:30'");
        addDoc("'2021-10-12'", "AVZ_C", "A1012", "val_mon", "320");
        addDoc("'2021-10-15'", "Cmd_C", "M1015", "val_mon", "410");
        addDoc("'2021-10-20'", "FactCI", "F1020", "val_mon, moneda, curs, listare_permisa", "200, 'EUR', 4.9, true");
        addDoc("'2021-10-20'", "FactCI", "F1021", "val_mon", "99", kOther);
        for (const char *tip : {"Ch_PL", "OP_INC", "OP_PL", "CardINC", "CardPL", "BO_INC"})
            addDoc("'2021-10-25'", tip, QStringLiteral("N-%1").arg(QLatin1String(tip)), "val_mon", "1");
        addDoc("'2021-10-31'", "BO_PL", "B1031", "val_mon", "60");
        addDoc("'2021-11-01'", "FactCI", "F1101", "val_mon", "11");

        screen = std::make_unique<TwDocumenteInPerioada>(*con, *procedures);
        grid = screen->findChild<QTableView *>(QStringLiteral("Grid1"));
        from = screen->findChild<QDateEdit *>(QStringLiteral("DateEdit1"));
        to = screen->findChild<QDateEdit *>(QStringLiteral("DateEdit2"));
        cauta = screen->findChild<QPushButton *>(QStringLiteral("Cauta"));
        print = screen->findChild<QPushButton *>(QStringLiteral("Button1"));
        // A fatal failure here skips the test body in googletest, so the tests below can use these
        // pointers without checking them again.
        ASSERT_TRUE(grid && from && to && cauta && print);
        screen->show();
        // Lets the events posted by show() be handled before any test reads positions or sizes.
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        // Destroys the screen before the base TearDown runs, so it never outlives the connection
        // and procedures it was built on.
        screen.reset();
        StatementsFixture::TearDown();
    }

    // Only the click reads from the database: setting the two dates alone leaves the list as it
    // was, as the second test relies on.
    void search(const QDate &start, const QDate &end)
    {
        from->setDate(start);
        to->setDate(end);
        cauta->click();
    }
    void october() { search(QDate(2021, 10, 1), QDate(2021, 10, 31)); }
    // Selects the row of document number `nr`.
    void select(const QString &nr)
    {
        // Column 2 is nr_doc; rowWith gives a negative row when no row holds the number, which
        // fails the test with that number.
        const int row = rowWith(grid, 2, nr);
        ASSERT_GE(row, 0) << nr.toStdString();
        grid->selectRow(row);
    }
    // Expected dates go through the same display formatting as the grid, so the comparisons do not
    // depend on a fixed date format.
    QString date(const QDate &d) const { return data::displayText(data::FieldType::Date, d); }

    std::unique_ptr<TwDocumenteInPerioada> screen;
    QTableView *grid = nullptr;
    QDateEdit *from = nullptr;
    QDateEdit *to = nullptr;
    QPushButton *cauta = nullptr;
    QPushButton *print = nullptr;
};

// If the window is built just before midnight, `to` may already be the day before. The start is
// derived from `to`, not from `now`: with to = 2024-03-31, from must be 2024-03-01.
TEST_F(DocumentsTest, DesignedWindowWithThePeriodFromTheFirstOfTheMonthToToday)
{
    const QDate now = QDate::currentDate();
    // Made just before midnight, the window may hold the day before.
    EXPECT_TRUE(to->date() == now || to->date() == now.addDays(-1)) << to->date().toString().toStdString();
    EXPECT_EQ(from->date(), QDate(to->date().year(), to->date().month(), 1));
    EXPECT_TRUE(from->displayFormat().contains(QLatin1String("yyyy")));
    EXPECT_FALSE(from->displayFormat().contains(u'H')) << "a date without time";

    EXPECT_EQ(screen->windowTitle(), "wDocumenteInPerioada");
    EXPECT_EQ(screen->size(), QSize(680, 501));
    auto *band = screen->findChild<QWidget *>(QStringLiteral("Layout1"));
    ASSERT_TRUE(band);
    EXPECT_EQ(band->geometry(), QRect(0, 0, 680, 81));
    EXPECT_EQ(grid->mapTo(screen.get(), QPoint(0, 0)), QPoint(0, 81)) << "the list fills the rest";
    auto *title = screen->findChild<QLabel *>(QStringLiteral("Label1"));
    auto *supplier = screen->findChild<QLabel *>(QStringLiteral("LabelFurnizor"));
    ASSERT_TRUE(title && supplier);
    EXPECT_EQ(title->text(), "Documente in perioada");
    EXPECT_EQ(title->palette().color(QPalette::WindowText), QColor(0xFF, 0x63, 0x47));
    EXPECT_EQ(supplier->text(), QStringLiteral("Alfa Distribuție"));
    EXPECT_EQ(supplier->geometry(), QRect(253, 8, 419, 22));
    EXPECT_EQ(print->text(), "Print doc");
    EXPECT_EQ(print->geometry(), QRect(576, 32, 90, 44));
    EXPECT_EQ(cauta->text(), "Cauta");
    EXPECT_EQ(cauta->x(), 448);
    EXPECT_EQ(from->x(), 112);
    EXPECT_EQ(to->x(), 328);
    EXPECT_EQ(screen->findChild<QLabel *>(QStringLiteral("Label2"))->text(), "Data inceput");
    EXPECT_EQ(screen->findChild<QLabel *>(QStringLiteral("Label3"))->text(), "Data sfarsit");
    // Each header is given as "field:width" in pixels, in column order.
    EXPECT_EQ(headers(grid), (QStringList{"data_doc:100", "tip_doc:90", "nr_doc:150", "val_mon:110", "moneda:80",
                                          "data_anulare:100"}));
    EXPECT_TRUE(grid->showGrid());
    EXPECT_EQ(grid->model()->rowCount(), 0) << "nothing is read before Cauta";

    // The label's right() is x + width - 1. At 680 wide, 253 + 419 - 1 = 671 = 680 - 8 - 1. After
    // resizing to 880, the label must stretch so that its right() is 871, keeping the 8-pixel
    // margin.
    screen->resize(880, 501);
    EXPECT_EQ(supplier->geometry().right(), 880 - 8 - 1) << "the supplier keeps to the right edge";
}

TEST_F(DocumentsTest, CautaListsTheAdmittedDocumentsOfThePeriodWithBothEndsIncluded)
{
    october();
    ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    const QString oct12 = date(QDate(2021, 10, 12)), oct25 = date(QDate(2021, 10, 25));
    // Rows come ordered by date, then by document type. On the 12th, BO_PL comes before Ch_INC,
    // and the six types of the 25th follow the same order. AVZ_C, Cmd_C, the other firm's F1021,
    // F0930 of September and F1101 of November are absent, which leaves 11 rows. LEI appears where
    // no currency was given. The last column is empty except for the cancelled B1012, whose
    // cancellation shows as a date-time.
    EXPECT_EQ(rows(grid),
              (QStringList{
                  date(QDate(2021, 10, 1)) + "|FactCI|F1001|" + data::formatGeneral(1500.25) + "|LEI|",
                  oct12 + "|BO_PL|B1012|400|LEI|"
                      + data::displayText(data::FieldType::DateTime, QDateTime(QDate(2021, 10, 14), QTime(10, 30))),
                  oct12 + "|Ch_INC|C1012|750|LEI|",
                  date(QDate(2021, 10, 20)) + "|FactCI|F1020|200|EUR|",
                  oct25 + "|BO_INC|N-BO_INC|1|LEI|",
                  oct25 + "|CardINC|N-CardINC|1|LEI|",
                  oct25 + "|CardPL|N-CardPL|1|LEI|",
                  oct25 + "|Ch_PL|N-Ch_PL|1|LEI|",
                  oct25 + "|OP_INC|N-OP_INC|1|LEI|",
                  oct25 + "|OP_PL|N-OP_PL|1|LEI|",
                  date(QDate(2021, 10, 31)) + "|BO_PL|B1031|60|LEI|",
              }));
    auto *model = grid->model();
    // Column 3 (val_mon) cannot be edited in place.
    EXPECT_FALSE(model->flags(model->index(0, 3)) & Qt::ItemIsEditable);

    // Closing and showing again keeps the period, the list and the row;
    // only Cauta reads anew.
    select(QStringLiteral("F1020"));
    // F1002 falls inside the period but is inserted only after the listing. The count stays at 11
    // until Cauta is clicked again, then becomes 12.
    addDoc("'2021-10-02'", "FactCI", "F1002");
    screen->close();
    screen->show();
    EXPECT_EQ(from->date(), QDate(2021, 10, 1));
    EXPECT_EQ(model->rowCount(), 11);
    // The dataset's current record is still the one selected before the screen was closed.
    EXPECT_EQ(screen->dsDocInPerioadanr_doc.asString(), "F1020");
    cauta->click();
    EXPECT_EQ(model->rowCount(), 12);

    // Each period is searched in turn with the numbers expected in order. Both ends count, so 31
    // Oct to 1 Nov holds B1031 and F1101. A start after the end, or a year with no documents,
    // gives an empty list and no error.
    const struct {
        QDate start, end;
        QStringList numbers;
    } periods[] = {
        {QDate(2021, 10, 31), QDate(2021, 11, 1), {"B1031", "F1101"}},
        {QDate(2021, 10, 2), QDate(2021, 10, 2), {"F1002"}},
        {QDate(2021, 10, 31), QDate(2021, 10, 1), {}}, // a start after the end
        {QDate(2020, 1, 1), QDate(2020, 12, 31), {}},
    };
    for (const auto &p : periods) {
        SCOPED_TRACE(p.start.toString(Qt::ISODate).toStdString());
        search(p.start, p.end);
        QStringList numbers;
        for (int r = 0; r < model->rowCount(); ++r)
            numbers << cell(grid, r, 2);
        EXPECT_EQ(numbers, p.numbers);
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(DocumentsTest, PrintDocRefusesAllButInvoicesAndReceiptsWithoutLookingUpAReport)
{
    // DatasetSpy counts the resets of the report lookup dataset, so the test can show the refusal
    // comes before any report is looked up.
    test::DatasetSpy lookup(screen->dsRaportTipizate);
    print->click(); // before any search
    search(QDate(2020, 1, 1), QDate(2020, 1, 31));
    print->click(); // on an empty list
    // Both the list with no search yet and the empty list give the same refusal, once per click.
    EXPECT_EQ(errors, (QStringList{kOnlyInvoicesAndReceipts, kOnlyInvoicesAndReceipts}));

    october();
    // Covers every admitted type other than FactCI and Ch_INC. BO_PL is tested through B1031.
    for (const char *nr : {"N-Ch_PL", "N-OP_INC", "N-OP_PL", "N-CardINC", "N-CardPL", "N-BO_INC", "B1031"}) {
        SCOPED_TRACE(nr);
        errors.clear();
        select(QString::fromLatin1(nr));
        print->click();
        EXPECT_EQ(errors, QStringList{kOnlyInvoicesAndReceipts});
    }
    EXPECT_EQ(lookup.resets, 0) << "no report was looked up";
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(homeFiles().isEmpty());
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(DocumentsTest, PrintsTheSelectedInvoiceOrReceiptWithTheActiveReportOfItsType)
{
    // Old and undecided versions of a report come first and are never used.
    setReports(QStringLiteral("('FactCIM', 'FacturaVeche', true), ('FactCIM', 'FacturaNedecisa', null), "
                              "('Ch_INCM', 'ChitantaVeche', true), ('FactCIM', 'FacturaB2B', false), "
                              "('Ch_INCM', 'ChitantaB2B', false)"));
    // Reports are looked up under the document type plus "M" (FactCI becomes FactCIM). Only the
    // row whose flag is false is used.
    october();
    const struct {
        const char *nr;
        const char *asked;
        const char *file;
    } prints[] = {
        {"F1020", "FacturaB2B|2021-10-20T12:00:00.000Z|FactCI|F1020|false", "FacturaB2B.pdf"},
        {"C1012", "ChitantaB2B|2021-10-12T12:00:00.000Z|Ch_INC|C1012|false", "ChitantaB2B.pdf"},
    };
    for (const auto &p : prints) {
        SCOPED_TRACE(p.nr);
        opened.clear();
        select(QString::fromLatin1(p.nr));
        print->click();
        ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
        // The request reads report|document date at 12:00 UTC|type|number|false. For F1020 this
        // gives FacturaB2B|2021-10-20T12:00:00.000Z|FactCI|F1020|false.
        EXPECT_EQ(lastDocumentAsked(), p.asked);
        // The PDF is written to the home folder under the report's name and then opened. `opened`
        // records "open <path>" for each file opened.
        EXPECT_EQ(opened, QStringList{"open " + homeFile(QString::fromLatin1(p.file))});
        EXPECT_FALSE(screen->dsRaportTipizate.isActive()) << "the lookup is open only while printing";
    }
    // Each print leaves its file in the home folder: one file per report.
    EXPECT_EQ(homeFiles(), (QStringList{"ChitantaB2B.pdf", "FacturaB2B.pdf"}));
}

TEST_F(DocumentsTest, APrintThatCannotBeMadeSaysWhyAndLeavesTheScreenAsItWas)
{
    october();
    select(QStringLiteral("F1020"));
    const QStringList listed = rows(grid);
    // Snapshot check run after each failed print. The list, the current record, the grid selection
    // matching the dataset's current row, the period, and the closed lookup must all be as they
    // were before the click.
    auto unchanged = [&] {
        EXPECT_EQ(rows(grid), listed);
        EXPECT_EQ(screen->dsDocInPerioadanr_doc.asString(), "F1020");
        EXPECT_EQ(grid->selectionModel()->selectedRows().value(0).row(), screen->dsDocInPerioada.currentRow());
        EXPECT_EQ(from->date(), QDate(2021, 10, 1));
        EXPECT_EQ(to->date(), QDate(2021, 10, 31));
        EXPECT_FALSE(screen->dsRaportTipizate.isActive());
    };

    // Only old or undecided versions of the invoice report, none of the receipt's.
    setReports(QStringLiteral("('FactCIM', 'FacturaVeche', true), ('FactCIM', 'FacturaNedecisa', null)"));
    // F1020 has only report rows flagged true or null, so it is refused. C1012 is refused next
    // because there is no Ch_INCM row at all.
    print->click();
    select(QStringLiteral("C1012"));
    print->click();
    EXPECT_EQ(errors, (QStringList{"Raportul pentru documentele de tip FactCI nu este configurat la furnizor.",
                                   "Raportul pentru documentele de tip Ch_INC nu este configurat la furnizor."}));
    EXPECT_TRUE(server.requests().isEmpty()) << "no report without a name is asked for";
    EXPECT_TRUE(homeFiles().isEmpty()) << "no nameless file is written";

    // A report row without a name is no report either.
    errors.clear();
    // A row with the right flag but a null name is treated as no report.
    setReports(QStringLiteral("('FactCIM', null, false)"));
    select(QStringLiteral("F1020"));
    print->click();
    EXPECT_EQ(errors, QStringList{"Raportul pentru documentele de tip FactCI nu este configurat la furnizor."});
    unchanged();

    // The service's refusal reaches the user as it is.
    errors.clear();
    setReports(QStringLiteral("('FactCIM', 'FacturaB2B', false)"));
    // The next answer is an HTTP 500 with a SOAP fault. Only the faultstring reaches the user.
    server.reply(500, test::soapEnvelope("<S:Fault><faultcode>S:Server</faultcode>"
                                         "<faultstring>Raport inexistent</faultstring></S:Fault>"));
    print->click();
    EXPECT_EQ(errors, QStringList{"Raport inexistent"});
    // The faulted request counts as the one request made so far.
    EXPECT_EQ(server.requests().size(), 1);
    unchanged();

    // So does the database's refusal to list the invoice.
    errors.clear();
    // With listare_permisa false, the database procedure refuses the document and its message is
    // shown unchanged.
    execSql(
        kDb,
        QStringLiteral("update doc set listare_permisa = false where nr_doc = 'F1020' and partener = '%1'").arg(kFirm));
    print->click();
    EXPECT_EQ(errors, QStringList{"(SQL o_cl_doc_verif_list) nu se poate lista."});
    // Still one request: the database check runs before the service is asked, so a refused
    // document causes no request and writes no file.
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_TRUE(homeFiles().isEmpty());
    EXPECT_TRUE(opened.isEmpty());
    unchanged();
}

} // namespace

// Several documents to PDF at once, through the grid's menu.
class DocumentBatchTest : public DocumentsTest {
protected:
    // Both invoice and receipt reports are set up. The folder dialog is replaced by a function
    // that returns `folderAnswer`, and information messages are captured in `infos`.
    void SetUp() override
    {
        DocumentsTest::SetUp();
        setReports(QStringLiteral("('FactCIM', 'FacturaB2B', false), ('Ch_INCM', 'ChitantaB2B', false)"));
        // The setters return the previous handler. TearDown restores these handlers in the reverse
        // order they were set.
        oldChooser =
            widgets::setFileChooser({{}, [this](QWidget *, const QString &, const QString &) { return folderAnswer; }});
        oldInfo = widgets::setInfoSink([this](const QString &message) { infos << message; });
        ASSERT_TRUE(folder.isValid());
        // By default the dialog "chooses" the temporary folder. Tests set `folderAnswer` to a
        // missing path or to empty to act out other answers.
        folderAnswer = folder.path();
    }
    void TearDown() override
    {
        widgets::setInfoSink(oldInfo);
        widgets::setFileChooser(oldChooser);
        DocumentsTest::TearDown();
    }
    // Selects the rows of these document numbers, as Ctrl+click does.
    void selectAll(const QStringList &numbers)
    {
        // Each setCurrentIndex call adds a whole row to the selection and makes it current. The
        // last number given ends up as the current record, as with Ctrl+click.
        grid->clearSelection();
        for (const QString &nr : numbers) {
            const int row = rowWith(grid, 2, nr);
            ASSERT_GE(row, 0) << nr.toStdString();
            grid->selectionModel()->setCurrentIndex(grid->model()->index(row, 0),
                                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    // Finds the save action in the grid's context menu by its text. Gives nullptr when the menu
    // has no such entry.
    QAction *saveAction() const
    {
        for (QAction *action : screen->LinkGridToDataSourceBindSourceDB1->menu()->menu()->actions())
            if (action->text() == u"Salveaza PDF-urile selectate...")
                return action;
        return nullptr;
    }
    // Hidden files are listed too, so a hidden leftover in the folder would also make a test fail.
    QStringList folderFiles() const { return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden); }

    // Removed with its contents when the fixture is destroyed.
    QTemporaryDir folder;
    QString folderAnswer;
    QStringList infos;
    widgets::FileChooser oldChooser;
    widgets::ErrorSink oldInfo;
};

TEST_F(DocumentBatchTest, SavesTheSelectedInvoicesAndReceiptsAndNamesTheSkippedOnes)
{
    october();
    EXPECT_EQ(grid->selectionMode(), QAbstractItemView::ExtendedSelection);
    // B1012 is BO_PL, so it cannot be saved. The three others are an invoice, a receipt and
    // another invoice.
    selectAll({"F1001", "B1012", "C1012", "F1020"});
    EXPECT_EQ(screen->dsDocInPerioadanr_doc.asString(), "F1020") << "the last clicked is current";
    ASSERT_TRUE(saveAction());
    saveAction()->trigger();
    ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    // Files are named type_number_date.pdf with an ISO date: F1020 of 20 Oct 2021 becomes
    // FactCI_F1020_2021-10-20.pdf.
    EXPECT_EQ(folderFiles(), (QStringList{"Ch_INC_C1012_2021-10-12.pdf", "FactCI_F1001_2021-10-01.pdf",
                                          "FactCI_F1020_2021-10-20.pdf"}));
    QFile pdf(folder.filePath("FactCI_F1020_2021-10-20.pdf"));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_EQ(pdf.readAll(), "%PDF-1.4 test");
    // The same request as "Print doc": report by type, not marked as listed.
    EXPECT_EQ(lastDocumentAsked(), "FacturaB2B|2021-10-20T12:00:00.000Z|FactCI|F1020|false");
    EXPECT_TRUE(opened.isEmpty()) << "nothing is opened";
    EXPECT_TRUE(homeFiles().isEmpty());
    ASSERT_EQ(infos.size(), 1);
    // The single summary message gives the count saved. It names each skipped row as "type number
    // din dd.MM.yyyy" and has no failure part when nothing failed.
    EXPECT_TRUE(infos[0].startsWith("Documente salvate: 3.")) << infos[0].toStdString();
    EXPECT_TRUE(infos[0].contains("BO_PL B1012 din 12.10.2021")) << infos[0].toStdString();
    EXPECT_FALSE(infos[0].contains("Nu s-au putut salva"));

    // Print doc still prints the current row alone, to the home folder.
    print->click();
    // The batch did not move the current record, so Print doc prints F1020 with its invoice
    // report.
    EXPECT_EQ(homeFiles(), QStringList{"FacturaB2B.pdf"});
}

TEST_F(DocumentBatchTest, AFailingDocumentIsListedWithItsReasonAndTheOthersAreSaved)
{
    // F0930 may not be listed; F1101's report is missing for no type: it prints.
    const std::vector<account::DocumentKey> documents{
        {QDate(2021, 10, 1), "FactCI", "F1001"},
        {QDate(2021, 9, 30), "FactCI", "F0930"},
        {QDate(2021, 10, 12), "Ch_INC", "C1012"},
    };
    // The batch is called directly, without the menu or the dialog. F0930 is refused by the
    // database check. F1001 and C1012 are saved, and the lookup dataset is closed again
    // afterwards.
    const account::BatchOutcome outcome =
        account::saveDocumentPdfs(*procedures, screen->dsRaportTipizate, documents, folder.path());
    EXPECT_EQ(outcome.saved.size(), 2);
    // Each failure reads "type number din dd.MM.yyyy: reason", with the database message as the
    // reason.
    EXPECT_EQ(outcome.failed, QStringList{"FactCI F0930 din 30.09.2021: (SQL o_cl_doc_verif_list) nu se poate lista."});
    EXPECT_FALSE(screen->dsRaportTipizate.isActive()) << "the lookup is closed again";
    EXPECT_EQ(folderFiles().size(), 2);

    // The service fails for every document: each says why, none is written.
    QTemporaryDir other;
    // An HTML error page instead of a SOAP answer makes every document fail. Each failure gets its
    // own entry, and the second folder stays empty.
    server.reply(500, "<html>oops</html>", "text/html");
    const account::BatchOutcome down =
        account::saveDocumentPdfs(*procedures, screen->dsRaportTipizate, documents, other.path());
    EXPECT_TRUE(down.saved.isEmpty());
    EXPECT_EQ(down.failed.size(), 3);
    EXPECT_TRUE(QDir(other.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(DocumentBatchTest, CancelStopsAfterTheCurrentDocumentAndABadFolderAsksNothing)
{
    const std::vector<account::DocumentKey> documents{
        {QDate(2021, 10, 1), "FactCI", "F1001"},
        {QDate(2021, 10, 12), "Ch_INC", "C1012"},
        {QDate(2021, 10, 20), "FactCI", "F1020"},
    };
    QStringList told;
    // The callback gets a zero-based index, the total and the key before each document. Returning
    // false stops the batch.
    const account::BatchOutcome outcome =
        account::saveDocumentPdfs(*procedures, screen->dsRaportTipizate, documents, folder.path(),
                                  [&](int index, int total, const account::DocumentKey &document) {
                                      told << QStringLiteral("%1/%2 %3").arg(index + 1).arg(total).arg(document.number);
                                      // Index 0 returns true, so F1001 is saved. Index 1 gives 1 <
                                      // 1, which is false, so the batch stops before C1012. That
                                      // leaves two calls and one file.
                                      return index < 1;
                                  });
    EXPECT_EQ(told, (QStringList{"1/3 F1001", "2/3 C1012"}));
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_EQ(folderFiles(), QStringList{"FactCI_F1001_2021-10-01.pdf"});
    EXPECT_TRUE(outcome.summary().contains("anulata"));

    // A missing folder throws Error before any document is requested, so the request count stays
    // the same.
    const qsizetype asked = server.requests().size();
    EXPECT_THROW(
        account::saveDocumentPdfs(*procedures, screen->dsRaportTipizate, documents, folder.filePath("nu-exista")),
        Error);
    EXPECT_EQ(server.requests().size(), asked);

    // Through the menu: a bad folder is the message; no selection says so; a cancelled dialog does nothing.
    october();
    selectAll({"F1001"});
    folderAnswer = folder.filePath("nu-exista");
    saveAction()->trigger();
    folderAnswer.clear();
    saveAction()->trigger();
    grid->clearSelection();
    saveAction()->trigger();
    EXPECT_EQ(errors,
              (QStringList{
                  QStringLiteral("Folderul %1 nu exista.").arg(QDir::toNativeSeparators(folder.filePath("nu-exista"))),
                  "Selectati documentele de salvat."}));
    EXPECT_TRUE(infos.isEmpty());

    // A transfer the user cancels in the wait window stops the batch there:
    // it is not a failed document, and nothing more is asked or written.
    QTemporaryDir stalled;
    // The service never answers. CancellingWait cancels the wait window after 300 ms while it is
    // in scope.
    server.hang();
    const qsizetype before = server.requests().size();
    account::BatchOutcome stopped;
    {
        const test::CancellingWait user(std::chrono::milliseconds(300));
        stopped = account::saveDocumentPdfs(*procedures, screen->dsRaportTipizate, documents, stalled.path());
    }
    // A transfer cancelled by the user ends the batch as cancelled, not failed. Exactly one
    // request was sent, for F1001, and nothing was written.
    EXPECT_TRUE(stopped.cancelled);
    EXPECT_TRUE(stopped.failed.isEmpty()) << stopped.failed.join(u'|').toStdString();
    EXPECT_TRUE(stopped.saved.isEmpty());
    EXPECT_EQ(server.requests().size(), before + 1);
    EXPECT_TRUE(QDir(stalled.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}
