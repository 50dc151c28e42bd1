#pragma once

namespace brevant::ui { class Form; }

// The working screens the menu opens, each null until its window is part of
// the program.
namespace brevant::screens {

ui::Form *orders();
ui::Form *remainingToPay();
ui::Form *creditLimit();
ui::Form *accountAdministration();
ui::Form *documentsInPeriod();

} // namespace brevant::screens
