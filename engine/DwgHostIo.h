// The host side of the drawing toolkit's file and memory access: buffered files for
// writing, cached read streams that feed the toolkit's readers, memory helpers and the
// report of critical errors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// ---- buffered files ----
std::FILE* DwgHostFileOpen(const char* path, const char* mode);
int DwgHostFileClose(std::FILE* file);
std::size_t DwgHostFileRead(void* buffer, std::size_t size, std::size_t count, std::FILE* file);
std::size_t DwgHostFileWrite(const void* buffer, std::size_t size, std::size_t count,
                             std::FILE* file);
int DwgHostFileSeek(std::FILE* file, std::int64_t offset, int origin);
std::int64_t DwgHostFileTell(std::FILE* file);
int DwgHostFilePuts(const char* text, std::FILE* file);

// ---- read streams ----
constexpr int kDwgHostSlots = 8;
constexpr std::int64_t kDwgHostBlock = 8192;

struct DwgHostSlot {
    std::uint8_t* buffer = nullptr;
    std::int64_t blockOffset = -1;  // -1: empty
    std::int32_t length = 0;
    std::int64_t lastUse = -1;
};

struct DwgHostStream {
    std::int64_t filePosition = 0;  // where the descriptor stands
    std::int64_t blockOffset = 0;   // file offset of the current block
    int descriptor = -1;
    std::int64_t bytesLeft = 0;  // bytes of the current block after the cursor
    std::int32_t blockLength = 0;
    std::uint8_t* cursor = nullptr;
    std::uint8_t* blockStart = nullptr;
    bool endFlag = false;
    bool readError = false;  // a block could not be read: the stream ends there
    int currentSlot = -1;
    DwgHostSlot slots[kDwgHostSlots];
};

DwgHostStream* DwgHostStreamOpen(const char* path);
int DwgHostStreamClose(DwgHostStream* stream);
std::int64_t DwgHostStreamLength(DwgHostStream* stream);
std::int64_t DwgHostStreamTell(DwgHostStream* stream);
int DwgHostStreamSeek(DwgHostStream* stream, std::int64_t offset, int origin);
int DwgHostStreamGetc(DwgHostStream* stream);
int DwgHostStreamUngetc(int byte, DwgHostStream* stream);
// Reads one line into buffer (at most size - 1 bytes and a zero byte; the rest of a longer
// line starts the next call). Returns a pointer to the zero byte, or null.
char* DwgHostStreamGets(char* buffer, std::size_t size, DwgHostStream* stream);
std::size_t DwgHostStreamRead(void* buffer, std::size_t size, std::size_t count,
                              DwgHostStream* stream);
int DwgHostStreamEof(DwgHostStream* stream);
void DwgHostStreamLoadBlock(DwgHostStream* stream);
// The process-wide use counter of the slot cache (stamps), and its reset.
void DwgHostResetUseCounter();

// ---- memory ----
void* DwgHostMalloc(std::size_t size);
void DwgHostFree(void* pointer);
int DwgHostRelease(void* pointer);
int DwgHostMemCopy(void* destination, const void* source, std::size_t count);
int DwgHostMemInit();

// ---- errors ----
// Reports code 1 ("DWG: File read error") and 2 (critical error with the toolkit's last
// error) through the report sink's log; returns 0.
int DwgCriticalError(int code);

// Registers the read streams as the toolkit's byte source.
void InstallDwgHostIo();
