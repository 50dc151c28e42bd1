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
    // Only the pressed state is styled, so the button keeps the platform's look otherwise.
    const QString rule = QStringLiteral("QPushButton:pressed { color: %1; }").arg(QLatin1String(kTomato));
    QString sheet = button->styleSheet();
    if (sheet.contains(rule))
        return;
    if (!sheet.isEmpty() && !sheet.endsWith(u'\n'))
        sheet += u'\n';
    button->setStyleSheet(sheet + rule);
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
