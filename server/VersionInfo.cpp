#include "server/VersionInfo.h"

#include <utility>

#include "platform/AsciiText.h"
#include "resources/Version.h"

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
        m_block.emplace(platform::LowerAscii(key), std::move(value));
    }
}

std::string CVersionInfo::GetValue(std::string_view key) const {
    auto it = m_block.find(platform::LowerAscii(key));
    return it != m_block.end() ? it->second : std::string();
}
