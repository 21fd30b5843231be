// The output of a plot conversion into a drawing: every entity through the entity
// builders, on the current page layer, in the colour of its pen.
#pragma once

#include <array>
#include <cstdint>

#include "dwgkit/DwgKit.h"
#include "engine/OpenDwg.h"
#include "engine/hpgl/HpglOutput.h"

class HpglDrawingOutput : public HpglOutput {
public:
    explicit HpglDrawingOutput(COpenDWG* builder);

    void Line(const HpglPoint3& from, const HpglPoint3& to, int pen) override;
    void Arc(const HpglPoint3& centre, double radius, double startAngle, double endAngle,
             int pen) override;
    void Circle(const HpglPoint3& centre, double radius, int pen) override;
    void Text(const HpglPoint3& insert, const std::string& text, double height,
              const std::string& faceName, double rotation, int weight, bool italic,
              int pen) override;
    void Hatch(const HpglPolygonBuffer& buffer, int pen) override;
    void NewPage(const std::string& name) override;

    DwgKitHandle CurrentLayer() const { return m_layer; }

private:
    std::int32_t Colour(int pen) const;

    COpenDWG* m_builder;
    DwgKitHandle m_layer = 0;  // 0: the drawing's default layer
};
