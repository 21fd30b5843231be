// The format registry: the fixed detection order with the type code of every extension,
// the readers and writers the codec files registered, and the lookups over them.
#pragma once

#include <cstddef>
#include <span>

#include "imaging/ImgKitCodec.h"

namespace imgkit {

// One place in the detection order.
struct DetectEntry {
    const char* ext;
    int type;                  // type code; also the index of its detection switch
    bool queryable;            // false: the type query answers IMGERR_UNSUPPORTED
    ImgKitTestFn defaultTest;  // the core's own test (null: none yet)
    bool readsFile;            // the test reads the file itself (needs no 10 bytes)
};

// The detection order, fixed.
std::span<const DetectEntry> DetectionOrder();
const DetectEntry* FindDetectEntry(const char* ext);

// The registered format of an extension (null when none registered).
const ImgKitFormat* FindFormat(const char* ext);
// The writer of a type code (null when none).
const ImgKitWriter* FindWriter(int type);
// The signature test that applies to an entry: the registered one, else the default.
ImgKitTestFn TestOf(const DetectEntry& entry);

}  // namespace imgkit
