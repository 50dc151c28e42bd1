#pragma once

#include "core/error.h"
#include "data/command.h"
#include "data/query.h"

#include <QDateTime>
#include <QString>
#include <functional>

namespace brevant {

// The B2B orders of the logged-in firm at the chosen supplier and the
// positions of the current order, both on the supplier connection, and the
// call that turns finalised orders into the supplier's own orders.
class TdmCon;

class TdmB2B {
public:
    explicit TdmB2B(TdmCon &con);
    TdmB2B(const TdmB2B &) = delete;
    TdmB2B &operator=(const TdmB2B &) = delete;

    // Order headers, newest first; every written row is read back, so a new
    // order shows the id_tranz the database gave it.
    data::Query dsCmdB2B;
    data::Field &dsCmdB2Bid_tranz;
    data::Field &dsCmdB2Bpartener;
    data::Field &dsCmdB2Bdata_livrare_cmd;
    data::Field &dsCmdB2Bobs;
    data::Field &dsCmdB2Bdata_finalizare;
    data::Field &dsCmdB2Bdata_preluare_furnizor;
    data::Field &dsCmdB2Buser_email_adr;
    data::Field &dsCmdB2Bcanal_vanzare;

    // What carries the current order to its positions.
    data::Dataset &dsouCmdB2B;

    // Positions of the current order with the article's unit, price and VAT
    // rate and the values the database computes; only id_tranz, articol and
    // cant are ever written.
    data::Query dsCmdPozB2B;
    data::Field &dsCmdPozB2Bid_tranz;
    data::Field &dsCmdPozB2Barticol;
    data::Field &dsCmdPozB2Bcant;
    data::Field &dsCmdPozB2Bum;
    data::Field &dsCmdPozB2Bpret_vanz_lei;
    data::Field &dsCmdPozB2Bproc_tva;
    data::Field &dsCmdPozB2Bval_cu_tva;
    data::Field &dsCmdPozB2Btotal_val_cu_tva;

    // Generates the supplier's orders from the finalised B2B orders.
    data::Command o_gen_cmd_din_b2b_zul;

    // Told after the positions were read again because one was stored or
    // deleted; the orders screen rebuilds its positions grid then.
    std::function<void()> onPositionsReread;

    // Whether an order is current and stored (has its id_tranz).
    bool hasCurrentOrder() const;
    // Positions and finalisations need a stored current order: fails with a
    // message for the user when there is none.
    void requireCurrentOrder() const;
    // As requireCurrentOrder, and fails when that order is finalised already.
    void requireOpenOrder() const;

    // Sets the current order's finalisation moment and generates the
    // supplier's orders as one transaction, then reads the orders again and
    // keeps the order current. On any failure nothing of it is stored, the
    // order stays open and the error is raised with its message. A pending
    // change the user typed into the order or a position is stored first,
    // on its own.
    void finalizeCurrentOrder(const QString &emitent, const QDateTime &when = QDateTime::currentDateTime());

    void dsCmdB2BNewRecord(data::Dataset &dataset);
    void dsCmdB2BPostError(data::Dataset &dataset, const Error &error);
    void dsCmdPozB2BAfterPost(data::Dataset &dataset);
    void dsCmdPozB2BAfterDelete(data::Dataset &dataset);

private:
    void rereadPositions();
    // Refuses a write of a position of an order finalised or deleted in the
    // database; its shared lock on the order's row makes a finalisation
    // wait until the write is committed, and the write wait for one begun.
    void lockOpenOrder(const QVariant &idTranz);
    // Sets the finalisation moment only on an order still open.
    data::Command finalizeOrder_;
    data::Command orderOpen_;
    TdmCon &con_;
};

// The one order data module of the program.
extern TdmB2B *dmB2B;

} // namespace brevant
