#pragma once

#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <functional>

namespace brevant::widgets {

// Results a modal dialog reports to its callback.
enum ModalResult { mrNone = 0, mrOk = 1, mrCancel = 2 };

// A window of the program: created once, hidden when closed, shown again
// by its button. Its place and size are kept between runs (layoutstore.h). onShow() runs (guarded) each time the window
// goes from hidden to shown, not when an open window is only brought to the front.
class Form : public QWidget {
    Q_OBJECT
public:
    explicit Form(QWidget *parent = nullptr);
    // Shows a hidden window, or raises and activates an open one.
    void showForm();
    // The button that Enter (or the keypad's Enter) presses from any box of
    // the window, as a dialog's default button; nullptr: none.
    void setDefaultButton(QPushButton *button);

protected:
    virtual void onShow() {}
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QPointer<QPushButton> defaultButton_;
    bool placed_ = false; // the kept place and size were applied
};

// A dialog shown modally whose result reaches a callback once it has closed.
// done(mrOk) / done(mrCancel) end it; closing it any other way reports mrCancel.
class ModalForm : public QDialog {
    Q_OBJECT
public:
    explicit ModalForm(QWidget *parent = nullptr);
    // Runs the dialog modally, then calls `callback` (guarded) with the result.
    void showModal(const std::function<void(int result)> &callback);

protected:
    virtual void onShow() {}
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    bool placed_ = false;
};

} // namespace brevant::widgets
