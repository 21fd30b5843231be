// Temporary files: created empty and unique in the work folder of the program folder (a
// folder of its own in $TMPDIR, else /tmp), named with a prefix ("PLM" for jobs, "EMB" for
// images embedded in drawings, "IMG" for the image library's spool), the process id and a unique
// part, and deleted by whoever created them. Files a killed process left behind are recognised by
// the process id in their names and removed at the next start.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The folder for temporary files: $TMPDIR when it names an existing folder, else /tmp.
std::filesystem::path TempFolder();

// The work folder of this program folder: "plotmill-<user id>-<number of the program
// folder>" in TempFolder(), private to the user (made when missing). Instances of other
// program folders, and other programs, never share it. TempFolder() itself when it cannot
// be made or is not ours.
std::filesystem::path WorkFolder();

// The mark a temporary name of this process carries after its prefix: the process id and
// a dash ("PLM" + "1234-").
std::string TempMark(std::string_view prefix);

// The process that made a temporary name: a three-letter prefix ("PLM", "EMB", "IMG" or
// "plm"),
// the process id, a dash and six letters or digits, at the start of the name or after a
// "."; then the end of the name or a "." and a suffix. 0 when the name is none of ours.
pid_t TempNameOwner(std::string_view name);

// Removes from folder (not below it) the temporary files and folders whose process is gone;
// the paths removed.
std::vector<std::filesystem::path> RemoveLeftoverTemps(const std::filesystem::path& folder);

// Creates a new empty file named prefix + TempMark + a unique part + suffix in folder (the
// work folder when folder is empty). Empty path when it cannot be created.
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

// Owns a new private folder (mode 0700, named prefix + TempMark + a unique part, in the work
// folder):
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
