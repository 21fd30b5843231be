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
    CODLine(m_builder, a.x, a.y, a.z, b.x, b.y, b.z, m_layer, Colour(pen));
}

void HpglDrawingOutput::Arc(const HpglPoint3& c, double r, double a0, double a1, int pen) {
    CODArc(m_builder, c.x, c.y, 0, r, a0, a1, m_layer, Colour(pen));
}

void HpglDrawingOutput::Circle(const HpglPoint3& c, double r, int pen) {
    CODCircle(m_builder, c.x, c.y, 0, r, m_layer, Colour(pen));
}

void HpglDrawingOutput::Text(const HpglPoint3& at, const std::string& text, double height,
                             const std::string& face, double rotation, int weight, bool italic,
                             int pen) {
    CODText(m_builder, at.x, at.y, at.z, text, height, face, rotation, weight, italic, m_layer,
            Colour(pen));
}

void HpglDrawingOutput::Hatch(const HpglPolygonBuffer& buffer, int pen) {
    CODHatch(m_builder, buffer, m_layer, Colour(pen));
}

void HpglDrawingOutput::NewPage(const std::string& name) {
    CODLayer layer(m_builder, name, PackRgb(0, 0, 0));
    // A page whose layer cannot be made draws on the default layer.
    m_layer = layer.GetHandle();
}
