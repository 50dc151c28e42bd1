#pragma once

#include "widgets/forms.h"

#include <QString>
#include <memory>

namespace Ui {
class TwConfirm;
}

namespace brevant {

// A yes/no question: the caller sets the question, shows the dialog modally
// and acts on the result (OK or Cancel). The question stays until a caller
// sets another one.
class TwConfirm : public widgets::ModalForm {
    Q_OBJECT
public:
    explicit TwConfirm(QWidget *parent = nullptr);
    ~TwConfirm() override;

    // Shown as plain text, wrapped to the dialog's width.
    void setQuestion(const QString &question);

private:
    std::unique_ptr<Ui::TwConfirm> ui_;
};

extern TwConfirm *wConfirm;

} // namespace brevant
