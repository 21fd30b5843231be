// Drawings made by an independent program (python3-ezdxf under Debian's /usr/bin/python3)
// and read back with our reader.
#pragma once

#include <string>

#include "dwgkit/DxfReader.h"

namespace dwgregen_test {

// Whether /usr/bin/python3 runs and can import ezdxf.
bool EzdxfAvailable();

// Runs script, which saves a drawing to sys.argv[1] (a temporary file named after tag), and
// reads that drawing into out; the file is removed again. Returns the script's exit status
// (-1 when it could not be run); out is filled only for status 0.
int ReadEzdxfDrawing(const std::string& script, const std::string& tag, dwgkit::DxfReadResult& out);

}  // namespace dwgregen_test
