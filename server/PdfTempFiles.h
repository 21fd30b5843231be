// Temporary files of the PDF step, and moving a finished file into place.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace pdftemp {

// The folder for temporary files: the program folder's work folder (platform::WorkFolder).
std::filesystem::path TempFolder();

// A new empty file "PLM<process id>-xxxxxx" plus suffix in folder; empty path on failure.
std::filesystem::path MakeTempFile(const std::filesystem::path& folder,
                                   const std::string& suffix = {});

// Moves a finished file over target as a whole replacement (platform/FileReplace.h): the
// target is either the old file or the whole new one. On failure, error holds the reason.
bool MoveIntoPlace(const std::filesystem::path& from, const std::filesystem::path& target,
                   std::string& error);

// Writes target anew: write is given a temporary file beside target, which replaces target
// (platform/FileReplace.h) only when write succeeded, so target is never half written. On failure
// target stays as it was, the temporary file is gone and error says why (write sets it for its own
// failures).
bool WriteBeside(
    const std::filesystem::path& target,
    const std::function<bool(const std::filesystem::path& file, std::string& error)>& write,
    std::string& error);

// Removes a file and ignores errors (clean-up paths).
void RemoveQuietly(const std::filesystem::path& path);

// A file that is removed when the object ends unless it was released.
class ScopedRemove {
public:
    explicit ScopedRemove(std::filesystem::path path = {}) : m_path(std::move(path)) {}
    ~ScopedRemove() {
        if (!m_path.empty()) {
            RemoveQuietly(m_path);
        }
    }
    ScopedRemove(const ScopedRemove&) = delete;
    ScopedRemove& operator=(const ScopedRemove&) = delete;
    const std::filesystem::path& path() const { return m_path; }
    void Release() { m_path.clear(); }

private:
    std::filesystem::path m_path;
};

}  // namespace pdftemp
