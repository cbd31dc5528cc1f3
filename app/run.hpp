#pragma once

namespace veloran::app {

// Assembles the application on the window shell and hands the main thread to its run loop.
// Never returns: the process ends with status 0 inside the run loop or 101 on a fatal stop.
[[noreturn]] void run();

}  // namespace veloran::app
