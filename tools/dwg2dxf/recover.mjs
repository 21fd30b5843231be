// Entities that LibreDWG reads but its DXF writer leaves out, put back into the DXF from
// the database the reader returns.
//
// LibreDWG writes a DXF of the DWG file's own version. For a DXF older than 2000 (the R14
// files) its writer skips every class-based entity except IMAGE, LWPOLYLINE and HATCH:
// WIPEOUT, ACAD_TABLE, ARC_DIMENSION, MULTILEADER, LIGHT ... are read but not written.
// For 2010 and later it writes an ACAD_TABLE as an empty record (no handle, no groups);
// ARC_DIMENSION and ACAD_TABLE records, where it writes them, are kinds our DXF reader does
// not draw. Every entity of every block is therefore matched by handle against what the
// writer wrote, and the missing ones are added in the form a DXF of that version holds:
//   WIPEOUT                  a WIPEOUT with its clip boundary (closed: last point = first)
//   ACAD_TABLE               an INSERT of the anonymous block that holds its cells and lines
//                            (for 2010 and later placed by the transform of its graphics)
//   ARC_DIMENSION, DIMENSION an INSERT of the dimension's anonymous block at the origin
//   polyface and polygon meshes a POLYLINE with its vertices and faces (2004 and later)
//   other class entities     an ACAD_PROXY_ENTITY carrying the entity's proxy graphics;
//                            left out when they have no graphics (nothing to draw)
// The writer also gives every layer a negative colour (layer off), whatever the file says;
// each layer's colour sign is set from the off flag LibreDWG read. And it ends the
// attributes and attribute definitions of 2018 files with the data of an embedded
// multiline text (from 100 AcDbXrecord on), whose 70 our reader takes for the attribute's
// flags (then invisible); that part, which our reader does not use, is left out.
// String values come out whole and clean: LibreDWG's writer and the fallback writer put a
// text's bytes out as they are, so a text holding a line end broke its line in two (the
// rest of it then read as a group code) and other control bytes went into the file; every
// control character of a string value is written the way DXF writes them ("^J" for a line
// feed, "^M" for a carriage return), and a value broken by a raw line end is joined again.
// For files older than R13 LibreDWG's writer leaves the angles of arcs, texts, attributes
// and block references in radians, and writes polylines without their vertices; both are
// mended from what the reader returned.
// The DXF text is handled as Latin-1, so the bytes the writer produced stay unchanged.

// Records the writer emits in a form our reader does not draw; they are replaced.
const kReplacedKinds = new Set(['ARC_DIMENSION', 'ACAD_TABLE']);
const kBlockHeaderType = 49;  // LibreDWG's fixed type of BLOCK_HEADER objects
const kFirstClassType = 500;  // object types from here on are classes of the file

function group(out, code, value) {
  out.push(String(code).padStart(3, ' '), String(value));
}

// Control characters as DXF writes them in strings: a caret and the character 64 places on.
// A caret already in the text stays as it is (LibreDWG's writer escapes line ends so).
export function caretText(s) {
  return /[\x00-\x1f]/.test(s)
    ? s.replace(/[\x00-\x1f]/g, (c) => '^' + String.fromCharCode(c.charCodeAt(0) + 64))
    : s;
}

// Group codes whose values are text (names, handles and strings of every kind).
function isTextCode(c) {
  return (c >= 0 && c <= 9) || (c >= 100 && c <= 109) || (c >= 300 && c <= 309) ||
         (c >= 320 && c <= 369) || (c >= 390 && c <= 399) || (c >= 410 && c <= 419) ||
         (c >= 430 && c <= 439) || (c >= 470 && c <= 481) || c === 999 ||
         (c >= 1000 && c <= 1009 && c !== 1004);
}

// A group code line as the writers put it: the number right-aligned in three places.
const kCodeLine = /^(?:  \d| \d\d|\d{3,4})$/;

function real(v) {
  return Number.isFinite(v) ? String(v) : '0.0';
}

function point(out, base, p, withZ = true) {
  group(out, base, real(p?.x ?? 0));
  group(out, base + 10, real(p?.y ?? 0));
  if (withZ) group(out, base + 20, real(p?.z ?? 0));
}

// Characters outside Latin-1 as the \U+XXXX escapes of DXF text, control characters as
// caret escapes.
function latin1(s) {
  let r = '';
  for (const ch of String(s ?? '')) {
    const c = ch.codePointAt(0);
    r += c <= 0xff ? ch : `\\U+${c.toString(16).toUpperCase().padStart(4, '0')}`;
  }
  return caretText(r);
}

function hex(bytes) {
  return Buffer.from(bytes.buffer, bytes.byteOffset, bytes.length).toString('hex').toUpperCase();
}

// ---- reading the database ----

class Db {
  constructor(lib, data) {
    this.lib = lib;
    this.w = lib.wasmInstance;
    this.data = data;
  }

  value(tio, field) {
    try {
      const v = this.lib.dwg_dynapi_entity_value(tio, field);
      return v && v.success !== false ? v.data : undefined;
    } catch {
      return undefined;
    }
  }

  handle(obj) {
    const h = this.w.dwg_obj_get_handle_value(obj);
    return h === null || h === undefined ? '' : h.toString(16).toUpperCase();
  }

  // Name of the table record (layer, linetype) of an entity's reference record; '' when
  // it points nowhere.
  refName(ref) {
    try {
      let obj = ref?.obj;
      if (!obj && ref?.absolute_ref) obj = this.w.dwg_resolve_handle(this.data, BigInt(ref.absolute_ref));
      const tio = obj ? this.w.dwg_object_to_object_tio(obj) : 0;
      return tio ? this.value(tio, 'name') ?? '' : '';
    } catch {
      return '';
    }
  }

  // Name of the block a BLOCK_HEADER object or a reference to one names.
  blockName(headerObj) {
    try {
      if (!headerObj) return '';
      const tio = this.w.dwg_object_to_object_tio(headerObj);
      return tio ? this.lib.dwg_entity_block_header_get_block(tio).name ?? '' : '';
    } catch {
      return '';
    }
  }

  blockNameOfRef(ref) {
    try {
      return ref ? this.blockName(this.w.dwg_ref_get_object(ref)) : '';
    } catch {
      return '';
    }
  }

  blockHeaders() {
    const list = [];
    const n = this.w.dwg_get_num_objects(this.data);
    for (let i = 0; i < n; i++) {
      const o = this.w.dwg_get_object(this.data, i);
      if (o && this.w.dwg_object_get_fixedtype(o) === kBlockHeaderType) list.push(o);
    }
    return list;
  }

  // Whether each layer is off, by handle.
  layerOff() {
    const off = new Map();
    for (const tio of this.lib.dwg_getall_LAYER(this.data) ?? []) {
      const obj = tio ? this.w.dwg_obj_generic_to_object(tio) : 0;
      const flag = tio ? this.value(tio, 'off') : undefined;
      if (obj && (flag === 0 || flag === 1 || flag === true || flag === false))
        off.set(this.handle(obj), !!flag);
    }
    return off;
  }

  // Block name by the handle of each entity a block's list of references names (R2000
  // and later keep that list in the block header).
  referencedBlocks() {
    if (this.refs) return this.refs;
    this.refs = new Map();
    for (const header of this.blockHeaders()) {
      const tio = this.w.dwg_object_to_object_tio(header);
      const n = tio ? this.value(tio, 'num_inserts') : 0;
      const ptr = tio ? this.value(tio, 'inserts') : 0;
      if (!Number.isInteger(n) || n <= 0 || n > 10000000 || !ptr) continue;
      const name = this.blockName(header);
      for (const r of this.lib.dwg_ptr_to_object_ref_array(ptr, n)) {
        const h = r?.absolute_ref;
        if (h !== undefined && h !== null && name) this.refs.set(BigInt(h).toString(16).toUpperCase(), name);
      }
    }
    return this.refs;
  }

  *entities(header) {
    let o = this.w.get_first_owned_entity(header);
    for (let guard = 0; o && guard < 10000000; guard++) {
      yield o;
      o = this.w.get_next_owned_block_entity(header, o);
    }
  }

  name(obj) {
    const n = this.w.dwg_object_get_name(obj);
    return typeof n === 'string' ? n : n?.data ?? '';
  }

  // The objects a reference array field of an entity points to (vertices of a polyline).
  owned(tio, countField, arrayField) {
    const n = this.value(tio, countField);
    const ptr = this.value(tio, arrayField);
    if (!Number.isInteger(n) || n <= 0 || n > 10000000 || !ptr) return [];
    return this.lib.dwg_ptr_to_object_ref_ptr_array(ptr, n).map((r) => this.w.dwg_ref_get_object(r));
  }

  // The four 1-based vertex numbers of a polyface face: an array of 16-bit integers
  // inside the record, which the field reader does not hand out.
  faceIndices(tio) {
    const off = this.lib.dwg_dynapi_entity_field_offset(tio, 'vertind');
    if (!Number.isInteger(off) || off < 0 || (tio + off) % 2) return [0, 0, 0, 0];
    const base = (tio + off) >> 1;
    return [0, 1, 2, 3].map((k) => this.w.HEAP16[base + k]);
  }

  graphics(obj) {
    try {
      return this.lib.dwg_entity_get_preview(obj);
    } catch {
      return null;
    }
  }
}

// ---- writing the recovered entities ----

function common(db, out, obj, kind, paperSpace) {
  const ent = db.w.dwg_object_to_entity(obj);
  group(out, 0, kind);
  group(out, 5, db.handle(obj));
  group(out, 100, 'AcDbEntity');
  if (paperSpace) group(out, 67, 1);
  group(out, 8, latin1(db.refName(db.w.dwg_object_entity_get_layer_object_ref(ent)) || '0'));
  const ltype = db.refName(db.w.dwg_object_entity_get_ltype_object_ref(ent));
  if (ltype && ltype.toUpperCase() !== 'BYLAYER') group(out, 6, latin1(ltype));
  const color = db.w.dwg_object_entity_get_color_object(ent) ?? {};
  let index = color.index;
  if (color.method === 0xc0) index = 256;
  else if (color.method === 0xc1) index = 0;
  else if (color.method === 0xc3) index = 256;  // true colour: drawn by layer
  if (Number.isInteger(index) && index >= 0 && index < 256) group(out, 62, index);
  if (db.w.dwg_object_entity_get_invisible(ent)) group(out, 60, 1);
}

function wipeout(db, out, obj, tio, paperSpace) {
  const count = db.value(tio, 'num_clip_verts') ?? 0;
  const ptr = db.value(tio, 'clip_verts');
  let path = count > 0 && count < 1000000 && ptr ? db.lib.dwg_ptr_to_point2d_array(ptr, count) : [];
  if (path.length > 2) {
    const a = path[0], b = path[path.length - 1];
    if (a.x !== b.x || a.y !== b.y) path = [...path, a];
  }
  common(db, out, obj, 'WIPEOUT', paperSpace);
  group(out, 100, 'AcDbRasterImage');
  group(out, 90, 0);
  point(out, 10, db.value(tio, 'pt0'));
  point(out, 11, db.value(tio, 'uvec'));
  point(out, 12, db.value(tio, 'vvec'));
  const size = db.value(tio, 'image_size') ?? { x: 1, y: 1 };
  point(out, 13, size, false);
  group(out, 70, db.value(tio, 'display_props') ?? 7);
  group(out, 280, db.value(tio, 'clipping') ?? 1);
  group(out, 281, db.value(tio, 'brightness') ?? 50);
  group(out, 282, db.value(tio, 'contrast') ?? 50);
  group(out, 283, db.value(tio, 'fade') ?? 0);
  group(out, 71, db.value(tio, 'clip_boundary_type') ?? 2);
  group(out, 91, path.length);
  for (const p of path) point(out, 14, p, false);
}

function insert(db, out, obj, name, at, scale, rotationRad, paperSpace) {
  common(db, out, obj, 'INSERT', paperSpace);
  group(out, 100, 'AcDbBlockReference');
  group(out, 2, latin1(name));
  point(out, 10, at ?? { x: 0, y: 0, z: 0 });
  if (scale && scale.x !== 1) group(out, 41, real(scale.x));
  if (scale && scale.y !== 1) group(out, 42, real(scale.y));
  if (scale && scale.z !== 1) group(out, 43, real(scale.z));
  if (rotationRad) group(out, 50, real((rotationRad * 180) / Math.PI));
}

// The transform a table's graphics start with: the first "push model transform" command
// (type 29), a 4 x 4 matrix of doubles by rows, gives the placement of the table's block.
function graphicsPlacement(g) {
  if (!g || g.length < 8) return null;
  const view = Buffer.from(g.buffer, g.byteOffset, g.length);
  const commands = view.readInt32LE(4);
  let at = 8;
  for (let i = 0; i < commands && at + 8 <= view.length; i++) {
    const size = view.readInt32LE(at);
    const type = view.readInt32LE(at + 4);
    if (size < 8 || at + size > view.length) return null;
    if (type === 29 && size >= 8 + 128) {
      const m = (r, c) => view.readDoubleLE(at + 8 + 8 * (4 * r + c));
      if (![0, 1, 2].every((r) => [0, 1, 2, 3].every((c) => Number.isFinite(m(r, c))))) return null;
      return {
        at: { x: m(0, 3), y: m(1, 3), z: m(2, 3) },
        scale: { x: Math.hypot(m(0, 0), m(1, 0), m(2, 0)), y: Math.hypot(m(0, 1), m(1, 1), m(2, 1)),
                 z: Math.hypot(m(0, 2), m(1, 2), m(2, 2)) },
        rotation: Math.atan2(m(1, 0), m(0, 0)),
      };
    }
    at += size;
  }
  return null;
}

// A table draws as the anonymous block that holds its cells and lines. LibreDWG decodes
// the block reference of R14 to 2007 tables; for 2010 and later it leaves it empty, and the
// block is then the one whose list of references names the table, placed as the table's
// graphics place it.
function table(db, out, obj, tio, paperSpace) {
  let name = db.blockNameOfRef(db.value(tio, 'block_header'));
  if (name) {
    let rotation = db.value(tio, 'rotation');
    const dir = db.value(tio, 'horiz_direction');
    if (!rotation && dir && (dir.x || dir.y)) rotation = Math.atan2(dir.y, dir.x);
    insert(db, out, obj, name, db.value(tio, 'ins_pt'), db.value(tio, 'scale'), rotation, paperSpace);
    return true;
  }
  name = db.referencedBlocks().get(db.handle(obj));
  const place = name ? graphicsPlacement(db.graphics(obj)) : null;
  if (!place) return false;
  insert(db, out, obj, name, place.at, place.scale, place.rotation, paperSpace);
  return true;
}

// A dimension draws as its anonymous block, which holds its lines, arrows and text in
// world coordinates.
function dimension(db, out, obj, tio, paperSpace) {
  const name = db.blockNameOfRef(db.value(tio, 'block'));
  if (!name) return false;
  insert(db, out, obj, name, null, null, 0, paperSpace);
  return true;
}

// Polyface (flags 64) and polygon (16) meshes of 2004 and later files, whose vertices the
// polyline lists by handle.
function mesh(db, out, obj, tio, name, paperSpace) {
  const pface = name === 'POLYLINE_PFACE';
  const vertices = db.owned(tio, 'num_owned', 'vertex');
  if (!vertices.length || vertices.some((v) => !v)) return false;
  common(db, out, obj, 'POLYLINE', paperSpace);
  group(out, 100, pface ? 'AcDbPolyFaceMesh' : 'AcDbPolygonMesh');
  group(out, 66, 1);
  point(out, 10, { x: 0, y: 0, z: 0 });
  group(out, 70, pface ? 64 : 16 | ((db.value(tio, 'flag') ?? 0) & 0x21));
  if (pface) {
    group(out, 71, db.value(tio, 'numverts') ?? 0);
    group(out, 72, db.value(tio, 'numfaces') ?? 0);
  } else {
    group(out, 71, db.value(tio, 'num_m_verts') ?? 0);
    group(out, 72, db.value(tio, 'num_n_verts') ?? 0);
  }
  const layer = db.refName(db.w.dwg_object_entity_get_layer_object_ref(db.w.dwg_object_to_entity(obj)));
  for (const v of vertices) {
    const vt = db.w.dwg_object_to_entity_tio(v);
    const face = db.name(v) === 'VERTEX_PFACE_FACE';
    group(out, 0, 'VERTEX');
    group(out, 5, db.handle(v));
    group(out, 8, latin1(layer || '0'));
    point(out, 10, face ? { x: 0, y: 0, z: 0 } : db.value(vt, 'point'));
    group(out, 70, face ? 128 : pface ? 192 : 64);
    if (face) db.faceIndices(vt).forEach((n, k) => { if (n) group(out, 71 + k, n); });
  }
  group(out, 0, 'SEQEND');
  group(out, 8, latin1(layer || '0'));
  return true;
}

// Proxy graphics start with their size and the number of drawing commands.
function proxy(db, out, obj, paperSpace) {
  const g = db.graphics(obj);
  if (!g || g.length <= 8 || g.length > 64 * 1024 * 1024) return false;
  const commands = g[4] | (g[5] << 8) | (g[6] << 16) | (g[7] << 24);
  if (commands <= 0) return false;
  common(db, out, obj, 'ACAD_PROXY_ENTITY', paperSpace);
  group(out, 100, 'AcDbProxyEntity');
  group(out, 90, 498);
  group(out, 91, db.w.dwg_object_get_type(obj));
  group(out, 92, g.length);
  const text = hex(g);
  for (let i = 0; i < text.length; i += 254) group(out, 310, text.slice(i, i + 254));
  group(out, 93, 0);
  return true;
}

// One entity the writer left out, as DXF lines; empty when it has no form we write.
function recoverEntity(db, obj, paperSpace) {
  const out = [];
  const tio = db.w.dwg_object_to_entity_tio(obj);
  const kind = db.w.dwg_object_get_dxfname(obj);
  const type = db.w.dwg_object_get_type(obj);
  if (!tio) return out;
  let ok = false;
  if (kind === 'WIPEOUT') {
    wipeout(db, out, obj, tio, paperSpace);
    ok = true;
  } else if (kind === 'ACAD_TABLE') {
    ok = table(db, out, obj, tio, paperSpace);
  } else if (kind === 'ARC_DIMENSION' || kind === 'DIMENSION' || kind === 'LARGE_RADIAL_DIMENSION') {
    ok = dimension(db, out, obj, tio, paperSpace);
  } else if (kind === 'POLYLINE_PFACE' || kind === 'POLYLINE_MESH') {
    ok = mesh(db, out, obj, tio, kind, paperSpace);
  }
  if (!ok) {
    out.length = 0;
    if (type >= kFirstClassType) ok = proxy(db, out, obj, paperSpace);
  }
  return ok ? out : [];
}

// ---- the DXF text ----

// The DXF's lines, code and value in turn, with every string value whole and clean (see
// the top of this file); mended tells whether any value changed.
function dxfLines(text) {
  const raw = text.split('\r\n');
  if (raw.length && raw[raw.length - 1] === '') raw.pop();
  const lines = [];
  let mended = false;
  for (let i = 0; i < raw.length;) {
    const code = raw[i];
    let value = raw[i + 1] ?? '';
    i += 2;
    if (kCodeLine.test(code) && isTextCode(parseInt(code, 10))) {
      // Lines up to the next group code belong to the value.
      for (; i < raw.length && !kCodeLine.test(raw[i]); i++) value += '\r\n' + raw[i];
      const clean = caretText(value);
      mended ||= clean !== value;
      value = clean;
    }
    lines.push(code, value);
  }
  return { lines, mended };
}

// Angle groups that LibreDWG's writer leaves in radians in DXF files older than R13.
const kRadianGroups = new Map([
  ['ARC', [50, 51]], ['TEXT', [50]], ['ATTDEF', [50]], ['ATTRIB', [50]], ['INSERT', [50]],
]);

// Splits the DXF into its lines, drops the records of kReplacedKinds and the embedded
// multiline text of attributes, and collects the handles of the entities written, where
// each block ends, the handle and colour line of each layer, and the polylines of the
// ENTITIES section (index in kept of their last line, whether vertices follow, layer).
// Of a file older than R13 (old) the angles are turned into degrees.
function scanDxf(text, old) {
  const { lines, mended } = dxfLines(text);
  const kept = [];
  const written = new Set();
  const blockEnds = new Map();  // upper-case block name -> index in kept of its ENDBLK
  let entitiesEnd = -1;
  let section = '';
  let block = '';
  let drop = false;
  let edited = mended;  // records dropped or cut, values or angles mended
  const layers = [];  // { handle, color: index in kept of the 62 value }
  const polylines = [];  // { end, vertices, layer }
  let polyline = null;
  let layer = null;
  let kind = '';
  let strip = false;  // the rest of the record is left out
  for (let i = 0; i + 1 < lines.length; i += 2) {
    const code = parseInt(lines[i], 10);
    let value = lines[i + 1];
    if (code === 0) {
      drop = false;
      strip = false;
      if (polyline && value === 'VERTEX') polyline.vertices = true;
      else if (value !== 'SEQEND') polyline = null;
      kind = value;
      layer = section === 'TABLES' && value === 'LAYER' ? { handle: '', color: -1 } : null;
      if (layer) layers.push(layer);
      if (value === 'SECTION') {
        section = (lines[i + 2]?.trim() === '2' && lines[i + 3]) || '';
      } else if (value === 'ENDSEC') {
        if (section === 'ENTITIES') entitiesEnd = kept.length;
        section = '';
      } else if (section === 'BLOCKS' && value === 'BLOCK') {
        block = '';
      } else if (section === 'BLOCKS' && value === 'ENDBLK') {
        if (block) blockEnds.set(block, kept.length);
      } else if ((section === 'ENTITIES' || section === 'BLOCKS') && kReplacedKinds.has(value)) {
        drop = true;
        edited = true;
      } else if (section === 'ENTITIES' && value === 'POLYLINE') {
        polyline = { end: -1, vertices: false, layer: '0' };
        polylines.push(polyline);
      }
    } else if (code === 2 && section === 'BLOCKS' && !block) {
      block = value.toUpperCase();
    } else if (code === 5 && !drop && (section === 'ENTITIES' || section === 'BLOCKS')) {
      written.add(value.trim().toUpperCase());
    } else if (layer && code === 5) {
      layer.handle = value.trim().toUpperCase();
    } else if (layer && code === 62) {
      layer.color = kept.length + 1;
    } else if (code === 100 && value === 'AcDbXrecord' && (kind === 'ATTRIB' || kind === 'ATTDEF') &&
               (section === 'ENTITIES' || section === 'BLOCKS')) {
      strip = true;
      edited = true;
    } else if (old && kRadianGroups.get(kind)?.includes(code) &&
               (section === 'ENTITIES' || section === 'BLOCKS')) {
      const radians = parseFloat(value);
      if (Number.isFinite(radians)) {
        value = String((radians * 180) / Math.PI);
        edited = true;
      }
    }
    if (polyline && kind === 'POLYLINE' && code === 8) polyline.layer = value;
    if (!drop && !strip) {
      kept.push(lines[i], value);
      if (polyline && kind === 'POLYLINE') polyline.end = kept.length;
    }
  }
  return { kept, written, blockEnds, entitiesEnd, edited, layers, polylines };
}

// The vertices of a polyline of a file older than R13 with their end marker, from the
// polyline LibreDWG's reader returned.
function vertexLines(p, layer) {
  const out = [];
  const flag3d = p.type === 'POLYLINE3D' ? 32 : 0;
  for (const v of p.vertices ?? []) {
    group(out, 0, 'VERTEX');
    group(out, 8, layer);
    point(out, 10, v.point ?? v);
    if (v.startWidth) group(out, 40, real(v.startWidth));
    if (v.endWidth) group(out, 41, real(v.endWidth));
    if (v.bulge) group(out, 42, real(v.bulge));
    group(out, 70, (v.flag ?? 0) | flag3d);
  }
  group(out, 0, 'SEQEND');
  group(out, 8, layer);
  return out;
}

// The DXF (bytes) with its string values clean, the entities its writer left out added and
// the layers' on/off state as read; the input itself when nothing changes. Without what the
// reader returned (lib and data null) only the values are cleaned. old: the DWG file is
// older than R13.
export function completeDxf(lib, data, dxfBytes, old = false) {
  const text = Buffer.from(dxfBytes).toString('latin1');
  const { kept, written, blockEnds, entitiesEnd, edited, layers, polylines } = scanDxf(text, old);
  const inserts = new Map();  // index in kept -> lines to insert there
  const add = (at, lines) => {
    if (!inserts.has(at)) inserts.set(at, []);
    inserts.get(at).push(...lines);
  };
  let changed = edited;
  if (lib && data && entitiesEnd >= 0) {
    // Vertices first: a polyline that ends the section keeps them before what is added.
    // The polylines in the order the reader returned them stand for those of the ENTITIES
    // section; when the counts differ, none is given its vertices.
    if (old && polylines.some((p) => !p.vertices)) {
      const read = (lib.convert(data).entities ?? []).filter((e) => /^POLYLINE/.test(e.type ?? ''));
      if (read.length === polylines.length) {
        polylines.forEach((p, k) => {
          if (!p.vertices && p.end >= 0 && read[k].vertices?.length) add(p.end, vertexLines(read[k], p.layer));
        });
      }
    }
    const db = new Db(lib, data);
    const w = db.w;
    const model = w.dwg_model_space_object(data);
    const paper = w.dwg_paper_space_object(data);
    // Files older than R13 have no class-based entities, and their DXF no handles to match.
    for (const header of old ? [] : db.blockHeaders()) {
      const isModel = header === model;
      const isPaper = !!paper && header === paper;
      let at = entitiesEnd;
      if (!isModel && !isPaper) {
        const end = blockEnds.get(db.blockName(header).toUpperCase());
        if (end === undefined) continue;
        at = end;
      }
      for (const obj of db.entities(header)) {
        if (written.has(db.handle(obj))) continue;
        const lines = recoverEntity(db, obj, isPaper);
        if (lines.length) add(at, lines);
      }
    }
    const off = db.layerOff();
    for (const l of layers) {
      const color = l.color >= 0 ? parseInt(kept[l.color], 10) : NaN;
      if (!off.has(l.handle) || !Number.isInteger(color) || color === 0) continue;
      const want = off.get(l.handle) ? -Math.abs(color) : Math.abs(color);
      if (want !== color) {
        kept[l.color] = String(want).padStart(6, ' ');
        changed = true;
      }
    }
  }
  if (inserts.size === 0 && !changed) return dxfBytes;
  const result = [];
  for (let i = 0; i <= kept.length; i++) {
    if (inserts.has(i)) result.push(...inserts.get(i));
    if (i < kept.length) result.push(kept[i]);
  }
  return Buffer.from(result.join('\r\n') + '\r\n', 'latin1');
}
