#pragma once

#include "data/dataset.h"
#include "desktop/desktop.h"
#include "reports/u_fmxProcedures.h"
#include "reports/xmltree.h"
#include "support/service_server.h"
#include "support/session_fixture.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QDir>
#include <QHeaderView>
#include <QTableView>

namespace brevant::test {

// Counts what happens to a dataset: a lookup that is opened or closed tells.
class DatasetSpy : public data::DatasetObserver {
public:
    explicit DatasetSpy(data::Dataset &dataset) : dataset_(dataset) { dataset_.addObserver(this); }
    ~DatasetSpy() override { dataset_.removeObserver(this); }
    void datasetChanged(data::DatasetChange change, int) override { resets += change == data::DatasetChange::Reset; }
    int resets = 0;

private:
    data::Dataset &dataset_;
};

// Two firms of their own in supplier database zul1, the first logged in; a
// stand-in report service, a recorder of what the desktop is asked to open,
// and the procedures module printing through them. The report names of zul1
// are put back as they were after each test.
class StatementsFixture : public SessionFixture {
protected:
    static constexpr const char *kDb = "zul1";
    static inline const QString kFirm = QStringLiteral("FIRMĂ TEST EXTRASE");
    static inline const QString kOther = QStringLiteral("FIRMĂ TEST ALTA");

    void SetUp() override
    {
        SessionFixture::SetUp();
        removeFirms();
        execSql(kDb, QStringLiteral("insert into partener (partener, cod_cci) values ('%1', 'RO881'), ('%2', 'RO882')")
                         .arg(kFirm, kOther));
        con->glB2B_client = kFirm;
        con->glB2B_furnizor = QStringLiteral("Alfa Distribuție");
        con->glJasIP = server.hostPort();
        con->glJasProtocol = QStringLiteral("http");
        server.replyBytes("%PDF-1.4 test");
        oldShell = desktop::setShellVerbHandler([this](const QString &verb, const QString &path) {
            opened << verb + u' ' + path;
            return true;
        });
        // Made on the session module: its statements run on the supplier connection.
        procedures = std::make_unique<TfmxProcedures>(*con);
        savedReports =
            queryValue(kDb, QStringLiteral("select coalesce(json_agg(r order by id), '[]') from raport_tipizate r"));
        today = QDate::fromString(queryValue(kDb, QStringLiteral("select current_date")), Qt::ISODate);
        ASSERT_TRUE(today.isValid());
    }
    void TearDown() override
    {
        procedures.reset();
        desktop::setShellVerbHandler(oldShell);
        execSql(kDb, QStringLiteral("delete from raport_tipizate; insert into raport_tipizate "
                                    "select * from json_populate_recordset(null::raport_tipizate, %1)")
                         .arg(quoted(savedReports)));
        removeFirms();
        SessionFixture::TearDown();
    }

    static QString quoted(const QString &text)
    {
        QString q = text;
        q.replace(u'\'', QStringLiteral("''"));
        return u'\'' + q + u'\'';
    }

    void removeFirms()
    {
        execSql(kDb, QStringLiteral("delete from doc where partener in ('%1', '%2'); "
                                    "delete from partener where partener in ('%1', '%2')")
                         .arg(kFirm, kOther));
    }

    // Replaces every report name of zul1 with these rows, "(tipizat, r_java_service, discontinued)".
    void setReports(const QString &rows)
    {
        execSql(kDb, QStringLiteral("delete from raport_tipizate")
                         + (rows.isEmpty() ? QString()
                                           : QStringLiteral("; insert into raport_tipizate (tipizat, r_java_service, "
                                                            "discontinued) values ")
                                                 + rows));
    }

    // A document of the firm; `columns` and `values` add to the key and the partner.
    void addDoc(const QString &date, const QString &tip, const QString &nr, const QString &columns = {},
                const QString &values = {}, const QString &firm = kFirm)
    {
        execSql(kDb,
                QStringLiteral("insert into doc (data_doc, tip_doc, nr_doc, partener%1) values (%2, '%3', '%4', %5%6)")
                    .arg(columns.isEmpty() ? QString() : QStringLiteral(", ") + columns, date, tip, nr, quoted(firm),
                         values.isEmpty() ? QString() : QStringLiteral(", ") + values));
    }

    static QString cell(QTableView *grid, int row, int column)
    {
        return grid->model()->index(row, column).data().toString();
    }
    // Every row the grid shows, its cells joined by "|".
    static QStringList rows(QTableView *grid)
    {
        QStringList out;
        for (int r = 0; r < grid->model()->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < grid->model()->columnCount(); ++c)
                cells << cell(grid, r, c);
            out << cells.join(u'|');
        }
        return out;
    }
    // "header:width" of each column.
    static QStringList headers(QTableView *grid)
    {
        QStringList h;
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            h << grid->model()->headerData(c, Qt::Horizontal).toString() + u':' + QString::number(grid->columnWidth(c));
        return h;
    }
    // The row of the grid whose cells include `text` in `column`; -1 when none.
    static int rowWith(QTableView *grid, int column, const QString &text)
    {
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            if (cell(grid, r, column) == text)
                return r;
        return -1;
    }

    // The document record (paramsCall) of the last request: "dataDoc|tipDoc|nrDoc|marcheazaListare".
    QString lastDocumentAsked() const
    {
        const std::optional<XmlNode> env = parseXml(server.requests().value(server.requests().size() - 1).body);
        if (!env || env->children.isEmpty() || env->children[0].children.isEmpty())
            return {};
        const XmlNode &op = env->children[0].children[0];
        const XmlNode *p = op.child(QStringLiteral("paramsCall"));
        const XmlNode *a = op.child(QStringLiteral("accessPoint"));
        if (!p || !a)
            return {};
        QStringList parts;
        for (const XmlNode *n : {a->child(QStringLiteral("reportName")), p->child(QStringLiteral("dataDoc")),
                                 p->child(QStringLiteral("tipDoc")), p->child(QStringLiteral("nrDoc")),
                                 p->child(QStringLiteral("marcheazaListare"))})
            parts << (n ? n->text : QStringLiteral("<none>"));
        return parts.join(u'|');
    }
    // The files in the home folder.
    QStringList homeFiles() const { return QDir(home.path()).entryList(QDir::Files | QDir::Hidden); }
    QString homeFile(const QString &name) const { return QDir(home.path()).filePath(name); }

    ServiceServer server;
    std::unique_ptr<TfmxProcedures> procedures;
    QStringList opened; // "verb path" of each request to the desktop
    desktop::ShellVerbHandler oldShell;
    QString savedReports;
    QDate today; // the supplier database's day
};

} // namespace brevant::test
