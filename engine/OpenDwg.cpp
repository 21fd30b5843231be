#include "engine/OpenDwg.h"

#include <utility>

#include "engine/DwgEnvironment.h"

COpenDWG::COpenDWG() {
    if (!DwgEnvironmentStarted()) {
        return;
    }
    m_drawing = DwgKitNewDrawing(nullptr, nullptr, 0, 6);
    if (!m_drawing) {
        return;
    }
    m_header = DwgKitGetHeader(m_drawing);
    DwgKitFindCodePage("ansi_1252", &m_header->codePage);
    DwgKitHandle modelSpace = 0;
    if (DwgKitFindBlock(m_drawing, "*MODEL_SPACE", &modelSpace)) {
        m_modelSpace = DwgKitGetBlockEntities(m_drawing, modelSpace);
    }
    if (!m_modelSpace) {
        Close();
    }
}

COpenDWG::~COpenDWG() {
    Close();
}

void COpenDWG::GrowExtents(double x1, double y1, double z1, double x2, double y2, double z2) {
    if (!m_header) {
        return;
    }
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
    if (z1 > z2)
        std::swap(z1, z2);
    auto& mn = m_header->extmin;
    auto& mx = m_header->extmax;
    if (x1 < mn.x)
        mn.x = x1;
    if (y1 < mn.y)
        mn.y = y1;
    if (z1 < mn.z)
        mn.z = z1;
    if (x2 > mx.x)
        mx.x = x2;
    if (y2 > mx.y)
        mx.y = y2;
    if (z2 > mx.z)
        mx.z = z2;
}

DwgKitDrawing* COpenDWG::Detach() {
    DwgKitDrawing* d = m_drawing;
    m_drawing = nullptr;
    m_header = nullptr;
    m_modelSpace = nullptr;
    return d;
}

void COpenDWG::Close() {
    if (m_drawing) {
        DwgKitFreeDrawing(m_drawing);
    }
    m_drawing = nullptr;
    m_header = nullptr;
    m_modelSpace = nullptr;
}
