// Plotmill: the conversion server. With a display it opens its main window (polling
// stopped; "-S": polling at once; a parameter file: converted with the window minimised).
// Without one, "-S" polls and a parameter file is converted with the log on the console,
// and an empty command line says how to start it.
#include <signal.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/WindowModule.h"
#include "engine/hpgl/HpglConvert.h"
#include "server/ServerApp.h"

namespace {

extern "C" void OnStopSignal(int) {
    CServerApp::RequestStop();
}

bool HasDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x != nullptr && *x != '\0') || (w != nullptr && *w != '\0');
}

}  // namespace

int main(int argc, char** argv) {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    // The window toolkit takes its own options (such as --display) out of the arguments.
    std::unique_ptr<IWindowFrontEnd> window;
    if (HasDisplay()) {
        window = OpenWindowModule(argc, argv);
    }
    // The HPGL reader's "ZIDO ERROR" lines on standard error are a diagnostic, off unless
    // asked for; the log counts the unknown commands of each plot.
    const char* echo = std::getenv("PLOTMILL_HPGL_ECHO");
    HpglGlobalState().echoErrors = echo != nullptr && *echo != '\0' && *echo != '0';
    std::vector<std::string> args(argv + 1, argv + argc);
    int code = 0;
    {
        // Every conversion goes through the engine's CRasterize.
        CServerApp app;
        code = app.Run(args, window.get());
    }
    window.reset();
    return code;
}
