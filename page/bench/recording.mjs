// The owner's recording in the page against the PC host, as a markdown
// table (page/bench/recording.sh): a clip made large with null packets
// (valid padding of a transport stream) between its packets, opened in
// kesmor.html to its first picture and jumped through with a list of keys,
// each to its new picture; the same file and keys in the host (host_seek).
// kind is the clip maker's kind of the clip: h264-ts or broadcast (MPEG-2).
import { execFileSync } from 'node:child_process';
import { closeSync, openSync, readFileSync, statSync, writeSync } from 'node:fs';

import { canvasFrame } from '../test/frames.mjs';
import { launchBrowser, openPage } from '../test/support.mjs';

const [clip, large, hostSeek, kind = 'h264-ts'] = process.argv.slice(2);
const mpeg2 = kind === 'broadcast';
const kTarget = 4e9;

// Every packet of the clip followed by null packets, up to about kTarget bytes.
function pad() {
  const bytes = readFileSync(clip);
  const packets = bytes.length / 188;
  const per = Math.max(0, Math.floor(kTarget / bytes.length) - 1);
  const nulls = Buffer.alloc(188 * per);
  for (let k = 0; k < per; k++) nulls.set([0x47, 0x1f, 0xff, 0x10], k * 188);
  const fd = openSync(large, 'w');
  for (let p = 0; p < packets; p++) {
    writeSync(fd, bytes, p * 188, 188);
    writeSync(fd, nulls);
  }
  closeSync(fd);
}

const ms = (n) => n.toFixed(1) + ' ms';
function quantile(values, q) {
  const s = [...values].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.ceil(q * s.length) - 1)];
}

pad();
const size = statSync(large).size;
// A search and fixed jumps over the whole recording, forward and back.
const keys = [];
for (let round = 0; round < 6; round++) {
  keys.push('Right', 'Right', 'Left', 'Right', 'undo', 'Left', 'close', 'Red', 'Green', 'Up',
    'Down', 'Yellow', 'Blue', 'close');
}
const host = JSON.parse(execFileSync(hostSeek, [large, ...keys], { encoding: 'utf8' }));

const browser = await launchBrowser();
const { page, context } = await openPage(browser);
await page.setInputFiles('#rec-file', large);
await page.waitForSelector('body[data-recording=open], body[data-recording=failed]',
  { timeout: 120000 });
const status = await page.textContent('#rec-status');
if (await page.getAttribute('body', 'data-recording') !== 'open') throw new Error(status);
await page.waitForFunction(() => window.kesmorRecording.firstPicture() !== null, null,
  { timeout: 120000 });
const first = await page.evaluate(() => window.kesmorRecording.firstPicture());
const frames = [await canvasFrame(page)];
const jumps = [];
for (const k of keys) {
  jumps.push(await page.evaluate(async (key) => {
    const at = performance.now();
    document.querySelector(`[data-key=${key}]`).click();
    await window.kesmorRecording.whenSettled();
    return performance.now() - at;
  }, k));
  frames.push(await canvasFrame(page));
}
const same = frames.filter((f, i) => f >= 0 && f === host.frames[i]).length;
// Where the host's look stopped at its budget it shows an earlier frame
// until its next look; those pictures are counted apart.
const cut = frames.filter((f, i) => f !== host.frames[i] && host.cut.includes(i)).length;
const read = await page.evaluate(() => window.kesmorRecording.bytesRead());
await context.close();
await browser.close();

const GiB = (n) => (n / 2 ** 30).toFixed(2) + ' GiB';
const rows = [
  ['the recording', `${GiB(size)}, 40 min of ` + (mpeg2
    ? 'MPEG-2 at 192x144, 25 frames/s, groups of 12 pictures with 2 B pictures (open)'
    : 'H.264 at 192x144, 25 frames/s, a key frame every 10 s') +
    '; null packets between its packets', ''],
  ['first picture (file chosen to picture painted)', ms(first), ms(host.first) +
    ' (play file to the screen composed)'],
  [`jump picture, median of ${keys.length} keys`, ms(quantile(jumps, 0.5)),
    ms(quantile(host.jumps, 0.5))],
  ['jump picture, 95th percentile', ms(quantile(jumps, 0.95)), ms(quantile(host.jumps, 0.95))],
  ['jump picture, slowest', ms(Math.max(...jumps)), ms(Math.max(...host.jumps))],
  ['pictures showing the frame the host shows', `${same} of ${frames.length}`,
    `${cut} other(s) where the host's look stopped at its budget (64 MiB, 1500 packets) and ` +
    'showed the best frame found so far'],
  ['bytes the page read for all of it', GiB(read) + ` (${(100 * read / size).toFixed(1)} %)`, ''],
];
console.log('| measure | kesmor.html (Chromium, ' + (mpeg2 ? 'libmpeg2 in WebAssembly' : 'WebCodecs') +
  ') | PC host (FFmpeg), same file and keys |');
console.log('| --- | --- | --- |');
for (const r of rows) console.log('| ' + r.join(' | ') + ' |');
console.log('\nTargets: first picture within 2 s, jump picture within 300 ms at the 95th ' +
  'percentile. ' + status.replace(/\s+/g, ' ').trim());
