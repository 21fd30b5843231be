#include "server/JobRecord.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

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

}  // namespace

CJobRecord::CJobRecord(fs::path folder)
    : m_folder(std::move(folder)),
      m_file(m_folder / (kPrefix + std::to_string(::getpid()) + kSuffix)) {}

CJobRecord::~CJobRecord() {
    End();
}

std::vector<CJobRecord::Interrupted> CJobRecord::TakeLeftovers() {
    std::vector<Interrupted> found;
    std::error_code ec;
    for (fs::directory_iterator it(m_folder, ec), end; !ec && it != end; it.increment(ec)) {
        const pid_t pid = RecordPid(it->path().filename().string());
        if (pid <= 0 || pid == ::getpid() || ProcessAlive(pid)) {
            continue;
        }
        // The first line holds the count, the rest of the file the input's path exactly.
        std::ifstream in(it->path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        in.close();
        std::error_code rec;
        fs::remove(it->path(), rec);
        const std::size_t eol = text.find('\n');
        if (eol == std::string::npos || eol + 1 >= text.size()) {
            continue;  // cut short while it was written: nothing to learn
        }
        const int times = std::atoi(text.substr(0, eol).c_str());
        const std::string input = text.substr(eol + 1);
        if (times <= 0) {
            continue;
        }
        int& carried = m_carried[input];
        carried = std::max(carried, times);
        found.push_back({input, carried});
    }
    return found;
}

void CJobRecord::Begin(const std::string& input) {
    m_input = input;
    const auto it = m_carried.find(input);
    const int times = (it == m_carried.end() ? 0 : it->second) + 1;
    const std::string text = std::to_string(times) + "\n" + input;
    // Small enough for one write; a record cut short is ignored by the next start.
    const int fd = ::open(m_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        (void)written;
        ::close(fd);
    }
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
