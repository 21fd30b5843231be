// The record of the job in progress, kept in the program folder while a job runs. A run
// that ends in the middle of a job (killed, a power cut) leaves it behind; the next start
// learns from it which input was being converted, and an input that was being converted
// when the program ended twice is set aside instead of being taken first for ever.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

class CJobRecord {
public:
    // The records live in folder (the program folder) as "Plotmill-<process id>.job".
    explicit CJobRecord(std::filesystem::path folder);
    ~CJobRecord();
    CJobRecord(const CJobRecord&) = delete;
    CJobRecord& operator=(const CJobRecord&) = delete;

    struct Interrupted {
        std::string input;  // the input's path as the job was given it
        int times = 0;      // how many runs ended while it was being converted
    };
    // The folders the jobs of runs that are gone were writing results into, where they may
    // have left temporary files; the records stay.
    std::vector<std::filesystem::path> LeftoverFolders() const;
    // Reads and removes the records of runs whose process is gone, keeps their counts for
    // Begin and returns them. Records of live processes (other instances) stay.
    std::vector<Interrupted> TakeLeftovers();

    // A job on input begins: the record names it, with the times it was interrupted before.
    void Begin(const std::string& input);
    // The job writes a result into folder: the record names it too.
    void NoteFolder(const std::filesystem::path& folder);
    // The job ended, whichever way: the record goes and the input's count is forgotten.
    void End();

    const std::filesystem::path& File() const { return m_file; }

private:
    // Writes the record: the count, a line feed, the input's path, then each folder after a
    // NUL (which no path holds).
    void Write() const;
    std::filesystem::path m_folder;
    std::filesystem::path m_file;
    std::string m_input;
    int m_times = 0;
    std::vector<std::filesystem::path> m_folders;
    std::map<std::string, int> m_carried;
};
