// Plotmill: the conversion server. "-S" polls, a parameter file is converted in batch mode,
// an empty command line says how to start it.
#include <signal.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "server/RasterizeAdapter.h"
#include "server/ServerApp.h"

namespace {

extern "C" void OnStopSignal(int) {
    CServerApp::RequestStop();
}

}  // namespace

int main(int argc, char** argv) {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    std::vector<std::string> args(argv + 1, argv + argc);
    int code = 0;
    {
        // Every conversion goes through the engine's CRasterize.
        CServerApp app(MakeRasterizeJob);
        code = app.Run(args, nullptr);
    }
    return code;
}
