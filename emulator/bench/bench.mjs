// The emulator's figures for BENCHMARKS.md, printed as markdown table rows:
// the time from a key click in the page to the animation frame that paints
// the new screen (100 presses in headless Chromium), drawn in the page's
// worker on an OffscreenCanvas, beside its anchors of the same run: a
// canvas fed ready pixels by the click itself (nothing crosses a socket),
// the page drawing the changed parts itself (/?plain=1, as a browser
// without OffscreenCanvas does), and every screen sent whole as one PNG
// (/?plain=1&whole=1, as before the page got only the changed parts); the
// server's own share, the PNG encoding of one screen (bench_png) and the
// server's memory.
//
//   node bench/bench.mjs <build folder>
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { launchBrowser, startServer, openPage } from '../browser-tests/support.mjs';

const build = process.argv[2];
const presses = 100;
// Each press changes the screen: the search moves the picture's time code,
// and every fifth press closes the window.
const cycle = ['Right', 'Left', 'Right', 'Left', 'close'];

const quantile = (sorted, q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
const ms = (v) => v.toFixed(1) + ' ms';

const server = await startServer();
const browser = await launchBrowser();

// Click to painted for each press, and the server's own milliseconds.
async function measure(url) {
  const page = await openPage(browser, url);
  const serverMs = [];
  page.on('response', (r) => {
    const v = r.headers()['x-server-ms'];
    if (r.url().endsWith('/api/key') && v) serverMs.push(Number(v));
  });
  for (let i = 0; i < presses; i++) {
    const seen = await page.evaluate(() => window.kesmorLatency.length);
    await page.click(`[data-key="${cycle[i % cycle.length]}"]`);
    await page.waitForFunction((n) => window.kesmorLatency.length > n, seen);
  }
  const sorted = (name) => page.evaluate((n) => window[n], name).then((v) => v.sort((a, b) => a - b));
  const clicks = await sorted('kesmorLatency');
  const arrived = await sorted('kesmorArrived');
  const drawn = await sorted('kesmorDrawn');
  await page.close();
  return { clicks, arrived, drawn, serverMs: serverMs.sort((a, b) => a - b) };
}

// A canvas of the screen's size whose click handler draws pixels made
// beforehand, timed to the animation frame after it as the pages are.
async function readyPixels() {
  const page = await browser.newPage();
  await page.setContent('<canvas id="c" width="720" height="576"></canvas><button id="b">b</button>');
  await page.evaluate(() => {
    const g = document.getElementById('c').getContext('2d');
    const images = [0, 1].map((k) => {
      const image = new ImageData(720, 576);
      for (let i = 0; i < image.data.length; i += 4) image.data.set([k * 200, 40, 90, 255], i);
      return image;
    });
    window.kesmorLatency = [];
    let n = 0;
    document.getElementById('b').addEventListener('click', () => {
      const at = performance.now();
      g.putImageData(images[n++ % 2], 0, 0);
      requestAnimationFrame(() => window.kesmorLatency.push(performance.now() - at));
    });
  });
  for (let i = 0; i < presses; i++) {
    await page.click('#b');
    await page.waitForFunction((k) => window.kesmorLatency.length > k, i);
  }
  const clicks = (await page.evaluate(() => window.kesmorLatency)).sort((a, b) => a - b);
  await page.close();
  return clicks;
}

const ready = await readyPixels();
const anchor = await measure(server.url + '?plain=1&whole=1');
const plain = await measure(server.url + '?plain=1');
const changed = await measure(server.url);
const status = readFileSync(`/proc/${server.pid}/status`, 'utf8');
const kib = (field) => Number(status.match(new RegExp(field + ':\\s+(\\d+)'))[1]);
await browser.close();
await server.stop();

console.log('| measure | median | 95th percentile | note |');
console.log('| --- | --- | --- | --- |');
const row = (what, v, note) =>
  console.log(`| ${what} | ${ms(quantile(v, 0.5))} | ${ms(quantile(v, 0.95))} | ${note} |`);
const met = quantile(changed.clicks, 0.95) <= 10 ? 'met' : 'not met';
row(`key click to new screen painted, drawn in a worker on an OffscreenCanvas (${changed.clicks.length} ` +
  'presses, headless Chromium)', changed.clicks, `target: 95th percentile at most 10 ms: ${met}`);
row(`anchor, same run: a canvas fed ready pixels, click to painted (${ready.length} clicks)`, ready,
  'no socket, no decoding: the frame alone');
row(`anchor, same run: the page drawing the changed parts itself (${plain.clicks.length} presses)`,
  plain.clicks, 'the fallback without OffscreenCanvas');
row(`anchor, same run: every screen whole as one PNG, drawn by the page (${anchor.clicks.length} presses)`,
  anchor.clicks, 'the path before the changed parts');
row('of it: click to the changed parts arrived in the worker', changed.arrived,
  'request, server, events connection');
row('of it: click to the changed parts drawn into the OffscreenCanvas', changed.drawn,
  'then the wait for the next frame');
row('the page drawing: click to the changed parts arrived in the page', plain.arrived,
  'held for the frame after the input');
row('anchor: click to the whole PNG arrived, and drawn', anchor.arrived,
  `drawn: ${ms(quantile(anchor.drawn, 0.5))} median, ${ms(quantile(anchor.drawn, 0.95))} p95`);
row(`of it the server: request queued to screen published (${changed.serverMs.length} presses)`,
  changed.serverMs, 'module, host, composing the screen');
const png = execFileSync(path.join(build, 'emulator/bench_png'), { encoding: 'utf8' });
for (const line of png.trim().split('\n')) console.log(line.replace(/ \| ([0-9]+) KiB \|$/, ' | $1 KiB |'));
console.log(`| server memory after the presses (tap_web, resident) | ${Math.round(kib('VmRSS') / 1024)} MiB | ` +
  `${Math.round(kib('VmHWM') / 1024)} MiB at most | resident set now, and its peak |`);
