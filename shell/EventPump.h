#pragma once

// Lets the window handle what is pending (repaints, clicks) in the middle of a long action, which
// is how every long action of the window stays responsive on its one thread.
void pumpEvents();
