#include "orders/u_wConfirm.h"
#include "ui_u_wConfirm.h"

#include "ui/style.h"

namespace brevant {

TwConfirm *wConfirm = nullptr;

TwConfirm::TwConfirm(QWidget *parent) : ui::ModalForm(parent), ui_(std::make_unique<Ui::TwConfirm>())
{
    ui_->setupUi(this);
    ui::setBold(ui_->Label1);
    ui::setPressedTomato(ui_->Button1);
    ui::setPressedTomato(ui_->Button2);
    // A question answers nothing by itself: Enter must not stand for OK.
    ui_->Button1->setAutoDefault(false);
    ui_->Button2->setAutoDefault(false);
    connect(ui_->Button1, &QPushButton::clicked, this, [this] { done(ui::mrOk); });
    connect(ui_->Button2, &QPushButton::clicked, this, [this] { done(ui::mrCancel); });
}

TwConfirm::~TwConfirm() = default;

} // namespace brevant
