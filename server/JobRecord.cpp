#include "server/JobRecord.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/FileReplace.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kPrefix = "Plotmill-";
constexpr const char* kSuffix = ".job";

// The process id in a record's name, 0 when the name is not one of a record.
pid_t RecordPid(const std::string& name) {
    const std::string prefix = kPrefix;
    const std::string suffix = kSuffix;
    if (name.size() <= prefix.size() + suffix.size() ||
        name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return 0;
    }
    const std::string digits =
        name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) {
        return 0;
    }
    return static_cast<pid_t>(std::atol(digits.c_str()));
}

bool ProcessAlive(pid_t pid) {
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

// What a record of a run that is gone says: the count, the input and the folders.
struct Leftover {
    fs::path file;
    int times = 0;
    std::string input;
    std::vector<fs::path> folders;
};

std::vector<Leftover> ReadLeftovers(const fs::path& folder) {
    std::vector<Leftover> found;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const pid_t pid = RecordPid(it->path().filename().string());
        if (pid <= 0 || pid == ::getpid() || ProcessAlive(pid)) {
            continue;
        }
        std::ifstream in(it->path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        Leftover record;
        record.file = it->path();
        const std::size_t eol = text.find('\n');
        if (eol != std::string::npos && eol + 1 < text.size()) {
            record.times = std::atoi(text.substr(0, eol).c_str());
            std::size_t at = eol + 1;
            std::size_t nul = text.find('\0', at);
            record.input = text.substr(at, nul == std::string::npos ? nul : nul - at);
            while (nul != std::string::npos) {
                at = nul + 1;
                nul = text.find('\0', at);
                const std::string path = text.substr(at, nul == std::string::npos ? nul : nul - at);
                if (!path.empty()) {
                    record.folders.emplace_back(path);
                }
            }
        }
        found.push_back(std::move(record));
    }
    return found;
}

}  // namespace

CJobRecord::CJobRecord(fs::path folder)
    : m_folder(std::move(folder)),
      m_file(m_folder / (kPrefix + std::to_string(::getpid()) + kSuffix)) {}

CJobRecord::~CJobRecord() {
    End();
}

std::vector<fs::path> CJobRecord::LeftoverFolders() const {
    std::vector<fs::path> folders;
    for (const Leftover& record : ReadLeftovers(m_folder)) {
        folders.insert(folders.end(), record.folders.begin(), record.folders.end());
    }
    return folders;
}

std::vector<CJobRecord::Interrupted> CJobRecord::TakeLeftovers() {
    std::vector<Interrupted> found;
    for (const Leftover& record : ReadLeftovers(m_folder)) {
        std::error_code ec;
        fs::remove(record.file, ec);
        // A record cut short while it was written tells nothing.
        if (record.times <= 0 || record.input.empty()) {
            continue;
        }
        int& carried = m_carried[record.input];
        carried = std::max(carried, record.times);
        found.push_back({record.input, carried});
    }
    return found;
}

void CJobRecord::Begin(const std::string& input) {
    m_input = input;
    const auto it = m_carried.find(input);
    m_times = (it == m_carried.end() ? 0 : it->second) + 1;
    m_folders.clear();
    Write();
}

void CJobRecord::NoteFolder(const fs::path& folder) {
    if (m_input.empty() ||
        std::find(m_folders.begin(), m_folders.end(), folder) != m_folders.end()) {
        return;
    }
    m_folders.push_back(folder);
    Write();
}

void CJobRecord::Write() const {
    std::string text = std::to_string(m_times) + "\n" + m_input;
    for (const fs::path& folder : m_folders) {
        text += '\0' + folder.string();
    }
    // Replaced whole, so a run that ends while it is written leaves the one before. It
    // serves the next start only, which a flush to the disk would not help.
    platform::ReplaceFile(m_file, text, platform::FileReplacement::Flush::No);
}

void CJobRecord::End() {
    if (m_input.empty()) {
        return;
    }
    m_carried.erase(m_input);
    m_input.clear();
    std::error_code ec;
    fs::remove(m_file, ec);
}
