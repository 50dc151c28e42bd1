#include "orders/u_dmB2B.h"

#include "data/connection.h"
#include "desktop/desktop.h"
#include "session/u_dmCon.h"

#include <algorithm>

namespace brevant {

TdmB2B *dmB2B = nullptr;

using data::FieldType;

namespace {

const QString kAlreadyFinalised = QStringLiteral("Comanda este deja finalizata!");

// After a re-read, makes current again the row whose `column` holds `key`;
// without such a row, the one at `fallbackRow` (or the nearest).
void returnTo(data::Dataset &dataset, const QString &column, const QVariant &key, int fallbackRow)
{
    if (dataset.isEmpty())
        return;
    int target = std::clamp(fallbackRow, 0, dataset.recordCount() - 1);
    if (const data::Field *field = key.isNull() ? nullptr : dataset.findField(column)) {
        for (int row = 0; row < dataset.recordCount(); ++row) {
            if (dataset.value(row, field->index()) == key) {
                target = row;
                break;
            }
        }
    }
    if (target != dataset.currentRow())
        dataset.moveTo(target);
}

} // namespace

TdmB2B::TdmB2B(TdmCon &con)
    : dsCmdB2B(QStringLiteral("dsCmdB2B"), con.conZul,
               QStringLiteral("select * from b2b_c where partener = :pPartener order by id_tranz desc ;")),
      dsCmdB2Bid_tranz(dsCmdB2B.addField(QStringLiteral("id_tranz"), FieldType::String, 31)),
      dsCmdB2Bpartener(dsCmdB2B.addField(QStringLiteral("partener"), FieldType::String, 100).setRequired()),
      dsCmdB2Bdata_livrare_cmd(dsCmdB2B.addField(QStringLiteral("data_livrare_cmd"), FieldType::Date)),
      dsCmdB2Bobs(dsCmdB2B.addField(QStringLiteral("obs"), FieldType::String)),
      dsCmdB2Bdata_finalizare(dsCmdB2B.addField(QStringLiteral("data_finalizare"), FieldType::DateTime)),
      dsCmdB2Bdata_preluare_furnizor(dsCmdB2B.addField(QStringLiteral("data_preluare_furnizor"), FieldType::DateTime)),
      dsCmdB2Buser_email_adr(dsCmdB2B.addField(QStringLiteral("user_email_adr"), FieldType::String, 51)),
      dsCmdB2Bcanal_vanzare(dsCmdB2B.addField(QStringLiteral("canal_vanzare"), FieldType::String, 77)),
      dsouCmdB2B(dsCmdB2B),
      dsCmdPozB2B(QStringLiteral("dsCmdPozB2B"), con.conZul,
                  QStringLiteral("select b2b_c_poz.*, articol.um, articol.pret_vanz_lei, articol.proc_tva, "
                                 "cast(cast((b2b_c_poz.cant * articol.pret_vanz_lei * (1 + proc_tva/100)) as "
                                 "numeric(23, 5)) as double precision) as val_cu_tva, "
                                 "sum(cast(cast((b2b_c_poz.cant * articol.pret_vanz_lei * (1 + proc_tva/100)) as "
                                 "numeric(23, 5)) as double precision)) over () as total_val_cu_tva "
                                 "from b2b_c_poz left outer join articol on b2b_c_poz.articol = articol.articol "
                                 "where id_tranz = :id_tranz order by articol ;")),
      dsCmdPozB2Bid_tranz(dsCmdPozB2B.addField(QStringLiteral("id_tranz"), FieldType::String, 31)),
      dsCmdPozB2Barticol(dsCmdPozB2B.addField(QStringLiteral("articol"), FieldType::String, 200)),
      dsCmdPozB2Bcant(dsCmdPozB2B.addField(QStringLiteral("cant"), FieldType::Float)),
      dsCmdPozB2Bum(dsCmdPozB2B.addField(QStringLiteral("um"), FieldType::String, 5)),
      dsCmdPozB2Bpret_vanz_lei(dsCmdPozB2B.addField(QStringLiteral("pret_vanz_lei"), FieldType::Float).setReadOnly()),
      dsCmdPozB2Bproc_tva(dsCmdPozB2B.addField(QStringLiteral("proc_tva"), FieldType::Float)),
      dsCmdPozB2Bval_cu_tva(dsCmdPozB2B.addField(QStringLiteral("val_cu_tva"), FieldType::Float)),
      dsCmdPozB2Btotal_val_cu_tva(dsCmdPozB2B.addField(QStringLiteral("total_val_cu_tva"), FieldType::Float)),
      o_gen_cmd_din_b2b_zul(con.conZul, QStringLiteral("SELECT * FROM o_gen_cmd_din_b2b_zul(:pemitent)")),
      finalizeOrder_(con.conZul, QStringLiteral("update b2b_c set data_finalizare = :pDataFinalizare "
                                                "where id_tranz = :pIdTranz and data_finalizare is null")),
      orderOpen_(con.conZul, QStringLiteral("select data_finalizare is null from b2b_c where id_tranz = :pIdTranz "
                                            "for share")),
      con_(con)
{
    o_gen_cmd_din_b2b_zul.setParam(QStringLiteral("pemitent"), QString());

    dsCmdB2B.setUpdatable(true);
    dsCmdB2B.setRefreshAfterWrite(true);
    dsCmdPozB2B.setUpdatable(true);
    dsCmdPozB2B.setMaster(dsouCmdB2B, QStringLiteral("id_tranz"), QStringLiteral("id_tranz"));

    dsCmdB2B.onNewRecord = [this](data::Dataset &d) { dsCmdB2BNewRecord(d); };
    dsCmdB2B.onPostError = [this](data::Dataset &d, const Error &e) { dsCmdB2BPostError(d, e); };
    dsCmdPozB2B.onAfterPost = [this](data::Dataset &d) { dsCmdPozB2BAfterPost(d); };
    dsCmdPozB2B.onAfterDelete = [this](data::Dataset &d) { dsCmdPozB2BAfterDelete(d); };
    // Lines changed by someone else: values with VAT and the total as they are now.
    dsCmdPozB2B.onStaleRow = [this](data::Dataset &) { rereadPositions(); };
    // The supplier takes a finalised order over as it was finalised.
    dsCmdPozB2B.setWriteGuard(QStringLiteral("id_tranz"), [this](const QVariant &id) { lockOpenOrder(id); });
}

void TdmB2B::dsCmdB2BNewRecord(data::Dataset &)
{
    dsCmdB2Bpartener.setValue(con_.glB2B_client);
    dsCmdB2Buser_email_adr.setValue(con_.glB2B_userEmailAdr);
    dsCmdB2Bcanal_vanzare.setValue(desktop::applicationTitle());
}

void TdmB2B::dsCmdB2BPostError(data::Dataset &dataset, const Error &error)
{
    // A refused row must not linger in the list as if it could still be stored.
    dataset.cancel();
    throw Error(error.message());
}

void TdmB2B::dsCmdPozB2BAfterPost(data::Dataset &) { rereadPositions(); }

void TdmB2B::dsCmdPozB2BAfterDelete(data::Dataset &) { rereadPositions(); }

void TdmB2B::rereadPositions()
{
    // Values with VAT and the total are the database's: only a re-read brings them.
    const data::Field *key = dsCmdPozB2B.findField(QStringLiteral("id"));
    const int row = dsCmdPozB2B.currentRow();
    const QVariant id = key && row >= 0 ? key->value() : QVariant();
    dsCmdPozB2B.run();
    // The user stays on the line he just changed.
    returnTo(dsCmdPozB2B, QStringLiteral("id"), id, row);
    if (onPositionsReread)
        onPositionsReread();
}

void TdmB2B::lockOpenOrder(const QVariant &idTranz)
{
    orderOpen_.setParam(QStringLiteral("pIdTranz"), idTranz);
    orderOpen_.execute();
    const QVariant open = orderOpen_.result();
    if (!open.isValid())
        throw Error(QStringLiteral("Comanda nu mai exista: a fost stearsa intre timp de alt utilizator."));
    if (!open.toBool())
        throw Error(QStringLiteral(
            "Comanda este finalizata: pozitiile ei nu se mai pot adauga, modifica sau sterge. Apasati \"Cauta\" "
            "pentru a vedea comenzile asa cum sunt acum."));
}

bool TdmB2B::hasCurrentOrder() const
{
    return dsCmdB2B.isActive() && dsCmdB2B.currentRow() >= 0 && !dsCmdB2Bid_tranz.isNull()
           && !dsCmdB2Bid_tranz.asString().isEmpty();
}

void TdmB2B::requireCurrentOrder() const
{
    if (!hasCurrentOrder())
        throw Error(QStringLiteral("Nu exista nicio comanda selectata! Adaugati intai o comanda."));
}

void TdmB2B::requireOpenOrder() const
{
    requireCurrentOrder();
    if (!dsCmdB2Bdata_finalizare.isNull())
        throw Error(kAlreadyFinalised);
}

void TdmB2B::finalizeCurrentOrder(const QString &emitent, const QDateTime &when)
{
    // What the user typed into the order is his, whatever becomes of the finalisation.
    dsCmdB2B.storeOrDropPending();
    requireOpenOrder();
    // A typed quantity belongs to the order the supplier gets: stored after
    // the generation (by the re-read below) it would change a closed order.
    if (dsCmdPozB2B.hasUnsavedChanges())
        dsCmdPozB2B.post();

    const QVariant idTranz = dsCmdB2Bid_tranz.value();
    bool stillOpen = true;
    {
        // A finalised order that the supplier's database did not take over
        // could never be finalised again: both are stored together or not at all.
        data::Transaction transaction(con_.conZul);
        finalizeOrder_.setParam(QStringLiteral("pDataFinalizare"), when);
        finalizeOrder_.setParam(QStringLiteral("pIdTranz"), idTranz);
        finalizeOrder_.execute();
        // Finalised meanwhile from another session (or gone): the list is out of date.
        stillOpen = finalizeOrder_.rowsAffected() > 0;
        if (stillOpen) {
            o_gen_cmd_din_b2b_zul.setParam(QStringLiteral("pemitent"), emitent);
            o_gen_cmd_din_b2b_zul.execute();
            transaction.commit();
        }
    }

    const int row = dsCmdB2B.currentRow();
    dsCmdB2B.run();
    returnTo(dsCmdB2B, QStringLiteral("id_tranz"), idTranz, row);
    if (!stillOpen)
        throw Error(kAlreadyFinalised);
}

} // namespace brevant
