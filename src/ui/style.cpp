/*
 * Styles labels and buttons: labels get a bold font and a palette text colour, and buttons get a
 * pressed-state style-sheet rule that is added once to any sheet they already carry.
 */
#include "ui/style.h"

#include <QColor>
#include <QLabel>
#include <QPalette>
#include <QPushButton>

namespace brevant::ui {
namespace {

// Only the weight and WindowText change; the label's other font and palette settings stay.
void setBoldColoured(QLabel *label, const char *colour)
{
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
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
    // The exact rule is looked for, so repeated calls add it once.
    if (sheet.contains(rule))
        return;
    if (!sheet.isEmpty() && !sheet.endsWith(u'\n'))
        sheet += u'\n';
    button->setStyleSheet(sheet + rule);
}

void setTitleStyle(QLabel *label)
{
    setBoldColoured(label, kTomato);
}

void setSupplierStyle(QLabel *label)
{
    setBoldColoured(label, kDarkViolet);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setWordWrap(false);
}

} // namespace brevant::ui
