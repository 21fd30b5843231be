#include "engine/DwgHostIo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "dwgkit/DwgKit.h"
#include "platform/FileIo.h"
#include "platform/ReportSink.h"

namespace {

std::int64_t& UseCounter() {
    static std::int64_t counter = 0;
    return counter;
}

void Stamp(DwgHostStream* s) {
    if (s->currentSlot >= 0)
        s->slots[s->currentSlot].lastUse = UseCounter()++;
}

}  // namespace

// ---- buffered files ----

std::FILE* DwgHostFileOpen(const char* path, const char* mode) {
    if (!path || !mode)
        return nullptr;
    std::FILE* f = std::fopen(path, mode);
    if (f)
        std::setvbuf(f, nullptr, _IOFBF, 8192);
    return f;
}
int DwgHostFileClose(std::FILE* file) {
    return file ? std::fclose(file) : EOF;
}
std::size_t DwgHostFileRead(void* buffer, std::size_t size, std::size_t count, std::FILE* file) {
    return file ? std::fread(buffer, size, count, file) : 0;
}
std::size_t DwgHostFileWrite(const void* buffer, std::size_t size, std::size_t count,
                             std::FILE* file) {
    return file ? std::fwrite(buffer, size, count, file) : 0;
}
int DwgHostFileSeek(std::FILE* file, std::int64_t offset, int origin) {
    return file ? fseeko(file, static_cast<off_t>(offset), origin) : -1;
}
std::int64_t DwgHostFileTell(std::FILE* file) {
    return file ? ftello(file) : -1;
}
int DwgHostFilePuts(const char* text, std::FILE* file) {
    return file && text ? std::fputs(text, file) : EOF;
}

// ---- read streams ----

DwgHostStream* DwgHostStreamOpen(const char* path) {
    if (!path)
        return nullptr;
    void* mem = DwgHostMalloc(sizeof(DwgHostStream));
    if (!mem)
        return nullptr;
    auto* s = new (mem) DwgHostStream();
    s->descriptor = ::open(path, O_RDONLY | O_CLOEXEC);
    if (s->descriptor < 0) {
        s->~DwgHostStream();
        DwgHostFree(mem);
        return nullptr;
    }
    for (auto& slot : s->slots) {
        slot.buffer = static_cast<std::uint8_t*>(DwgHostMalloc(kDwgHostBlock));
        if (!slot.buffer) {
            DwgHostStreamClose(s);
            DwgCriticalError(2);
            return nullptr;
        }
    }
    DwgHostStreamSeek(s, 0, 0);
    if (s->endFlag) {  // empty file (or unreadable from the start)
        DwgHostStreamClose(s);
        return nullptr;
    }
    return s;
}

int DwgHostStreamClose(DwgHostStream* s) {
    if (!s)
        return -1;
    for (auto& slot : s->slots) {
        DwgHostFree(slot.buffer);
        slot = DwgHostSlot{};
    }
    const int r = s->descriptor >= 0 ? ::close(s->descriptor) : 0;
    s->~DwgHostStream();
    DwgHostFree(s);
    return r;
}

std::int64_t DwgHostStreamLength(DwgHostStream* s) {
    struct stat st {};
    if (!s || ::fstat(s->descriptor, &st) != 0)
        return -1;
    return static_cast<std::int64_t>(st.st_size);
}

std::int64_t DwgHostStreamTell(DwgHostStream* s) {
    return s ? s->blockOffset + (s->cursor - s->blockStart) : -1;
}

void DwgHostStreamLoadBlock(DwgHostStream* s) {
    const std::int64_t wanted = s->blockOffset;
    s->currentSlot = -1;
    for (int i = 0; i < kDwgHostSlots; ++i) {
        if (s->slots[i].blockOffset == wanted && wanted >= 0) {
            DwgHostSlot& slot = s->slots[i];
            s->blockStart = s->cursor = slot.buffer;
            s->blockLength = slot.length;
            s->bytesLeft = slot.length;
            s->currentSlot = i;
            Stamp(s);
            return;
        }
    }
    int choice = -1;
    for (int i = 0; i < kDwgHostSlots && choice < 0; ++i) {
        if (s->slots[i].blockOffset < 0)
            choice = i;
    }
    if (choice < 0) {
        choice = 0;
        for (int i = 1; i < kDwgHostSlots; ++i) {
            const std::int64_t a = s->slots[i].lastUse < 0 ? 0 : s->slots[i].lastUse;
            const std::int64_t b = s->slots[choice].lastUse < 0 ? 0 : s->slots[choice].lastUse;
            if (a < b)
                choice = i;
        }
    }
    DwgHostSlot& slot = s->slots[choice];
    std::int64_t got = 0;
    if (!s->readError && wanted >= 0) {
        if (s->filePosition != wanted) {
            ::lseek(s->descriptor, static_cast<off_t>(wanted), SEEK_SET);
        }
        // A failed read is reported once and ends the stream; interrupted reads go on.
        const platform::ReadOutcome r = platform::ReadFully(
            s->descriptor, slot.buffer, static_cast<std::size_t>(kDwgHostBlock));
        if (r.error) {
            s->readError = true;
            DwgCriticalError(1);
            s->filePosition = -1;  // unknown: reposition on the next read
        } else {
            got = static_cast<std::int64_t>(r.bytes);
            s->filePosition = wanted + got;
        }
    }
    slot.blockOffset = got > 0 ? wanted : -1;
    slot.length = static_cast<std::int32_t>(got);
    s->blockStart = s->cursor = slot.buffer;
    s->blockLength = slot.length;
    s->bytesLeft = got;
    s->endFlag = got == 0;
    s->currentSlot = choice;
    Stamp(s);
}

int DwgHostStreamSeek(DwgHostStream* s, std::int64_t offset, int origin) {
    if (!s)
        return -1;
    std::int64_t target = origin == 1 ? offset + DwgHostStreamTell(s) : offset;
    if (target < 0)
        target = 0;
    s->endFlag = false;
    if (s->blockStart == nullptr || target < s->blockOffset ||
        target >= s->blockOffset + s->blockLength) {
        s->blockOffset = target & ~(kDwgHostBlock - 1);
        DwgHostStreamLoadBlock(s);
    }
    const std::int64_t d = target - s->blockOffset;
    // Past the data of a short block the cursor stays at its end and nothing is left, so no
    // copy ever gets a negative length.
    s->cursor = s->blockStart + (d < s->blockLength ? d : s->blockLength);
    s->bytesLeft = s->blockLength - d;
    return 0;
}

// Makes the block after the current one current; false at the end of the data.
static bool NextBlock(DwgHostStream* s) {
    if (s->blockLength == 0) {
        s->endFlag = true;
        return false;
    }
    s->blockOffset += s->blockLength;
    DwgHostStreamLoadBlock(s);
    return s->bytesLeft > 0;
}

int DwgHostStreamGetc(DwgHostStream* s) {
    if (!s)
        return -1;
    Stamp(s);
    if (s->bytesLeft <= 0 && !NextBlock(s)) {
        s->endFlag = true;
        return 0;
    }
    --s->bytesLeft;
    return *s->cursor++;
}

int DwgHostStreamUngetc(int byte, DwgHostStream* s) {
    if (!s || s->cursor == nullptr || s->cursor == s->blockStart)
        return 0;
    --s->cursor;
    ++s->bytesLeft;
    s->endFlag = false;
    *s->cursor = static_cast<std::uint8_t>(byte);
    return 1;
}

char* DwgHostStreamGets(char* buffer, std::size_t size, DwgHostStream* s) {
    if (!s || !buffer || size == 0 || s->endFlag)
        return nullptr;
    Stamp(s);
    std::size_t n = 0;
    int last = -1;
    // At most size - 1 bytes, so that the zero byte fits and no byte of a long line is lost.
    while (n + 1 < size) {
        const int c = DwgHostStreamGetc(s);
        if (s->endFlag)
            break;
        buffer[n++] = static_cast<char>(c);
        last = c;
        if (c == 13 || c == 10)
            break;
    }
    buffer[n] = '\0';
    if ((last == 13 || last == 10) && !s->endFlag) {
        const int partner = last == 13 ? 10 : 13;
        const int c = DwgHostStreamGetc(s);
        if (s->endFlag) {
            s->endFlag = false;
        } else if (c != partner) {
            DwgHostStreamUngetc(c, s);
        }
    }
    return buffer + n;
}

std::size_t DwgHostStreamRead(void* buffer, std::size_t size, std::size_t count, DwgHostStream* s) {
    if (!s || !buffer || size == 0 || count == 0)
        return 0;  // no division by a zero size
    if (count > static_cast<std::size_t>(-1) / size)
        return 0;
    Stamp(s);
    std::size_t total = size * count, copied = 0;
    auto* out = static_cast<std::uint8_t*>(buffer);
    while (total > 0 && !s->endFlag) {
        if (s->bytesLeft <= 0 && !NextBlock(s))
            break;
        const std::size_t n = static_cast<std::size_t>(s->bytesLeft) < total
                                  ? static_cast<std::size_t>(s->bytesLeft)
                                  : total;
        std::memcpy(out, s->cursor, n);
        out += n;
        s->cursor += n;
        s->bytesLeft -= static_cast<std::int64_t>(n);
        total -= n;
        copied += n;
    }
    if (total > 0)
        s->endFlag = true;
    return copied / size;
}

int DwgHostStreamEof(DwgHostStream* s) {
    return s && s->endFlag ? 1 : 0;
}

void DwgHostResetUseCounter() {
    UseCounter() = 0;
}

// ---- memory ----

void* DwgHostMalloc(std::size_t size) {
    return std::malloc(size);
}
void DwgHostFree(void* pointer) {
    std::free(pointer);
}
int DwgHostRelease(void* pointer) {
    std::free(pointer);
    return 1;
}
int DwgHostMemCopy(void* destination, const void* source, std::size_t count) {
    if (count > 0 && destination && source)
        std::memmove(destination, source, count);
    return 1;
}
int DwgHostMemInit() {
    return 1;
}

// ---- errors ----

int DwgCriticalError(int code) {
    if (code == 1) {
        platform::ReportSink().WriteLog("DWG: File read error");
    } else if (code == 2) {
        const int e = DwgKitGetLastError();
        char text[256];
        std::snprintf(text, sizeof text, "DWG: critical error %d, aderror %d (%s), terminating", 2,
                      e, DwgKitErrorText(e));
        platform::ReportSink().WriteLog(text);
    }
    return 0;
}

// ---- the toolkit's byte source ----

namespace {

void* HostOpen(const char* path) {
    return DwgHostStreamOpen(path);
}
int HostClose(void* s) {
    return DwgHostStreamClose(static_cast<DwgHostStream*>(s));
}
std::int64_t HostLength(void* s) {
    return DwgHostStreamLength(static_cast<DwgHostStream*>(s));
}
std::size_t HostRead(void* buffer, std::size_t size, std::size_t count, void* s) {
    return DwgHostStreamRead(buffer, size, count, static_cast<DwgHostStream*>(s));
}

}  // namespace

void InstallDwgHostIo() {
    DwgKitHostIo io;
    io.open = &HostOpen;
    io.close = &HostClose;
    io.length = &HostLength;
    io.read = &HostRead;
    DwgKitSetHostIo(&io);
}
