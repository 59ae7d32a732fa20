// The page's loop: follow the studio's state by long-polling, and turn the user's clicks into
// requests. The server is the single source of truth; the page only draws what it is told.
import { View, RAMP_CSS, HEAT_CSS, lengthText } from './view.js';
import { renderPanel, ControlHelp, notePreviewTime } from './panel.js';

const $ = (id) => document.getElementById(id);
const view = new View($('view'));
const help = new ControlHelp($('help'));
let state = null;
let meshVersion = -1;
let framed = false;
let lastPanelJson = '';
let lastMessageId = null; // messages already there when the page opened are not shown again
const pendingMessages = [];

async function post(endpoint, body) {
  const response = await fetch(`api/${endpoint}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body ?? {}),
  });
  const reply = await response.json().catch(() => ({}));
  if (!response.ok) showMessage({ kind: 'error', line1: reply.error ?? `${endpoint} failed (${response.status})` });
  return reply;
}

function sendAnswer(answer) {
  post('panel', answer);
}

// ---- messages: one dialog at a time, in order

function showMessage(message) {
  pendingMessages.push(message);
  if (!$('message').open) nextMessage();
}

function nextMessage() {
  const message = pendingMessages.shift();
  if (!message) return;
  const dialog = $('message');
  dialog.className = message.kind;
  $('message-kind').textContent = { error: 'Error', warning: 'Warning', info: 'Info' }[message.kind] ?? 'Message';
  $('message-line1').textContent = message.line1;
  $('message-line2').textContent = message.line2 ?? '';
  dialog.showModal();
}

$('message-ok').addEventListener('click', () => $('message').close());
$('message').addEventListener('close', nextMessage); // by OK or by Escape

// ---- the panel, beside the view

function confirmPanel() {
  if (state?.rejected?.length) return; // OK waits for the refused value to be corrected
  const estimate = state?.estimate;
  if (estimate?.overLimit) {
    $('ask-text').textContent =
      `This run adds ${estimate.text}, more than the limit of ${state.limit.toLocaleString('en')} points.`;
    $('ask').showModal();
    return;
  }
  sendAnswer({ kind: 'confirm' });
}

$('panel-ok').addEventListener('click', confirmPanel);
// The form only answers through the host: Enter in a field must not submit it by itself.
$('panel-form').addEventListener('submit', (event) => event.preventDefault());
$('panel-cancel').addEventListener('click', () => sendAnswer({ kind: 'cancel' }));
// Until the studio has taken a switch, a state from before it must not turn it back.
let liveSent = null, instancesSent = null, placementSent = null;
$('placement').addEventListener('change', () => {
  placementSent = $('placement').value;
  sendAnswer({ kind: 'placement', value: placementSent });
});
$('live').addEventListener('change', () => {
  liveSent = $('live').checked;
  sendAnswer({ kind: 'live', value: liveSent ? '1' : '0' });
});
$('instances').addEventListener('change', () => {
  instancesSent = $('instances').checked;
  sendAnswer({ kind: 'instances', value: instancesSent ? '1' : '0' });
});
$('presets-toggle').addEventListener('click', () => {
  const box = $('presets');
  box.hidden = !box.hidden;
  $('presets-toggle').setAttribute('aria-expanded', String(!box.hidden));
});
$('ask-yes').addEventListener('click', () => {
  $('ask').close();
  sendAnswer({ kind: 'confirm', force: true });
});
$('ask-no').addEventListener('click', () => $('ask').close());

async function listPresets() {
  const response = await fetch('api/presets');
  if (!response.ok) return;
  const { folder, names } = await response.json();
  const list = $('preset-list');
  const chosen = list.value;
  list.replaceChildren(...names.map((name) => new Option(name, name)));
  if (names.includes(chosen)) list.value = chosen;
  $('presets').title = `Presets are files of the strewel program's --preset form, kept in ${folder}`;
}

$('preset-save').addEventListener('click', async () => {
  const name = $('preset-name').value.trim();
  const reply = await post('preset', { action: 'save', name });
  if (reply.ok) {
    $('status').textContent = reply.text;
    await listPresets();
    $('preset-list').value = name;
  }
});
$('preset-load').addEventListener('click', async () => {
  const reply = await post('preset', { action: 'load', name: $('preset-list').value });
  if (reply.ok) $('status').textContent = reply.text;
});

function drawPanel() {
  const section = $('panel');
  if (!state.panel) {
    section.hidden = true;
    lastPanelJson = '';
    liveSent = instancesSent = placementSent = null;
    help.hide();
    return;
  }
  if (section.hidden) listPresets();
  const panelJson = JSON.stringify([state.panel, state.rejected]);
  if (panelJson !== lastPanelJson &&
      renderPanel($('panel-controls'), $('panel-title'), state.panel, state.rejected ?? [], sendAnswer, help))
    lastPanelJson = panelJson;
  const estimate = $('estimate');
  const e = state.estimate, n = (x) => Number(x).toLocaleString('en');
  estimate.textContent = !e ? '' : e.asInstances
    ? `Adds ${n(e.clones)} clones as instances: a transform each, no points (as geometry: ${n(e.points)} points)`
    : `Adds ${n(e.clones)} clones: ${n(e.points)} points, ${n(e.polygons)} polygons, ` +
      `about ${e.megabytes < 1 ? e.megabytes.toFixed(1) : n(Math.round(e.megabytes))} MB`;
  estimate.title = e ? `This run adds ${e.text}.` : '';
  estimate.classList.toggle('over', !!state.estimate?.overLimit);
  const rejected = state.rejected ?? [];
  $('refusal').textContent = rejected.length
    ? `Correct "${rejected[0].label}" before OK: ${rejected[0].reason}` : (state.refusal ?? '');
  if (liveSent === null || liveSent === !!state.live) {
    liveSent = null;
    $('live').checked = !!state.live;
  }
  const placement = state.placement?.kind ?? 'classic';
  if (placementSent === null || placementSent === placement) {
    placementSent = null;
    $('placement').value = placement;
  }
  if (instancesSent === null || instancesSent === !!state.instancesOn) {
    instancesSent = null;
    $('instances').checked = !!state.instancesOn;
  }
  $('panel-ok').disabled = rejected.length > 0 || !!state.committing;
  section.hidden = false;
}

// ---- the rest of the page

// Each bar shows its stage by the command's own words, how far it has come and the time left at
// the pace so far. (The command titles its bar with a placeholder; its caption names the stage.)
const barStarts = new Map();
function drawProgress() {
  const box = $('progress');
  box.replaceChildren();
  if (!state.building) {
    barStarts.clear();
    return;
  }
  const n = (x) => Number(x).toLocaleString('en');
  state.monitors.forEach((bar, index) => {
    if (!bar.active) return;
    const key = `${index}:${bar.title}`;
    if (!barStarts.has(key)) barStarts.set(key, { time: performance.now(), progress: bar.progress });
    const start = barStarts.get(key);
    const row = document.createElement('div');
    row.className = 'bar';
    row.dataset.title = bar.title;
    const stage = document.createElement('div');
    stage.className = 'stage';
    const what = document.createElement('span');
    what.className = 'what';
    const name = (bar.caption || bar.title).replace(/\.\.\.$|…$/, '');
    what.textContent = bar.total ? `${name}: ${n(bar.progress)} of ${n(bar.total)}` : name;
    const left = document.createElement('span');
    left.className = 'left';
    const done = bar.progress - start.progress, seconds = (performance.now() - start.time) / 1000;
    if (bar.total && done > 0 && seconds > 0.3) {
      const remaining = (bar.total - bar.progress) / (done / seconds);
      left.textContent = remaining < 1 ? 'under a second left' : `about ${Math.ceil(remaining)} s left`;
    } else if (bar.total) {
      left.textContent = `${Math.floor((100 * bar.progress) / bar.total)} %`;
    }
    stage.append(what, left);
    const progress = document.createElement('progress');
    progress.max = Math.max(bar.total, 1);
    progress.value = bar.progress;
    row.append(stage, progress);
    box.appendChild(row);
  });
}

// What is on screen, in words: the preview (of how many clones, or that Live is off), the kept
// result, and whether it is saved.
function statusText() {
  const n = (x) => Number(x).toLocaleString('en');
  const { clones, instances } = state.shown;
  // Instances the Instances switch keeps, or drawn so for the view only (OK builds those).
  const asInstances = !instances ? '' : state.panel && !state.instancesOn ? ` (${n(instances)} drawn as instances)`
    : ` (${n(instances)} as instances)`;
  if (state.abandoning) return 'Stopping…';
  if (state.committing) return 'Building what OK keeps…';
  if (state.panel) {
    if (state.previewing) return 'Building the preview…';
    if (state.lastRun.status === 'preview') return `Preview of ${n(clones)} clones${asInstances}: OK keeps it, Cancel drops it`;
    if (state.lastRun.status === 'abandoned') return 'Stopped: the view shows the object without this run';
    if (!state.live) return 'Live is off: the view shows the object without this run';
    return state.refusal || (state.rejected?.length ? 'No preview: a value was refused' : 'Settings panel open');
  }
  if (state.phase === 'busy') return 'Working…';
  if (clones) return `${n(clones)} clones kept${asInstances}`;
  return 'The object as loaded';
}
// Clones kept as instances (or previewed so with the Instances switch on) are held by a .glb
// only: the menu shows .glb while they are there and marks the formats that cannot hold them,
// and goes back to the user's own choice once they are gone (the server refuses the others).
let formatChosen; // the user's own choice, set below from the page as it loads
function drawFormatMenu(panelOpen) {
  const menu = $('format');
  const instanced = state.shown.instances > 0 && (!panelOpen || !!state.instancesOn);
  for (const option of menu.options) {
    const holds = !instanced || option.value === 'glb';
    option.disabled = !holds;
    option.textContent = `.${option.value}` + (holds ? '' : ' (cannot hold instances)');
  }
  menu.value = instanced ? 'glb' : formatChosen;
  menu.dataset.instanced = instanced ? 'yes' : 'no';
  menu.title = instanced ? 'Format of a download: the clones kept as instances are held by a .glb only'
    : 'Format of a download';
}
function drawToolbar() {
  const idle = state.phase === 'idle';
  const panelOpen = !!state.panel;
  $('run').disabled = !idle;
  $('undo').disabled = !idle || state.undoDepth === 0;
  $('save').disabled = !idle || !state.output;
  $('save').title = state.output ? `Write the object to ${state.output}` : 'No output file was named; use Download';
  // A preview drawn as instances is not built yet: OK builds it, and then it can be downloaded.
  $('download').disabled = !(idle || (panelOpen && !state.previewing && (!state.shown.instances || state.instancesOn)));
  drawFormatMenu(panelOpen);
  $('abandon').hidden = !state.building;
  $('abandon').disabled = state.abandoning;
  $('status').textContent = statusText();
  $('object-name').textContent = state.input;
  const result = $('result');
  result.textContent = state.lastRun.text;
  result.dataset.status = state.lastRun.status;
  result.dataset.clones = state.lastRun.clones;
  result.title = state.lastRun.summary ?? '';
  // Whether what is on screen is what the output file holds.
  const saved = $('saved');
  saved.textContent = state.savedNow ? state.saved
    : state.panel && state.lastRun.status === 'preview' ? 'Preview, not kept or saved'
    : state.output ? `Not saved to ${state.output}` : 'Not saved (no output file; use Download)';
  saved.classList.toggle('unsaved', !state.savedNow);
  saved.dataset.saved = state.savedNow ? 'yes' : 'no';
  view.setOutline(state.selectedSurfaces.length + state.selectedParts.length > 0);
  document.body.dataset.phase = state.phase;
  document.body.dataset.previewing = state.previewing ? 'yes' : 'no';
}

function takeMessages() {
  const ids = state.messages.map((m) => m.id);
  if (lastMessageId === null) {
    lastMessageId = ids.length ? Math.max(...ids) : 0;
    return;
  }
  for (const m of state.messages)
    if (m.id > lastMessageId) {
      lastMessageId = m.id;
      showMessage(m);
    }
}

// The mesh is fetched and read by a worker; the page only uploads what it hands back.
const meshWorker = new Worker('mesh_worker.js', { type: 'module' });
const meshRequests = new Map();
let meshRequestId = 0;
meshWorker.onmessage = ({ data }) => {
  const request = meshRequests.get(data.id);
  meshRequests.delete(data.id);
  if (data.error) request?.reject(new Error(data.error));
  else request?.resolve(data);
};
function fetchMesh() {
  const id = ++meshRequestId;
  return new Promise((resolve, reject) => {
    meshRequests.set(id, { resolve, reject });
    const instancesUrl = state.shown.instances ? new URL('api/instances', document.baseURI).href : null;
    meshWorker.postMessage({ id, url: new URL('api/mesh', document.baseURI).href, instancesUrl });
  });
}

// Loads run beside the state's polling, so that a newer state can overtake a mesh still on its
// way: only the latest one asked for is shown.
let meshAsked = -1;
async function loadMesh() {
  if (meshAsked === state.meshVersion) return;
  const asked = meshAsked = state.meshVersion;
  const start = performance.now();
  window.strewelStudio.askedAt = start;
  let mesh;
  try {
    mesh = await fetchMesh();
  } catch (e) {
    if (asked === meshAsked) meshAsked = -1;
    $('status').textContent = `Could not load the object: ${e.message}`;
    return;
  }
  if (asked !== meshAsked) return;
  const received = performance.now();
  if (!(await view.setMesh(mesh)) || asked !== meshAsked) return;
  const version = mesh.version; // the studio may have moved on since it was asked: this is what came
  drawLegend();
  meshVersion = version;
  // How long the last mesh took to arrive and to reach the graphics card, for the record.
  window.strewelStudio.lastLoad = {
    version, bytes: mesh.timing.bytes, fetchMs: mesh.timing.fetchMs, decodeMs: mesh.timing.decodeMs,
    transferMs: received - start, uploadMs: performance.now() - received, askedAt: start,
  };
  await applyOverlay();
  if (!framed) {
    view.frameAll($('view-preset').value);
    framed = true;
  }
  if (view.heatOn) drawHeatMap();
  await view.whenDrawn();
  if (asked !== meshAsked) return;
  window.strewelStudio.drawnAt = performance.now();
  document.body.dataset.meshVersion = version;
  drawStats();
}

async function apply(newState) {
  state = newState;
  notePreviewTime(state.timing?.totalMs);
  drawToolbar();
  drawSelection();
  drawOverlayChoice();
  drawProgress();
  takeMessages();
  drawPanel();
  // The counts follow the state, not only the mesh: a mesh that came newer than it was asked
  // for is drawn with the state of its asking, and its own state then brings no new mesh.
  drawStats();
  if (state.meshVersion !== meshVersion) loadMesh();
}

async function follow() {
  let since = 0;
  for (;;) {
    try {
      const asked = performance.now();
      const response = await fetch(`api/state?since=${since}`);
      if (response.status === 403) {
        $('status').textContent = 'This address is not valid for the running studio.';
        return;
      }
      const next = await response.json();
      // The same version back at once means the studio answered without waiting (its polls are
      // all taken): pause a moment rather than ask again at once. Back after the whole wait, it
      // is asked again at once: a change in a pause after each wait would be seen up to half a
      // second late.
      const unchanged = next.version === since && performance.now() - asked < 1000;
      since = next.version;
      await apply(next);
      if (next.stopping) {
        $('status').textContent = 'The studio has stopped.';
        return;
      }
      if (unchanged) await new Promise((resolve) => setTimeout(resolve, 500));
    } catch (e) {
      $('status').textContent = 'Lost the studio; retrying…';
      await new Promise((resolve) => setTimeout(resolve, 1000));
    }
  }
}

$('run').addEventListener('click', () => post('run'));
$('undo').addEventListener('click', () => post('undo'));
$('abandon').addEventListener('click', () => post('abandon'));
$('save').addEventListener('click', async () => {
  const reply = await post('save');
  if (reply.ok) $('saved').textContent = reply.text;
});
formatChosen = $('format').value;
$('format').addEventListener('change', () => { formatChosen = $('format').value; });
$('download').addEventListener('click', () => {
  const link = document.createElement('a');
  link.href = `api/download?format=${$('format').value}`;
  link.download = '';
  link.click();
});
$('frame').addEventListener('click', () => view.frameAll($('view-preset').value));
$('view-preset').addEventListener('change', () => view.frameAll($('view-preset').value));
$('wireframe').addEventListener('change', () => view.setWireframe($('wireframe').checked));
// The heat map is read from the top: switching it on turns the view to Top.
function drawHeatMap() {
  const on = $('heatmap').checked;
  const legend = view.setHeatMap(on, state?.background.points || 1, state?.shown.stride || 1);
  $('heat-legend').hidden = !legend;
  if (!legend) return;
  const per = legend.most >= 10 ? Math.round(legend.most).toLocaleString('en') : legend.most.toFixed(1);
  $('heat-max').textContent = `${per} / m²`;
  $('heat-text').textContent = `Clones per square metre, in squares of ${lengthText(Number(legend.cell.toPrecision(2)))}` +
    ` (${legend.total.toLocaleString('en')} clones counted)`;
  document.body.dataset.heat = String(legend.total);
}
$('heat-bar').style.background = HEAT_CSS;
$('heatmap').addEventListener('change', () => {
  if ($('heatmap').checked && $('view-preset').value !== 'top') {
    $('view-preset').value = 'top';
    view.frameAll('top');
  }
  if (!$('heatmap').checked) delete document.body.dataset.heat;
  drawHeatMap();
});
$('below-ground').addEventListener('change', () => view.setBelowGround($('below-ground').checked));
$('background-mode').addEventListener('change', () => view.setBackgroundMode($('background-mode').value));
$('colour-by').addEventListener('change', () => {
  view.setColourBy($('colour-by').value);
  drawLegend();
});

// What the colours mean: the surfaces (the object's own colour, or one the studio chose), or the
// roles. The background is always drawn in its own colour, as a wireframe.
function drawLegend() {
  const item = (colour, text, key) => {
    const li = document.createElement('li');
    const swatch = document.createElement('i');
    swatch.className = 'swatch';
    swatch.style.background = colour;
    li.append(swatch, text);
    if (key) li.dataset.surface = key;
    return li;
  };
  const css = (rgb) => `rgb(${rgb.map((c) => Math.round(c * 255)).join(',')})`;
  const items = view.colourBy === 'surface'
    ? view.surfaces.map((s) => item(css(s.rgb), s.fromObject ? s.name : `${s.name} (no colour in the object)`, s.name))
    : [item('var(--fg)', 'Foreground'), item('var(--clone)', 'Clones')];
  items.push(item('var(--sel)', 'Selected polygons (outline)'), item('var(--bg)', 'Background (wireframe)'));
  $('legend').replaceChildren(...items);
}

// The foreground's surfaces and parts as ticks; ticking one selects its polygons (none ticked:
// all), as --select surface:NAME and part:NAME do.
const ticked = (list) => [...$(list).querySelectorAll('input:checked')].map((t) => t.value);
const selectTicked = () => post('select', { surfaces: ticked('surface-list'), parts: ticked('part-list') });

let lastSelection = '';
function drawSelection() {
  const key = JSON.stringify([state.surfaces, state.parts, state.selectedSurfaces, state.selectedParts]);
  if (key !== lastSelection) {
    lastSelection = key;
    const ticks = (names, chosen, kind) => names.map((name) => {
      const label = document.createElement('label');
      const tick = document.createElement('input');
      tick.type = 'checkbox';
      tick.value = name;
      tick.checked = chosen.includes(name);
      tick.addEventListener('change', selectTicked);
      label.append(tick, kind === 'part' ? ` Part ${name}` : ` ${name}`);
      label.dataset[kind] = name;
      return label;
    });
    $('surface-list').replaceChildren(...ticks(state.surfaces, state.selectedSurfaces, 'surface'));
    $('part-list').replaceChildren(...ticks(state.parts, state.selectedParts, 'part'));
  }
  for (const tick of $('selection').querySelectorAll('input')) tick.disabled = state.phase !== 'idle';
}

// A click on a foreground polygon selects its surface; with Shift it adds or removes it.
view.onPick = (surface, shift) => {
  if (state?.phase !== 'idle' || !surface || !state.surfaces.includes(surface)) return;
  const surfaces = ticked('surface-list');
  const on = surfaces.includes(surface);
  post('select', shift
    ? { surfaces: on ? surfaces.filter((s) => s !== surface) : [...surfaces, surface], parts: ticked('part-list') }
    : { surfaces: [surface], parts: [] });
};

// The weight-map overlay: the chosen map's values for the mesh on screen. Asked for a mesh the
// studio has replaced since, it answers 409 and the next mesh brings the overlay again.
let lastMaps = '';
function drawOverlayChoice() {
  const key = JSON.stringify(state.weightMaps);
  if (key === lastMaps) return;
  lastMaps = key;
  const list = $('overlay');
  const chosen = list.value;
  list.replaceChildren(new Option('none', ''), ...state.weightMaps.map((name) => new Option(name, name)));
  list.value = state.weightMaps.includes(chosen) ? chosen : '';
}

async function applyOverlay() {
  const map = $('overlay').value;
  const version = meshVersion;
  $('ramp').hidden = !map;
  if (!map) {
    if (view.overlaid) view.setOverlay(null);
    delete document.body.dataset.overlay;
    return;
  }
  const response = await fetch(`api/weights?map=${encodeURIComponent(map)}&version=${version}`);
  if (!response.ok || version !== meshVersion || map !== $('overlay').value) return;
  const values = new Float32Array(await response.arrayBuffer());
  view.setOverlay(values);
  let low = Infinity, high = -Infinity;
  for (const v of values) { low = Math.min(low, v); high = Math.max(high, v); }
  const percent = (v) => `${Math.round(v * 100)}%`;
  $('ramp-range').textContent = values.length ? `"${map}" runs from ${percent(low)} to ${percent(high)} here` : '';
  document.body.dataset.overlay = `${map}@${version}`;
}
$('ramp-bar').style.background = RAMP_CSS;
$('overlay').addEventListener('change', applyOverlay);

// Clones, points and polygons of the object on screen, and how long the last frame took to draw.
function drawStats() {
  if (!state) return;
  const n = (x) => Number(x).toLocaleString('en');
  const { stride, drawnClones, clones, pointBudget } = state.shown;
  const note = $('view-note');
  const { instancesInFull = 0, instancePoints = 0 } = view.counts;
  note.hidden = !(stride > 1 || instancePoints > 0);
  note.textContent = stride > 1
    ? `Showing one clone in ${stride} (${n(drawnClones)} of ${n(clones)}): all of them would pass the view's ` +
      `budget of ${n(pointBudget)} points. What is built, saved and downloaded has every clone.`
    : instancePoints > 0
      ? `Showing ${n(instancesInFull)} of the ${n(instancesInFull + instancePoints)} instanced clones in full and the ` +
        `other ${n(instancePoints)} as points: all of them in full would be more than the view can draw. ` +
        'What is built, saved and downloaded has every clone.'
      : '';
  const frame = view.frameMs === null ? '' : ` · draws in ${Math.round(view.frameMs)} ms`;
  $('stats').textContent = `${n(state.shown.clones)} clones · ${n(state.shown.points)} points · ` +
    `${n(state.shown.polygons)} polygons${frame}`;
}
document.addEventListener('keydown', (event) => {
  if (event.key === 'f' && !event.target.closest('input, select, dialog')) view.frameAll();
});

// What each control does, from the program's control reference (`strewel controls`).
fetch('api/controls').then((r) => (r.ok ? r.json() : [])).then((records) => help.setTexts(explanations(records)), () => {});

// A record's first sentence is its one-line summary; the rest, with the range, the unit and the
// default, is the longer text.
function explanations(records) {
  return records.map((r) => {
    const effect = r.effect ?? '';
    const end = effect.search(/\.(\s|$)/);
    const summary = end < 0 ? effect : effect.slice(0, end + 1);
    const more = [effect.slice(summary.length).trim(),
      r.unit ? `Unit: ${r.unit}.` : '', r.range ? `Values: ${r.range}.` : '',
      r.defaultValue ? `Opens at ${r.defaultValue}.` : ''].filter(Boolean).join(' ');
    return { label: r.label, summary, details: more, unit: r.unit };
  });
}

window.strewelStudio = { view, get state() { return state; } };
follow();
