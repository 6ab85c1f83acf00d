// The emulator page in headless Chromium: keys from the remote reach the
// module and come back as the jump window on the screen and in the state,
// the picture and the timeline follow the playback, the settings menu saves
// through the disk across a restart, both remote models send their own
// codes, bad input shows its message, and an exported session replays in
// tap_run.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import {
  launchBrowser, startServer, openPage, click, key, textOf, pixel, area, waitScreen,
  screenVersion, statePosition, outDir, tapRun,
} from './support.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

// One fresh receiver and page per test.
async function session(t) {
  const server = await startServer();
  const page = await openPage(browser, server.url);
  t.after(async () => {
    await page.close();
    await server.stop();
  });
  return { server, page };
}

const FILL = [24, 24, 24]; // the jump window's background
// A pixel inside the jump window's box, below its last row.
const IN_WINDOW = [340, 400];

test('Right, Right, Left, undo: the jump window, its pixels and the timeline', async (t) => {
  const { page } = await session(t);
  assert.equal(await statePosition(page), 605, 'the stand-in recording plays from 10:05');
  assert.notDeepEqual(await pixel(page, ...IN_WINDOW), FILL, 'no window before a key');
  const steps = [
    ['Right', 'last: +3:00 next: 1:30 place: +3:00', '0:00 +3:00'],
    ['Right', 'last: +1:30 next: 0:45 place: +4:30', '0:00 +3:00 +4:30'],
    ['Left', 'last: -0:45 next: 0:22 place: +3:45', '0:00 +3:00 +4:30 +3:45'],
    ['undo', 'last: +1:30 next: 0:45 place: +4:30', '0:00 +3:00 +4:30'],
  ];
  for (const [name, rows, places] of steps) {
    const answer = await key(page, name);
    assert.equal(answer.status(), 200, name);
    assert.equal(await textOf(page, '#window-rows', rows), rows, name);
    assert.equal(await textOf(page, '#place-list', places), places, name);
  }
  assert.deepEqual(await pixel(page, ...IN_WINDOW), FILL, 'the window is on the screen');
  assert.equal(await page.textContent('#place-list .current'), '+4:30');
  // The marker stands at the position the jumps reached: 10:05 + 4:30 (+1).
  assert.equal(await statePosition(page), 605 + 271);
  const left = await page.evaluate(() => document.getElementById('marker').style.left);
  assert.ok(Math.abs(parseFloat(left) - (100 * 876) / 3600) < 0.001, `marker at ${left}`);
  const current = await page.evaluate(() => document.querySelector('.place.current').style.left);
  assert.ok(Math.abs(parseFloat(current) - (100 * 875) / 3600) < 0.001,
    `the current place on the timeline at ${current}`);
  await key(page, 'close');
  assert.equal(await textOf(page, '#window-rows', '—'), '—');
  const v = await screenVersion(page);
  await waitScreen(page, v - 1);
  assert.notDeepEqual(await pixel(page, ...IN_WINDOW), FILL, 'closed: the window is gone');
});

test('the time code and the scene in the picture follow the position', async (t) => {
  const { page } = await session(t);
  const TIME_CODE = [170, 450, 380, 90];
  const stripes = [[250, 200, 20], [200, 30, 140]];
  const isStripe = (p) => stripes.some((c) => c.join() === p.join());
  // 10:05 is inside the break from 10:00 to 13:20.
  assert.ok(isStripe(await pixel(page, 5, 200)), 'advert stripes at 10:05');
  const shown = [];
  for (const [name, hms, advert] of [['Right', '00:13:06', true], ['Right', '00:14:36', false],
    ['undo', '00:13:06', true]]) {
    const v = await screenVersion(page);
    await key(page, name);
    await waitScreen(page, v);
    const clock = await textOf(page, '#clock', (s) => s.startsWith(hms));
    assert.equal(clock.slice(0, 8), hms, name);
    assert.equal(isStripe(await pixel(page, 5, 200)), advert, `${hms}: advert ${advert}`);
    shown.push(await area(page, ...TIME_CODE));
  }
  assert.notEqual(shown[1], shown[0], 'the time code changed with the position');
  assert.equal(shown[2], shown[0], 'the same position shows the same time code');
});

test('the menu changes a setting, the file shows it, a restart keeps it', async (t) => {
  const { page } = await session(t);
  assert.equal(await page.inputValue('#settings'), '', 'no settings file at first');
  await click(page, '[data-control="command settings"]');
  await textOf(page, '#shown', 'menu');
  for (const k of ['Down', 'Down'])
    await key(page, k);
  const cursor = 'menu, cursor on "Left/Right keys jump" 3:00';
  assert.equal(await textOf(page, '#window-rows', cursor), cursor);
  await key(page, 'Right');
  const changed = 'menu, cursor on "Left/Right keys jump" 3:05';
  assert.equal(await textOf(page, '#window-rows', changed), changed);
  await key(page, 'close');
  await page.waitForFunction(() =>
    document.getElementById('settings').value.includes('default_jump=185'));
  await click(page, '#restart');
  await textOf(page, '#trace', (s) => s.split('start: TAP_Main').length === 3);
  await key(page, 'Right');
  const rows = 'last: +3:05 next: 1:32 place: +3:05';
  assert.equal(await textOf(page, '#window-rows', rows), rows, 'the restarted module read it');
  assert.match(await page.inputValue('#settings'), /default_jump=185/);
  // The session, restart and all, replays in tap_run.
  const text = await page.evaluate(async () => (await fetch('/api/scenario')).text());
  assert.match(text, /^restart$/m);
  const file = path.join(outDir, 'exported-restart.scn');
  writeFileSync(file, text);
  assert.match(execFileSync(tapRun, ['--out', outDir, file], { encoding: 'utf8' }),
    /exported-restart\.scn: passed/);
});

test('the stop key ends the module; a restart brings it back', async (t) => {
  const { page } = await session(t);
  await key(page, 'window');
  await key(page, 'stop');
  assert.equal(await textOf(page, '#module-state', 'stopped (restart it)'), 'stopped (restart it)');
  await key(page, 'Right');
  assert.match(await textOf(page, '#trace', (s) => s.includes('not delivered')),
    /not delivered/, 'a stopped module gets no keys');
  await click(page, '#restart');
  assert.equal(await textOf(page, '#module-state', 'running'), 'running');
  await key(page, 'Right');
  const rows = 'last: +3:00 next: 1:30 place: +3:00';
  assert.equal(await textOf(page, '#window-rows', rows), rows);
});

test('each remote model sends its own colour-key codes', async (t) => {
  const { page } = await session(t);
  await key(page, 'window'); // colour keys jump while the window is shown
  await textOf(page, '#shown', 'window');
  await key(page, 'Blue');
  assert.match(await textOf(page, '#trace', (s) => s.includes('key Blue')),
    /key Blue\/71XX \(0x1004a\) -> 0 /, 'a 71XX Blue jumps');
  await key(page, 'close');
  await click(page, '#model-24XX');
  assert.equal(await textOf(page, '#model', '24XX'), '24XX');
  await key(page, 'Red');
  assert.match(await textOf(page, '#trace', (s) => s.includes('key Red')),
    /key Red\/24XX \(0x1003f\) -> 0x1003f /, 'the module, set to 71XX, hands a 24XX key back');
});

test('keyboard shortcuts press the remote keys', async (t) => {
  const { page } = await session(t);
  const speed = await page.inputValue('#speed');
  const steps = [
    ['ArrowRight', 'last: +3:00 next: 1:30 place: +3:00'],
    ['ArrowLeft', 'last: -1:30 next: 0:45 place: +1:30'],
    ['Backspace', 'last: +3:00 next: 1:30 place: +3:00'],
    ['b', 'last: +1:00 next: 1:00 place: +4:00'],
    ['Escape', '—'],
    ['ArrowRight', 'last: +3:00 next: 1:30 place: +3:00'],
    // After a radio button or a select was used, the arrows still press
    // the remote's keys and leave the control as it was.
    ['radio', 'ArrowRight', 'last: +1:30 next: 0:45 place: +4:30'],
    ['select', 'ArrowLeft', 'last: -0:45 next: 0:22 place: +3:45'],
    ['j', '—'], // the second hand-over key ends the search
  ];
  for (let [press, rows, after] of steps) {
    if (press === 'radio') await page.click('input[name=host][value=keys]');
    if (press === 'select') await page.focus('#speed');
    if (after) [press, rows] = [rows, after];
    await Promise.all([
      page.waitForResponse((r) => r.url().endsWith('/api/key')),
      page.keyboard.press(press),
    ]);
    assert.equal(await textOf(page, '#window-rows', rows), rows, press);
  }
  assert.equal(await page.inputValue('#speed'), speed, 'the select kept its choice');
  assert.ok(await page.isChecked('input[name=host][value=keys]'), 'the radio kept its choice');
  assert.match(await page.textContent('#trace'), /\(0x1003a\) -> 0x1003a/,
    'the hand-over key is handed back to the host');
  // Typing in the settings text is no key press.
  await page.click('#settings');
  await page.keyboard.type('w');
  assert.equal(await page.inputValue('#settings'), 'w');
  assert.equal(await textOf(page, '#window-rows', '—', 300), '—');
});

test('another menu on screen takes the keys; a growing recording grows', async (t) => {
  const { page } = await session(t);
  await click(page, 'input[name=host][value=menu]');
  await key(page, 'Right');
  assert.match(await textOf(page, '#trace', (s) => s.includes('key Right')),
    /key Right \(0x10015\) -> 0x10015/, 'handed back to the host');
  assert.equal(await textOf(page, '#window-rows', '—'), '—');
  await click(page, 'input[name=host][value=keys]');
  await key(page, 'Right');
  assert.equal(await textOf(page, '#shown', 'window'), 'window');

  await key(page, 'close');
  await page.fill('#minutes', '30');
  await click(page, '#play-growing');
  assert.equal(await textOf(page, '#clock', '00:10:05 of 00:30:00 recorded'),
    '00:10:05 of 00:30:00 recorded');
  await page.selectOption('#speed', '60');
  const grown = await textOf(page, '#clock', (s) => !s.endsWith('00:30:00 recorded'));
  assert.match(grown, /^00:1\d:\d\d of 00:3\d:\d\d recorded$/, 'time runs: it plays and grows');
  await page.selectOption('#speed', '0');
});

test('pause holds the playback while time runs, on every page', async (t) => {
  const { server, page } = await session(t);
  const second = await openPage(browser, server.url);
  t.after(() => second.close());
  await click(page, '#pause');
  assert.equal(await textOf(second, '#pause', 'play'), 'play', 'the other page shows it paused');
  await page.selectOption('#speed', '60');
  const tick = Number(await page.evaluate(() => document.body.dataset.tick));
  await page.waitForFunction((t0) => Number(document.body.dataset.tick) > t0 + 300, tick);
  assert.equal(await textOf(page, '#clock', (s) => s.length > 0), '00:10:05 of 01:00:00');
  await click(second, '#pause');
  assert.equal(await textOf(page, '#pause', 'pause'), 'pause');
  assert.notEqual(await textOf(page, '#clock', (s) => !s.startsWith('00:10:05')),
    '00:10:05 of 01:00:00', 'playing again');
});

test('a bad request shows its message and changes nothing', async (t) => {
  const { page } = await session(t);
  await page.fill('#minutes', '0');
  const answer = await click(page, '#play-finished');
  assert.equal(answer.status(), 400);
  const message = 'a recording of 0 minutes cannot be played: 1 to 1440';
  assert.equal(await textOf(page, '#message', message), message);
  assert.ok(await page.isVisible('#message'));
  assert.equal(await textOf(page, '#clock', (s) => s.length > 0), '00:10:05 of 01:00:00');
  await page.fill('#minutes', '30');
  await click(page, '#play-finished');
  assert.equal(await textOf(page, '#clock', '00:10:05 of 00:30:00'), '00:10:05 of 00:30:00');
  assert.ok(!(await page.isVisible('#message')), 'a good request clears the message');
});

test('a second page sees the same receiver', async (t) => {
  const { server, page } = await session(t);
  const second = await openPage(browser, server.url);
  t.after(() => second.close());
  await key(page, 'Right');
  const rows = 'last: +3:00 next: 1:30 place: +3:00';
  assert.equal(await textOf(second, '#window-rows', rows), rows);
  await key(second, 'Right');
  const next = 'last: +1:30 next: 0:45 place: +4:30';
  assert.equal(await textOf(page, '#window-rows', next), next);
});

test('an exported session replays green in tap_run, and the page looks right', async (t) => {
  const { page } = await session(t);
  for (const k of ['Right', 'Left', 'Right', 'undo', 'Yellow'])
    await key(page, k);
  await click(page, '[data-remote="24XX"]');
  await key(page, 'Green');
  await textOf(page, '#trace', (s) => s.includes('key Green'));
  await page.screenshot({ path: path.join(outDir, 'emulator_page.png'), fullPage: true });
  const text = await page.evaluate(async () => (await fetch('/api/scenario')).text());
  assert.match(text, /^start$/m);
  assert.match(text, /^expect window /m, 'the export checks where the session ended');
  const file = path.join(outDir, 'exported.scn');
  writeFileSync(file, text);
  const trace = execFileSync(tapRun, ['--out', outDir, file], { encoding: 'utf8' });
  assert.match(trace, /exported\.scn: passed/);
});
