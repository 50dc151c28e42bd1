#pragma once

namespace brevant::widgets {
class Form;
}

// The working screens the menu opens, each null until its window is part of
// the program.
namespace brevant::screens {

widgets::Form *orders();
widgets::Form *remainingToPay();
widgets::Form *creditLimit();
widgets::Form *accountAdministration();
widgets::Form *documentsInPeriod();

} // namespace brevant::screens
