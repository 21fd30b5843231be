// The rule every job follows for a result file: it is written under a temporary name in
// its target's folder, every step that rewrites it (fix-ups, header texts, description,
// pages added) works on that name, and it takes the final name only when it is complete,
// flushed to the disk and renamed in one step. Until then an earlier file of that name
// stays as it was; a job that fails, is stopped or is killed never leaves a part of a result
// under the final name. Writers of every kind (drawings, rasters, split parts, joined
// pages, PDF, Office documents) go through it.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace platform {
class FileReplacement;
}

class CResultFile {
public:
    // Begins the result named target (a path as the job names it).
    explicit CResultFile(const std::string& target);
    // Abandons the result unless it was committed.
    ~CResultFile();
    CResultFile(const CResultFile&) = delete;
    CResultFile& operator=(const CResultFile&) = delete;

    // False when no temporary file could be made beside the target; Error() says why.
    bool Valid() const;
    const std::string& Error() const { return m_error; }
    const std::string& Target() const { return m_target; }
    // The name writers and later steps use until the commit.
    std::string WorkPath() const;

    // Starts from a copy of the existing target, for steps that add pages to it; a missing
    // target leaves the work file empty. False (Error() set) when the copy failed.
    bool StartFromTarget();
    // Flushes the work file and renames it over the target. False (Error() set, the work
    // file removed, the target untouched) when a step failed.
    bool Commit();
    // Removes the work file; the target stays as it was.
    void Abandon();

private:
    std::string m_target;
    std::string m_error;
    std::unique_ptr<platform::FileReplacement> m_file;
};
