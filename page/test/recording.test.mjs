// "Try it on your recording" in kesmor.html, in the system Chromium from
// file:// with every request refused: after each key of a list (jumps,
// undo, colour keys), the frame the page shows is the frame tap_run shows
// for the same file and keys, read from both screens' bar codes; a
// recording the page cannot play is named with the reason.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';

import { canvasFrame, pngFrame } from './frames.mjs';
import { build, browserAndScratch, openPage, pageBuild, pageHtml, runTapRun } from './support.mjs';

const makeClip = path.join(build, 'tools/clips/make_clip');
// Whether the page has its MPEG-2 decoder: page/build.sh writes "built",
// or "missing: <why>" when libmpeg2's source could not be had.
const mpeg2Status = (() => {
  try {
    return readFileSync(path.join(pageBuild, 'mpeg2.txt'), 'utf8').trim();
  } catch {
    return 'missing: page/build.sh wrote no build/page/mpeg2.txt';
  }
})();
const mpeg2Built = mpeg2Status === 'built';

const shared = browserAndScratch('kesmor-recording-');

// The clip maker's encoders are third-party libraries: libx265 keeps
// allocations past its close, which a sanitized build's leak check would
// count against the maker.
const makerEnv = { ...process.env,
  ASAN_OPTIONS: [process.env.ASAN_OPTIONS, 'detect_leaks=0'].filter(Boolean).join(':') };

function clip(kind, seconds, ext) {
  const file = path.join(shared.scratch, `${kind}-${seconds}.${ext}`);
  const r = spawnSync(makeClip, [file, kind, String(seconds)], { encoding: 'utf8', env: makerEnv });
  assert.equal(r.status, 0, r.stderr);
  return file;
}

// The frames tap_run shows: on playing the file, then after each key.
function tapRunFrames(file, keys) {
  const dir = mkdtempSync(path.join(shared.scratch, 'run-'));
  const steps = ['play recording 60:00 360000 at 60500', 'start', 'play file ' + file,
    'screenshot k00'];
  keys.forEach((k, i) => steps.push('key ' + k, 'screenshot k' + String(i + 1).padStart(2, '0')));
  const scn = path.join(dir, 'keys.scn');
  writeFileSync(scn, steps.join('\n') + '\n');
  const run = runTapRun(scn, dir);
  assert.equal(run.code, 0, run.message);
  return ['k00', ...keys.map((k, i) => 'k' + String(i + 1).padStart(2, '0'))]
    .map((s) => pngFrame(path.join(dir, s + '.png')));
}

async function settle(page) {
  await page.waitForFunction(() => window.kesmorRecording && window.kesmorRecording.settled(),
    null, { timeout: 60000, polling: 'raf' });
}

async function openRecording(page, file) {
  await page.setInputFiles('#rec-file', file);
  await page.waitForSelector('body[data-recording=open], body[data-recording=failed]',
    { timeout: 60000 });
}

// The frames the page shows for the same keys.
async function pageFrames(file, keys) {
  const { page, refused, errors, context } = await openPage(shared.browser);
  await openRecording(page, file);
  assert.equal(await page.getAttribute('body', 'data-recording'), 'open',
    await page.textContent('#rec-status'));
  await settle(page);
  const frames = [await canvasFrame(page)];
  for (const k of keys) {
    await page.click(`[data-key=${k}]`);
    await settle(page);
    frames.push(await canvasFrame(page));
  }
  const status = await page.textContent('#rec-status');
  // The module started afresh (as after a new settings file) plays the
  // recording on from where it was, to the second.
  await page.click('#restart');
  await settle(page);
  assert.match(await page.textContent('#clock'), / of 00:05:00/);
  const again = await canvasFrame(page);
  assert.ok(again <= frames.at(-1) && again > frames.at(-1) - 25, `${again} after ${frames.at(-1)}`);
  await context.close();
  assert.deepEqual(refused, []);
  assert.deepEqual(errors, []);
  return { frames, status };
}

const keys = ['Right', 'Right', 'Left', 'undo', 'Left', 'Red', 'Green', 'undo', 'Up', 'Yellow',
  'Down', 'Blue', 'Left', 'Right', 'undo', 'undo'];

describe('the owner\'s recording in kesmor.html',
  { skip: !existsSync(makeClip) && 'no make_clip (a build without FFmpeg)' }, () => {
  const h264 = /^My #1 "[a-z0-9-]+"\.\w+: H\.264 \(avc1\.[0-9a-f]{6}\), 00:05:00, \d+ blocks/;
  for (const [name, kind, ext, described, skip] of [
    ['a transport stream with key frames 10 s apart', 'h264-ts', 'ts', h264],
    ['a transport stream whose timestamps wrap 100 s in', 'h264-ts-wrap', 'ts', h264],
    ['an MP4 file', 'h264-mp4', 'mp4', h264],
    // Groups of 12 pictures with B pictures that refer across the group's
    // start (open groups), as a broadcast's: after a seek the page shows
    // what the PC host shows.
    ['an MPEG-2 transport stream (open groups of pictures)', 'broadcast', 'ts',
      /^My #1 "broadcast"\.ts: MPEG-2 \(192 x 144\), 00:05:00, \d+ blocks/,
      !mpeg2Built && mpeg2Status.replace(/^missing: /, '')],
  ]) {
    test(`${name}: every key shows the frame tap_run shows`, { skip }, async () => {
      const file = clip(kind, 300, ext);
      const expected = tapRunFrames(file, keys);
      assert.ok(expected.every((n) => n >= 0), 'tap_run shows a frame number: ' + expected);
      assert.ok(new Set(expected).size > 6, 'the keys move the playback: ' + expected);
      // The page is given a copy under a name with blanks, a comment sign and quotes.
      const copy = path.join(mkdtempSync(path.join(shared.scratch, 'named-')), `My #1 "${kind}".${ext}`);
      copyFileSync(file, copy);
      const { frames, status } = await pageFrames(copy, keys);
      assert.deepEqual(frames, expected);
      assert.match(status, described);
      if (kind === 'broadcast') { // the page that holds libmpeg2 names it and its licence
        assert.match(readFileSync(pageHtml, 'utf8'),
          /holds libmpeg2 0\.5\.1[^]*GNU General Public License[^]*version 2[^]*mpeg2dec<\/code> 0\.5\.1-9/);
      }
      if (kind === 'h264-ts-wrap') { // the jumps crossed the wrap both ways
        assert.ok(frames.some((n) => n < 2500) && frames.some((n) => n > 2500), String(frames));
      }
    });
  }

  test('while it plays, the picture follows the playback', async () => {
    const { page, context } = await openPage(shared.browser, ''); // time at real speed
    await openRecording(page, clip('h264-ts', 60, 'ts'));
    await page.waitForFunction(() => /^00:00:0[2-9]/.test(document.getElementById('clock')
      .textContent), null, { timeout: 60000 });
    await page.click('#pause');
    await settle(page);
    const ms = await page.evaluate(() => window.kesmorPage.call('page_recording_wanted', 'number',
      [], []));
    // Frame n of the clip stands from n / 25 s: the picture of the time shown.
    assert.ok(ms >= 2000, String(ms));
    assert.equal(await canvasFrame(page), Math.floor(ms / 40));
    await context.close();
  });

  test('a recording it cannot play is named with the reason', async () => {
    const noise = path.join(shared.scratch, 'noise.ts');
    const bytes = Buffer.alloc(3 << 20);
    for (let i = 0; i < bytes.length; i++) bytes[i] = (i * 7919 + (i >> 9) * 31) & 0xff;
    writeFileSync(noise, bytes);
    const ts = readFileSync(clip('h264-ts', 60, 'ts'));
    // Packets of one PID changed as a pay channel's (scrambled) or a damaged
    // copy's (its programme table become padding).
    const changed = (wanted, change) => {
      const out = Buffer.from(ts);
      for (let at = 0; at + 188 <= out.length; at += 188)
        if ((((out[at + 1] & 0x1f) << 8) | out[at + 2]) === wanted) change(out, at);
      return out;
    };
    const damaged = path.join(shared.scratch, 'damaged.ts');
    writeFileSync(damaged, changed(0, (b, at) => { b[at + 1] |= 0x1f; b[at + 2] = 0xff; }));
    const scrambled = changed(0x100, (b, at) => { b[at + 3] |= 0x80; });
    const encrypted = path.join(shared.scratch, 'pay.ts');
    writeFileSync(encrypted, scrambled);
    const mp4 = readFileSync(clip('h264-mp4', 60, 'mp4'));
    const cut = path.join(shared.scratch, 'cut.mp4');
    writeFileSync(cut, mp4.subarray(0, mp4.length >> 1));
    const cases = [
      [noise, /noise\.ts: neither a transport stream \(188-byte packets\) nor an MP4 file/],
      [damaged, /damaged\.ts: a transport stream without its programme table \(PAT\): damaged/],
      [encrypted, /pay\.ts: encrypted: its video is scrambled/],
      [cut, /cut\.mp4: damaged or incomplete: an MP4 file without its movie header/],
      [clip('hevc-ts', 10, 'ts'), /HEVC \(H\.265\), which this page does not decode/],
    ];
    // A page built without its MPEG-2 decoder says where such a recording can be tried.
    if (!mpeg2Built)
      cases.push([clip('broadcast', 10, 'ts'), /standard-definition \(MPEG-2\) video.*receiver emulator/]);
    const { page, refused, errors, context } = await openPage(shared.browser);
    for (const [file, reason] of cases) {
      await page.evaluate(() => { document.body.dataset.recording = 'none'; });
      await openRecording(page, file);
      assert.equal(await page.getAttribute('body', 'data-recording'), 'failed', file);
      assert.match(await page.textContent('#rec-status'), reason);
    }
    // A file dropped on the panel is opened as one chosen.
    await page.evaluate(() => { document.body.dataset.recording = 'none'; });
    await page.evaluate(() => {
      const data = new DataTransfer();
      data.items.add(new File([new Uint8Array(4096).fill(7)], 'dropped.rec'));
      document.getElementById('rec-drop').dispatchEvent(new DragEvent('drop',
        { dataTransfer: data, bubbles: true, cancelable: true }));
    });
    await page.waitForSelector('body[data-recording=failed]', { timeout: 60000 });
    assert.match(await page.textContent('#rec-status'), /^dropped\.rec: neither a transport stream/);
    // The module runs on: a key still jumps on the made-up recording.
    await page.click('[data-key=Right]');
    assert.match(await page.textContent('#window-rows'), /^last: \+3:00/);
    await context.close();
    assert.deepEqual(refused, []);
    assert.deepEqual(errors, []);
  });
});
