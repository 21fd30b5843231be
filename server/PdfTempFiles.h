// Temporary files and folders of the PDF step, and moving a finished file into place.
#pragma once

#include <filesystem>
#include <string>

namespace pdftemp {

// The folder for temporary files: $TMPDIR, else /tmp.
std::filesystem::path TempFolder();

// A new empty file "PLMxxxxxx" plus suffix in folder; empty path on failure.
std::filesystem::path MakeTempFile(const std::filesystem::path& folder,
                                   const std::string& suffix = {});

// A new private folder "PLMxxxxxx" in folder (mode 0700); empty path on failure.
std::filesystem::path MakeTempFolder(const std::filesystem::path& folder);

// Moves a finished file over target. A rename where possible; across file systems the
// file is first copied beside the target and then renamed over it, so the target is
// either the old file or the whole new one. On failure, error holds the reason.
bool MoveIntoPlace(const std::filesystem::path& from, const std::filesystem::path& target,
                   std::string& error);

// Removes a file or folder tree and ignores errors (clean-up paths).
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
    void Reset(std::filesystem::path path) {
        if (!m_path.empty()) {
            RemoveQuietly(m_path);
        }
        m_path = std::move(path);
    }
    void Release() { m_path.clear(); }

private:
    std::filesystem::path m_path;
};

}  // namespace pdftemp
