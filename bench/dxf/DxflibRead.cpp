// dxflib, a C++ DXF reader, reading a DXF file into a list of its entities (geometry, layer
// and colour of each; polylines with their vertices), run as a process of its own by
// bench_dxf. Prints the number of entities read.
#include <dxflib/dl_creationadapter.h>
#include <dxflib/dl_dxf.h>

#include <cstdio>
#include <string>
#include <variant>
#include <vector>

namespace {

struct Polyline {
    DL_PolylineData head{0, 0, 0, 0};
    std::vector<DL_VertexData> vertices;
};

struct Entity {
    std::string layer;
    int color = 0;
    std::variant<DL_PointData, DL_LineData, DL_ArcData, DL_CircleData, DL_EllipseData, Polyline,
                 DL_TextData, DL_MTextData, DL_InsertData, DL_SolidData>
        geometry;
};

class Collector : public DL_CreationAdapter {
public:
    std::vector<Entity> entities;

    template <class T>
    void Add(const T& data) {
        entities.push_back(Entity{getAttributes().getLayer(), getAttributes().getColor(), data});
    }
    void addPoint(const DL_PointData& d) override { Add(d); }
    void addLine(const DL_LineData& d) override { Add(d); }
    void addArc(const DL_ArcData& d) override { Add(d); }
    void addCircle(const DL_CircleData& d) override { Add(d); }
    void addEllipse(const DL_EllipseData& d) override { Add(d); }
    void addPolyline(const DL_PolylineData& d) override {
        Polyline p;
        p.head = d;
        Add(p);
    }
    void addVertex(const DL_VertexData& d) override {
        if (!entities.empty()) {
            if (auto* p = std::get_if<Polyline>(&entities.back().geometry)) {
                p->vertices.push_back(d);
            }
        }
    }
    void addText(const DL_TextData& d) override { Add(d); }
    void addMText(const DL_MTextData& d) override { Add(d); }
    void addInsert(const DL_InsertData& d) override { Add(d); }
    void addSolid(const DL_SolidData& d) override { Add(d); }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE.DXF\n", argv[0]);
        return 2;
    }
    Collector collector;
    DL_Dxf dxf;
    if (!dxf.in(argv[1], &collector)) {
        std::fprintf(stderr, "dxflib could not read %s\n", argv[1]);
        return 1;
    }
    std::printf("%zu\n", collector.entities.size());
    return 0;
}
