#include "server/VersionInfo.h"

#include <utility>

#include "resources/Version.h"

namespace {

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

}  // namespace

CVersionInfo::CVersionInfo()
    : CVersionInfo({
          {"CompanyName", PLOTMILL_VERSION_COMPANY},
          {"FileDescription", PLOTMILL_VERSION_PRODUCT_NAME " conversion server"},
          {"FileVersion", PLOTMILL_VERSION_STRING},
          {"InternalName", "plotmill"},
          {"LegalCopyright", PLOTMILL_VERSION_COPYRIGHT},
          {"OriginalFilename", "plotmill"},
          {"ProductName", PLOTMILL_VERSION_PRODUCT_NAME},
          {"ProductVersion", PLOTMILL_VERSION_STRING},
      }) {}

CVersionInfo::CVersionInfo(std::map<std::string, std::string> block) {
    for (auto& [key, value] : block) {
        m_block.emplace(Lower(key), std::move(value));
    }
}

std::string CVersionInfo::GetValue(std::string_view key) const {
    auto it = m_block.find(Lower(key));
    return it != m_block.end() ? it->second : std::string();
}
