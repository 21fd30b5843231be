// The windows live in a module of their own beside the program (plotmill-window.so), loaded
// only when a display is there to show them.
#pragma once

#include <memory>

#include "server/FrontEnd.h"

// Loads the module and starts the window toolkit on the display (which may take its own
// options out of the arguments). nullptr when the module cannot be loaded (said on standard
// error) or no display can be opened: the program then runs without windows.
std::unique_ptr<IWindowFrontEnd> OpenWindowModule(int& argc, char** argv);
