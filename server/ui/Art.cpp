#include "server/ui/Art.h"

#include <cstring>

namespace ui {

wxBitmap ArtBitmap(const char* name) {
    for (const ArtData* art = kArtTable; art->name != nullptr; ++art) {
        if (std::strcmp(art->name, name) == 0) {
            return wxBitmap::NewFromPNGData(art->data, art->size);
        }
    }
    return wxBitmap();
}

wxIconBundle ProgramIcons() {
    wxIconBundle icons;
    for (const char* name : {"icon-16", "icon-32", "icon-48"}) {
        const wxBitmap bitmap = ArtBitmap(name);
        if (bitmap.IsOk()) {
            wxIcon icon;
            icon.CopyFromBitmap(bitmap);
            icons.AddIcon(icon);
        }
    }
    return icons;
}

}  // namespace ui
