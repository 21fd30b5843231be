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
// The DXF text is handled as Latin-1, so the bytes the writer produced stay unchanged.

// Records the writer emits in a form our reader does not draw; they are replaced.
const kReplacedKinds = new Set(['ARC_DIMENSION', 'ACAD_TABLE']);
const kBlockHeaderType = 49;  // LibreDWG's fixed type of BLOCK_HEADER objects
const kFirstClassType = 500;  // object types from here on are classes of the file

function group(out, code, value) {
  out.push(String(code).padStart(3, ' '), String(value));
}

function real(v) {
  return Number.isFinite(v) ? String(v) : '0.0';
}

function point(out, base, p, withZ = true) {
  group(out, base, real(p?.x ?? 0));
  group(out, base + 10, real(p?.y ?? 0));
  if (withZ) group(out, base + 20, real(p?.z ?? 0));
}

// Characters outside Latin-1 as the \U+XXXX escapes of DXF text.
function latin1(s) {
  let r = '';
  for (const ch of String(s ?? '')) {
    const c = ch.codePointAt(0);
    r += c <= 0xff ? ch : `\\U+${c.toString(16).toUpperCase().padStart(4, '0')}`;
  }
  return r;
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

// Splits the DXF into its lines, drops the records of kReplacedKinds and the embedded
// multiline text of attributes, and collects the handles of the entities written, where
// each block ends, and the handle and colour line of each layer.
function scanDxf(text) {
  const lines = text.split('\r\n');
  if (lines.length && lines[lines.length - 1] === '') lines.pop();
  const kept = [];
  const written = new Set();
  const blockEnds = new Map();  // upper-case block name -> index in kept of its ENDBLK
  let entitiesEnd = -1;
  let section = '';
  let block = '';
  let drop = false;
  let edited = false;  // records dropped or cut
  const layers = [];  // { handle, color: index in kept of the 62 value }
  let layer = null;
  let kind = '';
  let strip = false;  // the rest of the record is left out
  for (let i = 0; i + 1 < lines.length; i += 2) {
    const code = parseInt(lines[i], 10);
    const value = lines[i + 1];
    if (code === 0) {
      drop = false;
      strip = false;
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
    }
    if (!drop && !strip) kept.push(lines[i], value);
  }
  return { kept, written, blockEnds, entitiesEnd, edited, layers };
}

// The DXF (bytes) with the entities its writer left out added and the layers' on/off state
// as read; the input itself when nothing changes or the DXF has no ENTITIES section.
export function completeDxf(lib, data, dxfBytes) {
  const text = Buffer.from(dxfBytes).toString('latin1');
  const { kept, written, blockEnds, entitiesEnd, edited, layers } = scanDxf(text);
  if (entitiesEnd < 0) return dxfBytes;
  const db = new Db(lib, data);
  const w = db.w;
  const model = w.dwg_model_space_object(data);
  const paper = w.dwg_paper_space_object(data);
  const inserts = new Map();  // index in kept -> lines to insert there
  const add = (at, lines) => {
    if (!inserts.has(at)) inserts.set(at, []);
    inserts.get(at).push(...lines);
  };
  for (const header of db.blockHeaders()) {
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
  let changed = edited;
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
  if (inserts.size === 0 && !changed) return dxfBytes;
  const result = [];
  for (let i = 0; i <= kept.length; i++) {
    if (inserts.has(i)) result.push(...inserts.get(i));
    if (i < kept.length) result.push(kept[i]);
  }
  return Buffer.from(result.join('\r\n') + '\r\n', 'latin1');
}
