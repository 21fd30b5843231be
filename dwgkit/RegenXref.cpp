#include "dwgkit/RegenXref.h"

namespace dwgkit {

Drawing* RegenXrefSession::Hook(void* context, const Block& block) {
    return context ? static_cast<RegenXrefSession*>(context)->Load(block) : nullptr;
}

Drawing* RegenXrefSession::Load(const Block& block) {
    if (block.xrefPath.empty())
        return nullptr;
    std::string name = block.xrefPath, result;
    if (file_)
        file_(name, result);
    const std::string path = result.empty() ? name : result;
    if (auto it = files_.find(path); it != files_.end())
        return it->second.get();
    if (files_.size() >= kMaxFiles)
        return nullptr;
    if (begin_)
        begin_(block.name.c_str());
    std::unique_ptr<Drawing> d = open_ ? open_(path) : nullptr;
    Drawing* const got = d.get();
    files_.emplace(path, std::move(d));
    if (loaded_)
        loaded_(block.name.c_str());
    return got;
}

}  // namespace dwgkit
