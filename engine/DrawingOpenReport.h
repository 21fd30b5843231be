// What the drawing toolkit said about the last drawing file it opened, for the job's log:
// whether it could read the file only in part, and why a DWG file could not be read.
#pragma once

#include <string>

struct DrawingOpenReport {
    // The last open read the file only as far as its data was sound (a truncated or
    // damaged file).
    bool damaged = false;
    // Why the DWG file at the path could not be read (the converter's text, naming the file
    // and its version); empty for other files and when nothing is known of this one.
    std::string message;
};

// Asked right after CRasterize::LoadVectorFile with input type 0 for its input path.
DrawingOpenReport LastDrawingOpenReport(const std::string& path);
