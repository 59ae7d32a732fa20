// strewel studio end to end, in Debian's Chromium driven by playwright-core, on the example meadow:
// surfaces in their own colours, a ground grid with a scale and an axis gizmo, level orthographic
// views, the orbit kept above the ground, selection by surface (ticked or clicked) outlined along
// polygon sides, a weight map as a colour ramp; the side panel fits the window with OK, Cancel and
// Live in view, folds its groups, shows numbers rounded while keeping them exact, drags values,
// explains its controls, previews at once as it opens and previews changes live (each preview
// compared byte for byte with the strewel program's result for the same values), the dice draws a
// seed and previews it, a refused value holds OK back until corrected, OK keeps the preview as one
// undo step, Save and Undo tell whether the object on screen is saved, a 100,000-clone preview as
// geometry (thinned, with a note) and a 1,000,000-clone preview as instances (most as points, with
// a note) load with no main-thread task over 200 ms, a heat map shows the classic and the even
// placements' spread, a large build shows its stage and can be
// stopped; with --instances, OK keeps a million clones as instances and Save and Download write the
// program's instanced glb; and a 250,000-quad ground opens. The latencies from the last keystroke
// (or the page's start) to the drawn result go to browser-report.json, and a screenshot of each
// step at 1280 x 720 and at 1920 x 1080 to the artifacts folder; the 1,000- and 20,000-clone
// previews are timed five times each, as the median, the worst and every run's split between the
// studio and the page.
//
//   node studio_browser_test.js --strewel BIN --node-modules DIR --example FILE --artifacts DIR
//
// Every wait has a timeout and the whole test a deadline, so it fails rather than hangs.
'use strict';
const { spawn, execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const assert = require('assert');

const args = {};
for (let i = 2; i + 1 < process.argv.length; i += 2) args[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
for (const name of ['strewel', 'node-modules', 'example', 'artifacts'])
  if (!args[name]) throw new Error(`missing --${name}`);

const { chromium } = require(path.join(args['node-modules'], 'playwright-core'));

// Generous: on a loaded machine Chromium alone takes many seconds to fetch and compile three.js.
const DEADLINE_MS = 400000;
const LOAD_MS = 120000;
const BIG_MS = 180000; // building and loading a result of millions of points
const STEP_MS = 20000;
const CHROMIUM_FLAGS = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];

let studio = null;
let context = null;
const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'strewel-studio-chromium-'));

async function cleanUp() {
  if (context) await context.close().catch(() => {});
  if (studio && studio.exitCode === null) studio.kill('SIGTERM');
  fs.rmSync(userDataDir, { recursive: true, force: true });
}

const deadline = setTimeout(async () => {
  console.error(`studio browser test: no result after ${DEADLINE_MS / 1000} s`);
  await cleanUp();
  process.exit(1);
}, DEADLINE_MS);

// Starts the studio and gives the address it prints.
function startStudio(output, extra = [], input = args.example) {
  return new Promise((resolve, reject) => {
    studio = spawn(args.strewel, ['studio', input, '-o', output, ...extra], { stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    const timer = setTimeout(() => reject(new Error(`no address from strewel studio: ${out}`)), STEP_MS);
    studio.stdout.on('data', (chunk) => {
      out += chunk;
      const found = out.match(/http:\/\/127\.0\.0\.1:\d+\/[0-9a-f]{32}\//);
      if (found) {
        clearTimeout(timer);
        resolve(found[0]);
      }
    });
    studio.stderr.on('data', (chunk) => process.stderr.write(`[studio] ${chunk}`));
    studio.on('exit', (code) => reject(new Error(`strewel studio exited early with ${code}: ${out}`)));
  });
}

function waitForExit(child, ms) {
  return new Promise((resolve) => {
    if (child.exitCode !== null) return resolve(child.exitCode);
    const timer = setTimeout(() => resolve('timeout'), ms);
    child.on('exit', (code) => { clearTimeout(timer); resolve(code); });
  });
}

const control = (page, label) => page.locator(`#panel .control[data-label="${label}"]`);
const input = (page, label) => control(page, label).locator('input, select');
let shot = 0;
const SIZES = [[1280, 720], [1920, 1080]];
// A screenshot at each of SIZES (the test runs at the first), once the view has drawn at that size.
async function screenshot(page, name, timeout = STEP_MS) {
  const number = String(++shot).padStart(2, '0');
  for (const [width, height] of [...SIZES].reverse()) {
    await page.setViewportSize({ width, height });
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    await page.screenshot({ path: path.join(args.artifacts, `${number}-${name}-${width}.png`), timeout });
  }
}

// The page's clock when it has drawn a mesh newer than `since`, for latencies measured in the page.
const drawnAfter = (page, since, timeout = STEP_MS) => page.waitForFunction((v) =>
  Number(document.body.dataset.meshVersion) > v && window.strewelStudio.drawnAt, since,
{ timeout, polling: 100 }).then((h) => h.jsonValue());
const pageNow = (page) => page.evaluate(() => performance.now());

async function openPanel(page) {
  await page.click('#run');
  await page.waitForSelector('#panel:not([hidden])');
}

// Types a value as a user does; the page sends it after a short pause.
async function type(page, label, value) {
  await input(page, label).fill(value);
}

const meshVersion = (page) => page.evaluate(() => window.strewelStudio.state.meshVersion);

// Waits for a preview newer than the object shown at `since` (a mesh version), and for the page
// to have drawn it.
// For a big result, the check runs on a timer rather than at every frame: asking for frames
// while millions of triangles are drawn in software would hold the page up itself.
async function awaitPreview(page, clones, since, timeout = STEP_MS) {
  await page.waitForFunction(([n, v]) => {
    const s = window.strewelStudio.state;
    return s.meshVersion > v && !s.previewing && s.lastRun.status === 'preview' && s.lastRun.clones === n &&
      Number(document.body.dataset.meshVersion) === s.meshVersion;
  }, [clones, since], timeout > STEP_MS ? { timeout, polling: 250 } : { timeout });
}

// The page's main-thread tasks over 50 ms, as the browser reports them, from the first script on.
const WATCH_LONG_TASKS = () => {
  window.longTasks = [];
  new PerformanceObserver((list) => {
    for (const t of list.getEntries()) window.longTasks.push({ startTime: t.startTime, duration: t.duration });
  }).observe({ type: 'longtask', buffered: true });
};
const LONG_TASK_LIMIT_MS = 200;

// What the strewel program writes for the same values, from the same object.
function batchResult(sets) {
  const out = path.join(args.artifacts, 'batch.lwo');
  fs.rmSync(out, { force: true });
  const setArgs = sets.flatMap(([label, value]) => ['--set', `${label}=${value}`]);
  execFileSync(args.strewel, [args.example, '-o', out, ...setArgs], { stdio: ['ignore', 'ignore', 'pipe'] });
  return fs.readFileSync(out);
}

async function shownObject(page, url) {
  const reply = await page.request.get(url + 'api/download?format=lwo');
  assert.strictEqual(reply.status(), 200);
  return Buffer.from(await reply.body());
}

const report = {};

// An LWO2 object of an n x n quad ground, 0.2 m quads over gentle hills (surface "Ground"), in
// layer 1, and a 0.1 m cube (surface "Rock") in layer 2.
function quadGround(n) {
  const chunks = [];
  const chunk = (id, body) => {
    const head = Buffer.alloc(8);
    head.write(id, 0, 'latin1');
    head.writeUInt32BE(body.length, 4);
    chunks.push(head, body, Buffer.alloc(body.length % 2));
  };
  const names = (list) => Buffer.concat(list.map((t) => { const b = Buffer.alloc(t.length + 2 - (t.length % 2)); b.write(t, 'latin1'); return b; }));
  const vx = (i) => { if (i < 0xFF00) { const b = Buffer.alloc(2); b.writeUInt16BE(i); return b; } const b = Buffer.alloc(4); b.writeUInt32BE((0xFF000000 | i) >>> 0); return b; };
  const layer = (number, name, points, polygons, tag) => {
    const head = Buffer.alloc(16);
    head.writeUInt16BE(number, 0);
    chunk('LAYR', Buffer.concat([head, names([name])]));
    const pnts = Buffer.alloc(points.length * 4);
    points.forEach((v, i) => pnts.writeFloatBE(v, i * 4));
    chunk('PNTS', pnts);
    const pols = [Buffer.from('FACE')], ptag = [Buffer.from('SURF')];
    polygons.forEach((poly, i) => {
      const count = Buffer.alloc(2);
      count.writeUInt16BE(poly.length);
      pols.push(count, ...poly.map(vx));
      const t = Buffer.alloc(2);
      t.writeUInt16BE(tag);
      ptag.push(vx(i), t);
    });
    chunk('POLS', Buffer.concat(pols));
    chunk('PTAG', Buffer.concat(ptag));
  };
  chunk('TAGS', names(['Ground', 'Rock']));
  const points = [], quads = [];
  for (let z = 0; z <= n; z++)
    for (let x = 0; x <= n; x++) points.push(x * 0.2 - n * 0.1, Math.sin(x * 0.05) * Math.cos(z * 0.04) * 1.5, z * 0.2 - n * 0.1);
  for (let z = 0; z < n; z++)
    for (let x = 0; x < n; x++) {
      const a = z * (n + 1) + x;
      quads.push([a, a + n + 1, a + n + 2, a + 1]);
    }
  layer(0, 'Ground', points, quads, 0);
  const c = [-0.05, 0.05];
  const cube = [];
  for (const x of c) for (const y of c) for (const z of c) cube.push(x, y + 0.05, z);
  layer(1, 'Rock', cube, [[0, 1, 3, 2], [4, 6, 7, 5], [0, 4, 5, 1], [2, 3, 7, 6], [0, 2, 6, 4], [1, 5, 7, 3]], 1);
  const body = Buffer.concat([Buffer.from('LWO2'), ...chunks]);
  const form = Buffer.alloc(8);
  form.write('FORM', 0, 'latin1');
  form.writeUInt32BE(body.length, 4);
  return Buffer.concat([form, body]);
}

// Makes a big preview (by `trigger`: a keystroke, or Live switched on), waits until the page has
// drawn it, and checks that no main-thread task ran over the limit meanwhile; the times go to the
// report.
async function loadBig(page, what, clones, trigger) {
  const since = await meshVersion(page);
  const loadStart = await page.evaluate(() => performance.now());
  await trigger();
  await awaitPreview(page, clones, since, BIG_MS);
  const latency = Math.round(await drawnAfter(page, since, BIG_MS) - loadStart);
  const longTasks = await page.evaluate((t0) => window.longTasks.filter((t) => t.startTime >= t0)
    .map((t) => `${Math.round(t.duration)} ms at ${Math.round(t.startTime - t0)} ms`), loadStart);
  const longest = Math.max(0, ...longTasks.map((t) => parseInt(t, 10)));
  const load = await page.evaluate(() => window.strewelStudio.lastLoad);
  const shown = await page.evaluate(() => window.strewelStudio.state.shown);
  const entry = report[`preview-${clones}-${what}`] = {
    clones: shown.clones, clonesDrawn: shown.drawnClones, instances: shown.instances, bytes: load.bytes,
    longestMainThreadTaskMs: Math.round(longest), transferMs: Math.round(load.transferMs),
    fetchMs: Math.round(load.fetchMs), decodeInWorkerMs: Math.round(load.decodeMs), uploadMs: Math.round(load.uploadMs),
    latencyMs: latency, serverMs: Math.round(load.askedAt - loadStart),
    drawMs: Math.round(await page.evaluate(() => window.strewelStudio.view.frameMs)),
  };
  console.log(`${clones.toLocaleString('en')}-clone preview as ${what} (${shown.drawnClones.toLocaleString('en')} drawn): ` +
    `${(load.bytes / 1e6).toFixed(1)} MB fetched and read in ${entry.transferMs} ms (in the worker), uploaded in ` +
    `${entry.uploadMs} ms; longest main-thread task ${entry.longestMainThreadTaskMs} ms; drawn ${latency} ms after the change ` +
    `(${entry.serverMs} ms until the studio had it, ${entry.drawMs} ms to draw)`);
  assert.ok(longest <= LONG_TASK_LIMIT_MS, `a main-thread task took ${longest} ms while the preview loaded ` +
    `(load ${JSON.stringify(load)}; long tasks: ${longTasks.join(', ')})`);
  return shown;
}

async function main() {
  const started = Date.now();
  fs.mkdirSync(args.artifacts, { recursive: true });
  for (const old of fs.readdirSync(args.artifacts)) if (old.endsWith('.png')) fs.rmSync(path.join(args.artifacts, old));
  const output = path.join(args.artifacts, 'meadow-studio.lwo');
  fs.rmSync(output, { force: true });
  fs.rmSync(path.join(args.artifacts, 'browser-test.json'), { force: true });
  const url = await startStudio(output);
  const origin = url.replace(/\/[0-9a-f]{32}\/$/, '');

  context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: '/usr/bin/chromium', headless: true, args: CHROMIUM_FLAGS, viewport: { width: SIZES[0][0], height: SIZES[0][1] },
  });
  context.setDefaultTimeout(STEP_MS);
  await context.addInitScript(WATCH_LONG_TASKS);
  const page = context.pages()[0] ?? await context.newPage();
  const pageErrors = [];
  page.on('pageerror', (e) => pageErrors.push(e.message));

  // Without the token nothing is served.
  for (const bare of ['/', '/index.html', '/studio.js', '/api/state'])
    assert.strictEqual((await page.request.get(origin + bare)).status(), 403, bare);

  await page.goto(url, { timeout: LOAD_MS });
  await page.waitForSelector('body[data-mesh-version]', { timeout: LOAD_MS });
  assert.strictEqual(await page.evaluate(() => window.strewelStudio.view.counts.clones.triangles), 0);
  assert.match(await page.textContent('#saved'), /Not saved/);
  // Surfaces in the object's own colours (the meadow's Grass is 0.33, 0.55, 0.2), or by role.
  const grassColour = () => page.evaluate(() => window.strewelStudio.view.meshes
    .find((m) => m.userData.solid && m.userData.group.surface?.name === 'Grass').material.color.getHexString());
  assert.strictEqual(await grassColour(), '548c33');
  assert.deepStrictEqual(await page.$$eval('#legend li[data-surface]', (items) => items.map((i) => i.dataset.surface)),
    ['Grass', 'Path', 'Rock']);
  // The viewport: a grid of round metres under the meadow (20 m across: 2 m squares), its scale,
  // the gizmo, the orbit kept above the ground, the background drawn whole while no clone is shown.
  const viewFacts = () => page.evaluate(() => {
    const { view } = window.strewelStudio;
    const dir = view.camera.getWorldDirection(new view.camera.position.constructor());
    const bg = view.meshes.find((m) => m.name === 'background');
    return { gridLines: view.grid.children.length, gridStep: view.gridStep, scale: document.getElementById('scale-text').textContent,
      ortho: !!view.camera.isOrthographicCamera, dir: [dir.x, dir.y, dir.z].map((v) => Math.round(v * 1000) / 1000),
      up: [view.camera.up.x, view.camera.up.y, view.camera.up.z], rotate: view.controls.enableRotate,
      maxPolar: view.controls.maxPolarAngle, gizmo: view.gizmo.children.length,
      background: { visible: bg.visible, opacity: bg.material.opacity } };
  });
  let facts = await viewFacts();
  assert.ok(facts.gridLines >= 2 && facts.gridStep === 2, JSON.stringify(facts));
  assert.match(facts.scale, /^\d+ (m|cm) · grid 2 m$/);
  assert.ok(!facts.ortho && facts.rotate && facts.maxPolar < Math.PI / 2 && facts.gizmo === 6, JSON.stringify(facts));
  assert.deepStrictEqual(facts.background, { visible: true, opacity: 0.8 });
  // Top, Front and Side: orthographic, level, looking straight along an axis, not turning.
  for (const [preset, dir, up] of [['top', [0, -1, 0], [0, 0, -1]], ['front', [0, 0, -1], [0, 1, 0]], ['side', [-1, 0, 0], [0, 1, 0]]]) {
    await page.selectOption('#view-preset', preset);
    facts = await viewFacts();
    assert.deepStrictEqual([facts.ortho, facts.dir.map((v) => v + 0), facts.up, facts.rotate], [true, dir, up, false], preset);
    if (preset !== 'side') await screenshot(page, `view-${preset}`);
  }
  await page.selectOption('#view-preset', 'perspective');
  assert.strictEqual((await viewFacts()).ortho, false);
  // Orbiting down hard stops above the horizon, unless "Below ground" is on.
  const orbitDown = async () => {
    const box = await page.locator('#view canvas').boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width / 2, box.y + 2, { steps: 8 }); // dragging up turns the camera down
    await page.mouse.up();
    return page.evaluate(() => {
      const { view } = window.strewelStudio;
      return view.camera.position.y - view.controls.target.y;
    });
  };
  assert.ok(await orbitDown() > 0, 'the camera stays above the ground');
  await page.check('#below-ground');
  assert.ok(await orbitDown() < 0, 'with Below ground, it may go under');
  await page.uncheck('#below-ground');
  await page.click('#frame');
  await screenshot(page, 'opened');
  await page.selectOption('#colour-by', 'role');
  assert.strictEqual(await grassColour(), '6f9a5b');
  await page.selectOption('#colour-by', 'surface');

  // Selection by surface, the rule of --select: the Path polygons only, outlined; then all again.
  // (The meadow has no parts; the C++ tests pick parts.)
  const everything = await page.evaluate(() => window.strewelStudio.view.counts.selected.triangles);
  let version = await meshVersion(page);
  await page.check('#surface-list label[data-surface="Path"] input');
  await page.waitForFunction((v) => Number(document.body.dataset.meshVersion) > v, version);
  const pathOnly = await page.evaluate(() => window.strewelStudio.view.counts.selected.triangles);
  assert.ok(pathOnly > 0 && pathOnly < everything, `Path selects ${pathOnly} of ${everything} triangles`);
  // The outline runs along the quads' sides (the meadow's grid runs along X and Z), never across a
  // quad's diagonal; with nothing ticked (all selected) there is no outline.
  const outline = () => page.evaluate(() => {
    const lines = window.strewelStudio.view.meshes.filter((m) => m.name === 'selected-outline' && m.visible);
    let sides = 0, diagonals = 0;
    for (const m of lines) {
      const p = m.geometry.getAttribute('position').array, e = m.geometry.index.array;
      for (let i = 0; i < e.length; i += 2) {
        const dx = Math.abs(p[e[i] * 3] - p[e[i + 1] * 3]), dz = Math.abs(p[e[i] * 3 + 2] - p[e[i + 1] * 3 + 2]);
        if (dx > 1e-4 && dz > 1e-4) diagonals++; else sides++;
      }
    }
    return { sides, diagonals };
  });
  const pathOutline = await outline();
  assert.ok(pathOutline.sides >= pathOnly && pathOutline.diagonals === 0, JSON.stringify(pathOutline));
  await screenshot(page, 'select-path');
  version = await meshVersion(page);
  await page.uncheck('#surface-list label[data-surface="Path"] input');
  await page.waitForFunction((v) => Number(document.body.dataset.meshVersion) > v, version);
  assert.strictEqual(await page.evaluate(() => window.strewelStudio.view.counts.selected.triangles), everything);
  assert.deepStrictEqual(await outline(), { sides: 0, diagonals: 0 });
  // A click on a Grass polygon selects the Grass surface; Shift+click on it again removes it.
  const grassPoint = await page.evaluate(() => {
    const { view } = window.strewelStudio;
    const box = view.renderer.domElement.getBoundingClientRect();
    for (const m of view.meshes) {
      if (!m.userData.solid || m.userData.group.surface?.name !== 'Grass') continue;
      const { positions, indexes } = m.userData.group;
      for (let t = 0; t < indexes.length; t += 3 * 97) { // a spread of triangles, not every one
        const centre = [0, 1, 2].map((axis) =>
          (positions[indexes[t] * 3 + axis] + positions[indexes[t + 1] * 3 + axis] + positions[indexes[t + 2] * 3 + axis]) / 3);
        const ndc = m.localToWorld(new m.position.constructor(...centre)).project(view.camera);
        const x = box.left + (ndc.x + 1) / 2 * box.width, y = box.top + (1 - ndc.y) / 2 * box.height;
        if (view.surfaceAt(x, y) === 'Grass') return { x, y };
      }
    }
    return null;
  });
  assert.ok(grassPoint, 'a Grass polygon in view');
  version = await meshVersion(page);
  await page.mouse.click(grassPoint.x, grassPoint.y);
  await page.waitForFunction((v) => Number(document.body.dataset.meshVersion) > v, version);
  assert.deepStrictEqual(await page.evaluate(() => window.strewelStudio.state.selectedSurfaces), ['Grass']);
  assert.strictEqual(await page.evaluate(() => window.strewelStudio.view.counts.selected.triangles), everything - pathOnly);
  assert.strictEqual(await page.isChecked('#surface-list label[data-surface="Grass"] input'), true);
  await screenshot(page, 'select-grass-by-click');
  version = await meshVersion(page);
  await page.keyboard.down('Shift');
  await page.mouse.click(grassPoint.x, grassPoint.y);
  await page.keyboard.up('Shift');
  await page.waitForFunction((v) => Number(document.body.dataset.meshVersion) > v, version);
  assert.deepStrictEqual(await page.evaluate(() => window.strewelStudio.state.selectedSurfaces), []);

  // The weight-map overlay: the density map on the foreground, low (blue) on the path and high
  // (red) in the open grass; off again, the surfaces' colours are back.
  await page.selectOption('#overlay', 'density');
  await page.waitForSelector(`body[data-overlay="density@${await meshVersion(page)}"]`);
  const meanColour = (surface) => page.evaluate((name) => {
    const sums = [0, 0, 0];
    let n = 0;
    for (const m of window.strewelStudio.view.meshes) {
      if (!m.userData.solid || m.userData.group.surface?.name !== name) continue;
      const c = m.geometry.getAttribute('color').array;
      for (let i = 0; i < c.length; i++) sums[i % 3] += c[i];
      n += c.length / 3;
    }
    return sums.map((s) => s / n);
  }, surface);
  const [grass, pathColour] = [await meanColour('Grass'), await meanColour('Path')];
  assert.ok(grass[0] > pathColour[0] + 0.2 && pathColour[2] > grass[2] + 0.2, `grass ${grass}, path ${pathColour}`);
  assert.match(await page.textContent('#ramp-range'), /"density" runs from -100% to 100%/);
  await screenshot(page, 'weight-overlay');
  await page.selectOption('#overlay', '');
  await page.waitForFunction(() => !document.body.dataset.overlay);
  assert.strictEqual(await grassColour(), '548c33');

  // The panel opens beside the view with Live on, and what OK would keep (the default 30 clones)
  // is on screen at once.
  let since = await meshVersion(page);
  let t0 = await pageNow(page);
  await openPanel(page);
  await awaitPreview(page, 30, since);
  report.latencyMs = { panelOpensWith30Clones: Math.round(await drawnAfter(page, since) - t0) };
  assert.strictEqual(await page.textContent('#panel-title'), 'Strewel 1.5');
  assert.strictEqual(await page.isChecked('#live'), true);
  assert.match(await page.textContent('#status'), /^Preview of 30 clones: OK keeps it, Cancel drops it$/);
  assert.match(await page.textContent('#saved'), /^Preview, not kept or saved$/);
  // The background is dimmed while clones are on screen, or hidden, or shown, as chosen.
  assert.deepStrictEqual((await viewFacts()).background, { visible: true, opacity: 0.14 });
  await page.selectOption('#background-mode', 'hidden');
  assert.strictEqual((await viewFacts()).background.visible, false);
  await page.selectOption('#background-mode', 'auto');
  // The panel fits the window: OK, Cancel and Live in view, nothing wider than the side.
  const inView = async (selector) => {
    const box = await page.locator(selector).boundingBox();
    return box && box.y >= 0 && box.y + box.height <= SIZES[0][1] && box.x + box.width <= SIZES[0][0];
  };
  for (const selector of ['#panel-ok', '#panel-cancel', '#live', '#instances', '#panel-title'])
    assert.ok(await inView(selector), `${selector} in view at 1280 x 720`);
  assert.strictEqual(await page.evaluate(() => document.documentElement.scrollHeight <= window.innerHeight &&
    document.documentElement.scrollWidth <= window.innerWidth), true);
  // Grouped by the panel's dividers; a group folds and unfolds.
  assert.deepStrictEqual(await page.$$eval('#panel details.group > summary', (s) => s.map((e) => e.textContent)),
    ['Count and size', 'Rotation', 'Slope', 'Spread and seed', 'Morph maps and reset']);
  await page.click('#panel details[data-group="Rotation"] > summary');
  assert.strictEqual(await input(page, 'H Max').isVisible(), false);
  await page.click('#panel details[data-group="Rotation"] > summary');
  assert.strictEqual(await input(page, 'H Max').isVisible(), true);
  // Numbers are shown rounded, units beside them, while the panel keeps the exact value (the
  // previews below, built without touching it, are the program's result byte for byte).
  const exact = await page.evaluate(() => window.strewelStudio.state.panel.controls.find((c) => c.label === 'H Max').value);
  assert.notStrictEqual(exact, '10');
  assert.strictEqual(await input(page, 'H Max').inputValue(), '10');
  assert.strictEqual(await input(page, 'H Max').getAttribute('title'), `Exactly ${exact}`);
  assert.strictEqual(await control(page, 'H Max').locator('.unit').textContent(), '°');
  assert.strictEqual(await control(page, 'Size Variations').locator('.unit').textContent(), '%');
  // The dice is drawn, not an emoji.
  assert.strictEqual(await control(page, 'Random Seed').locator('button.dice').textContent(), '');
  assert.strictEqual(await control(page, 'Random Seed').locator('button.dice svg').count(), 1);
  // A greyed control shows why and cannot be edited.
  assert.strictEqual(await input(page, 'Y').isEditable(), false);
  assert.match(await control(page, 'Y').textContent(), /Size axes are linked/);
  // "About" shows the command's message as a dialog.
  await control(page, 'About').locator('button').click();
  await page.waitForSelector('#message[open]');
  await page.click('#message-ok');
  // A greyed control says why, beside the panel, on hover.
  await control(page, 'Y').locator('label').hover();
  await page.waitForSelector('#help:not([hidden])');
  assert.match(await page.textContent('#help'), /Size axes are linked/);
  // Every control is explained, in the words of the program's control reference: its first
  // sentence as the one line, the rest with the unit and the values on hover or focus.
  const reference = JSON.parse(execFileSync(args.strewel, ['controls', '--json'], { encoding: 'utf8' }));
  const described = await page.$$eval('#panel .control', (rows) => rows.map((r) => [r.dataset.label, r.getAttribute('aria-description')]));
  assert.strictEqual(described.length, reference.length);
  for (const [label, summary] of described) {
    const record = reference.find((r) => r.label === label);
    assert.ok(record && summary && record.effect.startsWith(summary), `${label}: ${summary}`);
  }
  await page.mouse.move(5, 5);
  await input(page, 'Number of Clones').focus();
  await page.waitForFunction(() => /^Number of Clones/.test(document.getElementById('help').textContent));
  const clonesRecord = reference.find((r) => r.label === 'Number of Clones');
  const helpText = await page.textContent('#help');
  assert.ok(helpText.includes(clonesRecord.effect.slice(clonesRecord.effect.indexOf('.') + 2, 60)) && helpText.includes(clonesRecord.unit), helpText);
  await screenshot(page, 'panel-explained');
  await control(page, 'Y').locator('label').hover();
  await page.waitForSelector('#help:has-text("Size axes are linked")');
  await screenshot(page, 'panel');
  await page.mouse.move(5, 5);

  // Three changes, each previewed at once and exactly what the program builds from those values.
  // The first's time from the keystroke to the drawn preview goes to the report.
  const sets = [];
  const changes = [
    ['Number of Clones', '12', 12],
    ['Size Variations', '40', 12],
    ['Density WeightMap', 'density', 12],
  ];
  for (const [label, value, clones] of changes) {
    const since = await meshVersion(page);
    const t0 = await pageNow(page);
    if (label === 'Density WeightMap') await input(page, label).selectOption(value);
    else await type(page, label, value);
    sets.push([label, value]);
    await awaitPreview(page, clones, since);
    report.latencyMs[`${label}=${value}`] = Math.round(await drawnAfter(page, since) - t0);
    assert.ok((await shownObject(page, url)).equals(batchResult(sets)), `preview after ${label}=${value}`);
    await screenshot(page, `preview-${label.replace(/\W+/g, '-').toLowerCase()}`);
  }
  await page.waitForFunction(() => window.strewelStudio.view.counts.clones.triangles > 0);

  // Dragging a label moves its value (half a percent a pixel here) and previews it.
  since = await meshVersion(page);
  const label = await control(page, 'Size Variations').locator('label').boundingBox();
  await page.mouse.move(label.x + label.width / 2, label.y + label.height / 2);
  await page.mouse.down();
  await page.mouse.move(label.x + label.width / 2 + 20, label.y + label.height / 2, { steps: 5 });
  await page.mouse.up();
  await awaitPreview(page, 12, since);
  await page.waitForFunction(() => window.strewelStudio.state.panel.controls.find((c) => c.label === 'Size Variations').value === '50');
  since = await meshVersion(page);
  await type(page, 'Size Variations', '40');
  await awaitPreview(page, 12, since);

  // The dice draws a new seed and previews it.
  const seedBefore = await input(page, 'Random Seed').inputValue();
  const resultBefore = await shownObject(page, url);
  since = await meshVersion(page);
  await control(page, 'Random Seed').locator('button.dice').click();
  await page.waitForFunction((before) =>
    window.strewelStudio.state?.panel?.controls.find((c) => c.label === 'Random Seed')?.value !== before, seedBefore);
  await awaitPreview(page, 12, since);
  const seed = await page.evaluate(() => window.strewelStudio.state.panel.controls.find((c) => c.label === 'Random Seed').value);
  const rolled = await shownObject(page, url);
  assert.ok(!rolled.equals(resultBefore), 'a new seed places the clones elsewhere');
  assert.ok(rolled.equals(batchResult([...sets, ['Random Seed', seed]])), `preview with seed ${seed}`);
  await screenshot(page, 'dice');

  // A preset saved from the page is a file of the program's form: it loads back into the panel, and
  // the program given it builds what the page shows.
  await page.click('#presets-toggle');
  await page.fill('#preset-name', 'browser-test');
  await page.click('#preset-save');
  await page.waitForSelector('#preset-list option[value="browser-test"]', { state: 'attached' });
  const presetFile = path.join(args.artifacts, 'browser-test.json');
  const preset = JSON.parse(fs.readFileSync(presetFile, 'utf8'));
  assert.deepStrictEqual(preset, { 'Number of Clones': '12', 'Size Variations': '40', 'Density WeightMap': 'density', 'Random Seed': seed });
  since = await meshVersion(page);
  await type(page, 'Number of Clones', '7');
  await awaitPreview(page, 7, since);
  since = await meshVersion(page);
  await page.selectOption('#preset-list', 'browser-test');
  await page.click('#preset-load');
  await awaitPreview(page, 12, since);
  assert.strictEqual(await input(page, 'Number of Clones').inputValue(), '12');
  const batchFromPreset = path.join(args.artifacts, 'batch-preset.lwo');
  fs.rmSync(batchFromPreset, { force: true });
  execFileSync(args.strewel, [args.example, '-o', batchFromPreset, '--preset', presetFile]);
  assert.ok((await shownObject(page, url)).equals(fs.readFileSync(batchFromPreset)), 'preset preview');
  await screenshot(page, 'preset-loaded');

  // A value the panel refuses: marked, OK held back, nothing run with it; corrected, all is well.
  await type(page, 'Number of Clones', 'abc');
  await page.waitForSelector('#panel .control.rejected[data-label="Number of Clones"]');
  assert.strictEqual(await page.isDisabled('#panel-ok'), true);
  assert.match(await page.textContent('#refusal'), /Number of Clones/);
  assert.strictEqual(await page.getAttribute('#result', 'data-clones'), '12');
  await screenshot(page, 'rejected-value');
  since = await meshVersion(page);
  await type(page, 'Number of Clones', '20');
  await awaitPreview(page, 20, since);
  assert.strictEqual(await page.isDisabled('#panel-ok'), false);

  // OK keeps the preview as one undo step.
  await page.click('#panel-ok');
  await page.waitForSelector('body[data-phase="idle"] #result[data-status="built"]');
  assert.match(await page.textContent('#result'), /Added 20 clones/);
  assert.match(await page.textContent('#stats'), /^20 clones · [\d,]+ points · [\d,]+ polygons · draws in \d+ ms$/);
  assert.match(await page.textContent('#status'), /^20 clones kept$/);
  // View presets and wireframe.
  await page.selectOption('#view-preset', 'top');
  await page.check('#wireframe');
  await screenshot(page, 'top-wireframe');
  await page.uncheck('#wireframe');
  await page.selectOption('#view-preset', 'perspective');
  assert.strictEqual(await page.isHidden('#panel'), true);
  const clonesShown = await page.evaluate(() => window.strewelStudio.view.counts.clones.triangles);
  assert.ok(clonesShown > 0);
  await screenshot(page, 'committed');

  // Save, then Undo: the page tells whether what is on screen is saved.
  await page.click('#save');
  await page.waitForSelector('#saved[data-saved="yes"]:has-text("Saved")');
  const saved = fs.readFileSync(output);
  assert.strictEqual(saved.subarray(0, 4).toString(), 'FORM');
  assert.strictEqual(saved.subarray(8, 12).toString(), 'LWO2');
  await screenshot(page, 'saved');
  await page.click('#undo');
  await page.waitForSelector('#result[data-status="undone"]');
  await page.waitForSelector('#saved[data-saved="no"]:has-text("Not saved")');
  await page.waitForFunction(() => window.strewelStudio.view.counts.clones.triangles === 0);
  assert.strictEqual(await page.isDisabled('#undo'), true);
  await screenshot(page, 'undone');

  // The plug-in stayed loaded: the panel opens with the values confirmed last. Cancel drops the
  // preview and leaves the object as it was.
  since = await meshVersion(page);
  await openPanel(page);
  assert.strictEqual(await input(page, 'Number of Clones').inputValue(), '20');
  await awaitPreview(page, 20, since);
  since = await meshVersion(page);
  await type(page, 'Number of Clones', '25');
  await awaitPreview(page, 25, since);
  await page.click('#panel-cancel');
  await page.waitForSelector('body[data-phase="idle"] #result[data-status="cancelled"]');
  await page.waitForFunction(() => window.strewelStudio.view.counts.clones.triangles === 0);

  // A 100,000-clone preview of the 42-point rock (4.2 million points), with jitter so that the
  // clones cannot be instances, previewed live as every size is; a worker
  // fetches and reads it and the page uploads it a piece at a time, so no task of the page's main
  // thread runs over the limit while it loads. Above the view's budget of a million points, one
  // clone in five is drawn, and the page says so.
  // First 1,000 and 20,000 clones, drawn in full: their times from the keystroke to the drawn
  // preview go to the report.
  since = await meshVersion(page);
  await openPanel(page);
  // It opens with the values of the last OK, not those of the preview that Cancel dropped.
  assert.strictEqual(await input(page, 'Number of Clones').inputValue(), '20');
  await awaitPreview(page, 20, since);
  // Several times in turn, since one keystroke's time says little on a busy machine: the median
  // and the worst go to the report, with where each run's time went, in the studio (the wait
  // for the command's thread, the check of the values, the build, the mesh's encoding) and in
  // the page (the typing pause and the state's poll, fetching, reading, uploading, drawing).
  const RUNS = 5;
  const runs = { 1000: [], 20000: [] };
  for (let run = 0; run < RUNS; run++)
    for (const clones of [1000, 20000]) {
      since = await meshVersion(page);
      t0 = await pageNow(page);
      await type(page, 'Number of Clones', String(clones));
      await awaitPreview(page, clones, since, BIG_MS);
      const latencyMs = Math.round(await drawnAfter(page, since) - t0);
      runs[clones].push({ latencyMs, ...await page.evaluate((start) => {
        const { lastLoad, view, state } = window.strewelStudio;
        const t = state.timing.meshVersion === lastLoad.version ? state.timing : {};
        const ms = (x) => (x === undefined ? null : Math.round(x));
        return { bytes: lastLoad.bytes, serverMs: Math.round(lastLoad.askedAt - start),
          studio: { queuedMs: ms(t.queuedMs), checkMs: ms(t.checkMs), buildMs: ms(t.buildMs), encodeMs: ms(t.encodeMs), totalMs: ms(t.totalMs) },
          fetchMs: Math.round(lastLoad.fetchMs), decodeMs: Math.round(lastLoad.decodeMs), transferMs: Math.round(lastLoad.transferMs),
          uploadMs: Math.round(lastLoad.uploadMs), drawMs: Math.round(view.frameMs) };
      }, t0) });
      assert.strictEqual(await page.evaluate(() => window.strewelStudio.state.shown.stride), 1);
    }
  const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
  for (const clones of [1000, 20000]) {
    const list = runs[clones], times = list.map((r) => r.latencyMs);
    report.latencyMs[`preview-${clones}`] = median(times);
    report.latencyMs[`preview-${clones}-worst`] = Math.max(...times);
    // Medians of the split: the studio's time from the request to the mesh; the typing pause,
    // the request and the state's poll around it; the page's from asking for the mesh to drawn.
    report[`preview-${clones}`] = {
      medianMs: median(times), worstMs: Math.max(...times),
      studioMs: median(list.map((r) => r.studio.totalMs)),
      pauseAndPollMs: median(list.map((r) => r.serverMs - r.studio.totalMs)),
      pageMs: median(list.map((r) => r.latencyMs - r.serverMs)),
      runs: list,
    };
    console.log(`${clones.toLocaleString('en')}-clone preview, keystroke to drawn (ms): ${times.join(', ')}; ` +
      `in the studio: ${list.map((r) => r.studio.totalMs).join(', ')}; in the page: ${list.map((r) => r.latencyMs - r.serverMs).join(', ')}`);
  }
  await screenshot(page, 'preview-20000');
  // The heat map, from the top, shows how the clones spread: classic, then even (the placement
  // switch previews again the other way), every clone counted once.
  await page.check('#heatmap');
  await page.waitForFunction(() => Number(document.body.dataset.heat) > 0);
  const heatCount = async () => Number(await page.evaluate(() => document.body.dataset.heat));
  assert.ok(Math.abs(await heatCount() - 20000) <= 100, `${await heatCount()} clones counted`);
  assert.strictEqual(await page.inputValue('#view-preset'), 'top');
  await screenshot(page, 'heat-classic-20000');
  since = await meshVersion(page);
  await page.selectOption('#placement', 'even');
  await awaitPreview(page, 20000, since, BIG_MS);
  assert.strictEqual(await page.evaluate(() => window.strewelStudio.state.placement.kind), 'even');
  assert.ok(Math.abs(await heatCount() - 20000) <= 100, `${await heatCount()} clones counted`);
  await screenshot(page, 'heat-even-20000');
  since = await meshVersion(page);
  await page.selectOption('#placement', 'classic');
  await awaitPreview(page, 20000, since, BIG_MS);
  await page.uncheck('#heatmap');
  await page.selectOption('#view-preset', 'perspective');
  since = await meshVersion(page);
  await type(page, 'Jitter Cloned points', '0.001');
  await awaitPreview(page, 20000, since, BIG_MS);
  let shown = await loadBig(page, 'geometry', 100000, () => type(page, 'Number of Clones', '100000'));
  await page.waitForSelector('#estimate:has-text("4,200,000 points")');
  assert.deepStrictEqual([shown.stride, shown.drawnClones, shown.instances], [5, 20000, 0]);
  assert.strictEqual(await page.evaluate(() => window.strewelStudio.view.counts.clones.triangles), clonesShown / 20 * 20000);
  assert.match(await page.textContent('#view-note'), /^Showing one clone in 5 \(20,000 of 100,000\)/);
  await screenshot(page, 'preview-100000');

  // How the view splits instanced clones into rocks in full and points, over a table of counts up
  // to and just past its budget of 10,000 in full; the million below is drawn from the studio.
  // Clone c's row k holds c * 16 + k, so that each value tells where it came from.
  const splits = await page.evaluate(async (counts) => {
    const { splitInstances } = await import(new URL('instance_split.js', document.baseURI).href);
    return counts.map((count) => {
      const rows = new Float32Array(count * 12).map((_, i) => Math.floor(i / 12) * 16 + (i % 12));
      const { stride, instances, points } = splitInstances(rows);
      const full = instances.flatMap((m) => [...m]);
      const places = points.flatMap((p) => [...p]);
      return { stride, inFull: full.length / 16, second: full.slice(16, 32), points: places.length / 3,
        firstPoint: places.slice(0, 3), lastPoint: places.slice(-3), batches: instances.map((m) => m.length / 16) };
    });
  }, [3, 10000, 10001]);
  const matrix = (c) => { const r = (k) => c * 16 + k; return [r(0), r(4), r(8), 0, r(1), r(5), r(9), 0, r(2), r(6), r(10), 0, r(3), r(7), r(11), 1]; };
  const place = (c) => [c * 16 + 3, c * 16 + 7, c * 16 + 11];
  assert.deepStrictEqual(splits, [
    { stride: 1, inFull: 3, second: matrix(1), points: 0, firstPoint: [], lastPoint: [], batches: [3] },
    { stride: 1, inFull: 10000, second: matrix(1), points: 0, firstPoint: [], lastPoint: [], batches: [4096, 4096, 1808] },
    { stride: 2, inFull: 5001, second: matrix(2), points: 5000, firstPoint: place(1), lastPoint: place(9999), batches: [4096, 905] },
  ]);

  // Without jitter, clones past the view's budget are instances: the rock once and a matrix each,
  // all million of them, again with no main-thread task over the limit. The test machine draws in
  // software: 10,000 of them (one in 100, spread over the meadow) are drawn as instanced rocks and the
  // others as points, and the page says so. OK would build them all.
  since = await meshVersion(page);
  await type(page, 'Jitter Cloned points', '0');
  await awaitPreview(page, 100000, since, BIG_MS);
  shown = await loadBig(page, 'instances', 1000000, () => type(page, 'Number of Clones', '1000000'));
  await page.waitForSelector('#estimate:has-text("42,000,000 points")');
  assert.deepStrictEqual([shown.stride, shown.drawnClones, shown.instances], [1, 1000000, 1000000]);
  assert.deepStrictEqual(await page.evaluate(() => {
    const { instances, instancesInFull, instancePoints } = window.strewelStudio.view.counts;
    return [instances, instancesInFull, instancePoints];
  }), [1000000, 10000, 990000]);
  // The rocks and points stand where the clones do: the first rock is the first clone, the first
  // point the second clone (the next in full is the 101st), the last point the last clone.
  const places = await page.evaluate(async () => {
    const { view, lastLoad } = window.strewelStudio;
    const rows = new Float32Array(await (await fetch(`api/instances?version=${lastLoad.version}`)).arrayBuffer());
    const at = (c) => [rows[c * 12 + 3], rows[c * 12 + 7], rows[c * 12 + 11]];
    const rocks = view.meshes.filter((m) => m.name === 'instances');
    const points = view.meshes.filter((m) => m.name === 'instance-points').map((m) => m.geometry.attributes.position.array);
    const last = points[points.length - 1];
    return {
      drawn: [[...rocks[0].instanceMatrix.array.slice(12, 15)], [...points[0].slice(0, 3)], [...last.slice(-3)]],
      clones: [at(0), at(1), at(rows.length / 12 - 1)],
    };
  });
  assert.deepStrictEqual(places.drawn, places.clones);
  assert.match(await page.textContent('#view-note'),
    /^Showing 10,000 of the 1,000,000 instanced clones in full and the other 990,000 as points/);
  assert.match(await page.textContent('#result'), /1,000,000 clones \(1,000,000 drawn as instances; OK builds them\)/);
  await screenshot(page, 'instances-1000000', BIG_MS);
  await page.click('#panel-cancel');
  await page.waitForSelector('body[data-phase="idle"] #result[data-status="cancelled"]', { timeout: BIG_MS });
  await page.waitForFunction(() => window.strewelStudio.view.counts.clones.triangles === 0 &&
    window.strewelStudio.view.counts.instances === 0, null, { timeout: BIG_MS, polling: 250 });

  // OK builds a large preview drawn as instances as geometry, showing its stage by name with the
  // counts; it can be stopped, leaving the object.
  since = await meshVersion(page);
  await openPanel(page);
  await awaitPreview(page, Number(await input(page, 'Number of Clones').inputValue()), since);
  since = await meshVersion(page);
  await type(page, 'Number of Clones', '200000');
  await page.waitForSelector('#estimate:has-text("8,400,000 points")');
  await awaitPreview(page, 200000, since, BIG_MS);
  await page.click('#panel-ok');
  const stage = await page.waitForSelector('#progress .bar .what').catch(async (e) => {
    throw new Error(`no progress: ${JSON.stringify(await page.evaluate(() => window.strewelStudio.state))}`);
  });
  assert.match(await stage.textContent(), /^[A-Z][a-z]+ [a-z]+: [\d,]+ of [\d,]+$/);
  assert.doesNotMatch(await page.textContent('#progress'), /Hello/);
  assert.match(await page.textContent('#status'), /^Building what OK keeps…$/);
  // One size only, to catch the build under way.
  await page.screenshot({ path: path.join(args.artifacts, `${String(++shot).padStart(2, '0')}-building-1280.png`) });
  await page.waitForSelector('body[data-phase="idle"] #result[data-status="built"]', { timeout: BIG_MS });
  await page.click('#undo');
  await page.waitForSelector('#result[data-status="undone"]', { timeout: BIG_MS });
  // Again, stopped at once.
  since = await meshVersion(page);
  await openPanel(page);
  await awaitPreview(page, 200000, since, BIG_MS);
  await page.click('#panel-ok');
  await page.click('#abandon:not([hidden])');
  await page.waitForSelector('body[data-previewing="no"] #result[data-status="abandoned"]');
  assert.match(await page.textContent('#status'), /^Stopped: the view shows the object without this run$/);
  await screenshot(page, 'stopped');
  await page.click('#panel-cancel');
  await page.waitForSelector('body[data-phase="idle"]');
  assert.strictEqual(await page.evaluate(() => window.strewelStudio.view.counts.clones.triangles), 0);
  studio.kill('SIGTERM');
  assert.strictEqual(await waitForExit(studio, STEP_MS), 0, 'strewel studio stops cleanly');

  // strewel studio --instances: the panel opens with Instances on, previewing the 30 clones as
  // instances; a million of them are kept by OK as instances (nothing built), and Save and a .glb
  // download write what `strewel --instances` writes for the same values.
  const glbOutput = path.join(args.artifacts, 'meadow-instances.glb');
  fs.rmSync(glbOutput, { force: true });
  const instancedUrl = await startStudio(glbOutput, ['--instances']);
  await page.goto(instancedUrl, { timeout: LOAD_MS });
  await page.waitForSelector('body[data-mesh-version]', { timeout: LOAD_MS });
  since = await meshVersion(page);
  const formatMenu = () => page.$eval('#format', (m) => [m.value, [...m.options].filter((o) => o.disabled).map((o) => o.value)]);
  assert.deepStrictEqual(await formatMenu(), ['lwo', []], 'the format menu as the user left it');
  await openPanel(page);
  assert.strictEqual(await page.isChecked('#instances'), true);
  await awaitPreview(page, 30, since);
  assert.match(await page.textContent('#status'), /^Preview of 30 clones \(30 as instances\)/);
  shown = await loadBig(page, 'kept-instances', 1000000, () => type(page, 'Number of Clones', '1000000'));
  assert.deepStrictEqual([shown.instances, shown.polygons], [1000000, 1648]);
  await page.click('#panel-ok');
  await page.waitForSelector('body[data-phase="idle"] #result[data-status="built"]', { timeout: BIG_MS });
  await page.waitForFunction(() => Number(document.body.dataset.meshVersion) === window.strewelStudio.state.meshVersion,
    null, { timeout: BIG_MS, polling: 250 });
  assert.match(await page.textContent('#status'), /^1,000,000 clones kept \(1,000,000 as instances\)$/);
  await screenshot(page, 'kept-instances-1000000', BIG_MS);
  await page.click('#save');
  await page.waitForSelector('#saved[data-saved="yes"]', { timeout: BIG_MS });
  const programGlb = path.join(args.artifacts, 'program-instances.glb');
  fs.rmSync(programGlb, { force: true });
  execFileSync(args.strewel, [args.example, '-o', programGlb, '--instances', '--set', 'Number of Clones=1000000'],
    { stdio: ['ignore', 'ignore', 'pipe'] });
  const programBytes = fs.readFileSync(programGlb);
  assert.ok(fs.readFileSync(glbOutput).equals(programBytes), 'Save writes the program\'s instanced glb');
  const downloaded = await page.request.get(instancedUrl + 'api/download?format=glb', { timeout: BIG_MS });
  assert.ok(Buffer.from(await downloaded.body()).equals(programBytes), 'so does a .glb download');
  // Only a .glb holds the kept instances: the menu shows it and marks the others, and the user's
  // choice comes back once the instances are undone.
  assert.deepStrictEqual(await formatMenu(), ['glb', ['lwo', 'obj']], 'the format menu holds to .glb');
  assert.match(await page.textContent('#format option[value="lwo"]'), /cannot hold instances/);
  await page.click('#undo');
  await page.waitForFunction(() => document.querySelector('#format').value === 'lwo', null, { timeout: BIG_MS, polling: 250 });
  assert.deepStrictEqual(await formatMenu(), ['lwo', []], 'the user\'s format once the instances are undone');
  studio.kill('SIGTERM');
  assert.strictEqual(await waitForExit(studio, STEP_MS), 0, 'strewel studio stops cleanly');

  // A 250,000-quad ground opens: the time from the page's start to the drawn ground goes to the
  // report.
  const groundFile = path.join(args.artifacts, 'ground-250000.lwo');
  fs.writeFileSync(groundFile, quadGround(500));
  const groundUrl = await startStudio(path.join(args.artifacts, 'ground-out.lwo'), [], groundFile);
  const groundPage = await context.newPage();
  groundPage.on('pageerror', (e) => pageErrors.push(e.message));
  await groundPage.goto(groundUrl, { timeout: LOAD_MS });
  const opened = await groundPage.waitForFunction(() => document.body.dataset.meshVersion && window.strewelStudio.drawnAt,
    null, { timeout: LOAD_MS, polling: 100 });
  report.latencyMs.open250000QuadGround = Math.round(await opened.jsonValue());
  report.open250000QuadGround = await groundPage.evaluate(() => {
    const { lastLoad, view } = window.strewelStudio;
    return { bytes: lastLoad.bytes, askedAtMs: Math.round(lastLoad.askedAt), transferMs: Math.round(lastLoad.transferMs),
      uploadMs: Math.round(lastLoad.uploadMs), drawMs: Math.round(view.frameMs) };
  });
  assert.strictEqual(await groundPage.evaluate(() => window.strewelStudio.view.counts.selected.triangles), 500000);
  await screenshot(groundPage, 'ground-250000');
  console.log(`latencies (ms): ${JSON.stringify(report.latencyMs)}`);
  assert.deepStrictEqual(pageErrors, []);

  await context.close();
  context = null;
  studio.kill('SIGTERM');
  assert.strictEqual(await waitForExit(studio, STEP_MS), 0, 'strewel studio stops cleanly');
  report.totalSeconds = Math.round((Date.now() - started) / 100) / 10;
  fs.writeFileSync(path.join(args.artifacts, 'browser-report.json'), JSON.stringify(report, null, 2) + '\n');
}

main().then(async () => {
  clearTimeout(deadline);
  await cleanUp();
  console.log('studio browser test: 1 passed, 0 failed');
}, async (error) => {
  clearTimeout(deadline);
  console.error(error);
  await cleanUp();
  console.log('studio browser test: 0 passed, 1 failed');
  process.exit(1);
});
