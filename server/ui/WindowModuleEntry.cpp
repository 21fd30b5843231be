// The window module's one entry point: the program looks it up by name when it opens
// windows (see app/WindowModule.cpp).
#include "server/ui/WindowFrontEnd.h"

extern "C" __attribute__((visibility("default"))) IWindowFrontEnd* PlotmillOpenWindows(
    int* argc, char** argv) {
    return ui::CWindowFrontEnd::Open(*argc, argv).release();
}
