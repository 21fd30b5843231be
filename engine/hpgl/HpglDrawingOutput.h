// The output of a plot conversion into a drawing: every entity through the entity
// builders, on the current page layer, in the colour of its pen. A run of lines drawn with
// the pen down, one going on where the last ended, in one pen, becomes one polyline (a
// line on its own stays a line): a large plot is held in a fraction of the memory, and it
// draws the same, since the canvas strokes each segment of a polyline as it would a line.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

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
    void PenUp() override;

    DwgKitHandle CurrentLayer() const { return m_layer; }

    // A run is cut after this many points (its last point starts the next), so that no
    // one entity holds an unbounded share of a regeneration's work.
    static constexpr std::size_t kMaxRunPoints = 4096;

private:
    std::int32_t Colour(int pen) const;

    COpenDWG* m_builder;
    DwgKitHandle m_layer = 0;   // 0: the drawing's default layer
    std::vector<double> m_run;  // the points of the run not yet written, as x, y pairs
    int m_runPen = 0;
};
