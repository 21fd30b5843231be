// Temporary files: created empty and unique with a prefix ("PLM" for jobs, "EMB" for images
// embedded in drawings) in $TMPDIR, else /tmp, and deleted by whoever created them.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// The folder for temporary files: $TMPDIR when it names an existing folder, else /tmp.
std::filesystem::path TempFolder();

// Creates a new empty file named prefix + a unique part + suffix in folder (the temp
// folder when folder is empty). Empty path when it cannot be created.
std::filesystem::path CreateTempFile(std::string_view prefix, std::string_view suffix = ".TMP",
                                     const std::filesystem::path& folder = {});

// Owns a temporary file: deletes it when it goes out of scope unless released.
class TempFile {
public:
    TempFile() = default;
    explicit TempFile(std::filesystem::path path) : path_(std::move(path)) {}
    // Creates a new one like CreateTempFile.
    static TempFile Create(std::string_view prefix, std::string_view suffix = ".TMP",
                           const std::filesystem::path& folder = {});
    ~TempFile() { Remove(); }
    TempFile(TempFile&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
    TempFile& operator=(TempFile&& other) noexcept;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string string() const { return path_.string(); }
    bool valid() const { return !path_.empty(); }
    // Gives the file up: it stays on disk, the caller owns it now.
    std::filesystem::path Release();
    // Deletes the file now.
    void Remove();

private:
    std::filesystem::path path_;
};

// Owns a new private folder (mode 0700, named prefix + a unique part, in the temp folder):
// removes it with everything in it when it goes out of scope.
class TempDir {
public:
    TempDir() = default;
    // Creates one; valid() is false when it could not be created.
    static TempDir Create(std::string_view prefix);
    ~TempDir() { Remove(); }
    TempDir(TempDir&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
    TempDir& operator=(TempDir&& other) noexcept;
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    bool valid() const { return !path_.empty(); }
    // Removes the folder and its contents now.
    void Remove();

private:
    std::filesystem::path path_;
};

}  // namespace platform
