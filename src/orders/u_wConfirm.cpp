/*
 * Sets up the yes/no dialog: a bold question label, Button1 closing with mrOk and Button2 with
 * mrCancel, neither taken as default on Enter; setQuestion replaces the label's text.
 */
#include "orders/u_wConfirm.h"
#include "ui_u_wConfirm.h"

#include "widgets/style.h"

namespace brevant {

TwConfirm *wConfirm = nullptr;

TwConfirm::TwConfirm(QWidget *parent) : widgets::ModalForm(parent), ui_(std::make_unique<Ui::TwConfirm>())
{
    ui_->setupUi(this);
    widgets::setBold(ui_->Label1);
    widgets::setPressedTomato({ui_->Button1, ui_->Button2});
    // A question answers nothing by itself: Enter must not stand for OK.
    ui_->Button1->setAutoDefault(false);
    ui_->Button2->setAutoDefault(false);
    connect(ui_->Button1, &QPushButton::clicked, this, [this] { done(widgets::mrOk); });
    connect(ui_->Button2, &QPushButton::clicked, this, [this] { done(widgets::mrCancel); });
}

TwConfirm::~TwConfirm() = default;

void TwConfirm::setQuestion(const QString &question) { ui_->Label1->setText(question); }

} // namespace brevant
