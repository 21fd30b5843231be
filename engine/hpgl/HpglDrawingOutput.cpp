#include "engine/hpgl/HpglDrawingOutput.h"

#include "engine/ColorTables.h"
#include "engine/ODEntity.h"
#include "engine/ODLayer.h"

HpglDrawingOutput::HpglDrawingOutput(COpenDWG* builder) : m_builder(builder) {}

std::int32_t HpglDrawingOutput::Colour(int pen) const {
    const RgbColor c = ColorOfIndex(pen < 0 || pen > 255 ? 0 : pen);
    return PackRgb(c.r, c.g, c.b);
}

void HpglDrawingOutput::Line(const HpglPoint3& a, const HpglPoint3& b, int pen) {
    if (a.z != 0 || b.z != 0) {
        // A polyline's points lie in the plane; an edge of a closed polygon may not.
        PenUp();
        CODLine(m_builder, a.x, a.y, a.z, b.x, b.y, b.z, m_layer, Colour(pen));
        return;
    }
    const std::size_t n = m_run.size();
    if (n != 0 &&
        (pen != m_runPen || a.x != m_run[n - 2] || a.y != m_run[n - 1] || n / 2 >= kMaxRunPoints)) {
        PenUp();
    }
    if (m_run.empty()) {
        m_run.push_back(a.x);
        m_run.push_back(a.y);
        m_runPen = pen;
    }
    m_run.push_back(b.x);
    m_run.push_back(b.y);
}

void HpglDrawingOutput::PenUp() {
    const std::size_t points = m_run.size() / 2;
    if (points == 2) {
        CODLine(m_builder, m_run[0], m_run[1], 0, m_run[2], m_run[3], 0, m_layer, Colour(m_runPen));
    } else if (points > 2) {
        CODLwPolyline(m_builder, m_run.data(), points, m_layer, Colour(m_runPen));
    }
    m_run.clear();
}

void HpglDrawingOutput::Arc(const HpglPoint3& c, double r, double a0, double a1, int pen) {
    PenUp();
    CODArc(m_builder, c.x, c.y, 0, r, a0, a1, m_layer, Colour(pen));
}

void HpglDrawingOutput::Circle(const HpglPoint3& c, double r, int pen) {
    PenUp();
    CODCircle(m_builder, c.x, c.y, 0, r, m_layer, Colour(pen));
}

void HpglDrawingOutput::Text(const HpglPoint3& at, const std::string& text, double height,
                             const std::string& face, double rotation, int weight, bool italic,
                             int pen) {
    PenUp();
    CODText(m_builder, at.x, at.y, at.z, text, height, face, rotation, weight, italic, m_layer,
            Colour(pen));
}

void HpglDrawingOutput::Hatch(const HpglPolygonBuffer& buffer, int pen) {
    PenUp();
    CODHatch(m_builder, buffer, m_layer, Colour(pen));
}

void HpglDrawingOutput::NewPage(const std::string& name) {
    PenUp();
    CODLayer layer(m_builder, name, PackRgb(0, 0, 0));
    // A page whose layer cannot be made draws on the default layer.
    m_layer = layer.GetHandle();
}
