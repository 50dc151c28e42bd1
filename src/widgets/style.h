#pragma once

#include <QString>
#include <functional>
#include <initializer_list>

class QLabel;
class QPushButton;
class QWidget;

namespace brevant::widgets {

// The program's look, shared by every window.
inline constexpr const char *kTomato = "#FF6347";
inline constexpr const char *kDarkViolet = "#9400D3";

// Bold text, as labels, edit boxes and tab captions of the screens have it.
void setBold(QWidget *widget);
// Caption turns tomato while the button is pressed.
void setPressedTomato(QPushButton *button);
void setPressedTomato(std::initializer_list<QPushButton *> buttons);
// Title label: bold, tomato.
void setTitleStyle(QLabel *label);
// Supplier label: bold, dark violet, right-aligned, no wrapping.
void setSupplierStyle(QLabel *label);
// Keeps `child` `gap` pixels from its parent's right edge as the parent is resized.
void anchorRight(QWidget *child, int gap);

// A screen's header: the title labels in the title style; the supplier label
// in the supplier style, as plain text, anchored to the top right at the
// place its form gives it, and given `supplierName()` each time `window` is
// shown (before the window's own show handler runs).
void styleHeader(QWidget *window, std::initializer_list<QLabel *> titles, QLabel *supplier,
                 std::function<QString()> supplierName);

} // namespace brevant::widgets
