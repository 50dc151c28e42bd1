#include "widgets/style.h"

#include <QColor>
#include <QEvent>
#include <QLabel>
#include <QPalette>
#include <QPushButton>

namespace brevant::widgets {
namespace {

// Moves its child whenever the child's parent changes size.
class RightAnchor : public QObject {
public:
    RightAnchor(QWidget *child, int gap) : QObject(child), child_(child), gap_(gap)
    {
        child->parentWidget()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize && watched == child_->parentWidget())
            child_->move(child_->parentWidget()->width() - gap_ - child_->width(), child_->y());
        return false;
    }

private:
    QWidget *child_;
    int gap_;
};

// Writes the supplier's name into the label whenever its window is shown.
class SupplierNameOnShow : public QObject {
public:
    SupplierNameOnShow(QWidget *window, QLabel *label, std::function<QString()> name)
        : QObject(label), window_(window), label_(label), name_(std::move(name))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == window_ && event->type() == QEvent::Show)
            label_->setText(name_());
        return false;
    }

private:
    QWidget *window_;
    QLabel *label_;
    std::function<QString()> name_;
};

// Gives a button's caption its own colour while the button is down, and its
// usual one again once it is up: what a ":pressed { color: ... }" style sheet
// shows, without a style sheet, which would make each button's every style
// question go through a style sheet style of its own (a sizeable part of
// building the windows at start).
class PressedCaption : public QObject {
public:
    PressedCaption(QPushButton *button, QColor colour) : QObject(button), button_(button), colour_(colour)
    {
        button->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Every change of the down state repaints the button: the caption's
        // colour follows it before the paint, whatever made the change
        // (mouse, keyboard, setDown).
        if (watched == button_ && event->type() == QEvent::Paint && button_->isDown() != shownDown_)
            showDown(button_->isDown());
        return false;
    }

private:
    void showDown(bool down)
    {
        shownDown_ = down;
        if (down) {
            hadOwn_ = button_->testAttribute(Qt::WA_SetPalette);
            own_ = button_->palette();
            QPalette pressed = own_;
            pressed.setColor(QPalette::ButtonText, colour_);
            button_->setPalette(pressed);
        } else {
            // An inherited palette is inherited again, and follows its window's.
            button_->setPalette(hadOwn_ ? own_ : QPalette());
        }
    }

    QPushButton *button_;
    QColor colour_;
    QPalette own_;
    bool hadOwn_ = false;
    bool shownDown_ = false;
};

void setBoldColoured(QLabel *label, const char *colour)
{
    setBold(label);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(QLatin1String(colour)));
    label->setPalette(palette);
}

} // namespace

void setPressedTomato(QPushButton *button)
{
    if (!button->findChild<PressedCaption *>(QString(), Qt::FindDirectChildrenOnly))
        new PressedCaption(button, QColor(QLatin1String(kTomato))); // owned by the button
}

void setPressedTomato(std::initializer_list<QPushButton *> buttons)
{
    for (QPushButton *button : buttons)
        setPressedTomato(button);
}

void setTitleStyle(QLabel *label) { setBoldColoured(label, kTomato); }

void setSupplierStyle(QLabel *label)
{
    setBoldColoured(label, kDarkViolet);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setWordWrap(false);
    // A supplier's name is data, never markup.
    label->setTextFormat(Qt::PlainText);
}

void setBold(QWidget *widget)
{
    QFont font = widget->font();
    font.setBold(true);
    widget->setFont(font);
}

void anchorRight(QWidget *child, int gap)
{
    new RightAnchor(child, gap); // owned by the child
}

} // namespace brevant::widgets

namespace brevant::widgets {

void styleHeader(QWidget *window, std::initializer_list<QLabel *> titles, QLabel *supplier,
                 std::function<QString()> supplierName)
{
    for (QLabel *title : titles)
        setTitleStyle(title);
    setSupplierStyle(supplier);
    anchorRight(supplier, window->width() - supplier->geometry().x() - supplier->width());
    new SupplierNameOnShow(window, supplier, std::move(supplierName)); // owned by the label
}

} // namespace brevant::widgets
