#include "server/ForwardJob.h"

#include <stdio.h>
#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/AsciiText.h"
#include "platform/FileReplace.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/ReportSink.h"
#include "server/TextCut.h"

namespace {

constexpr std::size_t kMaxValue = 1023;
constexpr std::string_view kFolderKey = "ParDirectory";
constexpr unsigned kUniqueNumbers = 0xFFFF;

// "PLM" and a unique hexadecimal number, as the system's temporary names are formed.
ForwardNameSource DefaultNames() {
    const unsigned start = std::random_device{}() % kUniqueNumbers;
    return [start](unsigned attempt) -> std::optional<std::string> {
        if (attempt >= kUniqueNumbers) {
            return std::nullopt;
        }
        char name[16];
        std::snprintf(name, sizeof name, "PLM%X.PAR", (start + attempt) % kUniqueNumbers + 1);
        return std::string(name);
    };
}

ForwardResult Fail(const std::string& parameterFile, const std::filesystem::path& folder,
                   const std::string& reason) {
    platform::ReportSink().WriteLog(platform::OneLogLine(
        "* * * ERROR * * * - The printer section of " + parameterFile +
        " could not be forwarded to " + folder.string() + " (" + reason + ")"));
    return {ForwardOutcome::Failed, {}};
}

}  // namespace

bool HasPrinterForward(const std::string& parameterFile) {
    const std::filesystem::path par(parameterFile);
    for (const std::string& key : platform::GetProfileKeys(par, "Printer")) {
        if (platform::EqualsNoCase(key, kFolderKey)) {
            return Utf8Prefix(platform::GetProfileString(par, "Printer", key, ""), kMaxValue)
                       .size() >= 2;
        }
    }
    return false;
}

ForwardResult ForwardPrinterSection(const std::string& parameterFile,
                                    const ForwardNameSource& names) {
    const std::filesystem::path par(parameterFile);
    const std::vector<std::string> keys = platform::GetProfileKeys(par, "Printer");
    if (keys.empty()) {
        return {};
    }
    std::vector<std::pair<std::string, std::string>> work;
    std::string folderValue;
    for (const std::string& key : keys) {
        std::string value =
            Utf8Prefix(platform::GetProfileString(par, "Printer", key, ""), kMaxValue);
        if (platform::EqualsNoCase(key, kFolderKey)) {
            folderValue = value;
        }
        work.emplace_back(key, std::move(value));
    }
    if (folderValue.size() < 2) {
        return {};
    }

    // The folder: blanks trimmed, "\" taken as a separator, a separator at its end.
    const std::string directory = platform::NormalizeSeparators(
        platform::EnsureTrailingSeparator(platform::Trim(folderValue)));
    const std::filesystem::path folder(directory);

    // Written beside its final name and given that name only when complete and flushed, so
    // the job appears whole; it never replaces a job already there.
    const ForwardNameSource& source = names ? names : DefaultNames();
    const std::optional<std::string> first = source(0);
    if (!first) {
        return Fail(parameterFile, folder, "no free name");
    }
    platform::FileReplacement temp(folder / *first);
    if (!temp.valid()) {
        const int error = errno;
        return Fail(parameterFile, folder, std::strerror(error));
    }
    // Every key of [Printer] becomes a key of [Work]; the folder's key is taken out again.
    bool written = true;
    for (const auto& [key, value] : work) {
        written = written && platform::WriteProfileString(temp.path(), "Work", key, value);
    }
    written = written && platform::DeleteProfileKey(temp.path(), "Work", kFolderKey);
    if (!written) {
        return Fail(parameterFile, folder, "cannot write " + temp.path().string());
    }

    int error = EEXIST;
    for (unsigned attempt = 0;; ++attempt) {
        const std::optional<std::string> name = attempt == 0 ? first : source(attempt);
        if (!name) {
            break;
        }
        if (temp.CommitAsNew(*name)) {
            return {ForwardOutcome::Forwarded, temp.target()};
        }
        error = errno;
        if (error != EEXIST) {
            break;
        }
    }
    return Fail(parameterFile, folder,
                error == EEXIST ? "no free name" : std::string(std::strerror(error)));
}
