// The program's pictures (resources/art), built into the program.
#pragma once

#include <wx/bitmap.h>
#include <wx/iconbndl.h>

#include <cstddef>

namespace ui {

struct ArtData {
    const char* name;
    const unsigned char* data;
    std::size_t size;
};
// Every picture by its file name without ".png"; ends with a null name.
extern const ArtData kArtTable[];

// The picture of that name; an empty bitmap when there is none.
wxBitmap ArtBitmap(const char* name);
// The program icon (resource 128) in its sizes.
wxIconBundle ProgramIcons();

}  // namespace ui
