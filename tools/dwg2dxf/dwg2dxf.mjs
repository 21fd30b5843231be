// Converts one DWG file to DXF: node --liftoff-only dwg2dxf.mjs INPUT.dwg OUTPUT.dxf
// Exit 0 with the DXF written; non-zero with one line on stderr saying why.
// node --liftoff-only dwg2dxf.mjs --check: exit 0 when LibreDWG loads and starts here.
// LibreDWG's own DXF writer is tried first; when it fails on a file its reader still
// reads, a minimal DXF (header variables, layers, blocks, entities) is built from the
// database the reader returns. Either way the entities the writer leaves out are then
// added from that database, the layers' on/off state set as read, and string values
// written clean (recover.mjs).
import { readFileSync, writeFileSync, unlinkSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { LibreDwg, DwgCodePage } from '@mlightcad/libredwg-web';
import { caretText, completeDxf } from './recover.mjs';

const wasmDir = fileURLToPath(new URL('./node_modules/@mlightcad/libredwg-web/wasm/', import.meta.url));
const kCritical = 128;  // LibreDWG error bits from this value on mean the data is unusable

function fail(message, code = 1) {
  process.stderr.write(`dwg2dxf: ${message}\n`);
  process.exit(code);
}

async function freshLibrary() {
  LibreDwg.instance = undefined;  // a trapped module must not be reused
  return LibreDwg.create(wasmDir);
}

// LibreDWG's DXF writer on the in-memory file system; null when it fails or traps.
function writeNative(lib, bytes) {
  const w = lib.wasmInstance;
  try {
    w.FS.writeFile('in.dwg', bytes);
    // Any error: the writer stopped part-way and its output is cut short (a damaged
    // header gives a DXF of a few header variables and no EOF).
    const err = w.dwg_write_dxf('in.dwg', 'out.dxf');
    if (err !== 0) return null;
    const out = w.FS.readFile('out.dxf');
    return out && out.length > 0 ? out : null;
  } catch {
    return null;
  } finally {
    try { w.FS.unlink('in.dwg'); } catch {}
    try { w.FS.unlink('out.dxf'); } catch {}
  }
}

// LibreDWG's reader; the data pointer, or null when the file is damaged beyond use.
function readDwg(lib, bytes) {
  const w = lib.wasmInstance;
  try {
    w.FS.writeFile('in.dwg', bytes);
    const result = w.dwg_read_file('in.dwg');
    if (!result || !result.data || result.error >= kCritical) return null;
    // A header LibreDWG cannot place gives no objects at all, not even the model space.
    if (!w.dwg_get_num_objects(result.data) || !w.dwg_model_space_object(result.data)) return null;
    return result.data;
  } catch {
    return null;
  } finally {
    try { w.FS.unlink('in.dwg'); } catch {}
  }
}

// ---- fallback writer ----

class Dxf {
  constructor() { this.lines = []; }
  g(code, value) {
    this.lines.push(String(code).padStart(3, ' '),
                    typeof value === 'number' ? num(code, value) : caretText(String(value ?? '')));
  }
  pt(base, p, withZ = true) {
    if (!p) return;
    this.g(base, p.x ?? 0); this.g(base + 10, p.y ?? 0);
    if (withZ) this.g(base + 20, p.z ?? 0);
  }
  text() { return this.lines.join('\r\n') + '\r\n'; }
}

function num(code, v) {
  if (!Number.isFinite(v)) v = 0;
  const integral = (code >= 60 && code <= 99) || (code >= 170 && code <= 179) ||
                   (code >= 270 && code <= 289) || (code >= 370 && code <= 389) ||
                   (code >= 400 && code <= 409) || (code >= 1060 && code <= 1071) ||
                   (code >= 90 && code <= 99);
  return integral ? String(Math.trunc(v)) : String(v);
}

function codePageName(cp) {
  const name = DwgCodePage[cp];
  if (!name) return undefined;
  let m;
  if ((m = /^CP_ANSI_(\d+)$/.exec(name))) return `ANSI_${m[1]}`;
  if ((m = /^CP_CP(\d+)$/.exec(name))) return `DOS${m[1]}`;
  if ((m = /^CP_ISO_8859_(\d+)$/.exec(name))) return `ISO8859-${m[1]}`;
  return undefined;
}

function header(out, db, codepage) {
  const h = db.header || {};
  out.g(0, 'SECTION'); out.g(2, 'HEADER');
  const v = (name, code, value) => { if (value !== undefined && value !== null) { out.g(9, `$${name}`); out.g(code, value); } };
  const p = (name, value, withZ) => { if (value) { out.g(9, `$${name}`); out.pt(10, value, withZ); } };
  v('ACADVER', 1, 'AC1015');
  v('DWGCODEPAGE', 3, h.DWGCODEPAGE || codepage);
  p('INSBASE', h.INSBASE, true);
  p('EXTMIN', h.EXTMIN, true); p('EXTMAX', h.EXTMAX, true);
  p('LIMMIN', h.LIMMIN, false); p('LIMMAX', h.LIMMAX, false);
  p('PEXTMIN', h.PEXTMIN, true); p('PEXTMAX', h.PEXTMAX, true);
  p('PLIMMIN', h.PLIMMIN, false); p('PLIMMAX', h.PLIMMAX, false);
  v('LTSCALE', 40, h.LTSCALE ?? 1);
  v('ATTMODE', 70, h.ATTMODE);
  v('TEXTSIZE', 40, h.TEXTSIZE);
  v('TILEMODE', 70, h.TILEMODE);
  v('PDMODE', 70, h.PDMODE); v('PDSIZE', 40, h.PDSIZE);
  v('FILLMODE', 70, h.FILLMODE);
  v('INSUNITS', 70, h.INSUNITS);
  for (let i = 1; i <= 5; i++) v(`USERI${i}`, 70, h[`USERI${i}`] ?? 0);
  for (let i = 1; i <= 5; i++) v(`USERR${i}`, 40, h[`USERR${i}`] ?? 0);
  out.g(0, 'ENDSEC');
}

function tables(out, db) {
  out.g(0, 'SECTION'); out.g(2, 'TABLES');
  const ltypes = db.tables.LTYPE?.entries ?? [];
  out.g(0, 'TABLE'); out.g(2, 'LTYPE'); out.g(70, ltypes.length);
  for (const t of ltypes) {
    out.g(0, 'LTYPE'); out.g(2, t.name); out.g(70, 0); out.g(3, t.description ?? '');
    out.g(72, 65);
    const dashes = t.pattern ?? [];
    out.g(73, dashes.length); out.g(40, t.totalPatternLength ?? 0);
    for (const d of dashes) out.g(49, d.elementLength ?? 0);
  }
  out.g(0, 'ENDTAB');
  const layers = db.tables.LAYER?.entries ?? [];
  out.g(0, 'TABLE'); out.g(2, 'LAYER'); out.g(70, layers.length);
  for (const l of layers) {
    out.g(0, 'LAYER'); out.g(2, l.name);
    let flags = 0;
    if (l.frozen) flags |= 1;
    if (l.locked) flags |= 4;
    out.g(70, l.standardFlags ?? flags);
    const color = Math.abs(l.colorIndex ?? 7) || 7;
    out.g(62, l.off ? -color : color);
    out.g(6, l.lineType || 'CONTINUOUS');
  }
  out.g(0, 'ENDTAB');
  const styles = db.tables.STYLE?.entries ?? [];
  out.g(0, 'TABLE'); out.g(2, 'STYLE'); out.g(70, styles.length);
  for (const s of styles) {
    out.g(0, 'STYLE'); out.g(2, s.name); out.g(70, s.standardFlag ?? 0);
    out.g(40, s.fixedTextHeight ?? 0); out.g(41, s.widthFactor ?? 1); out.g(50, s.obliqueAngle ?? 0);
    out.g(3, s.font ?? ''); out.g(4, s.bigFont ?? '');
  }
  out.g(0, 'ENDTAB');
  out.g(0, 'ENDSEC');
}

// Block names by block record handle, for the kinds that draw through a block.
const blockNames = new Map();

const deg = (r) => (r ?? 0) * 180 / Math.PI;

function common(out, e, type) {
  out.g(0, type);
  if (e.handle) out.g(5, e.handle);
  out.g(8, e.layer || '0');
  if (e.lineType) out.g(6, e.lineType);
  if (e.colorIndex !== undefined && e.colorIndex !== 256) out.g(62, e.colorIndex);
  if (e.lineTypeScale !== undefined && e.lineTypeScale !== 1) out.g(48, e.lineTypeScale);
  if (e.isVisible === false) out.g(60, 1);
}

function extrusion(out, e) {
  const n = e.extrusionDirection;
  if (n && (n.x || n.y || n.z) && !(n.x === 0 && n.y === 0 && n.z === 1)) out.pt(210, n);
}

// One entity; angles in the database are radians, DXF wants degrees.
function entity(out, e) {
  switch (e.type) {
    case 'LINE':
      common(out, e, 'LINE'); out.g(39, e.thickness ?? 0); out.pt(10, e.startPoint); out.pt(11, e.endPoint); extrusion(out, e); break;
    case 'POINT':
      common(out, e, 'POINT'); out.pt(10, e.position); extrusion(out, e); break;
    case 'CIRCLE':
      common(out, e, 'CIRCLE'); out.pt(10, e.center); out.g(40, e.radius); extrusion(out, e); break;
    case 'ARC':
      common(out, e, 'ARC'); out.pt(10, e.center); out.g(40, e.radius);
      out.g(50, deg(e.startAngle)); out.g(51, deg(e.endAngle)); extrusion(out, e); break;
    case 'ELLIPSE':
      common(out, e, 'ELLIPSE'); out.pt(10, e.center); out.pt(11, e.majorAxisEndPoint);
      out.g(40, e.axisRatio); out.g(41, e.startAngle ?? 0); out.g(42, e.endAngle ?? 2 * Math.PI); extrusion(out, e); break;
    case 'XLINE': case 'RAY':
      common(out, e, e.type); out.pt(10, e.firstPoint ?? e.basePoint ?? e.position); out.pt(11, e.unitDirection ?? e.direction); break;
    case 'SOLID': case '3DFACE': case 'TRACE': {
      common(out, e, e.type);
      const c = e.corners ?? e.points ?? [];
      for (let i = 0; i < 4; i++) out.pt(10 + i, c[Math.min(i, c.length - 1)] ?? { x: 0, y: 0, z: 0 });
      if (e.type !== '3DFACE') extrusion(out, e);
      break;
    }
    case 'TEXT': case 'ATTDEF': case 'ATTRIB': {
      // Attributes and their definitions hold their text fields in an object of their own.
      if (e.text && typeof e.text === 'object') e = { ...e, ...e.text };
      common(out, e, e.type);
      out.pt(10, e.startPoint); out.g(40, e.textHeight ?? 1); out.g(1, e.text ?? '');
      out.g(50, deg(e.rotation)); out.g(41, e.xScale ?? 1); out.g(51, deg(e.obliqueAngle));
      out.g(7, e.styleName || 'Standard'); out.g(72, e.halign ?? 0);
      if (e.halign || e.valign) out.pt(11, e.endPoint);
      if (e.type !== 'TEXT') {
        if (e.type === 'ATTDEF') out.g(3, e.prompt ?? '');
        out.g(2, e.tag ?? ''); out.g(70, e.flags ?? 0);
      }
      out.g(e.type === 'TEXT' ? 73 : 74, e.valign ?? 0);
      extrusion(out, e);
      break;
    }
    case 'MTEXT':
      common(out, e, 'MTEXT'); out.pt(10, e.insertionPoint); out.g(40, e.textHeight ?? 1);
      out.g(41, e.rectWidth ?? 0); out.g(71, e.attachmentPoint ?? 1); out.g(72, e.drawingDirection ?? 1);
      out.g(1, e.text ?? ''); out.g(7, e.styleName || 'Standard');
      if (e.direction) out.pt(11, e.direction);
      extrusion(out, e); break;
    case 'LWPOLYLINE': {
      common(out, e, 'LWPOLYLINE');
      const vs = e.vertices ?? [];
      out.g(90, vs.length); out.g(70, e.flag ?? 0); out.g(43, e.constantWidth ?? 0);
      if (e.elevation) out.g(38, e.elevation);
      for (const v of vs) {
        out.g(10, v.x); out.g(20, v.y);
        if (v.startWidth || v.endWidth) { out.g(40, v.startWidth ?? 0); out.g(41, v.endWidth ?? 0); }
        if (v.bulge) out.g(42, v.bulge);
      }
      extrusion(out, e); break;
    }
    case 'POLYLINE2D': case 'POLYLINE3D': case 'POLYLINE': {
      common(out, e, 'POLYLINE'); out.g(66, 1); out.pt(10, { x: 0, y: 0, z: e.elevation ?? 0 });
      let flag = e.flag ?? 0;
      if (e.type === 'POLYLINE3D') flag |= 8;
      out.g(70, flag); extrusion(out, e);
      for (const v of e.vertices ?? []) {
        common(out, { layer: e.layer }, 'VERTEX'); out.pt(10, v.point ?? v);
        if (v.bulge) out.g(42, v.bulge);
        out.g(70, (v.flag ?? 0) | (e.type === 'POLYLINE3D' ? 32 : 0));
      }
      common(out, { layer: e.layer }, 'SEQEND');
      break;
    }
    case 'SPLINE': {
      common(out, e, 'SPLINE');
      const knots = e.knots ?? [], cps = e.controlPoints ?? [], fps = e.fitPoints ?? [];
      out.g(70, e.flag ?? 0); out.g(71, e.degree ?? 3);
      out.g(72, knots.length); out.g(73, cps.length); out.g(74, fps.length);
      for (const k of knots) out.g(40, k);
      for (const w of cps.some((c) => c.weight !== undefined && c.weight !== 1) ? cps : []) out.g(41, w.weight ?? 1);
      for (const c of cps) out.pt(10, c);
      for (const f of fps) out.pt(11, f);
      break;
    }
    case 'INSERT': {
      common(out, e, 'INSERT');
      const attribs = e.attribs ?? [];
      if (attribs.length) out.g(66, 1);
      out.g(2, e.name); out.pt(10, e.insertionPoint);
      out.g(41, e.xScale ?? 1); out.g(42, e.yScale ?? 1); out.g(43, e.zScale ?? 1); out.g(50, deg(e.rotation));
      if (e.columnCount > 1) { out.g(70, e.columnCount); out.g(44, e.columnSpacing ?? 0); }
      if (e.rowCount > 1) { out.g(71, e.rowCount); out.g(45, e.rowSpacing ?? 0); }
      extrusion(out, e);
      if (attribs.length) {
        for (const a of attribs) entity(out, { ...a, type: 'ATTRIB' });
        common(out, { layer: e.layer }, 'SEQEND');
      }
      break;
    }
    case 'DIMENSION':
      common(out, e, 'DIMENSION'); out.g(2, e.name ?? ''); out.pt(10, e.definitionPoint);
      out.pt(11, { ...e.textPoint, z: e.textPoint?.z ?? 0 }); out.g(70, e.dimensionType ?? 0);
      out.g(1, e.text ?? ''); out.g(3, e.styleName ?? 'Standard'); extrusion(out, e); break;
    case 'HATCH': {
      common(out, e, 'HATCH'); out.pt(10, { x: 0, y: 0, z: e.elevation ?? 0 }); extrusion(out, e);
      out.g(2, e.patternName ?? 'SOLID'); out.g(70, e.solidFill ?? 0); out.g(71, e.associativity ?? 0);
      const paths = e.boundaryPaths ?? [];
      out.g(91, paths.length);
      for (const p of paths) {
        const flag = p.boundaryPathTypeFlag ?? 0;
        out.g(92, flag);
        if (flag & 2) {
          const vs = p.vertices ?? [];
          out.g(72, vs.some((v) => v.bulge) ? 1 : 0); out.g(73, p.isClosed ?? 1); out.g(93, vs.length);
          for (const v of vs) { out.g(10, v.x); out.g(20, v.y); if (vs.some((w) => w.bulge)) out.g(42, v.bulge ?? 0); }
        } else {
          const edges = (p.edges ?? []).filter((g) => g.type === 1 || g.type === 2 || g.type === 3);
          out.g(93, edges.length);
          for (const g of edges) {
            out.g(72, g.type);
            if (g.type === 1) { out.g(10, g.start.x); out.g(20, g.start.y); out.g(11, g.end.x); out.g(21, g.end.y); }
            else if (g.type === 2) { out.g(10, g.center.x); out.g(20, g.center.y); out.g(40, g.radius); out.g(50, deg(g.startAngle)); out.g(51, deg(g.endAngle)); out.g(73, g.isCCW ? 1 : 0); }
            else { out.g(10, g.center.x); out.g(20, g.center.y); out.g(11, g.end.x); out.g(21, g.end.y); out.g(40, g.lengthOfMinorAxis ?? 1); out.g(50, deg(g.startAngle)); out.g(51, deg(g.endAngle)); out.g(73, g.isCCW ? 1 : 0); }
          }
        }
        out.g(97, 0);
      }
      out.g(75, e.hatchStyle ?? 0); out.g(76, e.patternType ?? 1);
      if (!e.solidFill) { out.g(52, deg(e.patternAngle)); out.g(41, e.patternScale ?? 1); out.g(77, 0); out.g(78, 0); }
      out.g(98, 0);
      break;
    }
    case 'WIPEOUT': {
      common(out, e, 'WIPEOUT');
      out.pt(10, e.position); out.pt(11, e.uPixel); out.pt(12, e.vPixel);
      out.g(13, e.imageSize?.x ?? 1); out.g(23, e.imageSize?.y ?? 1);
      out.g(70, e.flags ?? 7); out.g(280, e.clipping ?? 1);
      out.g(281, e.brightness ?? 50); out.g(282, e.contrast ?? 50); out.g(283, e.fade ?? 0);
      const path = e.clippingBoundaryPath ?? [];
      out.g(71, e.clippingBoundaryType ?? 2); out.g(91, path.length);
      for (const v of path) { out.g(14, v.x); out.g(24, v.y); }
      break;
    }
    case 'ACAD_TABLE': {
      // A table draws as the anonymous block that holds its cells and lines.
      const block = blockNames.get(e.blockRecordHandle);
      if (!block) return false;
      entity(out, { ...e, type: 'INSERT', name: block, insertionPoint: e.startPoint,
                    rotation: Math.atan2(e.directionVector?.y ?? 0, e.directionVector?.x ?? 1),
                    attribs: [], columnCount: 0, rowCount: 0 });
      break;
    }
    default:
      return false;  // kinds without a geometry the reader uses are left out
  }
  return true;
}

function fallbackDxf(lib, data) {
  const db = lib.convert(data);
  if (!(db.tables?.LAYER?.entries?.length) && !(db.entities?.length))
    throw new Error('no drawing found in what was read');
  let codepage;
  try { codepage = codePageName(lib.dwg_get_codepage(data)); } catch {}
  for (const b of db.tables.BLOCK_RECORD?.entries ?? []) if (b.handle && b.name) blockNames.set(b.handle, b.name);
  const out = new Dxf();
  header(out, db, codepage);
  tables(out, db);
  out.g(0, 'SECTION'); out.g(2, 'BLOCKS');
  for (const b of db.tables.BLOCK_RECORD?.entries ?? []) {
    if (!b.name) continue;
    const upper = b.name.toUpperCase();
    const layout = upper.startsWith('*MODEL_SPACE') || upper.startsWith('*PAPER_SPACE');
    out.g(0, 'BLOCK'); out.g(8, '0'); out.g(2, b.name); out.g(70, b.flags ?? 0);
    out.pt(10, b.basePoint ?? { x: 0, y: 0, z: 0 }); out.g(3, b.name);
    if (!layout) for (const e of b.entities ?? []) entity(out, e);
    out.g(0, 'ENDBLK'); out.g(8, '0');
  }
  out.g(0, 'ENDSEC');
  out.g(0, 'SECTION'); out.g(2, 'ENTITIES');
  for (const e of db.entities ?? []) entity(out, e);
  out.g(0, 'ENDSEC');
  out.g(0, 'EOF');
  return Buffer.from(out.text(), 'utf8');
}

async function main() {
  if (process.argv[2] === '--check' && process.argv.length === 3) {
    await freshLibrary();
    return;
  }
  const [input, output] = process.argv.slice(2);
  if (!input || !output) fail('usage: dwg2dxf INPUT.dwg OUTPUT.dxf', 2);
  let bytes;
  try {
    bytes = new Uint8Array(readFileSync(input));
  } catch (e) {
    fail(`cannot read ${input}: ${e.code ?? e.message}`);
  }
  let lib = await freshLibrary();
  let dxf = writeNative(lib, bytes);
  let data = null;
  if (dxf) {
    data = readDwg(lib, bytes);  // for the entities the writer left out; none: keep its DXF
  } else {
    lib = await freshLibrary();
    data = readDwg(lib, bytes);
    if (!data) fail(`LibreDWG cannot read ${input} (damaged or cut short)`);
    try {
      dxf = fallbackDxf(lib, data);
    } catch (e) {
      fail(`LibreDWG cannot convert ${input}: ${e.message}`);
    }
  }
  // Releases before R13: "AC1.2" to "AC2.10", "AC1001" to "AC1009".
  const old = /^AC(?:\d\.|100\d)/.test(Buffer.from(bytes.subarray(0, 6)).toString('latin1'));
  try {
    dxf = completeDxf(data ? lib : null, data, dxf, old);
  } catch {
    // a trap while reading the database: the DXF as written, its values cleaned
    dxf = completeDxf(null, null, dxf, old);
  }
  try {
    writeFileSync(output, dxf);
  } catch (e) {
    try { unlinkSync(output); } catch {}
    fail(`cannot write ${output}: ${e.code ?? e.message}`);
  }
}

// The package prints its warnings on stdout; keep stdout for nothing else.
console.log = (...args) => process.stderr.write(args.join(' ') + '\n');
main().catch((e) => fail(e?.message ?? String(e)));
