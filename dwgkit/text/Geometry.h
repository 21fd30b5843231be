// Plain geometry shared by the text readers and the layout.
#pragma once

#include <vector>

namespace dwgkit::text {

struct Point {
    double x = 0, y = 0;
};

// An open or closed run of points (closed when first == last).
using Polyline = std::vector<Point>;

struct Box {
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool empty = true;
    void Add(Point p) {
        if (empty) {
            minX = maxX = p.x;
            minY = maxY = p.y;
            empty = false;
            return;
        }
        if (p.x < minX)
            minX = p.x;
        if (p.x > maxX)
            maxX = p.x;
        if (p.y < minY)
            minY = p.y;
        if (p.y > maxY)
            maxY = p.y;
    }
};

}  // namespace dwgkit::text
