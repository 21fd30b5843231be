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
    // Reads and removes the records of runs whose process is gone, keeps their counts for
    // Begin and returns them. Records of live processes (other instances) stay.
    std::vector<Interrupted> TakeLeftovers();

    // A job on input begins: the record names it, with the times it was interrupted before.
    void Begin(const std::string& input);
    // The job ended, whichever way: the record goes and the input's count is forgotten.
    void End();

    const std::filesystem::path& File() const { return m_file; }

private:
    std::filesystem::path m_folder;
    std::filesystem::path m_file;
    std::string m_input;
    std::map<std::string, int> m_carried;
};
