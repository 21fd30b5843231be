#include "engine/ODEntity.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/ColorTables.h"
#include "imaging/imgkit.h"

namespace {

std::int32_t Packed(RgbColor c) {
    return PackRgb(c.r, c.g, c.b);
}

// Characters of a UTF-8 text.
std::size_t CharCount(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s) {
        n += (c & 0xC0) != 0x80;
    }
    return n;
}

// NearestColorIndex of a colour, answered at once for the colours of the table itself
// (those the plot interpreters pass) from a constant map built on first use.
int ColourIndex(std::int32_t colour) {
    struct Map {
        std::int32_t colour[1024];
        std::int16_t index[1024];
        Map() {
            for (auto& c : colour) {
                c = -1;
            }
            for (int i = 0; i < 256; ++i) {
                const RgbColor rgb = EntityColorTable[static_cast<std::size_t>(i)];
                const std::int32_t c = PackRgb(rgb.r, rgb.g, rgb.b);
                for (unsigned slot = Hash(c);; slot = (slot + 1) & 1023) {
                    if (colour[slot] == c) {
                        break;  // an earlier index with the same colour wins
                    }
                    if (colour[slot] == -1) {
                        colour[slot] = c;
                        index[slot] = static_cast<std::int16_t>(NearestColorIndex(c));
                        break;
                    }
                }
            }
        }
        static unsigned Hash(std::int32_t c) {
            return (static_cast<std::uint32_t>(c) * 2654435761u) >> 22;
        }
    };
    static const Map map;
    if (colour >= 0) {
        for (unsigned slot = Map::Hash(colour);; slot = (slot + 1) & 1023) {
            if (map.colour[slot] == colour) {
                return map.index[slot];
            }
            if (map.colour[slot] == -1) {
                break;
            }
        }
    }
    return NearestColorIndex(colour);
}

}  // namespace

std::string ODTableName(const std::string& name) {
    std::string r = name.substr(0, std::min<std::size_t>(name.size(), 32));
    for (char& c : r) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
        switch (c) {
            case ':':
            case ';':
            case ' ':
            case '\\':
            case '/':
            case '.':
            case ',':
            case '+':
            case '*':
            case '"':
            case '#':
                c = '_';
                break;
            default:
                break;
        }
    }
    return r;
}

// ---- CODEntity ----

CODEntity::CODEntity(COpenDWG* owner, DwgKitHandle handle, int type) {
    if (Attach(owner, handle) == 0) {
        FindFirst(type);
    }
}

int CODEntity::Attach(COpenDWG* owner, DwgKitHandle handle) {
    m_owner = owner;
    m_entity.handle = 0;
    if (!owner || !owner->m_drawing) {
        return -1;
    }
    if (handle == 0) {
        return 0;
    }
    if (!DwgKitEntityGet(owner->m_drawing, owner->m_modelSpace, handle, &m_entity, &m_extra)) {
        m_entity.handle = 0;
    }
    return 1;
}

int CODEntity::StepTo(int type) {
    DwgKitEntity rec;
    DwgKitExtra extra;
    while (DwgKitEntityNext(m_owner->m_modelSpace, &rec, &extra)) {
        if (type == 0 || rec.type == type) {
            m_entity = std::move(rec);
            m_extra = std::move(extra);
            return 1;
        }
    }
    m_entity.handle = 0;
    return 0;
}

int CODEntity::FindNext(int type) {
    if (!m_owner || !m_owner->m_drawing || m_entity.handle == 0) {
        m_entity.handle = 0;
        return 0;
    }
    DwgKitEntity self;
    if (!DwgKitEntityGet(m_owner->m_drawing, m_owner->m_modelSpace, m_entity.handle, &self,
                         nullptr)) {
        m_entity.handle = 0;
        return 0;
    }
    return StepTo(type);
}

int CODEntity::FindFirst(int type) {
    if (!m_owner || !m_owner->m_drawing) {
        m_entity.handle = 0;
        return 0;
    }
    DwgKitEntityRewind(m_owner->m_modelSpace);
    return StepTo(type);
}

int CODEntity::Delete() {
    if (!m_owner || !m_owner->m_drawing || m_entity.handle == 0) {
        return 0;
    }
    const int r = DwgKitEntityRemove(m_owner->m_drawing, m_owner->m_modelSpace, m_entity.handle, 1);
    m_entity.handle = 0;
    return r;
}

int CODEntity::Update() {
    if (!m_owner || !m_owner->m_drawing || m_entity.handle == 0) {
        return 0;
    }
    return DwgKitEntityUpdate(m_owner->m_drawing, m_owner->m_modelSpace, m_entity.handle, &m_entity,
                              &m_extra);
}

std::int32_t CODEntity::GetColorRGB() const {
    int c = m_entity.color;
    if (c == dwgkit::kColorByLayer && m_owner && m_owner->m_drawing) {
        DwgKitLayerRecord layer;
        if (DwgKitLayerFind(m_owner->m_drawing, m_entity.layer, &layer)) {
            c = layer.color;
        }
    }
    return Packed(ColorOfIndex(std::abs(c)));
}

bool CODEntity::Begin(COpenDWG* owner, int type, DwgKitHandle layer, std::int32_t colour) {
    m_owner = owner;
    if (!owner || !owner->m_drawing) {
        m_entity = DwgKitEntity{};
        m_owner = nullptr;
        return false;
    }
    // The toolkit starts the record afresh (all but its type).
    m_entity.type = static_cast<std::int16_t>(type);
    DwgKitEntityInit(owner->m_drawing, &m_entity, &m_extra);
    if (layer != 0) {
        m_entity.layer = layer;
    }
    if (colour != -1) {
        m_entity.color = static_cast<std::int16_t>(ColourIndex(colour));
    }
    // The handle is the one the next added object gets: the toolkit gives it when the record
    // is added with none, which spares the list its handle index while a plot is read.
    m_entity.handle = 0;
    return true;
}

void CODEntity::Finish(bool grow, double x1, double y1, double z1, double x2, double y2,
                       double z2) {
    DwgKitEntityList* list = m_owner->m_modelSpace;
    const bool added = DwgKitEntityAdd(m_owner->m_drawing, list, &m_entity, &m_extra) != 0;
    if (grow) {
        m_owner->GrowExtents(x1, y1, z1, x2, y2, z2);
    }
    const DwgKitHandle h = m_entity.handle;
    // The list stores the record as given, with its handle, owner and extended data; only a
    // hatch is rewritten (its boundary read from the chains). The others need not be copied
    // back whole: the stored parts are taken over and the list left after the new entity.
    if (added && list && !m_entity.get<dwgkit::HatchGeom>() && !list->items().empty() &&
        list->items().back().handle == h) {
        const DwgKitEntity& stored = list->items().back();
        m_entity.owner = stored.owner;
        m_entity.xdata = stored.xdata;
        m_extra.xdata = stored.xdata;
        list->cursor = list->items().size();
        return;
    }
    if (!DwgKitEntityGet(m_owner->m_drawing, m_owner->m_modelSpace, h, &m_entity, &m_extra)) {
        m_entity.handle = 0;
    }
}

// ---- creating builders ----

CODLine::CODLine(COpenDWG* owner, double x1, double y1, double z1, double x2, double y2, double z2,
                 DwgKitHandle layer, std::int32_t colour) {
    if (!Begin(owner, dwgkit::kEntLine, layer, colour)) {
        return;
    }
    auto& g = m_entity.as<dwgkit::LineGeom>();
    g.start = {x1, y1, z1};
    g.end = {x2, y2, z2};
    Finish(true, x1, y1, z1, x2, y2, z2);
}

CODLwPolyline::CODLwPolyline(COpenDWG* owner, const double* xy, std::size_t count,
                             DwgKitHandle layer, std::int32_t colour) {
    if (!Begin(owner, dwgkit::kEntLwPolyline, layer, colour)) {
        return;
    }
    auto& g = m_entity.as<dwgkit::LwPolylineGeom>();
    g.vertices.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        g.vertices.push_back({xy[2 * i], xy[2 * i + 1]});
        // Each point counts for the extents as a line's ends do.
        owner->GrowExtents(xy[2 * i], xy[2 * i + 1], 0, xy[2 * i], xy[2 * i + 1], 0);
    }
    Finish(false, 0, 0, 0, 0, 0, 0);
}

CODArc::CODArc(COpenDWG* owner, double cx, double cy, double cz, double radius, double startAngle,
               double endAngle, DwgKitHandle layer, std::int32_t colour) {
    if (!Begin(owner, dwgkit::kEntArc, layer, colour)) {
        return;
    }
    auto& g = m_entity.as<dwgkit::ArcGeom>();
    g.center = {cx, cy, cz};
    g.radius = radius;
    g.startAngle = startAngle;
    g.endAngle = endAngle;
    Finish(true, cx - radius, cy - radius, cz, cx + radius, cy + radius, cz);
}

CODCircle::CODCircle(COpenDWG* owner, double cx, double cy, double cz, double radius,
                     DwgKitHandle layer, std::int32_t colour) {
    if (!Begin(owner, dwgkit::kEntCircle, layer, colour)) {
        return;
    }
    auto& g = m_entity.as<dwgkit::CircleGeom>();
    g.center = {cx, cy, cz};
    g.radius = radius;
    Finish(true, cx - radius, cy - radius, 0, cx + radius, cy + radius, 0);
}

DwgKitHandle CODText::StyleFor(COpenDWG* owner, const std::string& faceName, int weight,
                               bool italic) {
    DwgKitDrawing* d = owner->m_drawing;
    const std::string name = ODTableName(faceName);
    DwgKitHandle found = 0;
    DwgKitStyleRecord rec;
    DwgKitStyleRewind(d);
    while (DwgKitStyleNext(d, &rec)) {
        if (rec.name == name) {
            found = rec.handle;
        }
    }
    if (found != 0) {
        return found;
    }
    DwgKitStyleRecord style;
    DwgKitStyleInit(d, &style);
    style.name = name;
    style.font = "Arial.ttf";
    style.widthFactor = 1.0;
    style.fixedHeight = 0;
    DwgKitNextHandle(d, &style.handle);
    DwgKitAppIdRecord app;
    DwgKitAppIdRewind(d);
    const bool haveApp = DwgKitAppIdNext(d, &app) != 0;
    style.xdataChain = DwgKitChainCreate(4096);
    DwgKitChainOpenWrite(style.xdataChain);
    DwgKitXdataItem item;
    item.code = 1001;
    item.handle = haveApp ? app.handle : 0;
    DwgKitXdataWrite(style.xdataChain, &item);
    item = DwgKitXdataItem{};
    item.code = 1000;
    item.text = faceName;
    DwgKitXdataWrite(style.xdataChain, &item);
    item = DwgKitXdataItem{};
    item.code = 1071;
    item.integer = (weight > 699 ? 0x200000 : 0) | (italic ? 0x1000000 : 0);
    DwgKitXdataWrite(style.xdataChain, &item);
    DwgKitChainCloseWrite(style.xdataChain);
    // A style that cannot be added is not referred to: the text keeps the default style.
    return DwgKitStyleAdd(d, &style) ? style.handle : 0;
}

CODText::CODText(COpenDWG* owner, double x, double y, double z, const std::string& text,
                 double height, const std::string& faceName, double rotation, int weight,
                 bool italic, DwgKitHandle layer, std::int32_t colour) {
    if (!Begin(owner, dwgkit::kEntText, layer, colour)) {
        return;
    }
    auto& g = m_entity.as<dwgkit::TextGeom>();
    g.insert = {x, y, z};
    g.height = height;
    g.rotation = rotation;
    g.text = text;
    if (!faceName.empty()) {
        if (DwgKitHandle style = StyleFor(owner, faceName, weight, italic)) {
            g.style = style;
        }
    }
    const double n = static_cast<double>(CharCount(text));
    Finish(true, x, y, z, x + n * height * 0.8, y + height, 0);
}

// ---- CODRaster ----

CODRaster::CODRaster(COpenDWG* owner, DwgKitHandle handle) {
    const int attached = Attach(owner, handle);
    if (attached < 0) {
        return;
    }
    if (attached == 0) {
        FindFirst(0);
    } else if (m_entity.handle != 0) {
        ReadDefinition();
    }
    if (m_entity.handle == 0 || m_imagePath.empty()) {
        return;
    }
    const int fd = ::open(m_imagePath.c_str(), O_RDONLY);
    if (fd < 0) {
        return;
    }
    const int image = IMG_decompress_bitmap_fd(fd, 0, 0);
    ::close(fd);
    if (image < 0) {
        return;
    }
    ImgKitHeader header{};
    if (IMGLOW_get_bitmap_header(image, &header) >= 0) {
        m_resolution = header.biXPelsPerMeter;
    }
    IMG_delete_bitmap(image);
}

void CODRaster::ReadDefinition() {
    m_imageDef = DwgKitObject{};
    m_imagePath.clear();
    const auto* g = m_entity.get<dwgkit::ImageGeom>();
    if (g && DwgKitObjectGet(m_owner->m_drawing, g->imageDef, &m_imageDef, nullptr)) {
        m_imagePath = m_imageDef.fileName;
    }
}

int CODRaster::FindNext(int) {
    const int r = CODEntity::FindNext(m_owner ? DwgKitGetImageType(m_owner->m_drawing) : -1);
    if (r) {
        ReadDefinition();
    }
    return r;
}

int CODRaster::FindFirst(int) {
    const int r = CODEntity::FindFirst(m_owner ? DwgKitGetImageType(m_owner->m_drawing) : -1);
    if (r) {
        ReadDefinition();
    }
    return r;
}

// ---- CODHatch ----

CODHatch::CODHatch(COpenDWG* owner, DwgKitHandle handle) {
    if (Attach(owner, handle) == 0) {
        FindFirst(0);
    }
}

int CODHatch::FindNext(int) {
    return CODEntity::FindNext(m_owner ? DwgKitGetHatchType(m_owner->m_drawing) : -1);
}

int CODHatch::FindFirst(int) {
    return CODEntity::FindFirst(m_owner ? DwgKitGetHatchType(m_owner->m_drawing) : -1);
}

CODHatch::CODHatch(COpenDWG* owner, const HpglPolygonBuffer& buffer, DwgKitHandle layer,
                   std::int32_t colour) {
    if (!owner || !owner->m_drawing ||
        !Begin(owner, DwgKitGetHatchType(owner->m_drawing), layer, colour)) {
        m_owner = nullptr;
        return;
    }
    auto& g = m_entity.as<dwgkit::HatchGeom>();
    g.pattern = "SOLID";
    g.solid = 1;
    g.style = 0;
    g.patternType = 1;
    g.seedChain = DwgKitChainCreate(4096);
    DwgKitChainOpenWrite(g.seedChain);
    DwgKitChainPutDouble(g.seedChain, 0.0);
    DwgKitChainPutDouble(g.seedChain, 0.0);
    DwgKitChainCloseWrite(g.seedChain);

    g.boundaryChain = DwgKitChainCreate(4096);
    const DwgKitBlockChain& c = g.boundaryChain;
    DwgKitChainOpenWrite(c);
    std::int32_t paths = 0;
    double minX = HUGE_VAL, minY = HUGE_VAL, maxX = -HUGE_VAL, maxY = -HUGE_VAL;
    auto box = [&](double x0, double y0, double x1, double y1) {
        minX = std::min({minX, x0, x1});
        minY = std::min({minY, y0, y1});
        maxX = std::max({maxX, x0, x1});
        maxY = std::max({maxY, y0, y1});
    };
    const std::size_t pairs = buffer.size() / 2;
    std::size_t start = 0;  // first pair of the path being written
    for (std::size_t p = 0; p < pairs; ++p) {
        if (!HpglIsSeparator(buffer[2 * p + 1])) {
            continue;
        }
        ++paths;
        DwgKitChainPutLong(c, 1);
        DwgKitChainPutLong(c, static_cast<std::int32_t>(p - start));
        for (std::size_t e = start; e < p; ++e) {
            const HpglPolygonElement& a = buffer[2 * e];
            const HpglPolygonElement& b = buffer[2 * e + 1];
            if (HpglIsArcEdge(a)) {
                DwgKitChainPutByte(c, 2);
                DwgKitChainPutDouble(c, a.x);
                DwgKitChainPutDouble(c, a.y);
                DwgKitChainPutDouble(c, a.flag);
                DwgKitChainPutDouble(c, b.x);
                DwgKitChainPutDouble(c, b.y);
                DwgKitChainPutShort(c, 1);
                box(a.x - a.flag, a.y - a.flag, a.x + a.flag, a.y + a.flag);
            } else {
                DwgKitChainPutByte(c, 1);
                DwgKitChainPutDouble(c, a.x);
                DwgKitChainPutDouble(c, a.y);
                DwgKitChainPutDouble(c, b.x);
                DwgKitChainPutDouble(c, b.y);
                box(a.x, a.y, b.x, b.y);
            }
        }
        DwgKitChainPutLong(c, 0);
        start = p + 1;
    }
    DwgKitChainCloseWrite(c);
    g.chainPathCount = paths;
    // The fill's boundary counts for the extents, so that a plot of fills only has a size.
    Finish(minX <= maxX, minX, minY, 0, maxX, maxY, 0);
}
