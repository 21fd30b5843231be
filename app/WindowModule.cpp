#include "app/WindowModule.h"

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/Paths.h"

namespace {

constexpr const char* kModuleName = "plotmill-window.so";
constexpr const char* kEntryName = "PlotmillOpenWindows";

using OpenWindows = IWindowFrontEnd* (*)(int*, char**);

}  // namespace

std::unique_ptr<IWindowFrontEnd> OpenWindowModule(int& argc, char** argv) {
    // Always the module beside the program file itself (not the settings folder, and never
    // one found on a search path). It stays loaded until the program ends (the toolkit's own
    // clean-up runs at exit).
    const std::filesystem::path folder = platform::ExecutableFolder();
    if (folder.empty()) {
        std::fprintf(stderr,
                     "plotmill: the program's folder is unknown; running without windows\n");
        return nullptr;
    }
    const std::string path = (folder / kModuleName).string();
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        std::fprintf(stderr, "plotmill: the windows cannot be loaded (%s); running without them\n",
                     dlerror());
        return nullptr;
    }
    auto open = reinterpret_cast<OpenWindows>(dlsym(module, kEntryName));
    if (open == nullptr) {
        std::fprintf(stderr, "plotmill: %s has no %s; running without windows\n", path.c_str(),
                     kEntryName);
        return nullptr;
    }
    return std::unique_ptr<IWindowFrontEnd>(open(&argc, argv));
}
