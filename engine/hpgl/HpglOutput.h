// Where the HPGL back-end puts what a plot draws: lines, arcs, circles, labels, filled
// polygons and page layers. The conversion of a file writes into a drawing through the
// entity builders; tests record the calls.
#pragma once

#include <string>

#include "engine/hpgl/HpglPolygonBuffer.h"

struct HpglPoint3 {
    double x = 0, y = 0, z = 0;
};

class HpglOutput {
public:
    virtual ~HpglOutput() = default;
    // Coordinates in millimetres, angles in radians; pen is a colour table index 0..255.
    virtual void Line(const HpglPoint3& from, const HpglPoint3& to, int pen) = 0;
    virtual void Arc(const HpglPoint3& centre, double radius, double startAngle, double endAngle,
                     int pen) = 0;
    virtual void Circle(const HpglPoint3& centre, double radius, int pen) = 0;
    // Text is UTF-8.
    virtual void Text(const HpglPoint3& insert, const std::string& text, double height,
                      const std::string& faceName, double rotation, int weight, bool italic,
                      int pen) = 0;
    // One solid fill bounded by the buffer's subpaths.
    virtual void Hatch(const HpglPolygonBuffer& buffer, int pen) = 0;
    // Starts a page: later entities go onto the layer of this name.
    virtual void NewPage(const std::string& name) = 0;
    // The pen lifts, or the plot ends: the next line does not go on from the last one.
    virtual void PenUp() {}
};
