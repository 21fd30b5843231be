// Plotmill: until the server runs from here, the program names itself and shows the
// default job settings it reads from Plotmill.ini.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "server/JobSettings.h"
#include "server/VersionInfo.h"

int main() {
    const CVersionInfo version;
    std::printf("%s %s\n", version.GetValue("ProductName").c_str(),
                version.GetValue("ProductVersion").c_str());
    const std::string copyright = version.GetValue("LegalCopyright");
    if (!copyright.empty()) {
        std::printf("%s\n", copyright.c_str());
    }

    CJobSettings settings;
    settings.LoadDefaults();
    std::error_code ec;
    if (std::filesystem::is_regular_file(settings.IniPath, ec)) {
        std::printf("\nSettings read from %s:\n", settings.IniPath.c_str());
    } else {
        std::printf(
            "\n%s does not exist; settings from the application profile or the "
            "defaults:\n",
            settings.IniPath.c_str());
    }
    std::string current;
    settings.VisitDefaults(
        [&](std::string_view section, std::string_view key, const std::string& value) {
            if (section != current) {
                current = section;
                std::printf("[%s]\n", current.c_str());
            }
            std::printf("%.*s=%s\n", static_cast<int>(key.size()), key.data(), value.c_str());
        });
    return 0;
}
