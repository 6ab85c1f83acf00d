// The emulator's figures for BENCHMARKS.md, printed as markdown table rows:
// the time from a key click in the page to the animation frame that paints
// the new screen (100 presses in headless Chromium), beside its anchor of
// the same run: the same presses with every screen sent whole as one PNG
// (/?whole=1, as before the page got only the changed parts); the server's
// own share, the PNG encoding of one screen (bench_png) and the server's
// memory.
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

const anchor = await measure(server.url + '?whole=1');
const changed = await measure(server.url);
const status = readFileSync(`/proc/${server.pid}/status`, 'utf8');
const kib = (field) => Number(status.match(new RegExp(field + ':\\s+(\\d+)'))[1]);
await browser.close();
await server.stop();

console.log('| measure | median | 95th percentile | note |');
console.log('| --- | --- | --- | --- |');
const row = (what, v, note) =>
  console.log(`| ${what} | ${ms(quantile(v, 0.5))} | ${ms(quantile(v, 0.95))} | ${note} |`);
const met = quantile(changed.clicks, 0.95) <= 20 ? 'met' : 'not met';
row(`key click to new screen painted, changed parts only (${changed.clicks.length} presses, ` +
  'headless Chromium)', changed.clicks, `target: 95th percentile at most 20 ms: ${met}`);
row(`anchor, same run: key click to new screen painted, every screen whole as one PNG ` +
  `(${anchor.clicks.length} presses)`, anchor.clicks, 'the path before the changed parts');
row('of it: click to the changed parts arrived in the page', changed.arrived,
  'request, server, events connection');
row('of it: click to the changed parts drawn into the canvas', changed.drawn,
  'then the wait for the next frame');
row('anchor: click to the whole PNG arrived, and drawn', anchor.arrived,
  `drawn: ${ms(quantile(anchor.drawn, 0.5))} median, ${ms(quantile(anchor.drawn, 0.95))} p95`);
row(`of it the server: request queued to screen published (${changed.serverMs.length} presses)`,
  changed.serverMs, 'module, host, composing the screen');
const png = execFileSync(path.join(build, 'emulator/bench_png'), { encoding: 'utf8' });
for (const line of png.trim().split('\n')) console.log(line.replace(/ \| ([0-9]+) KiB \|$/, ' | $1 KiB |'));
console.log(`| server memory after the presses (tap_web, resident) | ${Math.round(kib('VmRSS') / 1024)} MiB | ` +
  `${Math.round(kib('VmHWM') / 1024)} MiB at most | resident set now, and its peak |`);
