#pragma once

#include "core/later.h"
#include "widgets/fieldlink.h"
#include "widgets/forms.h"
#include "widgets/gridlink.h"

#include <memory>

namespace Ui {
class TwCmdB2B;
}

namespace brevant {

class TdmCon;
class TdmB2B;
class TmArticolCautaB2B;
class TwConfirm;

// The firm's B2B orders at the chosen supplier: the orders above, the
// positions of the current order below with their values and the total with
// VAT. Positions come from the article search dialog; finalising an order
// has the supplier's database generate its own order from it.
class TwCmdB2B : public widgets::Form {
    Q_OBJECT
    // The session whose connections and fields this window works with.
    TdmCon &con_;
    // The orders and positions shown.
    TdmB2B &dm_;
    // The dialogs this window opens; made after it.
    Later<TmArticolCautaB2B> articles_;
    Later<TwConfirm> confirm_;
    // Declared before the links, which point into it.
    std::unique_ptr<Ui::TwCmdB2B> ui_;

public:
    TwCmdB2B(TdmCon &con, TdmB2B &dm, Later<TmArticolCautaB2B> articles, Later<TwConfirm> confirm,
             QWidget *parent = nullptr);
    ~TwCmdB2B() override;

    // Orders grid over dsCmdB2B, positions grid over dsCmdPozB2B, and the
    // total box over the positions' total.
    std::unique_ptr<widgets::GridLink> LinkGridToDataSourceBindSourceDB1;
    std::unique_ptr<widgets::GridLink> LinkGridToDataSourceBindSourceDB2;
    std::unique_ptr<widgets::FieldLink> LinkControlToField1;

    void FormShow();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();
    void Button7Click();
    void Button8Click();

    // What the article dialog's result does: on OK its selection becomes
    // positions of the current order.
    void articlesChosen(int modalResult);
    // What the answer to the finalisation question does.
    void finalizeConfirmed(int modalResult);

protected:
    void onShow() override { FormShow(); }

private:
    // Turns the article dialog's selection into positions, one per row; a
    // row leaves the selection once its position is stored.
    void transferSelection();
};

extern TwCmdB2B *wCmdB2B;

} // namespace brevant
