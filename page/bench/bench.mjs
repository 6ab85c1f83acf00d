// The page's figures as a markdown table (page/bench/run.sh): the size of
// kesmor.html by part, 10 openings to the first screen, 100 clicks on the
// remote (Right, Left, Right, Left, close) each to its new screen.
import { readFileSync } from 'node:fs';
import path from 'node:path';

import { launchBrowser, openPage, pageBuild, pageHtml, repo } from '../test/support.mjs';

const KiB = (n) => (n / 1024).toFixed(0) + ' KiB';
const ms = (n) => n.toFixed(2) + ' ms';
function quantile(values, q) {
  const s = [...values].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.ceil(q * s.length) - 1)];
}

const page = readFileSync(pageHtml, 'utf8');
const wasmJs = readFileSync(path.join(pageBuild, 'wasm/kesmor_wasm.js'), 'utf8');
const embedded = /data:application\/octet-stream;base64,([A-Za-z0-9+/=]+)/.exec(wasmJs);
const wasmBytes = embedded ? Buffer.from(embedded[1], 'base64').length : 0;
const wasmBase64 = embedded ? embedded[1].length : 0;
const images = [...page.matchAll(/data:image\/png;base64,([A-Za-z0-9+/=]+)/g)];
const imageBytes = images.reduce((n, m) => n + m[1].length, 0);
const readStart = page.indexOf('<section id="part-read"');
const readEnd = page.indexOf('</section>', readStart);
const guide = readEnd - readStart;
const table = readFileSync(path.join(pageBuild, 'glyph_table.cpp'), 'utf8');
const coverage = (table.split('kCoverage[] = {')[1] || '').split(',').length - 1;
const size = Buffer.byteLength(page);
// The MPEG-2 decoder's script (libmpeg2 with its WebAssembly), where the page holds it.
const mpeg2 = readFileSync(path.join(pageBuild, 'mpeg2.txt'), 'utf8').trim() === 'built'
  ? Buffer.byteLength(readFileSync(path.join(pageBuild, 'wasm/mpeg2_wasm.js'), 'utf8')) : 0;

const browser = await launchBrowser();
const opened = [];
for (let i = 0; i < 10; i++) {
  const { page: p, context } = await openPage(browser);
  opened.push(await p.evaluate(() => window.kesmorFirstScreen));
  await context.close();
}
const { page: p, context } = await openPage(browser);
const keys = ['Right', 'Left', 'Right', 'Left', 'close'];
for (let i = 0; i < 100; i++) await p.click(`[data-key=${keys[i % keys.length]}]`);
const clicks = await p.evaluate(() => window.kesmorLatency);
await context.close();
await browser.close();

const rows = [
  ['kesmor.html, the whole page', KiB(size), '', 'target: at most 3 MiB (3072 KiB)'],
  ['of it the WebAssembly, as base64 in the script', KiB(wasmBase64), '',
    `${KiB(wasmBytes)} of WebAssembly; module, host, runner, checker, C++ library`],
  ['of it the glyph table, in the WebAssembly', KiB(coverage), '',
    'coverage bytes of the OSD font (255 codes) and the picture\'s big texts'],
  ['of it the rest of the WebAssembly script (emscripten\'s JavaScript)',
    KiB(Buffer.byteLength(wasmJs) - wasmBase64), '', ''],
  ['of it the guide, HTML', KiB(guide), '', `${images.length} pictures as data: URIs`],
  ['of it the guide\'s pictures, as base64', KiB(imageBytes), '', ''],
  ['of it the MPEG-2 decoder (libmpeg2), script with its WebAssembly', KiB(mpeg2), '',
    mpeg2 ? '' : 'not built: its source could not be had'],
  ['of it the page\'s own HTML, CSS and script',
    KiB(size - Buffer.byteLength(wasmJs) - mpeg2 - guide), '', ''],
];
console.log('| measure | median | 95th percentile | note |');
console.log('| --- | --- | --- | --- |');
for (const r of rows) console.log('| ' + r.join(' | ') + ' |');
console.log(`| opening the page to its first screen (10 openings, file://) | ${ms(quantile(opened, 0.5))}` +
  ` | ${ms(quantile(opened, 0.95))} | target: at most 1 s; from navigation start |`);
console.log(`| key click to new screen (100 clicks) | ${ms(quantile(clicks, 0.5))} | ` +
  `${ms(quantile(clicks, 0.95))} | target: 95th percentile under 16.7 ms; handler to canvas drawn |`);
void repo;
