// The entity builders: small classes that each create one entity in the drawing of a
// COpenDWG builder (or look one up there). Construction does the work; the objects own
// nothing but their records. Coordinates in millimetres, angles in radians, colours as
// packed RGB values (-1: leave BYLAYER).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "dwgkit/DwgKit.h"
#include "engine/OpenDwg.h"
#include "engine/hpgl/HpglPolygonBuffer.h"

class CODEntity {
public:
    CODEntity() = default;
    // Lookup: the entity with this handle, else (handle 0) the first of the type
    // (0: any); none found leaves the handle zero.
    CODEntity(COpenDWG* owner, DwgKitHandle handle, int type);
    virtual ~CODEntity() = default;

    // The next (first) entity of the type after this one (in the list); 0 when none, and
    // the handle becomes zero.
    virtual int FindNext(int type);
    virtual int FindFirst(int type);
    // Removes this entity from the drawing; the handle becomes zero.
    virtual int Delete();
    // Writes this record back to the drawing.
    virtual int Update();
    // Packed RGB of the colour; BYLAYER gives the colour of the entity's layer.
    virtual std::int32_t GetColorRGB() const;
    virtual int GetColor() const { return m_entity.color; }

    DwgKitHandle GetHandle() const { return m_entity.handle; }
    bool IsValid() const { return m_owner != nullptr && m_entity.handle != 0; }

    COpenDWG* m_owner = nullptr;
    DwgKitEntity m_entity;
    DwgKitExtra m_extra;

protected:
    // Lookup by handle: sets the owner and reads the entity with the handle. Returns -1
    // when there is no drawing, 1 when the handle was looked up (the handle stays zero
    // when not found) and 0 when the handle is 0 and a search is up to the caller.
    int Attach(COpenDWG* owner, DwgKitHandle handle);
    // Creation: a new record of the type with the toolkit's defaults, layer and colour.
    bool Begin(COpenDWG* owner, int type, DwgKitHandle layer, std::int32_t colour);
    // Adds the record, grows the extents by the box (unless no box) and reads it back.
    void Finish(bool grow, double x1, double y1, double z1, double x2, double y2, double z2);
    // Steps from the list's iterator to the next entity of the type.
    int StepTo(int type);
};

class CODLine : public CODEntity {
public:
    CODLine(COpenDWG* owner, DwgKitHandle handle = 0) : CODEntity(owner, handle, 1) {}
    CODLine(COpenDWG* owner, double x1, double y1, double z1, double x2, double y2, double z2,
            DwgKitHandle layer, std::int32_t colour);
};

// A light-weight polyline: open, without widths or bulges, at elevation 0.
class CODLwPolyline : public CODEntity {
public:
    CODLwPolyline(COpenDWG* owner, DwgKitHandle handle = 0)
        : CODEntity(owner, handle, dwgkit::kEntLwPolyline) {}
    // Through count points given as x, y pairs.
    CODLwPolyline(COpenDWG* owner, const double* xy, std::size_t count, DwgKitHandle layer,
                  std::int32_t colour);
};

class CODSpline : public CODEntity {
public:
    CODSpline(COpenDWG* owner, DwgKitHandle handle = 0) : CODEntity(owner, handle, 6) {}
};

class CODPLine : public CODEntity {
public:
    CODPLine(COpenDWG* owner, DwgKitHandle handle = 0) : CODEntity(owner, handle, 19) {}
};

class CODArc : public CODEntity {
public:
    CODArc(COpenDWG* owner, DwgKitHandle handle = 0) : CODEntity(owner, handle, 8) {}
    CODArc(COpenDWG* owner, double cx, double cy, double cz, double radius, double startAngle,
           double endAngle, DwgKitHandle layer, std::int32_t colour);
};

class CODCircle : public CODEntity {
public:
    CODCircle(COpenDWG* owner, DwgKitHandle handle = 0) : CODEntity(owner, handle, 3) {}
    CODCircle(COpenDWG* owner, double cx, double cy, double cz, double radius, DwgKitHandle layer,
              std::int32_t colour);
};

class CODText : public CODEntity {
public:
    CODText(COpenDWG* owner, DwgKitHandle handle = 0) : CODEntity(owner, handle, 7) {}
    CODText(COpenDWG* owner, double x, double y, double z, const std::string& text, double height,
            const std::string& faceName, double rotation, int weight, bool italic,
            DwgKitHandle layer, std::int32_t colour);

private:
    // The handle of the text style for a face (found or made); 0 when none can be made.
    static DwgKitHandle StyleFor(COpenDWG* owner, const std::string& faceName, int weight,
                                 bool italic);
};

class CODRaster : public CODEntity {
public:
    CODRaster(COpenDWG* owner, DwgKitHandle handle = 0);
    int FindNext(int type) override;
    int FindFirst(int type) override;

    DwgKitObject m_imageDef;
    std::string m_imagePath;
    int m_resolution = 0;  // dots per inch; 0 when the image cannot be read

private:
    void ReadDefinition();
};

class CODHatch : public CODEntity {
public:
    CODHatch(COpenDWG* owner, DwgKitHandle handle = 0);
    // One solid hatch bounded by the subpaths of a polygon buffer.
    CODHatch(COpenDWG* owner, const HpglPolygonBuffer& buffer, DwgKitHandle layer,
             std::int32_t colour);
    int FindNext(int type) override;
    int FindFirst(int type) override;
};

// A layer or style name as the builders store it: upper case, the characters
// : ; blank \ / . , + * " # replaced by _, at most 32 characters.
std::string ODTableName(const std::string& name);
