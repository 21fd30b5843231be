#include "platform/ProfileCache.h"

#include <sys/stat.h>

#include <utility>

namespace platform {
namespace {

using profile::FileBytes;
using profile::FileStamp;
using profile::ParsedProfile;

timespec Now() {
    timespec t{};
    ::clock_gettime(CLOCK_REALTIME, &t);
    return t;
}

std::chrono::nanoseconds Since(const timespec& later, const timespec& earlier) {
    return std::chrono::seconds(later.tv_sec - earlier.tv_sec) +
           std::chrono::nanoseconds(later.tv_nsec - earlier.tv_nsec);
}

const timespec& Latest(const timespec& a, const timespec& b) {
    return Since(a, b).count() >= 0 ? a : b;
}

// Whether the status alone still tells this state of the file from any later one: every
// later change is stamped at least kSettleTime after the last one the status shows.
bool Settled(const FileStamp& stamp, const timespec& checkedAt) {
    return Since(checkedAt, Latest(stamp.modified, stamp.changed)) >= ProfileCache::kSettleTime;
}

}  // namespace

ProfileCache& ProfileCache::Instance() {
    static ProfileCache cache;
    return cache;
}

std::shared_ptr<const ParsedProfile> ProfileCache::Get(const std::filesystem::path& file) {
    const std::string key = file.string();
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        Forget(file);
        return std::make_shared<const ParsedProfile>(profile::ReadFileBytes(file));
    }
    std::shared_ptr<const ParsedProfile> known;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->path != key) {
                continue;
            }
            if (profile::StampOf(st) == it->stamp && Settled(it->stamp, it->checkedAt)) {
                entries_.splice(entries_.begin(), entries_, it);
                return it->parsed;
            }
            known = it->parsed;
            break;
        }
    }

    const timespec readAt = Now();
    Entry entry;
    entry.path = key;
    entry.checkedAt = readAt;
    if (known && profile::HoldsBytes(file, known->bytes().data, entry.stamp)) {
        entry.parsed = std::move(known);  // unchanged: only its status is new
    } else {
        FileBytes bytes = profile::ReadFileBytes(file);
        if (!bytes.readable || !bytes.complete) {
            Forget(file);
            return std::make_shared<const ParsedProfile>(std::move(bytes));
        }
        entry.stamp = bytes.stamp;
        entry.parsed = std::make_shared<const ParsedProfile>(std::move(bytes));
    }
    std::shared_ptr<const ParsedProfile> result = entry.parsed;
    std::lock_guard<std::mutex> lock(mutex_);
    Store(std::move(entry));
    return result;
}

void ProfileCache::Store(Entry entry) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->path == entry.path) {
            bytes_ -= it->parsed->bytes().data.size();
            entries_.erase(it);
            break;
        }
    }
    bytes_ += entry.parsed->bytes().data.size();
    entries_.push_front(std::move(entry));
    while (entries_.size() > 1 && (entries_.size() > kMaxFiles || bytes_ > kMaxBytes)) {
        bytes_ -= entries_.back().parsed->bytes().data.size();
        entries_.pop_back();
    }
}

void ProfileCache::Forget(const std::filesystem::path& file) {
    const std::string key = file.string();
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->path == key) {
            bytes_ -= it->parsed->bytes().data.size();
            entries_.erase(it);
            return;
        }
    }
}

void ProfileCache::Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.clear();
    bytes_ = 0;
}

}  // namespace platform
