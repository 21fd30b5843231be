#include "server/PdfDocumentModule.h"

#include <dlfcn.h>

#include <cstdio>

#include "platform/Paths.h"

// Defined where the module's code is built into the program itself; otherwise null, and
// the module is loaded.
#pragma weak PlotmillPdfDocuments

namespace {

constexpr const char* kModuleName = "plotmill-pdf.so";
constexpr const char* kEntryName = "PlotmillPdfDocuments";

struct Loaded {
    const PdfDocumentFunctions* functions = nullptr;
    std::string error;
};

Loaded Load() {
    if (&PlotmillPdfDocuments != nullptr) {
        return {PlotmillPdfDocuments(), {}};
    }
    // Always the module beside the program file itself, never one found on a search path.
    // It stays loaded until the program ends.
    const std::filesystem::path folder = platform::ExecutableFolder();
    if (folder.empty()) {
        return {nullptr, "the program's folder is unknown"};
    }
    const std::string path = (folder / kModuleName).string();
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char* why = dlerror();
        return {nullptr, "the PDF module can not be loaded (" +
                             std::string(why != nullptr ? why : path) + ")"};
    }
    using Entry = const PdfDocumentFunctions* (*)();
    auto entry = reinterpret_cast<Entry>(dlsym(module, kEntryName));
    if (entry == nullptr) {
        return {nullptr, path + " has no " + kEntryName};
    }
    return {entry(), {}};
}

}  // namespace

const PdfDocumentFunctions* PdfDocumentModule(std::string& error) {
    static const Loaded loaded = Load();
    if (loaded.functions == nullptr) {
        error = loaded.error;
    }
    return loaded.functions;
}

ModuleAppender::ModuleAppender() = default;
ModuleAppender::~ModuleAppender() = default;

IPdfAppender* ModuleAppender::Get() {
    if (!m_tried) {
        m_tried = true;
        std::string error;
        if (const PdfDocumentFunctions* module = PdfDocumentModule(error)) {
            m_appender.reset(module->newAppender());
        } else {
            std::fprintf(stderr, "plotmill: %s\n", error.c_str());
        }
    }
    return m_appender.get();
}

bool ModuleAppender::IsAvailable() {
    IPdfAppender* appender = Get();
    return appender != nullptr && appender->IsAvailable();
}

PdfAppendStatus ModuleAppender::Append(const std::filesystem::path& target,
                                       const std::filesystem::path& source, std::string& detail) {
    IPdfAppender* appender = Get();
    return appender != nullptr ? appender->Append(target, source, detail)
                               : PdfAppendStatus::CannotCreateTarget;
}

int ModuleAppender::CountPages(const std::filesystem::path& file) {
    IPdfAppender* appender = Get();
    return appender != nullptr ? appender->CountPages(file) : -1;
}
