#pragma once

#include "widgets/forms.h"

#include <memory>

namespace Ui { class TwConfirm; }

namespace brevant {

// A yes/no question: the caller puts the question into Label1, shows the
// dialog modally and acts on the result (OK or Cancel). The question stays
// until a caller sets another one.
class TwConfirm : public widgets::ModalForm {
    Q_OBJECT
public:
    explicit TwConfirm(QWidget *parent = nullptr);
    ~TwConfirm() override;

    Ui::TwConfirm *form() const { return ui_.get(); }

private:
    std::unique_ptr<Ui::TwConfirm> ui_;
};

extern TwConfirm *wConfirm;

} // namespace brevant
