// strewel studio end to end, in Debian's Chromium driven by playwright-core, on the example meadow:
// surfaces in their own colours, selection by surface (ticked or clicked), a weight map as a colour
// ramp, the side panel previews three changes live (each preview compared byte for byte with the strewel
// program's result for the same values), the dice draws a seed and previews it, a refused value
// holds OK back until corrected, OK keeps the preview as one undo step, Save and Undo tell whether
// the object on screen is saved, a 100,000-clone preview as geometry (thinned, with a note) and a
// 1,000,000-clone preview as instances (most as points, with a note) load with no main-thread task over 200 ms (their transfer
// times go to browser-report.json), and a large build can be stopped. A screenshot of each step goes
// to the artifacts folder.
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
function startStudio(output) {
  return new Promise((resolve, reject) => {
    studio = spawn(args.strewel, ['studio', args.example, '-o', output], { stdio: ['ignore', 'pipe', 'pipe'] });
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
const screenshot = (page, name) =>
  page.screenshot({ path: path.join(args.artifacts, `${String(++shot).padStart(2, '0')}-${name}.png`) });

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

// Switches Live on for a result too big to preview by itself, waits until the page has drawn it,
// and checks that no main-thread task ran over the limit meanwhile; the times go to the report.
async function loadBig(page, what, clones) {
  const since = await meshVersion(page);
  const loadStart = await page.evaluate(() => performance.now());
  await page.check('#live');
  await awaitPreview(page, clones, since, BIG_MS);
  const longTasks = await page.evaluate((t0) => window.longTasks.filter((t) => t.startTime >= t0)
    .map((t) => `${Math.round(t.duration)} ms at ${Math.round(t.startTime - t0)} ms`), loadStart);
  const longest = Math.max(0, ...longTasks.map((t) => parseInt(t, 10)));
  const load = await page.evaluate(() => window.strewelStudio.lastLoad);
  const shown = await page.evaluate(() => window.strewelStudio.state.shown);
  const entry = report[`preview-${clones}-${what}`] = {
    clones: shown.clones, clonesDrawn: shown.drawnClones, instances: shown.instances, bytes: load.bytes,
    longestMainThreadTaskMs: Math.round(longest), transferMs: Math.round(load.transferMs),
    fetchMs: Math.round(load.fetchMs), decodeInWorkerMs: Math.round(load.decodeMs), uploadMs: Math.round(load.uploadMs),
  };
  console.log(`${clones.toLocaleString('en')}-clone preview as ${what} (${shown.drawnClones.toLocaleString('en')} drawn): ` +
    `${(load.bytes / 1e6).toFixed(1)} MB fetched and read in ${entry.transferMs} ms (in the worker), uploaded in ` +
    `${entry.uploadMs} ms; longest main-thread task ${entry.longestMainThreadTaskMs} ms`);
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
    executablePath: '/usr/bin/chromium', headless: true, args: CHROMIUM_FLAGS, viewport: { width: 1400, height: 860 },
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
  await screenshot(page, 'select-path');
  version = await meshVersion(page);
  await page.uncheck('#surface-list label[data-surface="Path"] input');
  await page.waitForFunction((v) => Number(document.body.dataset.meshVersion) > v, version);
  assert.strictEqual(await page.evaluate(() => window.strewelStudio.view.counts.selected.triangles), everything);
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

  // The panel opens beside the view, Live on for a run this small.
  await openPanel(page);
  assert.strictEqual(await page.textContent('#panel-title'), 'Strewel 1.5');
  assert.strictEqual(await page.isChecked('#live'), true);
  // A greyed control shows why and cannot be edited.
  assert.strictEqual(await input(page, 'Y').isEditable(), false);
  assert.match(await control(page, 'Y').textContent(), /Size axes are linked/);
  // "About" shows the command's message as a dialog.
  await control(page, 'About').locator('button').click();
  await page.waitForSelector('#message[open]');
  await page.click('#message-ok');
  await screenshot(page, 'panel');

  // Three changes, each previewed at once and exactly what the program builds from those values.
  const sets = [];
  const changes = [
    ['Number of Clones', '12', 12],
    ['Size Variations', '40', 12],
    ['Density WeightMap', 'density', 12],
  ];
  for (const [label, value, clones] of changes) {
    const since = await meshVersion(page);
    if (label === 'Density WeightMap') await input(page, label).selectOption(value);
    else await type(page, label, value);
    sets.push([label, value]);
    await awaitPreview(page, clones, since);
    assert.ok((await shownObject(page, url)).equals(batchResult(sets)), `preview after ${label}=${value}`);
    await screenshot(page, `preview-${label.replace(/\W+/g, '-').toLowerCase()}`);
  }
  await page.waitForFunction(() => window.strewelStudio.view.counts.clones.triangles > 0);

  // The dice draws a new seed and previews it.
  const seedBefore = await input(page, 'Random Seed').inputValue();
  const resultBefore = await shownObject(page, url);
  let since = await meshVersion(page);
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
  assert.match(await page.textContent('#stats'), /^20 clones · [\d,]+ points · [\d,]+ polygons · frame [\d.]+ ms$/);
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
  await openPanel(page);
  assert.strictEqual(await input(page, 'Number of Clones').inputValue(), '20');
  since = await meshVersion(page);
  await type(page, 'Number of Clones', '25');
  await awaitPreview(page, 25, since);
  await page.click('#panel-cancel');
  await page.waitForSelector('body[data-phase="idle"] #result[data-status="cancelled"]');
  await page.waitForFunction(() => window.strewelStudio.view.counts.clones.triangles === 0);

  // A 100,000-clone preview of the 42-point rock (4.2 million points), with jitter so that the
  // clones cannot be instances: too big to preview by itself, it is asked for with Live; a worker
  // fetches and reads it and the page uploads it a piece at a time, so no task of the page's main
  // thread runs over the limit while it loads. Above the view's budget of a million points, one
  // clone in five is drawn, and the page says so.
  await openPanel(page);
  await type(page, 'Jitter Cloned points', '0.001');
  await type(page, 'Number of Clones', '100000');
  await page.waitForSelector('#estimate:has-text("4,200,000 points")');
  assert.strictEqual(await page.isChecked('#live'), false);
  let shown = await loadBig(page, 'geometry', 100000);
  assert.deepStrictEqual([shown.stride, shown.drawnClones, shown.instances], [5, 20000, 0]);
  assert.strictEqual(await page.evaluate(() => window.strewelStudio.view.counts.clones.triangles), clonesShown / 20 * 20000);
  assert.match(await page.textContent('#view-note'), /^Showing one clone in 5 \(20,000 of 100,000\)/);
  await screenshot(page, 'preview-100000');

  // How the view splits instanced clones into rocks in full and points, over a table of counts up
  // to and just past its budget of 20,000 in full; the million below is drawn from the studio.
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
  }, [3, 20000, 20001]);
  const matrix = (c) => { const r = (k) => c * 16 + k; return [r(0), r(4), r(8), 0, r(1), r(5), r(9), 0, r(2), r(6), r(10), 0, r(3), r(7), r(11), 1]; };
  const place = (c) => [c * 16 + 3, c * 16 + 7, c * 16 + 11];
  assert.deepStrictEqual(splits, [
    { stride: 1, inFull: 3, second: matrix(1), points: 0, firstPoint: [], lastPoint: [], batches: [3] },
    { stride: 1, inFull: 20000, second: matrix(1), points: 0, firstPoint: [], lastPoint: [], batches: [4096, 4096, 4096, 4096, 3616] },
    { stride: 2, inFull: 10001, second: matrix(2), points: 10000, firstPoint: place(1), lastPoint: place(19999), batches: [4096, 4096, 1809] },
  ]);

  // Without jitter, clones past the view's budget are instances: the rock once and a matrix each,
  // all million of them, again with no main-thread task over the limit. The test machine draws in
  // software: 20,000 of them (one in 50, spread over the meadow) are drawn as instanced rocks and the
  // others as points, and the page says so. OK would build them all.
  await page.uncheck('#live');
  await type(page, 'Jitter Cloned points', '0');
  await type(page, 'Number of Clones', '1000000');
  await page.waitForSelector('#estimate:has-text("42,000,000 points")');
  shown = await loadBig(page, 'instances', 1000000);
  assert.deepStrictEqual([shown.stride, shown.drawnClones, shown.instances], [1, 1000000, 1000000]);
  assert.deepStrictEqual(await page.evaluate(() => {
    const { instances, instancesInFull, instancePoints } = window.strewelStudio.view.counts;
    return [instances, instancesInFull, instancePoints];
  }), [1000000, 20000, 980000]);
  // The rocks and points stand where the clones do: the first rock is the first clone, the first
  // point the second clone (the next in full is the 51st), the last point the last clone.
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
    /^Showing 20,000 of the 1,000,000 instanced clones in full and the other 980,000 as points/);
  assert.match(await page.textContent('#result'), /1000000 clones \(1,000,000 drawn as instances; OK builds them\)/);
  await page.screenshot({ path: path.join(args.artifacts, `${String(++shot).padStart(2, '0')}-instances-1000000.png`), timeout: BIG_MS });
  await page.click('#panel-cancel');
  await page.waitForSelector('body[data-phase="idle"] #result[data-status="cancelled"]', { timeout: BIG_MS });
  await page.waitForFunction(() => window.strewelStudio.view.counts.clones.triangles === 0 &&
    window.strewelStudio.view.counts.instances === 0, null, { timeout: BIG_MS, polling: 250 });

  // A large run is not previewed by itself; OK builds it and it can be stopped, leaving the object.
  await openPanel(page);
  await type(page, 'Number of Clones', '60000');
  await page.waitForSelector('#estimate:has-text("2,520,000 points")');
  assert.strictEqual(await page.isChecked('#live'), false);
  await page.click('#panel-ok');
  await page.click('#abandon:not([hidden])');
  await page.waitForSelector('body[data-previewing="no"] #result[data-status="abandoned"]');
  await screenshot(page, 'stopped');
  await page.click('#panel-cancel');
  await page.waitForSelector('body[data-phase="idle"]');
  assert.strictEqual(await page.evaluate(() => window.strewelStudio.view.counts.clones.triangles), 0);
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
