// The two kinds of file the codecs work on: an open descriptor (its own position, as
// lseek/read/write move it) and a block of memory (read-only or growing for writes).
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/ImgKitCodec.h"

struct ImgKitFile {
    // A descriptor; the caller keeps it open and closes it.
    static ImgKitFile FromFd(int fd);
    // Read-only memory the caller keeps alive.
    static ImgKitFile FromMemory(const uint8_t* data, int64_t size);
    // An empty growing memory file (reads, writes, seeks).
    static ImgKitFile Growing();

    int fd = -1;
    const uint8_t* data = nullptr;
    int64_t size = 0;
    int64_t pos = 0;
    bool growing = false;
    std::vector<uint8_t> buffer;  // contents of a growing file
};
