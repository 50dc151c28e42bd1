#pragma once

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
// Title label: bold, tomato.
void setTitleStyle(QLabel *label);
// Supplier label: bold, dark violet, right-aligned, no wrapping.
void setSupplierStyle(QLabel *label);
// Keeps `child` `gap` pixels from its parent's right edge as the parent is resized.
void anchorRight(QWidget *child, int gap);

} // namespace brevant::widgets
