// Two pages, one behaviour: the same steps, clicked on the emulator's page
// (tap_web) and on the owner's page (kesmor.html from file://), leave both
// with the same state record and the same screen pixels after every step,
// and both equal what tap_run shows and reports when it replays the
// emulator's session so far.
import assert from 'node:assert/strict';
import { Buffer } from 'node:buffer';
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { build, firstDifference, kesmorIniRun, browserAndScratch, openPage, pngPixels, tapRun }
  from './support.mjs';

const tapWeb = path.join(build, 'emulator/tap_web');
const DEADLINE = 20000; // only ends a hung step

const shared = browserAndScratch('kesmor-two-');

// tap_web on a free port with time stopped; resolves to { url, stop }.
function startServer() {
  return new Promise((resolve, reject) => {
    const child = spawn(tapWeb, ['--port', '0', '--speed', '0'], { stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    let err = '';
    child.stderr.on('data', (d) => { err += d; });
    child.stdout.on('data', (d) => {
      out += d;
      const m = out.match(/at (http:\/\/[0-9.]+:\d+\/)/);
      if (m) {
        resolve({
          url: m[1],
          stop: () => new Promise((done) => {
            child.once('exit', done);
            child.kill('SIGTERM');
          }),
        });
      }
    });
    child.once('exit', (code) => reject(new Error('tap_web exited ' + code + ': ' + err)));
  });
}

// What a page shows: its state record and its screen's RGB pixels.
async function shown(page) {
  return page.evaluate(async () => {
    const c = document.getElementById('screen');
    const px = await window.kesmorScreenPixels();
    let s = '';
    for (let i = 0; i < px.length; i += 4) s += String.fromCharCode(px[i], px[i + 1], px[i + 2]);
    return { state: document.body.dataset.state, holding: document.body.dataset.holding,
      version: Number(c.dataset.version), rgb: btoa(s) };
  });
}

const pixels = (s) => ({ width: 720, height: 576, rgb: Buffer.from(s.rgb, 'base64') });

// Waits until both pages show the same state and screen (the emulator's
// comes over the network, the owner's page may hold a message on show);
// the last seen of each either way.
async function settled(emulator, owner) {
  const end = Date.now() + DEADLINE;
  for (;;) {
    const [a, b] = await Promise.all([shown(emulator), shown(owner)]);
    const same = a.state === b.state && a.rgb === b.rgb && b.holding !== 'true';
    if (same || Date.now() > end) return [a, b];
    await new Promise((r) => setTimeout(r, 25));
  }
}

// tap_run replaying the emulator's export with a screenshot and the state
// record at its end.
function tapRunOf(scenario, n) {
  const dir = mkdtempSync(path.join(shared.scratch, 'step' + n + '-'));
  const file = path.join(dir, 'session.scn');
  writeFileSync(file, scenario + 'screenshot end\n');
  const r = spawnSync(tapRun, ['--out', dir, '--state', path.join(dir, 'state.json'), file],
    { encoding: 'utf8' });
  assert.equal(r.status, 0, 'the export replays: ' + r.stderr + '\n' + scenario);
  return { screen: pngPixels(readFileSync(path.join(dir, 'end.png'))),
    state: JSON.parse(readFileSync(path.join(dir, 'state.json'), 'utf8')) };
}

// One list of steps: what to click on both pages.
const keys = (...names) => names.map((n) => ({ name: 'key ' + n, click: `[data-key="${n}"]` }));
const STEPS = [
  ...keys('Right', 'Left', 'undo', 'undo'),
  ...keys('Up', 'Down', 'Up', 'undo', 'undo', 'undo', 'undo'), // undone to the start
  ...keys('window', 'Red', 'Green', 'Yellow', 'Blue', 'close'),
  { name: 'remote 24XX', click: '[data-remote="24XX"]' },
  ...keys('window', 'Red', 'Green', 'Yellow', 'Blue', 'close'),
  { name: 'remote 71XX', click: '[data-remote="71XX"]' },
  ...keys('Right', 'handover', 'Right', 'handover2'),
  ...keys('settings', 'Down', 'Right', 'close'), // a menu change, saved when it closes
  ...keys('Right', 'stop'), // the module ends, its message on show for two seconds
  { name: 'restart', emulator: '#restart', owner: '#restart' },
  ...keys('Right'),
  { name: 'a growing recording', emulator: '#play-growing', owner: '#play-growing' },
  ...keys('Right', 'Right'),
];

test('both pages show the same record and pixels as tap_run after every step', async (t) => {
  const server = await startServer();
  t.after(() => server.stop());
  const emulator = await shared.browser.newPage({ viewport: { width: 1120, height: 1200 } });
  t.after(() => emulator.close());
  await emulator.goto(server.url);
  await emulator.waitForFunction(() => Number(document.getElementById('screen').dataset.version) > 0);
  const { page: owner, context } = await openPage(shared.browser);
  t.after(() => context.close());
  // Both begin from the same settings file: the owner's page's, every
  // setting at its default.
  const example = kesmorIniRun(['example']).stdout;
  const saved = await emulator.evaluate(async (text) =>
    (await fetch('/api/settings', { method: 'POST', body: text })).status, example);
  assert.equal(saved, 200);

  let [a, b] = await settled(emulator, owner);
  assert.equal(a.state, b.state, 'the same record at the start');
  let sawStopMessage = false;
  for (const [n, step] of STEPS.entries()) {
    const onEmulator = step.emulator || step.click;
    await Promise.all([
      emulator.waitForResponse((r) => r.url().includes('/api/')),
      emulator.click(onEmulator),
    ]);
    await owner.click(step.owner || step.click);
    if (step.name === 'key stop') {
      // The owner's page holds the module's stop message on its screen
      // while the module shows it.
      const message = await owner.waitForFunction(() => {
        const s = JSON.parse(document.body.dataset.state);
        return s.shown.kind === 'other' && document.body.dataset.holding === 'true' &&
          s.shown.rows.map((r) => r.label + r.value).join(' ');
      }, null, { timeout: DEADLINE }).then((h) => h.jsonValue()).catch(() => '');
      sawStopMessage = /stopping/.test(message);
    }
    [a, b] = await settled(emulator, owner);
    assert.equal(b.state, a.state, step.name + ': the same state record on both pages');
    assert.equal(firstDifference(pixels(b), pixels(a)), null, step.name + ': the same pixels');
    const scenario = await emulator.evaluate(async () => (await fetch('/api/scenario')).text());
    const run = tapRunOf(scenario, n);
    assert.equal(firstDifference(pixels(a), run.screen), null, step.name + ': as tap_run draws it');
    const record = JSON.parse(a.state);
    delete record.speed; // the pages' time stands still; tap_run's has no speed
    delete run.state.speed;
    assert.deepEqual(run.state, record, step.name + ': the record tap_run reports');
  }
  assert.ok(sawStopMessage, 'the stop message was on the owner\'s screen');
  const last = JSON.parse(a.state);
  assert.equal(last.growing, true);
  assert.ok(last.places.length > 1, 'a search on the growing recording');
});
