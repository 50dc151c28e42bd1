#pragma once

namespace brevant::widgets {

// While a database or report service call blocks the window thread, every
// window of the program shows the wait cursor; it goes back when the call
// returns or fails. The program's Application installs this at start-up.
//
// The cursor changes when the call begins, not after a delay: the call
// blocks the only thread that may touch windows, and neither libpq's wait
// for a result nor libcurl's exchange hands that thread back at a set time,
// so nothing could show the cursor 200 ms later. A call of a few
// milliseconds changes it for about as long, which the eye does not catch.
void installBusyCursor();

} // namespace brevant::widgets
