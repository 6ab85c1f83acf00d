// The emulator's figures for BENCHMARKS.md, printed as markdown table rows:
// the time from a key click in the page to the new screen painted (100
// presses in headless Chromium), to its image loaded, the server's own share of it, the PNG
// encoding of one screen (bench_png) and the server's memory.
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
const page = await openPage(browser, server.url);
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
const clicks = (await page.evaluate(() => window.kesmorLatency)).sort((a, b) => a - b);
const loaded = (await page.evaluate(() => window.kesmorLoaded)).sort((a, b) => a - b);
serverMs.sort((a, b) => a - b);
const status = readFileSync(`/proc/${server.pid}/status`, 'utf8');
const kib = (field) => Number(status.match(new RegExp(field + ':\\s+(\\d+)'))[1]);
await page.close();
await browser.close();
await server.stop();

console.log('| measure | median | 95th percentile | note |');
console.log('| --- | --- | --- | --- |');
console.log(`| key click to new screen painted (${clicks.length} presses, headless Chromium) | ` +
  `${ms(quantile(clicks, 0.5))} | ${ms(quantile(clicks, 0.95))} | the animation frame after the image is on the page; target: 95th percentile at most 20 ms |`);
console.log(`| of it key click to the new image loaded | ` +
  `${ms(quantile(loaded, 0.5))} | ${ms(quantile(loaded, 0.95))} | the image's onload |`);
console.log(`| of it the server: request queued to screen published (${serverMs.length} presses) | ` +
  `${ms(quantile(serverMs, 0.5))} | ${ms(quantile(serverMs, 0.95))} | module, host, PNG encoding |`);
const png = execFileSync(path.join(build, 'emulator/bench_png'), { encoding: 'utf8' });
for (const line of png.trim().split('\n')) console.log(line.replace(/ \| ([0-9]+) KiB \|$/, ' | $1 KiB |'));
console.log(`| server memory after the presses (tap_web, resident) | ${Math.round(kib('VmRSS') / 1024)} MiB | ` +
  `${Math.round(kib('VmHWM') / 1024)} MiB at most | resident set now, and its peak |`);
