#pragma once

#include "data/memtable.h"
#include "data/query.h"
#include "widgets/fieldlink.h"
#include "widgets/forms.h"
#include "widgets/gridlink.h"

#include <memory>

namespace Ui {
class TmLoginB2B;
}

namespace brevant {

class TdmCon;

// The login dialog: checks the user's e-mail and password in the central
// account database, lists the suppliers of the user's firm and, on OK,
// points the supplier connection at the chosen one and fills the session.
// It remembers the last e-mail address typed (never the password) in
// "zulmobb2b.json" in the user's home folder.
class TmLoginB2B : public widgets::ModalForm {
    Q_OBJECT
    // The session whose connections and fields this window works with.
    TdmCon &con_;

public:
    // The statement of dsPartener (the firm as a partner of the chosen supplier).
    static constexpr const char *kPartnerSql = "select partener from partener where cod_cci = :pCodCCI ;";
    // The statement of dsB2BfurnizorClient (the suppliers of his firm and where their databases are).
    static constexpr const char *kSuppliersSql = "select furnizor_client.nume_furnizor, m_firma.ip, m_firma.port, "
                                                 "m_firma.db_name from furnizor_client left outer join m_firma on "
                                                 "furnizor_client.nume_furnizor = m_firma.nume_firma where "
                                                 "furnizor_client.cif_client = :pCifClient order by "
                                                 "furnizor_client.nume_furnizor ;";
    // The statement of dsB2BclientiUser (the user and his firm, by e-mail and password).
    static constexpr const char *kUserSql =
        "select u.email_adr, u.first_name, u.last_name, b2b_clienti_u.cif_client, "
        "b2b_clienti.nume_client from u left outer join b2b_clienti_u on u.email_adr "
        "= b2b_clienti_u.email_adr left outer join b2b_clienti on "
        "b2b_clienti_u.cif_client = b2b_clienti.cif_client where u.email_adr = "
        ":pEmailAdr and u.p = :pPass ;";
    explicit TmLoginB2B(TdmCon &con, QWidget *parent = nullptr);
    ~TmLoginB2B() override;

    // The user and the user's client firm.
    data::Query dsB2BclientiUser;
    data::Field &dsB2BclientiUseremail_adr;
    data::Field &dsB2BclientiUserfirst_name;
    data::Field &dsB2BclientiUserlast_name;
    data::Field &dsB2BclientiUsercif_client;
    data::Field &dsB2BclientiUsernume_client;

    // The suppliers serving the firm, with where their databases live.
    data::Query dsB2BfurnizorClient;
    data::Field &dsB2BfurnizorClientnume_furnizor;
    data::Field &dsB2BfurnizorClientip;
    data::Field &dsB2BfurnizorClientport;
    data::Field &dsB2BfurnizorClientdb_name;

    // The firm's partner record in the chosen supplier's database.
    data::Query dsPartener;
    data::Field &dsPartenerpartener;

    // The remembered e-mail address.
    data::MemTable dsLogin;
    data::Field &dsLoginemail_adr;

    // The file that remembers the address.
    static QString loginCachePath();

    void FormShow();
    void ButtonLoginUserClick();
    void ButtonOKClick();

protected:
    void onShow() override { FormShow(); }

private:
    // After the datasets and the form they link: the links go first.
    std::unique_ptr<Ui::TmLoginB2B> ui_;
    std::unique_ptr<widgets::GridLink> gridLink_;
    std::unique_ptr<widgets::FieldLink> edit1Link_;
};

extern TmLoginB2B *mLoginB2B;

} // namespace brevant
