// strewel studio end to end, in Debian's Chromium driven by playwright-core: open the page on the
// example meadow, change two settings, run, check the clone count and a greyed control, undo, run
// again with the remembered values, save, keep a screenshot under the build folder, and cancel a
// large build.
//
//   node studio_browser_test.js --strewel BIN --node-modules DIR --example FILE --artifacts DIR
//
// Every wait has a timeout and the whole test a deadline, so it fails rather than hangs.
'use strict';
const { spawn } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const assert = require('assert');

const args = {};
for (let i = 2; i + 1 < process.argv.length; i += 2) args[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
for (const name of ['strewel', 'node-modules', 'example', 'artifacts'])
  if (!args[name]) throw new Error(`missing --${name}`);

const { chromium } = require(path.join(args['node-modules'], 'playwright-core'));

const DEADLINE_MS = 180000;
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

async function openPanel(page) {
  await page.click('#run');
  await page.waitForSelector('#panel[open]');
}

// Finishes the panel and waits for the run's verdict.
async function confirmAndWait(page) {
  await page.click('#panel-ok');
  await page.waitForSelector('body[data-phase="idle"] #result[data-status="built"]');
}

async function main() {
  fs.mkdirSync(args.artifacts, { recursive: true });
  const output = path.join(args.artifacts, 'meadow-studio.lwo');
  fs.rmSync(output, { force: true });
  const url = await startStudio(output);
  const origin = url.replace(/\/[0-9a-f]{32}\/$/, '');

  context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: '/usr/bin/chromium', headless: true, args: CHROMIUM_FLAGS, viewport: { width: 1280, height: 800 },
  });
  context.setDefaultTimeout(STEP_MS);
  const page = context.pages()[0] ?? await context.newPage();
  const pageErrors = [];
  page.on('pageerror', (e) => pageErrors.push(e.message));

  // Without the token nothing is served.
  for (const bare of ['/', '/index.html', '/studio.js', '/api/state'])
    assert.strictEqual((await page.request.get(origin + bare)).status(), 403, bare);

  await page.goto(url);
  await page.waitForSelector('body[data-mesh-version]');
  assert.strictEqual(await page.evaluate(() => window.strewelStudio.view.counts.clones.triangles), 0);

  // The panel as the plug-in describes it; change two settings.
  await openPanel(page);
  assert.strictEqual(await page.textContent('#panel-title'), 'Strewel 1.5');
  await input(page, 'Number of Clones').fill('40');
  await input(page, 'Number of Clones').press('Tab');
  await page.waitForSelector('#estimate:has-text("1,680 points")');
  await input(page, 'Density WeightMap').selectOption('density');
  await page.waitForFunction(() => document.querySelector('#panel .control[data-label="Density WeightMap"] select')?.value === 'density');
  // A greyed control shows why and cannot be edited.
  assert.strictEqual(await input(page, 'Y').isEditable(), false);
  assert.match(await control(page, 'Y').textContent(), /Size axes are linked/);
  // "About" shows the command's message as a dialog over the panel.
  await control(page, 'About').locator('button').click();
  await page.waitForSelector('#message[open]');
  await page.click('#message-ok');

  await confirmAndWait(page);
  assert.strictEqual(await page.getAttribute('#result', 'data-clones'), '40');
  assert.match(await page.textContent('#result'), /Added 40 clones/);
  const monitors = await page.evaluate(() => window.strewelStudio.state.monitors.map((m) => m.title));
  assert.deepStrictEqual(monitors, ['Please wait', 'Hello']);
  await page.waitForFunction(() => window.strewelStudio.view.counts.clones.triangles > 0);
  const clonesShown = await page.evaluate(() => window.strewelStudio.view.counts.clones.triangles);

  // Undo returns to the object as it was.
  await page.click('#undo');
  await page.waitForSelector('#result[data-status="undone"]');
  await page.waitForFunction(() => window.strewelStudio.view.counts.clones.triangles === 0);
  assert.strictEqual(await page.isDisabled('#undo'), true);

  // The plug-in stayed loaded: the panel opens with the values confirmed last.
  await openPanel(page);
  assert.strictEqual(await input(page, 'Number of Clones').inputValue(), '40');
  assert.strictEqual(await input(page, 'Density WeightMap').inputValue(), 'density');
  await confirmAndWait(page);
  assert.strictEqual(await page.getAttribute('#result', 'data-clones'), '40');
  await page.waitForFunction((n) => window.strewelStudio.view.counts.clones.triangles === n, clonesShown);

  await page.click('#save');
  await page.waitForSelector('#saved:has-text("Saved")');
  const saved = fs.readFileSync(output);
  assert.strictEqual(saved.subarray(0, 4).toString(), 'FORM');
  assert.strictEqual(saved.subarray(8, 12).toString(), 'LWO2');

  await page.screenshot({ path: path.join(args.artifacts, 'studio.png') });

  // Cancel while building: the edit is abandoned and the object stays as it was.
  await openPanel(page);
  await input(page, 'Number of Clones').fill('60000');
  await input(page, 'Number of Clones').press('Tab');
  await page.waitForSelector('#estimate:has-text("2,520,000 points")');
  await page.click('#panel-ok');
  await page.click('#abandon:not([hidden])');
  await page.waitForSelector('body[data-phase="idle"] #result[data-status="abandoned"]');
  assert.strictEqual(await page.evaluate(() => window.strewelStudio.view.counts.clones.triangles), clonesShown);
  assert.strictEqual(await page.isDisabled('#undo'), false);
  assert.deepStrictEqual(pageErrors, []);

  await context.close();
  context = null;
  studio.kill('SIGTERM');
  assert.strictEqual(await waitForExit(studio, STEP_MS), 0, 'strewel studio stops cleanly');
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
