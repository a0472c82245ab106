// The page of Brenlow: it reads the JSON API and listens to live events. Every text that
// came from the radio goes in as textContent, never as HTML.
'use strict';

const SVG = 'http://www.w3.org/2000/svg';
const EARTH_KM = 6371.0088;
const MAX_ROWS = 500;
const state = { hours: 24, station: null, dx: [], records: null, range: [],
                coast: null, coastKm: 0, fitAll: false };

function $(id) { return document.getElementById(id); }

function cell(row, text, cls) {
  const td = document.createElement('td');
  td.textContent = text;
  if (cls) td.className = cls;
  row.appendChild(td);
  return td;
}

function nauticalMiles(km) { return Math.floor(km / 1.852); }

// The station's own local time as it gave it; its UTC offset is left off.
function shortTime(iso) { return iso ? iso.replace('T', ' ').replace(/(\.\d+)?([+-]\d\d:\d\d|Z)?$/, '') : '-'; }

async function getJson(path) {
  const response = await fetch(path, { cache: 'no-store' });
  if (!response.ok) throw new Error(path + ': ' + response.status);
  return response.json();
}

// ---- status, tables, records -----------------------------------------------------------

function showStatus(s) {
  for (const key of ['version', 'callsign', 'locator', 'udpPort', 'datagramsLastMinute',
                     'log']) {
    $('st-' + key).textContent = s[key] === undefined ? '-' : String(s[key]);
  }
  $('st-lastDatagram').textContent = s.lastDatagram ? shortTime(s.lastDatagram) : 'none yet';
  $('st-feeds').textContent = s.feeds ? s.feeds : 'UDP port only';
  $('st-opening').textContent = s.opening ? s.opening : '-';
  $('st-spots').textContent = spotsText(s);
  $('st-spots').className = s.spots === 'failing' ? 'failed' : '';
  const up = Number(s.uptime) || 0;
  const d = Math.floor(up / 86400), h = Math.floor(up % 86400 / 3600),
        m = Math.floor(up % 3600 / 60), sec = up % 60;
  $('st-uptime').textContent = (d ? d + ' d ' : '') + String(h).padStart(2, '0') + ':' +
      String(m).padStart(2, '0') + ':' + String(sec).padStart(2, '0');
  $('station').textContent = (s.callsign || '') + ' ' + (s.locator || '');
  const moved = !state.station || state.station.lat !== s.lat || state.station.lon !== s.lon;
  state.station = s;
  if (moved) drawMap();
}

// The count the window shows counts every spot; the page tells how many really left.
function spotsText(s) {
  const counted = Number(s.spotsSent) || 0, failed = Number(s.spotsFailed) || 0;
  if (s.spots === 'off') return 'off (--no-spots): ' + counted + ' not sent';
  let text = (counted - failed) + ' sent to ' + (s.spotHost || '-');
  if (failed) text += ', ' + failed + ' failed';
  if (s.spots === 'failing') text += '; failing: ' + (s.spotError || '');
  return text;
}

function dxRow(e) {
  const row = document.createElement('tr');
  row.dataset.mmsi = String(e.mmsi);
  cell(row, shortTime(e.time));
  cell(row, String(e.mmsi).padStart(9, '0'), 'num');
  cell(row, e.name || '', 'name');
  cell(row, e.locator || '');
  cell(row, String(e.km), 'num');
  cell(row, String(nauticalMiles(e.km)), 'num');
  cell(row, Number(e.bearing).toFixed(1) + '\u00b0', 'num');
  cell(row, e.mark || '');
  const sent = e.spot_sent !== false;
  cell(row, !e.spot ? '' : sent ? 'yes' : 'not sent', !e.spot ? '' : sent ? 'yes' : 'failed');
  return row;
}

function spotRow(e) {
  const row = document.createElement('tr');
  cell(row, shortTime(e.time));
  cell(row, e.datagram || '', 'datagram');
  cell(row, e.sent ? 'yes' : 'failed', e.sent ? 'yes' : 'failed');
  return row;
}

function prepend(tbody, row) {
  tbody.insertBefore(row, tbody.firstChild);
  while (tbody.rows.length > MAX_ROWS) tbody.deleteRow(-1);
}

function fillTable(id, items, makeRow) {
  const tbody = $(id).tBodies[0];
  tbody.replaceChildren(...items.map(makeRow));
}

function recordText(e) {
  if (!e) return '-';
  return e.km + ' km (' + nauticalMiles(e.km) + ' NM) ' + String(e.mmsi).padStart(9, '0') +
      (e.name ? ' ' + e.name : '') + ' ' + (e.locator || '') + ' ' + shortTime(e.time);
}

function showRecords(r) {
  state.records = r;
  for (const key of ['confirmedToday', 'confirmedAllTime', 'directToday', 'directAllTime']) {
    $('rec-' + key).textContent = recordText(r[key]);
  }
  drawMap();
}

// ---- the map: azimuthal equidistant, centred on the station ---------------------------

const RADIUS = 330;  // of the map's disc, in SVG units
const CENTRE = [0, 0];

function radians(deg) { return deg * Math.PI / 180; }

// [x, y] in km east and north of the centre along the great circle, or null at the antipode.
function project(lat, lon) {
  const p0 = radians(state.station.lat), l0 = radians(state.station.lon);
  const p = radians(lat), dl = radians(lon) - l0;
  const cosc = Math.sin(p0) * Math.sin(p) + Math.cos(p0) * Math.cos(p) * Math.cos(dl);
  const c = Math.acos(Math.max(-1, Math.min(1, cosc)));
  if (c > Math.PI - 1e-9) return null;
  const k = c < 1e-12 ? 1 : c / Math.sin(c);
  return [EARTH_KM * k * Math.cos(p) * Math.sin(dl),
          EARTH_KM * k * (Math.cos(p0) * Math.sin(p) - Math.sin(p0) * Math.cos(p) * Math.cos(dl))];
}

function el(name, attrs, parent) {
  const e = document.createElementNS(SVG, name);
  for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, String(v));
  if (parent) parent.appendChild(e);
  return e;
}

function text(parent, x, y, content, cls) {
  const t = el('text', { x: x.toFixed(1), y: y.toFixed(1), class: cls }, parent);
  t.textContent = content;
  return t;
}

// The ring step that suits the scale, and the radius in km the disc shows.
function scaleFor(maxKm) {
  const step = maxKm <= 1000 ? 250 : maxKm <= 2500 ? 500 : 1000;
  return { step, extent: Math.max(step * 2, Math.ceil(maxKm * 1.1 / step) * step) };
}

// The radius the default view fits: the DX without the few farthest, which show at the rim
// (the 95th percentile, at least all but the farthest, unless that one is within half as far
// again): the same rule as the window's map and the picture.
function fittedKm(kms, all) {
  const km = kms.slice().sort((a, b) => a - b);
  if (km.length === 0) return 0;
  let fit = km[km.length - 1];
  if (!all && km.length >= 3) {
    const kept = km[km.length - 1 - Math.max(1, Math.floor(km.length / 20))];
    if (fit > 1.5 * kept) fit = kept;
  }
  return fit;
}

// The shorelines within `km` of the station, asked for again only when the disc grows or
// shrinks by a ring or more.
async function loadCoast(km) {
  if (state.coastKm === km) return;
  state.coastKm = km;
  try {
    const c = await getJson('/api/coastline?km=' + km);
    if (state.coastKm !== km) return;
    state.coast = c;
  } catch (err) {
    state.coast = null;
  }
  drawMap();
}

// One mark per ship: its farthest reception of the period (of equal ones the latest), with how
// many it stands for, as on the window's map.
function shipMarks(receptions) {
  const ships = new Map();
  for (const e of receptions) {  // newest first
    const ship = ships.get(e.mmsi);
    if (!ship) {
      ships.set(e.mmsi, { ...e, receptions: 1, spot: !!e.spot });
      continue;
    }
    const count = ship.receptions + 1, spot = ship.spot || !!e.spot;
    if (e.km > ship.km) Object.assign(ship, e);
    ship.receptions = count;
    ship.spot = spot;
  }
  return [...ships.values()];
}

function visibleDx() {
  const since = Date.now() - state.hours * 3600 * 1000;
  return state.dx.filter(e => Date.parse(e.time) >= since);
}

function drawMap() {
  const svg = $('map');
  svg.replaceChildren();
  if (!state.station || state.station.lat === undefined) {
    text(svg, 0, 0, 'No station locator', 'nodata');
    return;
  }
  const receptions = visibleDx();
  const dots = shipMarks(receptions);
  $('ship-count').textContent = dots.length + (dots.length === 1 ? ' ship, ' : ' ships, ') +
      receptions.length + (receptions.length === 1 ? ' reception' : ' receptions');
  const maxKm = fittedKm(dots.length ? dots.map(e => e.km) : state.range.map(p => p.km),
                        state.fitAll);
  const { step, extent } = scaleFor(Math.max(maxKm, 400));
  loadCoast(extent);
  const perKm = RADIUS / extent;
  const toSvg = xy => [xy[0] * perKm, -xy[1] * perKm];
  const inside = xy => xy && Math.hypot(xy[0], xy[1]) <= extent;

  el('circle', { cx: 0, cy: 0, r: RADIUS, class: 'disc' }, svg);
  const clip = el('clipPath', { id: 'disc-clip' }, el('defs', {}, svg));
  el('circle', { cx: 0, cy: 0, r: RADIUS }, clip);

  // The Maidenhead fields: 20 degrees of longitude by 10 of latitude, as curves.
  const grid = el('g', { class: 'grid', 'clip-path': 'url(#disc-clip)' }, svg);
  const polyline = points => {
    let run = [];
    const flush = () => {
      if (run.length > 1) el('polyline', { points: run.join(' ') }, grid);
      run = [];
    };
    for (const [lat, lon] of points) {
      const xy = project(lat, lon);
      if (!xy || Math.hypot(xy[0], xy[1]) > extent * 1.05) { flush(); continue; }
      const [x, y] = toSvg(xy);
      run.push(x.toFixed(1) + ',' + y.toFixed(1));
    }
    flush();
  };
  for (let lon = -180; lon < 180; lon += 20) {
    const pts = [];
    for (let lat = -90; lat <= 90; lat += 0.5) pts.push([lat, lon]);
    polyline(pts);
  }
  for (let lat = -80; lat <= 80; lat += 10) {
    const pts = [];
    for (let lon = -180; lon <= 180; lon += 0.5) pts.push([lat, lon]);
    polyline(pts);
  }
  // Each field's label where the field shows: at the middle of its visible part.
  for (let i = 0; i < 18; ++i) {
    for (let j = 0; j < 18; ++j) {
      let sx = 0, sy = 0, n = 0;
      for (let a = 1; a < 8; ++a) {
        for (let b = 1; b < 8; ++b) {
          const xy = project(-90 + 10 * j + 10 * b / 8, -180 + 20 * i + 20 * a / 8);
          if (!xy || Math.hypot(xy[0], xy[1]) > extent * 0.92) continue;
          sx += xy[0]; sy += xy[1]; ++n;
        }
      }
      if (n < 3) continue;
      const [x, y] = toSvg([sx / n, sy / n]);
      text(grid, x, y + 5, String.fromCharCode(65 + i, 65 + j), 'field');
    }
  }

  // Shorelines, from the server's GSHHG files.
  const coast = el('g', { class: 'coast', 'clip-path': 'url(#disc-clip)' }, svg);
  if (state.coast && state.coast.coordinates) {
    for (const line of state.coast.coordinates) {
      const pts = [];
      for (const [lon, lat] of line) {
        const xy = project(lat, lon);
        if (!xy) continue;
        const [x, y] = toSvg(xy);
        pts.push(x.toFixed(1) + ',' + y.toFixed(1));
      }
      if (pts.length > 1) el('polyline', { points: pts.join(' ') }, coast);
    }
  }
  $('coast-legend').textContent =
      state.coast && state.coast.available ? 'shoreline' : 'no coastline data';

  // Range rings, labelled in km and NM, and bearing spokes every 30 degrees.
  const rings = el('g', { class: 'rings' }, svg);
  for (let km = step; km <= extent; km += step) {
    el('circle', { cx: 0, cy: 0, r: (km * perKm).toFixed(1) }, rings);
    // Only km: "1000 NM" beside the fields NM and NN read as a field name.
    text(rings, 4, -km * perKm - 3, km + ' km', 'ring');
  }
  const names = { 0: 'N', 90: 'E', 180: 'S', 270: 'W' };
  for (let b = 0; b < 360; b += 30) {
    const a = radians(b);
    const [dx, dy] = [Math.sin(a), -Math.cos(a)];
    el('line', { x1: 0, y1: 0, x2: (dx * RADIUS).toFixed(1), y2: (dy * RADIUS).toFixed(1) }, rings);
    text(rings, dx * (RADIUS + 14), dy * (RADIUS + 14) + 4, names[b] || b + '\u00b0',
         names[b] !== undefined ? 'compass' : 'bearing');
  }

  // The range outline: the farthest accepted position of each 10-degree sector.
  // A sector with nothing heard has no range: the outline drops to the station there rather
  // than join the heard sectors on either side across it, as the window's map does.
  const bySector = new Map(state.range.map(p => [p.sector, p]));
  const outline = [];
  for (let sector = 0; sector < 36; ++sector) {
    const p = bySector.get(sector);
    const xy = p && p.km > 0 ? project(p.lat, p.lon) : null;
    if (xy) {
      outline.push(toSvg(xy));
    } else if (outline.length === 0 || outline[outline.length - 1] !== CENTRE) {
      outline.push(CENTRE);
    }
  }
  if (state.range.length > 0) {
    el('polygon', { points: outline.map(p => p[0].toFixed(1) + ',' + p[1].toFixed(1)).join(' '),
                    class: 'range', 'clip-path': 'url(#disc-clip)' }, svg);
  }

  // DX receptions, coloured by age: red is new, blue is as old as the period.
  const now = Date.now(), span = state.hours * 3600 * 1000;
  const best = new Set();
  if (state.records) {
    for (const r of Object.values(state.records)) if (r) best.add(r.time + '|' + r.mmsi);
  }
  const layer = el('g', { class: 'dots' }, svg);
  // Beyond the disc: one arrow per 5 degrees of bearing at the rim, with the farthest's km.
  const rim = new Map();
  for (const e of dots) {
    const xy = project(e.lat, e.lon);
    if (!xy || inside(xy)) continue;
    const key = Math.floor(Number(e.bearing) / 5);
    if (!rim.has(key) || rim.get(key).km < e.km) rim.set(key, e);
  }
  for (const e of rim.values()) {
    const a = radians(Number(e.bearing));
    const [dx, dy] = [Math.sin(a), -Math.cos(a)];
    const at = (r, side) => [(dx * r - dy * side).toFixed(1), (dy * r + dx * side).toFixed(1)];
    el('polygon', { points: [at(RADIUS + 6, 0), at(RADIUS - 6, 6), at(RADIUS - 6, -6)]
                      .map(p => p.join(',')).join(' '), class: 'rim' }, layer);
    text(layer, dx * (RADIUS - 30), dy * (RADIUS - 30) + 4, Math.round(e.km) + ' km', 'rim');
  }
  for (const e of dots.slice().reverse()) {
    const xy = project(e.lat, e.lon);
    if (!inside(xy)) continue;
    const [x, y] = toSvg(xy);
    const age = Math.min(1, Math.max(0, (now - Date.parse(e.time)) / span));
    const hue = Math.round(240 * age);
    const isBest = best.has(e.time + '|' + e.mmsi);
    const dot = el('circle', { cx: x.toFixed(1), cy: y.toFixed(1), r: isBest ? 7 : 4.5,
                               class: 'dot' + (e.spot ? ' spotted' : '') + (isBest ? ' best' : ''),
                               fill: 'hsl(' + hue + ',85%,50%)' }, layer);
    const title = el('title', {}, dot);
    title.textContent = shortTime(e.time) + '  ' + String(e.mmsi).padStart(9, '0') + '  ' +
        (e.name || '') + '  ' + e.locator + '  ' + e.km + ' km / ' + nauticalMiles(e.km) +
        ' NM  ' + Number(e.bearing).toFixed(1) + '\u00b0  ' + (e.mark || '') +
        (e.receptions > 1 ? '  (farthest of ' + e.receptions + ' receptions)' : '');
  }
  el('circle', { cx: 0, cy: 0, r: 4, class: 'station' }, svg);
}

// Wheel and pinch zoom at the pointer, drag to pan, double-click for the fitted view: the
// SVG's view box moves, so everything drawn keeps its place on the map.
const FULL_VIEW = [-360, -360, 720, 720];
function setupMapZoom() {
  const svg = $('map');
  let box = FULL_VIEW.slice();
  const apply = () => svg.setAttribute('viewBox', box.map(v => v.toFixed(2)).join(' '));
  const toBox = (clientX, clientY) => {
    const r = svg.getBoundingClientRect();
    const side = Math.min(r.width, r.height);
    return [box[0] + (clientX - r.left - (r.width - side) / 2) / side * box[2],
            box[1] + (clientY - r.top - (r.height - side) / 2) / side * box[3]];
  };
  const zoomAt = (clientX, clientY, factor) => {
    const [x, y] = toBox(clientX, clientY);
    const size = Math.min(FULL_VIEW[2] * 4, Math.max(FULL_VIEW[2] / 64, box[2] / factor));
    const f = box[2] / size;
    box = [x - (x - box[0]) / f, y - (y - box[1]) / f, size, size];
    apply();
  };
  svg.addEventListener('wheel', ev => {
    ev.preventDefault();
    zoomAt(ev.clientX, ev.clientY, Math.pow(1.25, -ev.deltaY / 100));
  }, { passive: false });
  const pointers = new Map();
  let pinch = 0;
  svg.addEventListener('pointerdown', ev => {
    pointers.set(ev.pointerId, [ev.clientX, ev.clientY]);
    svg.setPointerCapture(ev.pointerId);
  });
  svg.addEventListener('pointermove', ev => {
    const last = pointers.get(ev.pointerId);
    if (!last) return;
    pointers.set(ev.pointerId, [ev.clientX, ev.clientY]);
    if (pointers.size === 2) {
      const [p, q] = [...pointers.values()];
      const d = Math.hypot(p[0] - q[0], p[1] - q[1]);
      if (pinch > 0) zoomAt((p[0] + q[0]) / 2, (p[1] + q[1]) / 2, d / pinch);
      pinch = d;
      return;
    }
    const [x0, y0] = toBox(last[0], last[1]);
    const [x1, y1] = toBox(ev.clientX, ev.clientY);
    box[0] -= x1 - x0;
    box[1] -= y1 - y0;
    apply();
  });
  const release = ev => { pointers.delete(ev.pointerId); pinch = 0; };
  svg.addEventListener('pointerup', release);
  svg.addEventListener('pointercancel', release);
  svg.addEventListener('dblclick', () => { box = FULL_VIEW.slice(); apply(); });
  svg.style.touchAction = 'none';
  const all = $('fit-all');
  if (all) {
    all.addEventListener('change', () => { state.fitAll = all.checked; drawMap(); });
  }
}

async function loadRange() {
  try {
    const r = await getJson('/api/range?hours=' + state.hours);
    state.range = r.sectors || [];
  } catch (err) {
    state.range = [];
  }
  drawMap();
}

// ---- loading and live events -----------------------------------------------------------

async function loadAll() {
  const [status, dx, spots, records] = await Promise.all([
    getJson('/api/status'), getJson('/api/dx'), getJson('/api/spots'), getJson('/api/records')]);
  state.dx = dx;
  fillTable('dx', dx, dxRow);
  fillTable('spots', spots, spotRow);
  showStatus(status);
  showRecords(records);
  await loadRange();
}

let refreshTimer = null;
// Records and range change with the receptions; asked for at most once a second.
function refreshSoon() {
  if (refreshTimer) return;
  refreshTimer = setTimeout(async () => {
    refreshTimer = null;
    try {
      showRecords(await getJson('/api/records'));
      await loadRange();
    } catch (err) { /* the next event tries again */ }
  }, 1000);
}

function handleEvent(e) {
  if (e.event === 'dx') {
    state.dx.unshift(e);
    if (state.dx.length > MAX_ROWS) state.dx.pop();
    prepend($('dx').tBodies[0], dxRow(e));
    drawMap();
    refreshSoon();
  } else if (e.event === 'spot') {
    prepend($('spots').tBodies[0], spotRow(e));
  } else if (e.event === 'status') {
    showStatus(e);
  } else if (e.event === 'opening' || e.event === 'opening-end') {
    getJson('/api/status').then(showStatus).catch(() => {});
  }
}

function connectLive() {
  const scheme = location.protocol === 'https:' ? 'wss://' : 'ws://';
  const ws = new WebSocket(scheme + location.host + '/api/live');
  const live = $('live');
  ws.onopen = () => {
    live.textContent = 'live';
    live.className = 'live on';
    loadAll().catch(() => {});
  };
  ws.onmessage = message => {
    for (const line of String(message.data).split('\n')) {
      if (!line) continue;
      try { handleEvent(JSON.parse(line)); } catch (err) { /* one bad line only */ }
    }
  };
  ws.onclose = () => {
    live.textContent = 'offline';
    live.className = 'live off';
    setTimeout(connectLive, 2000);
  };
}

document.addEventListener('DOMContentLoaded', () => {
  for (const button of document.querySelectorAll('#periods button')) {
    button.addEventListener('click', () => {
      state.hours = Number(button.dataset.hours);
      for (const b of document.querySelectorAll('#periods button')) {
        b.classList.toggle('chosen', b === button);
      }
      loadRange();
    });
  }
  setupMapZoom();
  // What is known shows at once, even where the live connection is slow or blocked; the
  // live connection loads it again when it opens, so nothing between is missed.
  loadAll().catch(() => {});
  connectLive();
});
