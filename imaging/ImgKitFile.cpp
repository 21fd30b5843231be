#include "imaging/ImgKitFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/FileIo.h"
#include "platform/TempFile.h"

ImgKitFile ImgKitFile::FromFd(int fd) {
    ImgKitFile f;
    f.fd = fd;
    return f;
}

ImgKitFile ImgKitFile::FromMemory(const uint8_t* data, int64_t size) {
    ImgKitFile f;
    f.data = data;
    f.size = size < 0 ? 0 : size;
    return f;
}

ImgKitFile ImgKitFile::Growing() {
    ImgKitFile f;
    f.growing = true;
    return f;
}

namespace {

int64_t MemSize(const ImgKitFile* f) {
    return f->growing ? static_cast<int64_t>(f->buffer.size()) : f->size;
}

const uint8_t* MemData(const ImgKitFile* f) {
    return f->growing ? f->buffer.data() : f->data;
}

}  // namespace

int64_t imgk_seek(ImgKitFile* file, int64_t offset, int origin) {
    if (!file) {
        return -1;
    }
    if (file->fd >= 0) {
        int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
        off_t r = lseek(file->fd, static_cast<off_t>(offset), whence);
        return r < 0 ? -1 : static_cast<int64_t>(r);
    }
    int64_t base = origin == 0 ? 0 : origin == 1 ? file->pos : MemSize(file);
    int64_t target = base + offset;
    if (target < 0) {
        return -1;
    }
    file->pos = target;
    return target;
}

int64_t imgk_read(ImgKitFile* file, void* buffer, int64_t n) {
    if (!file || n < 0 || (!buffer && n > 0)) {
        return -1;
    }
    if (file->fd >= 0) {
        const platform::ReadOutcome r =
            platform::ReadFully(file->fd, buffer, static_cast<size_t>(n));
        return r.error && r.bytes == 0 ? -1 : static_cast<int64_t>(r.bytes);
    }
    int64_t avail = MemSize(file) - file->pos;
    if (avail <= 0) {
        return 0;
    }
    int64_t take = std::min(avail, n);
    std::memcpy(buffer, MemData(file) + file->pos, static_cast<size_t>(take));
    file->pos += take;
    return take;
}

int64_t imgk_write(ImgKitFile* file, const void* buffer, int64_t n) {
    if (!file || n < 0 || (!buffer && n > 0)) {
        return -1;
    }
    if (file->fd >= 0) {
        const size_t done = platform::WriteFully(file->fd, buffer, static_cast<size_t>(n));
        return done == 0 && n > 0 ? -1 : static_cast<int64_t>(done);
    }
    if (!file->growing) {
        return -1;
    }
    int64_t end = file->pos + n;
    if (end > static_cast<int64_t>(file->buffer.size())) {
        file->buffer.resize(static_cast<size_t>(end));
    }
    if (n > 0) {
        std::memcpy(file->buffer.data() + file->pos, buffer, static_cast<size_t>(n));
    }
    file->pos = end;
    return n;
}

int64_t imgk_file_length(ImgKitFile* file) {
    if (!file) {
        return -1;
    }
    if (file->fd >= 0) {
        off_t cur = lseek(file->fd, 0, SEEK_CUR);
        if (cur < 0) {
            return -1;
        }
        off_t end = lseek(file->fd, 0, SEEK_END);
        lseek(file->fd, cur, SEEK_SET);
        return end < 0 ? -1 : static_cast<int64_t>(end);
    }
    return MemSize(file);
}

void* imgk_alloc(size_t n) {
    return std::malloc(n == 0 ? 1 : n);
}

void imgk_free(void* block) {
    std::free(block);
}

void imgk_swap16(void* words, size_t count) {
    auto* p = static_cast<uint8_t*>(words);
    for (size_t i = 0; i < count; ++i) {
        std::swap(p[2 * i], p[2 * i + 1]);
    }
}

ImgKitFile* imgk_temp_file(int mode, char* name, size_t size) {
    if (!name || size == 0) {
        return nullptr;
    }
    int fd = -1;
    if (mode == 0) {
        // In the program's work folder, marked as ours, so a start after a kill removes it.
        const std::string made = platform::CreateTempFile("IMG", "").string();
        if (made.empty()) {
            return nullptr;
        }
        if (made.size() + 1 > size) {
            ::unlink(made.c_str());
            return nullptr;
        }
        fd = open(made.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            ::unlink(made.c_str());
            return nullptr;
        }
        std::memcpy(name, made.c_str(), made.size() + 1);
    } else if (mode == 1) {
        if (!std::memchr(name, '\0', size)) {
            return nullptr;
        }
        fd = open(name, O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            return nullptr;
        }
    } else {
        return nullptr;
    }
    auto* file = new (std::nothrow) ImgKitFile(ImgKitFile::FromFd(fd));
    if (!file) {
        close(fd);
    }
    return file;
}

void imgk_close_file(ImgKitFile* file) {
    if (file) {
        if (file->fd >= 0) {
            close(file->fd);
        }
        delete file;
    }
}

int imgk_remove_temp(const char* name) {
    return name && unlink(name) == 0 ? 0 : IMGERR_OPEN;
}
