#include "widgets/forms.h"

#include "widgets/errorguard.h"
#include "widgets/layoutstore.h"

#include <QHideEvent>
#include <QKeyEvent>
#include <QShowEvent>

namespace brevant::widgets {

Form::Form(QWidget *parent) : QWidget(parent, Qt::Window)
{
    // Windows live for the whole run: closing one only hides it.
    setAttribute(Qt::WA_DeleteOnClose, false);
}

void Form::showForm()
{
    if (isVisible()) {
        if (isMinimized())
            setWindowState(windowState() & ~Qt::WindowMinimized);
        raise();
        activateWindow();
        return;
    }
    show();
    raise();
    activateWindow();
}

void Form::setDefaultButton(QPushButton *button)
{
    if (defaultButton_)
        defaultButton_->setDefault(false);
    defaultButton_ = button;
    // Drawn as the default too, so the user sees what Enter presses.
    if (button)
        button->setDefault(true);
}

void Form::keyPressEvent(QKeyEvent *event)
{
    // Edit boxes pass Enter on to their window, as they do in a dialog.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const bool plain = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
    if (enter && plain && defaultButton_ && defaultButton_->isVisible() && defaultButton_->isEnabled()) {
        defaultButton_->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

namespace {

// The first showing puts the window where the user last left it.
void placeOnce(QWidget *window, bool &placed)
{
    if (std::exchange(placed, true))
        return;
    restoreWindowLayout(window);
}

} // namespace

void Form::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        saveWindowLayout(this);
}

void ModalForm::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    if (!event->spontaneous())
        saveWindowLayout(this);
}

void Form::showEvent(QShowEvent *event)
{
    if (!event->spontaneous())
        placeOnce(this, placed_);
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system (a restore from
    // the task bar), not from the program showing a hidden window.
    if (!event->spontaneous())
        guarded([this] { onShow(); });
}

ModalForm::ModalForm(QWidget *parent) : QDialog(parent) { setAttribute(Qt::WA_DeleteOnClose, false); }

void ModalForm::showModal(const std::function<void(int result)> &callback)
{
    // exec() reports QDialog::Rejected (0) for Escape and the close button.
    const int code = exec();
    const int result = code == QDialog::Rejected ? int(mrCancel) : code;
    if (callback)
        guarded([&] { callback(result); });
}

void ModalForm::showEvent(QShowEvent *event)
{
    if (!event->spontaneous())
        placeOnce(this, placed_);
    QDialog::showEvent(event);
    if (!event->spontaneous())
        guarded([this] { onShow(); });
}

} // namespace brevant::widgets
