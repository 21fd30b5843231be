// The drawing builder: a new, empty drawing that the plotter-file interpreters fill through
// the entity builders, then hand over with Detach.
#pragma once

#include "dwgkit/DwgKit.h"

class COpenDWG {
public:
    COpenDWG();
    ~COpenDWG();
    COpenDWG(const COpenDWG&) = delete;
    COpenDWG& operator=(const COpenDWG&) = delete;

    // Grows the header extents by a box given by two opposite corners in any order.
    void GrowExtents(double x1, double y1, double z1, double x2, double y2, double z2);
    // Hands the drawing over (the caller frees it); null when none is held.
    DwgKitDrawing* Detach();
    // Frees the drawing when one is still held.
    void Close();

    DwgKitDrawing* m_drawing = nullptr;
    DwgKitHeader* m_header = nullptr;
    DwgKitEntityList* m_modelSpace = nullptr;
};
