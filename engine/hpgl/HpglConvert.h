// Converting one HPGL plot: the stream conversion into any output, and the file
// conversion into a new drawing.
#pragma once

#include <cstdint>
#include <cstdio>

#include "dwgkit/DwgKit.h"
#include "engine/hpgl/HpglOutput.h"
#include "engine/hpgl/HpglState.h"

namespace platform {
class IReportSink;
}

// Error codes of a conversion.
constexpr int kHpglErrorOpen = 12;       // the file cannot be opened
constexpr int kHpglErrorNotHpgl = 13;    // the file holds no HPGL
constexpr int kHpglErrorNoDrawing = 14;  // the drawing cannot be made

// The process-wide interpreter state that file conversions use.
HpglState& HpglGlobalState();

// Interprets the plot in f (size bytes, read from its current position) into out, with
// progress positions to progress (null: none). Resets s first. Returns 0, or
// kHpglErrorNotHpgl when nothing was drawn and the input held no HPGL.
int HpglConvertStream(HpglState& s, std::FILE* f, std::int64_t size, HpglOutput& out,
                      platform::IReportSink* progress);

// Converts the plot file at path into a new drawing (the caller owns it). Null with *error
// set on failure: kHpglErrorOpen, kHpglErrorNotHpgl or kHpglErrorNoDrawing. Progress
// positions (0..100) go to progress's raw progress (null: none).
DwgKitDrawing* HpglConvertFile(const char* path, platform::IReportSink* progress, int* error);
