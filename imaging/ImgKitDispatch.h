// Type detection and reader dispatch shared by the library's entry points.
#pragma once

#include <string>

#include "imaging/ImgKitCodec.h"
#include "imaging/ImgKitRegistry.h"

namespace imgkit {

// Reads the first 10 bytes at the file's position and runs the enabled signature tests in
// the fixed order. Returns the matching entry or null. With a match (or when at least 10
// bytes were read) the file is left at the position detection started from; with fewer
// than 10 bytes it stays where the read stopped.
const DetectEntry* Detect(ImgKitFile* file);

// The low-level decode over any file: detection at offset, then the reader.
int DecodeFile(ImgKitFile* file, int64_t offset, int page, ImgKitRowSink rowSink, void* context,
               ImgKitHeaderSink headerSink);
// Decodes into a new image handle.
int DecodeToHandle(ImgKitFile* file, int64_t offset, int page);

}  // namespace imgkit
