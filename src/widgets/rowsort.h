#pragma once

#include "data/dataset.h"

#include <Qt>
#include <vector>

namespace brevant::widgets {

// The dataset's visible rows ordered by one field, stably: rows of equal
// value keep the statement's order. Texts follow the collation of the
// user's locale; numbers, dates and booleans sort by value. Empty cells
// come first in ascending order (and so last in descending).
std::vector<int> sortedRows(const data::Dataset &dataset, int fieldIndex, Qt::SortOrder order);

} // namespace brevant::widgets
