// External references during one regeneration: the host names the file of each reference,
// each file is read once, and every drawing read stays until the session ends.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "dwgkit/Drawing.h"
#include "dwgkit/Regen.h"

namespace dwgkit {

class RegenXrefSession {
public:
    // Resolves a reference's path: name as the block gives it, result as the host found it
    // (left empty or unchanged when the host has nothing better).
    using FileFn = void (*)(std::string& name, std::string& result);
    using NotifyFn = void (*)(const char* blockName);
    // Reads a drawing file; nullptr when it cannot be read.
    using OpenFn = std::unique_ptr<Drawing> (*)(const std::string& path);

    RegenXrefSession(FileFn file, NotifyFn begin, NotifyFn loaded, OpenFn open)
        : file_(file), begin_(begin), loaded_(loaded), open_(open) {}

    // Installs the session as the regeneration's reference loader.
    void Install(RegenOptions& opt) {
        opt.xref = &RegenXrefSession::Hook;
        opt.xrefContext = this;
    }

    static Drawing* Hook(void* context, const Block& block);
    Drawing* Load(const Block& block);

private:
    // Files read at most: a drawing naming thousands of files is cut short.
    static constexpr std::size_t kMaxFiles = 256;

    FileFn file_;
    NotifyFn begin_, loaded_;
    OpenFn open_;
    std::map<std::string, std::unique_ptr<Drawing>>
        files_;  // by resolved path; nullptr: unreadable
};

}  // namespace dwgkit
