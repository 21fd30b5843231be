// Any bytes as a profile file: reading never fails, and a write changes the one key it
// names and nothing else.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>

#include "platform/AsciiText.h"
#include "platform/Profile.h"

namespace {

std::filesystem::path WorkFile() {
    static const std::filesystem::path file = [] {
        std::string tmpl = "/tmp/plmfuzzXXXXXX";
        if (mkdtemp(tmpl.data()) == nullptr) {
            abort();
        }
        return std::filesystem::path(tmpl) / "fuzz.ini";
    }();
    return file;
}

using Values = std::map<std::pair<std::string, std::string>, std::string>;

Values AllValues(const std::filesystem::path& file) {
    Values values;
    for (const std::string& section : platform::GetProfileSections(file)) {
        for (const std::string& key : platform::GetProfileKeys(file, section)) {
            values[{section, key}] = platform::GetProfileString(file, section, key, "<none>");
        }
    }
    return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path file = WorkFile();
    std::filesystem::remove(file);
    {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    (void)platform::GetProfileInt(file, "Defaults", "Dpi", 7);
    (void)platform::ParseIniReal(std::string(reinterpret_cast<const char*>(data), size));

    Values before = AllValues(file);
    if (!platform::WriteProfileString(file, "Defaults", "Dpi", "fuzz value")) {
        abort();
    }
    if (platform::GetProfileString(file, "defaults", "DPI", "") != "fuzz value") {
        abort();
    }
    Values after = AllValues(file);
    for (const auto& [name, value] : before) {
        if (platform::EqualsNoCase(name.first, "Defaults") &&
            platform::EqualsNoCase(name.second, "Dpi")) {
            continue;
        }
        auto it = after.find(name);
        if (it == after.end() || it->second != value) {
            abort();
        }
    }
    if (!platform::DeleteProfileKey(file, "Defaults", "Dpi") ||
        platform::HasProfileKey(file, "Defaults", "Dpi")) {
        abort();
    }
    return 0;
}
