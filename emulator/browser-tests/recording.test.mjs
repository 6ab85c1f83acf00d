// A real recording in the emulator page: a clip made by make_clip (its
// frames carry their numbers as bar codes) is opened by name from the
// files tap_web was given; the timeline shows its length, the screen its
// frame, and a Right press moves the picture by the jump. A name the
// server was not given is refused. Skipped in a build without FFmpeg.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync } from 'node:fs';
import path from 'node:path';
import {
  launchBrowser, startServer, openPage, click, key, textOf, pixel, statePosition, waitPosition,
  outDir, build,
} from './support.mjs';

const makeClip = path.join(build, 'tools/clips/make_clip');
const FPS = 25;

let browser;
let clip;
before(async () => {
  if (!existsSync(makeClip)) return;
  const dir = path.join(outDir, 'recordings');
  mkdirSync(dir, { recursive: true });
  clip = path.join(dir, 'clip.ts');
  if (!existsSync(clip)) execFileSync(makeClip, [clip, 'broadcast', '240']);
  browser = await launchBrowser();
});
after(async () => { await browser?.close(); });

// The frame number in the screen's bar code: 16 bars across the top
// quarter, their complements across the second; -1 when unreadable.
async function frameShown(page) {
  let n = 0;
  for (let bar = 0; bar < 16; bar++) {
    const x = Math.floor(((2 * bar + 1) * 720) / 32);
    const top = (await pixel(page, x, 72)).reduce((a, b) => a + b) > 384;
    const below = (await pixel(page, x, 216)).reduce((a, b) => a + b) > 384;
    if (top === below) return -1;
    n = n * 2 + (top ? 1 : 0);
  }
  return n;
}

async function waitFrame(page, want, ms = 5000) {
  const end = Date.now() + ms;
  let got;
  do {
    got = await frameShown(page);
    if (want(got)) return got;
    await new Promise((r) => setTimeout(r, 30));
  } while (Date.now() < end);
  return got;
}

test('open a recording: its length, its frames, and a Right press moves the picture by the jump',
  { skip: !existsSync(makeClip) && 'no make_clip (a build without FFmpeg)' }, async (t) => {
    const server = await startServer(['--recordings', path.dirname(clip), '--block-bytes', '1']);
    const page = await openPage(browser, server.url);
    t.after(async () => {
      await page.close();
      await server.stop();
    });
    assert.equal(await page.isHidden('#file-line'), false, 'the recordings are offered');
    assert.deepEqual(await page.$$eval('#recording option', (o) => o.map((e) => e.value)),
      ['clip.ts']);
    await click(page, '#play-file');
    const opened = await textOf(page, '#clock', (c) => c.includes('clip.ts'));
    assert.match(opened, /^00:00:00 of 00:04:00 \(clip\.ts\)$/, 'the timeline has the length');
    assert.equal(await waitFrame(page, (f) => f === 0), 0, 'the first frame is shown');

    // Time is stopped: the playback stands at 0:00 until a key moves it.
    await key(page, 'Right');
    await textOf(page, '#window-rows', (s) => s.startsWith('last: +3:00'));
    const at = await statePosition(page);
    assert.ok(at >= 180 && at <= 182, 'the playback jumped 3 minutes: ' + at);
    const frame = await waitFrame(page, (f) => Math.abs(f - 181 * FPS) <= 1);
    assert.ok(Math.abs(frame - 181 * FPS) <= 1,
      'the picture is the frame one second beyond the place +3:00: ' + frame);

    await key(page, 'Left');
    await textOf(page, '#window-rows', (s) => s.startsWith('last: -1:30'));
    const back = await waitFrame(page, (f) => Math.abs(f - 89 * FPS) <= 1);
    assert.ok(Math.abs(back - 89 * FPS) <= 1, 'Left shows the frame at +89 s: ' + back);

    // A restart of the module plays the same file on from the whole second
    // where it stood; the module's start message then lets two seconds pass.
    const before = await statePosition(page);
    await click(page, '#restart');
    await textOf(page, '#window-rows', '—');
    // The restart has ended when the position has moved on.
    assert.equal(await waitPosition(page, before + 2), before + 2);
    const clock = await textOf(page, '#clock', (c) => c.includes('clip.ts'));
    assert.match(clock, /of 00:04:00 \(clip\.ts\)$/);
    const again = await waitFrame(page, (f) => Math.abs(f - (before + 2) * FPS) <= 1);
    assert.ok(Math.abs(again - (before + 2) * FPS) <= 1, 'the frame of that time: ' + again);
  });

test('a recording the server was not given cannot be opened',
  { skip: !existsSync(makeClip) && 'no make_clip (a build without FFmpeg)' }, async (t) => {
    const server = await startServer(['--recordings', clip]);
    t.after(() => server.stop());
    for (const name of ['../clip.ts', '/etc/passwd', 'other.ts']) {
      const res = await fetch(server.url + 'api/control', { method: 'POST', body: 'play file ' + name });
      assert.notEqual(res.status, 200, name + ' is refused');
      assert.match(await res.text(), /no recording/);
    }
  });
