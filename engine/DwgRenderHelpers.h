// The parts of the drawing callbacks that decide without the toolkit: where font and
// reference files are found and how MTEXT contents are rewritten before drawing.
#pragma once

#include <string>

// The file a font name stands for: the name itself when it exists, else its file name in
// the SHX folder, else the fallback font of the program folder by code page
// ("DWG_OEM.SHX" for code page indices 0 and 12, "DWG_ANSI.SHX" otherwise).
std::string ResolveFontFile(const std::string& name, const std::string& shxDir, int codePage);

// The file an external reference stands for: the path when it exists, else the path or
// its file name in the drawing's folder; empty when none of them exists.
std::string ResolveXrefFile(const std::string& path, const std::string& drawingPath);

// Rewrites MTEXT contents for drawing: the first paragraph break goes, and two blanks go in
// front of the first height change (or, without one, the first stack), the blanks after the
// stack's caret dropped. Returns false when the text stays as it is (no height change and
// no stack); removedBreak tells whether a paragraph break was found.
bool RewriteMText(std::string& text, bool& removedBreak);
