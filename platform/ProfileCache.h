// Parsed profile files kept between reads, so that reading a file key by key parses it once
// instead of once per key.
//
// An entry is keyed by the path as given and is used only while the file's status (device,
// inode, size, modification and change times in ns) is the one seen when its bytes were
// read. Times of a change that happened moments ago may not yet tell it from the next one
// (file systems stamp times with a coarse clock), so while the file's last change is younger
// than kSettleTime the file is read again and its bytes compared: an outside change is
// therefore always seen, at once. Writes through the profile layer drop the entry of their
// file. Files larger than the cache can hold are parsed afresh on every read.
//
// One object for the process (ProfileCache::Instance()); Reset() empties it.
#pragma once

#include <chrono>
#include <cstddef>
#include <ctime>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "platform/ProfileText.h"

namespace platform {

class ProfileCache {
public:
    static constexpr std::size_t kMaxFiles = 8;
    static constexpr std::size_t kMaxBytes = profile::kMaxProfileBytes;
    static constexpr std::chrono::nanoseconds kSettleTime = std::chrono::seconds(2);

    static ProfileCache& Instance();

    // The file as it is now; a missing or unreadable file gives an empty one.
    std::shared_ptr<const profile::ParsedProfile> Get(const std::filesystem::path& file);
    // Forgets the file (after it was written through this layer).
    void Forget(const std::filesystem::path& file);
    void Reset();

private:
    struct Entry {
        std::string path;
        std::shared_ptr<const profile::ParsedProfile> parsed;
        profile::FileStamp stamp;  // the status that went with these bytes
        timespec checkedAt{};      // a time before that status was taken
    };

    void Store(Entry entry);  // holds mutex_

    std::mutex mutex_;
    std::list<Entry> entries_;  // most recently used first
    std::size_t bytes_ = 0;
};

}  // namespace platform
