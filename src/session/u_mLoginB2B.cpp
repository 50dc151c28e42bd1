/*
 * Runs the login dialog in two steps on one form. FormShow restores the remembered address from
 * the cache file. The login button saves that address, checks address and password against the
 * central database and lists the firm's suppliers in the grid. OK then copies the user, the
 * current supplier row and the firm's partner key into the session, points conZul at that supplier
 * and reads its report host, so it relies on the rows the login step left current.
 */
#include "session/u_mLoginB2B.h"
#include "ui_u_mLoginB2B.h"

#include "core/error.h"
#include "data/errors.h"
#include "desktop/desktop.h"
#include "session/u_dmCon.h"
#include "widgets/errorguard.h"
#include "widgets/style.h"

#include <QDir>
#include <QFileInfo>

namespace brevant {

TmLoginB2B *mLoginB2B = nullptr;

using data::FieldType;

// con_ is declared before the datasets, so con_.conZulMob and con_.conZul are ready when the
// queries bind to them; dsLogin is a memory table with no connection.
TmLoginB2B::TmLoginB2B(TdmCon &con, QWidget *parent)
    : widgets::ModalForm(parent), con_(con),
      dsB2BclientiUser(QStringLiteral("dsB2BclientiUser"), con_.conZulMob, QString::fromUtf8(kUserSql)),
      dsB2BclientiUseremail_adr(dsB2BclientiUser.addField(QStringLiteral("email_adr"), FieldType::String, 51)),
      dsB2BclientiUserfirst_name(dsB2BclientiUser.addField(QStringLiteral("first_name"), FieldType::String)),
      dsB2BclientiUserlast_name(dsB2BclientiUser.addField(QStringLiteral("last_name"), FieldType::String)),
      dsB2BclientiUsercif_client(dsB2BclientiUser.addField(QStringLiteral("cif_client"), FieldType::String, 23)),
      dsB2BclientiUsernume_client(dsB2BclientiUser.addField(QStringLiteral("nume_client"), FieldType::String, 200)),
      dsB2BfurnizorClient(QStringLiteral("dsB2BfurnizorClient"), con_.conZulMob, QString::fromUtf8(kSuppliersSql)),
      dsB2BfurnizorClientnume_furnizor(
          dsB2BfurnizorClient.addField(QStringLiteral("nume_furnizor"), FieldType::String, 200)),
      dsB2BfurnizorClientip(dsB2BfurnizorClient.addField(QStringLiteral("ip"), FieldType::String)),
      dsB2BfurnizorClientport(dsB2BfurnizorClient.addField(QStringLiteral("port"), FieldType::Integer)),
      dsB2BfurnizorClientdb_name(dsB2BfurnizorClient.addField(QStringLiteral("db_name"), FieldType::String)),
      dsPartener(QStringLiteral("dsPartener"), con_.conZul, QString::fromUtf8(kPartnerSql)),
      dsPartenerpartener(dsPartener.addField(QStringLiteral("partener"), FieldType::String, 100)),
      dsLogin(QStringLiteral("dsLogin")),
      dsLoginemail_adr(dsLogin.addField(QStringLiteral("email_adr"), FieldType::String, 200)),
      ui_(std::make_unique<Ui::TmLoginB2B>())
{
    ui_->setupUi(this);
    widgets::setPressedTomato({ui_->ButtonLoginUser, ui_->ButtonOK});
    widgets::setTitleStyle(ui_->Label1);

    // Built after setupUi, which creates StringGrid1 and Edit1; one column, 350 wide, shows
    // nume_furnizor.
    gridLink_ = std::make_unique<widgets::GridLink>(
        ui_->StringGrid1, dsB2BfurnizorClient,
        std::vector<widgets::GridColumn>{{QStringLiteral("NumeFurnizor"), QStringLiteral("nume_furnizor"), 350, true}});
    edit1Link_ = std::make_unique<widgets::FieldLink>(ui_->Edit1, dsLogin, QStringLiteral("email_adr"));

    widgets::connectHandler(ui_->ButtonLoginUser, &QPushButton::clicked, this, &TmLoginB2B::ButtonLoginUserClick);
    widgets::connectHandler(ui_->ButtonOK, &QPushButton::clicked, this, &TmLoginB2B::ButtonOKClick);
}

TmLoginB2B::~TmLoginB2B() = default;

QString TmLoginB2B::loginCachePath() { return QDir(desktop::homeFolder()).filePath(QStringLiteral("zulmobb2b.json")); }

void TmLoginB2B::FormShow()
{
    ui_->Layout1->show();
    ui_->Layout2->hide();
    const QString path = loginCachePath();
    if (QFileInfo::exists(path)) {
        try {
            dsLogin.loadFromFile(path);
        } catch (const data::DatasetError &) {
            // A damaged file must not lock the user out: start with no address;
            // the next Login replaces the file.
            dsLogin.close();
        }
    }
    // Opened empty when no file exists or loading failed, so edit1Link_ has an active dataset to
    // show.
    if (!dsLogin.isActive())
        dsLogin.open();
    edit1Link_->refresh();
    ui_->Edit2->setFocus();
}

void TmLoginB2B::ButtonLoginUserClick()
{
    // Commit comes first so the typed address reaches dsLogin. It is saved before the check, so
    // even a failed login remembers it. The password is read from Edit2 only and never enters
    // dsLogin.
    edit1Link_->commit();
    dsLogin.saveToFile(loginCachePath());

    dsB2BclientiUser.setParam(QStringLiteral("pEmailAdr"), ui_->Edit1->text());
    dsB2BclientiUser.setParam(QStringLiteral("pPass"), ui_->Edit2->text());
    dsB2BclientiUser.run();
    if (dsB2BclientiUser.isEmpty())
        throw Error(QStringLiteral("Login esuat"));

    // Uses the current user row's firm. The left joins still return a user row that has no firm,
    // and that row carries a null cif_client.
    dsB2BfurnizorClient.setParam(QStringLiteral("pCifClient"), dsB2BclientiUsercif_client.asString());
    dsB2BfurnizorClient.run();
    gridLink_->rebuild();

    ui_->Layout1->hide();
    ui_->Layout2->show();
    ui_->StringGrid1->setFocus();
}

void TmLoginB2B::ButtonOKClick()
{
    TdmCon &con = con_;
    con.glB2B_userName = dsB2BclientiUserfirst_name.asString() + u' ' + dsB2BclientiUserlast_name.asString();
    con.glB2B_cifClient = dsB2BclientiUsercif_client.asString();
    con.glB2B_userEmailAdr = dsB2BclientiUseremail_adr.asString();
    con.glB2B_furnizor = dsB2BfurnizorClientnume_furnizor.asString();
    // Suppliers come from a left join, so one without an m_firma row arrives here with null ip,
    // port and db_name.
    con.retargetSupplier(dsB2BfurnizorClientip.asString(), int(dsB2BfurnizorClientport.asInteger()),
                         dsB2BfurnizorClientdb_name.asString());

    // Must follow retargetSupplier: dsPartener and dsEu run on conZul, so they read the chosen
    // supplier's database. If no partner matches, the error leaves the session fields above and
    // conZul's new target in place.
    dsPartener.setParam(QStringLiteral("pCodCCI"), con.glB2B_cifClient);
    dsPartener.run();
    if (dsPartener.isEmpty())
        throw Error(QStringLiteral("in tabela partener nu exista codCCI=\"%1\"").arg(con.glB2B_cifClient));
    con.glB2B_client = dsPartenerpartener.asString();

    con.dsEu.run();
    con.glJasIP = con.dsEujas_ip.asString();
    con.glJasProtocol = TdmCon::reportProtocolFor(con.glJasIP);

    // The session keeps only the copied values, so the queries are closed before the dialog ends
    // with mrOk.
    con.dsEu.close();
    dsB2BclientiUser.close();
    dsB2BfurnizorClient.close();
    dsPartener.close();
    done(widgets::mrOk);
}

} // namespace brevant
