// The server's memory while a page is used, printed as markdown table rows
// for BENCHMARKS.md: tap_web's resident set (time stopped) after the page
// has opened and after every 1000 of 5000 key presses clicked in headless
// Chromium, each press waited for until its new screen is painted; the
// growth per 1000 presses; and the time to fetch the scenario the presses
// made (a text answer of some 60 KB, asked for with brotli accepted).
//
//   node bench/memory.mjs <build folder> [presses]
import { readFileSync } from 'node:fs';
import { launchBrowser, startServer, openPage } from '../browser-tests/support.mjs';

const presses = Number(process.argv[3] || 5000); // a smaller count for a quick look
const every = 1000;
// Each press changes the screen: the search moves the picture's time code,
// and every fifth press closes the window.
const cycle = ['Right', 'Left', 'Right', 'Left', 'close'];

const server = await startServer();
const browser = await launchBrowser();
const rssKiB = () =>
  Number(readFileSync(`/proc/${server.pid}/status`, 'utf8').match(/VmRSS:\s+(\d+)/)[1]);

const page = await openPage(browser, server.url);
const samples = [[0, rssKiB()]];
for (let i = 0; i < presses; i++) {
  const seen = await page.evaluate(() => window.kesmorLatency.length);
  await page.click(`[data-key="${cycle[i % cycle.length]}"]`);
  await page.waitForFunction((n) => window.kesmorLatency.length > n, seen);
  if ((i + 1) % every === 0) samples.push([i + 1, rssKiB()]);
}

// The scenario of the presses, fetched as a browser would, brotli accepted.
const times = [];
let size = 0;
let coding = '';
for (let i = 0; i < 20; i++) {
  const t0 = performance.now();
  const r = await fetch(server.url + 'api/scenario', { headers: { 'Accept-Encoding': 'br, gzip' } });
  const body = await r.arrayBuffer();
  times.push(performance.now() - t0);
  size = body.byteLength;
  coding = r.headers.get('content-encoding') || 'none';
}
times.sort((a, b) => a - b);
await page.close();
await browser.close();
await server.stop();

const mib = (kib) => (kib / 1024).toFixed(1) + ' MiB';
console.log('| key presses from the page | server resident memory | growth since the last row |');
console.log('| --- | --- | --- |');
for (let k = 0; k < samples.length; k++) {
  const [n, kib] = samples[k];
  const growth = k === 0 ? 'page opened' : `${((kib - samples[k - 1][1]) / 1024).toFixed(2)} MiB`;
  console.log(`| ${n} | ${mib(kib)} | ${growth} |`);
}
const [first, last] = [samples[1], samples[samples.length - 1]];
const per1000 = (last[1] - first[1]) / ((last[0] - first[0]) / every) / 1024;
console.log(`| growth per 1000 presses, from ${first[0]} to ${last[0]} | ${per1000.toFixed(2)} MiB | |`);
console.log(`| the scenario of ${presses} presses fetched, brotli accepted (${(size / 1024).toFixed(0)} KiB, ` +
  `encoding: ${coding}) | ${times[times.length >> 1].toFixed(2)} ms median | 20 fetches |`);
