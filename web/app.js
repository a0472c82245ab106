// The page of Brenlow: it reads the JSON API and listens to live events. Every text that
// came from the radio goes in as textContent, never as HTML.
'use strict';

const SVG = 'http://www.w3.org/2000/svg';
const MAX_ROWS = 500;
const state = { period: '24h', hours: 24, map: null, coast: null, coastKm: 0, fitAll: false,
                historyHours: 24, charts: {} };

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
  for (const key of ['version', 'callsign', 'locator', 'udp_port', 'datagrams_last_minute',
                     'log']) {
    $('st-' + key).textContent = s[key] === undefined ? '-' : String(s[key]);
  }
  $('st-last_datagram').textContent = s.last_datagram ? shortTime(s.last_datagram) : 'none yet';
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
  // A new locator moves the map's centre: the server draws it anew.
  if (state.map && state.map.station.locator !== (s.locator || '')) loadMap();
}

// The count the window shows counts every spot; the page tells how many really left.
function spotsText(s) {
  const counted = Number(s.spots_sent) || 0, failed = Number(s.spots_failed) || 0;
  if (s.spots === 'off') return 'off (--no-spots): ' + counted + ' not sent';
  let text = (counted - failed) + ' sent to ' + (s.spot_host || '-');
  if (failed) text += ', ' + failed + ' failed';
  if (s.spots === 'failing') text += '; failing: ' + (s.spot_error || '');
  return text;
}

function dxRow(e) {
  const row = document.createElement('tr');
  row.dataset.mmsi = String(e.mmsi);
  cell(row, shortTime(e.time));
  cell(row, String(e.mmsi).padStart(9, '0'), 'num');
  cell(row, e.name || '', 'name');
  const locator = cell(row, e.locator || '');
  if (e.new_square) {
    // The first DX ever heard in this grid square.
    row.classList.add('new-square');
    const badge = document.createElement('span');
    badge.className = 'badge';
    badge.textContent = 'new';
    badge.title = 'first DX in grid square ' + (e.locator || '').slice(0, 4);
    locator.append(' ', badge);
  }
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

// The API writes each record under its older name too; the page reads the current ones.
const RECORD_KEYS = ['confirmed_today', 'confirmed_all_time', 'direct_today', 'direct_all_time'];

function showRecords(r) {
  for (const key of RECORD_KEYS) {
    $('rec-' + key).textContent = recordText(r[key]);
  }
}

// ---- the map: azimuthal equidistant, centred on the station ---------------------------

const RADIUS = 330;  // of the map's disc, in SVG units
const CENTRE = [0, 0];

function radians(deg) { return deg * Math.PI / 180; }

// [x, y] in km east and north of the centre along the great circle, or null at the antipode:
// on the sphere the server measures on, so a ring reads the km the DX lines give.
function project(lat, lon) {
  const m = state.map, R = m.earth_radius_km;
  const p0 = radians(m.station.lat), l0 = radians(m.station.lon);
  const p = radians(lat), dl = radians(lon) - l0;
  const cosc = Math.sin(p0) * Math.sin(p) + Math.cos(p0) * Math.cos(p) * Math.cos(dl);
  const c = Math.acos(Math.max(-1, Math.min(1, cosc)));
  if (c > Math.PI - 1e-9) return null;
  const k = c < 1e-12 ? 1 : c / Math.sin(c);
  return [R * k * Math.cos(p) * Math.sin(dl),
          R * k * (Math.cos(p0) * Math.sin(p) - Math.sin(p0) * Math.cos(p) * Math.cos(dl))];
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

// Draws the server's map of the period as it is: the ships, the extent and ring step, the
// range, the usual range and the open sectors all come computed; here they are only projected.
function drawMap() {
  const svg = $('map');
  svg.replaceChildren();
  const m = state.map;
  if (!m || !m.station || !m.station.locator) {
    text(svg, 0, 0, 'No station locator', 'nodata');
    return;
  }
  const ships = m.ships;
  $('ship-count').textContent = ships.length + (ships.length === 1 ? ' ship, ' : ' ships, ') +
      m.receptions + (m.receptions === 1 ? ' reception' : ' receptions');
  const extent = state.fitAll ? m.extent_all_km : m.extent_km;
  const step = state.fitAll ? m.ring_step_all_km : m.ring_step_km;
  loadCoast(Math.ceil(extent / step) * step);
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

  // The sectors open now, shaded to the rim, and the usual range of each sector as a faint
  // outline of arcs, beside the period's range.
  const width = m.sector_degrees;
  const polar = (r, deg) => [(Math.sin(radians(deg)) * r).toFixed(1),
                             (-Math.cos(radians(deg)) * r).toFixed(1)].join(' ');
  for (const open of m.open_sectors) {
    el('path', { d: 'M0 0L' + polar(RADIUS, open.sector) + 'A' + RADIUS + ' ' + RADIUS +
                    ' 0 0 1 ' + polar(RADIUS, open.sector + width) + 'Z',
                 class: 'open', 'data-sector': open.sector, 'clip-path': 'url(#disc-clip)' }, svg);
  }
  if (m.usual_km.some(km => km !== null)) {
    let d = '';
    m.usual_km.forEach((km, i) => {
      const from = i * width;
      if (km === null) {
        d += (d ? 'L' : 'M') + '0 0';
        return;
      }
      const r = (Math.min(km, extent * 1.2) * perKm).toFixed(1);
      d += (d ? 'L' : 'M') + polar(r, from) + 'A' + r + ' ' + r + ' 0 0 1 ' + polar(r, from + width);
    });
    el('path', { d: d + 'Z', class: 'usual', 'clip-path': 'url(#disc-clip)' }, svg);
  }

  // The range outline: the farthest accepted position of each sector. A sector with nothing
  // heard has no range: the outline drops to the station there rather than join the heard
  // sectors on either side across it, as the window's map does.
  const bySector = new Map(m.range.map(p => [p.sector, p]));
  const outline = [];
  for (let sector = 0; sector < 360; sector += width) {
    const p = bySector.get(sector);
    const xy = p ? project(p.lat, p.lon) : null;
    if (xy) {
      outline.push(toSvg(xy));
    } else if (outline.length === 0 || outline[outline.length - 1] !== CENTRE) {
      outline.push(CENTRE);
    }
  }
  if (m.range.length > 0) {
    el('polygon', { points: outline.map(p => p[0].toFixed(1) + ',' + p[1].toFixed(1)).join(' '),
                    class: 'range', 'clip-path': 'url(#disc-clip)' }, svg);
  }

  // One mark per ship, coloured by age: red is new, blue is as old as the period.
  const span = state.hours * 3600;
  const layer = el('g', { class: 'dots' }, svg);
  // Beyond the disc: an arrow at the rim per few degrees, with the farthest's km.
  for (const e of state.fitAll ? [] : m.rim) {
    const a = radians(e.bearing);
    const [dx, dy] = [Math.sin(a), -Math.cos(a)];
    const at = (r, side) => [(dx * r - dy * side).toFixed(1), (dy * r + dx * side).toFixed(1)];
    el('polygon', { points: [at(RADIUS + 6, 0), at(RADIUS - 6, 6), at(RADIUS - 6, -6)]
                      .map(p => p.join(',')).join(' '), class: 'rim' }, layer);
    text(layer, dx * (RADIUS - 30), dy * (RADIUS - 30) + 4, Math.round(e.km) + ' km', 'rim');
  }
  for (const e of ships) {
    const xy = project(e.lat, e.lon);
    if (!inside(xy)) continue;
    const [x, y] = toSvg(xy);
    const age = Math.min(1, Math.max(0, e.age_s / span));
    const hue = Math.round(240 * age);
    const isBest = e.best_confirmed || e.best_direct;
    const dot = el('circle', { cx: x.toFixed(1), cy: y.toFixed(1), r: isBest ? 7 : 4.5,
                               class: 'dot' + (e.spot ? ' spotted' : '') + (isBest ? ' best' : ''),
                               fill: 'hsl(' + hue + ',85%,50%)' }, layer);
    const title = el('title', {}, dot);
    title.textContent = shortTime(e.time) + '  ' + String(e.mmsi).padStart(9, '0') + '  ' +
        (e.name || '') + '  ' + e.locator + '  ' + e.km + ' km / ' + nauticalMiles(e.km) +
        ' NM  ' + Number(e.bearing).toFixed(1) + '\u00b0  ' + (e.mark || '') +
        (e.receptions > 1 ? '  (farthest of ' + e.receptions + ' receptions)' : '');
    // A ship that worked a grid square first in the period: a gold ring.
    if (e.new_square) {
      el('circle', { cx: x.toFixed(1), cy: y.toFixed(1), r: 9, class: 'new-square' }, layer);
    }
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

async function loadMap() {
  const period = state.period;
  try {
    const m = await getJson('/api/map?period=' + period);
    if (state.period !== period) return;
    state.map = m;
  } catch (err) {
    state.map = null;
  }
  drawMap();
}

// ---- history: the station's hours as charts --------------------------------------------

const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov',
                'Dec'];

// The server's bars, as the window draws them, with their labels: hours label an hour's bars,
// with the day at midnight; days label the longer bars, and a few hours' bars only at midnight
// (each bar's tooltip tells its own time). A bar's start is the station's wall-clock time.
function historyBars(h) {
  const per = h.bucket_hours || 1;
  const bars = (h.buckets || []).map((b, i) => {
    const s = b.start;
    const day = Number(s.slice(8, 10)) + ' ' + MONTHS[Number(s.slice(5, 7)) - 1];
    const time = s.slice(11, 16), midnight = time === '00:00';
    const ch = b.channels || {};
    return {
      a: ch.A, b: ch.B, other: ch.other, dx: b.dx, datagrams: b.datagrams,
      farthest: b.farthest_km, heard: b.hours_heard > 0,
      title: per >= 24 ? day : day + ' ' + time,
      label: per >= 24 ? day : per > 1 ? (midnight ? day : '') :
             midnight || i === 0 ? [time, day] : time,
    };
  });
  return { per, bars };
}

// "hour", or the hour and what a bar stands for.
function perText(per) {
  if (per === 1) return 'hour';
  const span = per % 24 === 0 ? (per / 24) + (per === 24 ? ' day' : ' days') : per + ' hours';
  return 'hour (bars of ' + span + ')';
}

function chartOptions(stacked, yTitle, titles, sparse) {
  return {
    responsive: true, maintainAspectRatio: false, animation: false,
    layout: { padding: { right: 14 } },  // room for the last day's label
    interaction: { mode: 'index', intersect: false },
    plugins: { legend: { position: 'bottom',
                         labels: { boxWidth: 12, filter: item => !item.text.startsWith('_') } },
               tooltip: { filter: item => !item.dataset.label.startsWith('_'),
                          callbacks: { title: items => items.length ? titles[items[0].dataIndex]
                                                                    : '' } } },
    scales: {
      x: { stacked, ticks: { maxRotation: 0, autoSkip: !sparse, maxTicksLimit: 8 },
           grid: { display: false } },
      y: { stacked, beginAtZero: true, title: { display: !!yTitle, text: yTitle },
           ticks: { precision: 0 } },
    },
  };
}

// One chart on its canvas, made anew; the canvas also tells what it shows (for a screen reader
// and for the page's tests) without the chart library.
function drawChart(id, config, summary, data) {
  const canvas = $(id);
  for (const [k, v] of Object.entries(data)) canvas.dataset[k] = String(v);
  canvas.setAttribute('aria-label', summary);
  canvas.textContent = summary;
  if (state.charts[id]) state.charts[id].destroy();
  delete state.charts[id];
  if (typeof window.Chart !== 'function') return;
  state.charts[id] = new window.Chart(canvas, config);
}

function showHistory(h) {
  const { per, bars: buckets } = historyBars(h);
  const labels = buckets.map(b => b.label), titles = buckets.map(b => b.title);
  const sparse = per > 1 && per < 24;
  const options = (stacked, yTitle) => chartOptions(stacked, yTitle, titles, sparse);
  const sum = key => buckets.reduce((n, b) => n + (Number(b[key]) || 0), 0);
  const rowSum = key => (h.rows || []).reduce((n, r) => n + (Number(r[key]) || 0), 0);
  const unit = perText(per);
  $('cap-datagrams').textContent = 'Datagrams per ' + unit + ' by channel';
  $('cap-dx').textContent = 'DX per ' + unit;
  $('cap-farthest').textContent = 'Farthest km per ' + unit;

  drawChart('chart-datagrams', {
    type: 'bar',
    data: { labels, datasets: [
      { label: 'A', data: buckets.map(b => b.a), backgroundColor: '#0b6bcb' },
      { label: 'B', data: buckets.map(b => b.b), backgroundColor: '#12a4a4' },
      { label: 'other', data: buckets.map(b => b.other), backgroundColor: '#9aabbd' },
    ] },
    options: options(true, ''),
  }, buckets.length + ' bars, ' + sum('datagrams') + ' datagrams',
  { bars: buckets.length, total: sum('datagrams') });

  drawChart('chart-dx', {
    type: 'bar',
    data: { labels, datasets: [
      { label: 'DX', data: buckets.map(b => b.dx), backgroundColor: '#e8710a' }] },
    options: options(false, ''),
  }, buckets.length + ' bars, ' + rowSum('dx') + ' DX', { bars: buckets.length, total: rowSum('dx') });

  // The usual as a band: the quartiles filled between, the median as a dashed line.
  const u = h.usual;
  const datasets = [];
  if (u) {
    const flat = km => buckets.map(() => km);
    datasets.push(
        { label: '_low', data: flat(u.low_km), pointRadius: 0, borderWidth: 0, fill: false },
        { label: 'usual (' + u.low_km + '-' + u.high_km + ' km)', data: flat(u.high_km),
          pointRadius: 0, borderWidth: 0, fill: '-1', backgroundColor: 'rgba(11,107,203,0.15)' },
        { label: 'usual median', data: flat(u.median_km), pointRadius: 0, borderWidth: 1.5,
          borderDash: [5, 4], borderColor: '#0b6bcb', fill: false });
  }
  const farthest = buckets.map(b => b.farthest);
  datasets.push({ label: 'farthest', data: farthest, borderColor: '#b3261e',
                  backgroundColor: '#b3261e', borderWidth: 1.5, fill: false, spanGaps: false,
                  pointRadius: buckets.length > 60 ? 0 : 2 });
  const heard = farthest.filter(km => km !== null);
  drawChart('chart-farthest', { type: 'line', data: { labels, datasets },
                                options: options(false, 'km') },
            buckets.length + ' points, ' + heard.length + ' with positions' +
                (heard.length ? ', farthest ' + Math.max(...heard) + ' km' : '') +
                (u ? '; usual ' + u.low_km + '-' + u.high_km + ' km, median ' + u.median_km
                   : '; no usual range'),
            { bars: buckets.length, heard: heard.length,
              usual: u ? [u.low_km, u.median_km, u.high_km].join(',') : 'none' });
  $('usual-note').textContent = u ? 'Band: the usual hourly farthest of the last 30 days ' +
      '(quartiles), dashed: its median' : 'No usual band: ' + (h.usual_note || 'no history');

  // The period's datagrams by message type.
  const types = {};
  for (const row of h.rows || []) {
    for (const [t, n] of Object.entries(row.types || {})) types[t] = (types[t] || 0) + (Number(n) || 0);
  }
  const order = Object.keys(types).sort((x, y) => Number(x) - Number(y));
  const head = document.createElement('tr'), counts = document.createElement('tr');
  const th = (row, content) => {
    const e = document.createElement('th');
    e.textContent = content;
    row.appendChild(e);
  };
  th(head, 'Message type');
  th(counts, 'Datagrams');
  for (const t of order) {
    th(head, t);
    cell(counts, String(types[t]));
  }
  if (!order.length) cell(counts, 'none');
  $('history-types').tHead.replaceChildren(head);
  $('history-types').tBodies[0].replaceChildren(counts);
}

let historyLoading = 0, historyLoaded = 0;
async function loadHistory() {
  const hours = state.historyHours, ticket = ++historyLoading;
  historyLoaded = Date.now();
  try {
    const h = await getJson('/api/history?hours=' + hours);
    if (ticket !== historyLoading) return;
    showHistory(h);
  } catch (err) {
    if (ticket !== historyLoading) return;
    showHistory({ hours, rows: [], usual: null, usual_note: 'history not available' });
  }
}

// ---- loading and live events -----------------------------------------------------------

async function loadAll() {
  const [status, dx, spots, records] = await Promise.all([
    getJson('/api/status'), getJson('/api/dx'), getJson('/api/spots'), getJson('/api/records')]);
  fillTable('dx', dx, dxRow);
  fillTable('spots', spots, spotRow);
  showStatus(status);
  showRecords(records);
  await Promise.all([loadMap(), loadHistory()]);
}

let refreshTimer = null;
// Records and the map change with the receptions; asked for at most once a second.
function refreshSoon() {
  if (refreshTimer) return;
  refreshTimer = setTimeout(async () => {
    refreshTimer = null;
    try {
      showRecords(await getJson('/api/records'));
      await loadMap();
    } catch (err) { /* the next event tries again */ }
  }, 1000);
}

function handleEvent(e) {
  if (e.event === 'dx') {
    prepend($('dx').tBodies[0], dxRow(e));
    refreshSoon();
  } else if (e.event === 'spot') {
    prepend($('spots').tBodies[0], spotRow(e));
  } else if (e.event === 'status') {
    showStatus(e);
  } else if (e.event === 'opening' || e.event === 'opening-end') {
    // The map asked for again brings the sector and the usual that may have moved.
    getJson('/api/status').then(showStatus).catch(() => {});
    refreshSoon();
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
  // "#map=30d" in the address opens the map on that period, "#history=168" the history on
  // its, to link to or bookmark.
  const mapLinked = /map=(\w+)/.exec(location.hash);
  for (const button of document.querySelectorAll('#periods button')) {
    const choose = () => {
      state.period = button.dataset.period;
      state.hours = Number(button.dataset.hours);
      for (const b of document.querySelectorAll('#periods button')) {
        b.classList.toggle('chosen', b === button);
      }
    };
    button.addEventListener('click', () => { choose(); loadMap(); });
    if (mapLinked && mapLinked[1] === button.dataset.period) choose();
  }
  const linked = /history=(\d+)/.exec(location.hash);
  for (const button of document.querySelectorAll('#history-periods button')) {
    const choose = () => {
      state.historyHours = Number(button.dataset.hours);
      for (const b of document.querySelectorAll('#history-periods button')) {
        b.classList.toggle('chosen', b === button);
      }
    };
    button.addEventListener('click', () => { choose(); loadHistory(); });
    if (linked && linked[1] === button.dataset.hours) choose();
  }
  // The current hour grows with every datagram: a day's charts follow each minute, the longer
  // periods' (many more hours to fetch) each ten.
  setInterval(() => {
    if (document.hidden) return;
    if (state.historyHours <= 168 || Date.now() - historyLoaded >= 600000) loadHistory();
  }, 60000);
  setupMapZoom();
  // What is known shows at once, even where the live connection is slow or blocked; the
  // live connection loads it again when it opens, so nothing between is missed.
  loadAll().catch(() => {});
  connectLive();
});
