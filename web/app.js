// The page of Brenlow: it reads the JSON API and listens to live events. Every text that
// came from the radio goes in as textContent, never as HTML.
'use strict';

const SVG = 'http://www.w3.org/2000/svg';
const EARTH_KM = 6371.0088;
const MAX_ROWS = 500;
const state = { hours: 24, station: null, dx: [], records: null, range: [] };

function $(id) { return document.getElementById(id); }

function cell(row, text, cls) {
  const td = document.createElement('td');
  td.textContent = text;
  if (cls) td.className = cls;
  row.appendChild(td);
  return td;
}

function nauticalMiles(km) { return Math.floor(km / 1.852); }

function shortTime(iso) { return iso ? iso.replace('T', ' ').replace(/\.\d+$/, '') : '-'; }

async function getJson(path) {
  const response = await fetch(path, { cache: 'no-store' });
  if (!response.ok) throw new Error(path + ': ' + response.status);
  return response.json();
}

// ---- status, tables, records -----------------------------------------------------------

function showStatus(s) {
  for (const key of ['version', 'callsign', 'locator', 'udpPort', 'datagramsLastMinute',
                     'spotsSent', 'log']) {
    $('st-' + key).textContent = s[key] === undefined ? '-' : String(s[key]);
  }
  $('st-lastDatagram').textContent = s.lastDatagram ? shortTime(s.lastDatagram) : 'none yet';
  $('st-feeds').textContent = s.feeds ? s.feeds : 'UDP port only';
  $('st-opening').textContent = s.opening ? s.opening : '-';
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
  cell(row, e.spot ? 'yes' : '', e.spot ? 'yes' : '');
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
  const dots = visibleDx();
  let maxKm = 0;
  for (const e of dots) maxKm = Math.max(maxKm, e.km);
  for (const p of state.range) maxKm = Math.max(maxKm, p.km);
  const { step, extent } = scaleFor(Math.max(maxKm, 400));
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

  // Range rings, labelled in km and NM, and bearing spokes every 30 degrees.
  const rings = el('g', { class: 'rings' }, svg);
  for (let km = step; km <= extent; km += step) {
    el('circle', { cx: 0, cy: 0, r: (km * perKm).toFixed(1) }, rings);
    text(rings, 4, -km * perKm - 3, km + ' km / ' + nauticalMiles(km) + ' NM', 'ring');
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
  const outline = state.range.map(p => project(p.lat, p.lon)).filter(inside).map(toSvg);
  if (outline.length > 2) {
    el('polygon', { points: outline.map(p => p[0].toFixed(1) + ',' + p[1].toFixed(1)).join(' '),
                    class: 'range' }, svg);
  } else {
    for (const [x, y] of outline) el('circle', { cx: x, cy: y, r: 3, class: 'range' }, svg);
  }

  // DX receptions, coloured by age: red is new, blue is as old as the period.
  const now = Date.now(), span = state.hours * 3600 * 1000;
  const best = new Set();
  if (state.records) {
    for (const r of Object.values(state.records)) if (r) best.add(r.time + '|' + r.mmsi);
  }
  const layer = el('g', { class: 'dots' }, svg);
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
        ' NM  ' + Number(e.bearing).toFixed(1) + '\u00b0  ' + (e.mark || '');
  }
  el('circle', { cx: 0, cy: 0, r: 4, class: 'station' }, svg);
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
  // What is known shows at once, even where the live connection is slow or blocked; the
  // live connection loads it again when it opens, so nothing between is missed.
  loadAll().catch(() => {});
  connectLive();
});
