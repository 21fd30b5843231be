// What the drawing toolkit said about the last drawing file it opened, for the job's log:
// whether it could read the file only in part, and why a DWG file could not be read.
#pragma once

#include <string>

class CDwg;

struct DrawingOpenReport {
    // The last open read the file only as far as its data was sound (a truncated or
    // damaged file).
    bool damaged = false;
    // Why the DWG file at the path could not be read (the converter's text, naming the file
    // and its version); empty for other files and when nothing is known of this one.
    std::string message;
    // Malformed entities left out of a drawing that opened otherwise sound.
    int skipped = 0;
};

// Asked right after CRasterize::LoadVectorFile with input type 0 for its input path and
// the drawing it loaded (null when none).
DrawingOpenReport LastDrawingOpenReport(const std::string& path, const CDwg* drawing);

// The job's log line for entities left out of the drawing file at path; empty for none.
std::string SkippedEntitiesText(const std::string& path, int skipped);
