// For targets whose code under test reads a file: each input is written to one temporary
// file of the process, removed when the process ends.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace fuzz_support {

inline const std::string& InputPath() {
    static const std::string path = [] {
        const char* dir = getenv("TMPDIR");
        std::string t = std::string(dir && *dir ? dir : "/tmp") + "/PLMfuzzXXXXXX";
        int fd = mkstemp(t.data());
        if (fd >= 0) {
            close(fd);
        }
        return t;
    }();
    return path;
}

// Writes the input to the file; false when it cannot be written.
inline bool WriteInput(const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(InputPath().c_str(), "wb");
    if (!f) {
        return false;
    }
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

struct InputFileCleanup {
    ~InputFileCleanup() { std::remove(InputPath().c_str()); }
};

}  // namespace fuzz_support
