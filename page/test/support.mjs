// What the page's tests share: the builds (tap_run and kesmor-ini of the pc
// preset, the page's WebAssembly and kesmor.html of page/build.sh), a
// fresh WebAssembly receiver per use, PNG pixels, and the system Chromium
// driven by playwright-core.
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { after, before } from 'node:test';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';

const here = path.dirname(fileURLToPath(import.meta.url));
export const repo = path.resolve(here, '../..');
export const build = process.env.KESMOR_BUILD || path.join(repo, 'build/pc');
export const tapRun = path.join(build, 'runner/tap_run');
export const kesmorIni = path.join(build, 'checker/kesmor-ini');
export const pageBuild = process.env.KESMOR_PAGE_BUILD || path.join(repo, 'build/page');
export const pageHtml = process.env.KESMOR_PAGE || path.join(pageBuild, 'kesmor.html');
const wasmScript = path.join(pageBuild, 'wasm/kesmor_wasm.js');

const require = createRequire(import.meta.url);

// A fresh WebAssembly receiver: the module loaded, screenshots into /out.
export async function freshWasm() {
  const KesmorWasm = require(wasmScript);
  const m = await KesmorWasm({ print: () => {}, printErr: () => {} });
  const error = m.ccall('page_load', 'string', ['string'], ['/out']);
  if (error) throw new Error('the page could not load the module: ' + error);
  return m;
}

// The scenarios of scenarios/ (the bad ones too) that play no video file.
export function scenarios() {
  const found = [];
  for (const dir of ['scenarios', 'scenarios/bad']) {
    for (const name of readdirSync(path.join(repo, dir)).sort()) {
      if (!name.endsWith('.scn')) continue;
      const file = path.join(repo, dir, name);
      const text = readFileSync(file, 'utf8');
      if (!/^\s*play\s+file\b/m.test(text)) found.push({ name: dir + '/' + name, file, text });
    }
  }
  return found;
}

// The scenario with a screenshot after every step, so that every screen
// the viewer saw is compared.
export function withScreenshots(text) {
  let n = 0;
  return text.split('\n').map((line) => {
    const bare = line.replace(/#.*/, '').trim();
    return bare ? line + '\nscreenshot step' + String(++n).padStart(3, '0') : line;
  }).join('\n');
}

// The lines of tap_run's trace that tell what happened, with the module's
// path and build time (which differ between the builds) taken out.
export function traceOf(stdout) {
  const lines = stdout.split('\n');
  const end = lines.indexOf('screenshots:');
  return lines.slice(0, end < 0 ? lines.length : end)
    .filter((l) => !/: (passed|FAILED|bad scenario)$/.test(l) && l !== '')
    .map((l) => l.replace(/^module .*?: (".*"), built ".*?", (id .*)$/, 'module: $1, $2')
      .replace(/screenshot \S*\/(step\d+\.png)$/, 'screenshot $1'));
}

export function runTapRun(file, out) {
  const r = spawnSync(tapRun, ['--out', out, file], { encoding: 'utf8' });
  return { code: r.status, trace: traceOf(r.stdout), message: r.stderr.trim() };
}

// One scenario in a fresh WebAssembly receiver: its outcome, trace and
// the PNG files of its screenshots by name.
export async function runWasm(name, text) {
  const m = await freshWasm();
  const code = m.ccall('page_run', 'number', ['string', 'string'], [name, text]);
  const message = code ? m.ccall('page_message', 'string', [], []) : '';
  const trace = traceOf(m.ccall('page_take_trace', 'string', [], []));
  const shots = {};
  if (m.FS.analyzePath('/out').exists)
    for (const f of m.FS.readdir('/out')) if (f.endsWith('.png')) shots[f] = m.FS.readFile('/out/' + f);
  return { code, message, trace, shots };
}

// The RGB pixels of an 8-bit RGB PNG, any filter; { width, height, rgb }.
export function pngPixels(bytes) {
  const buf = Buffer.from(bytes);
  let at = 8;
  let width = 0;
  let height = 0;
  const idat = [];
  while (at < buf.length) {
    const len = buf.readUInt32BE(at);
    const type = buf.toString('latin1', at + 4, at + 8);
    const data = buf.subarray(at + 8, at + 8 + len);
    if (type === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      if (data[8] !== 8 || data[9] !== 2) throw new Error('not an 8-bit RGB PNG');
    } else if (type === 'IDAT') idat.push(data);
    at += 12 + len;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * 3;
  const rgb = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const a = x >= 3 ? rgb[y * stride + x - 3] : 0;
      const b = y > 0 ? rgb[(y - 1) * stride + x] : 0;
      const c = x >= 3 && y > 0 ? rgb[(y - 1) * stride + x - 3] : 0;
      let v = line[x];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a);
        const pb = Math.abs(p - b);
        const pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      rgb[y * stride + x] = v & 255;
    }
  }
  return { width, height, rgb };
}

// Where two images first differ, or null when every pixel is equal.
export function firstDifference(one, two) {
  if (one.width !== two.width || one.height !== two.height)
    return `${one.width}x${one.height} against ${two.width}x${two.height}`;
  for (let i = 0; i < one.rgb.length; i += 3)
    if (one.rgb[i] !== two.rgb[i] || one.rgb[i + 1] !== two.rgb[i + 1] ||
        one.rgb[i + 2] !== two.rgb[i + 2]) {
      const px = i / 3;
      return `pixel (${px % one.width}, ${Math.floor(px / one.width)}): ` +
        `${[...one.rgb.subarray(i, i + 3)]} against ${[...two.rgb.subarray(i, i + 3)]}`;
    }
  return null;
}

export function kesmorIniRun(args) {
  const r = spawnSync(kesmorIni, args, { encoding: 'utf8' });
  return { code: r.status, stdout: r.stdout, stderr: r.stderr };
}

function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  if (existsSync('/usr/bin/chromium')) return '/usr/bin/chromium';
  return execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
}

// A browser and a scratch folder shared by the tests of one file, from
// its before() to its after(): shared.browser, shared.scratch.
export function browserAndScratch(prefix) {
  const shared = {};
  before(async () => {
    shared.browser = await launchBrowser();
    shared.scratch = mkdtempSync(path.join(os.tmpdir(), prefix));
  });
  after(async () => {
    await shared.browser.close();
    rmSync(shared.scratch, { recursive: true, force: true });
  });
  return shared;
}

export async function launchBrowser() {
  const { chromium } = await import('playwright-core');
  // As root Chromium runs only without its sandbox.
  const args = process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [];
  return chromium.launch({ executablePath: chromiumPath(), headless: true, args });
}

// Opens kesmor.html by its file:// address with every request that is not
// for a file refused; resolves to { page, refused } (the addresses asked
// for and refused).
export async function openPage(browser, hash = '#stopped') {
  const context = await browser.newContext({ viewport: { width: 1366, height: 768 },
    acceptDownloads: true });
  const refused = [];
  await context.route('**', (route) => {
    const url = route.request().url();
    if (url.startsWith('file:')) return route.continue();
    refused.push(url);
    return route.abort();
  });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto('file://' + pageHtml + hash);
  await page.waitForSelector('body[data-ready=true]', { timeout: 20000 });
  return { page, refused, errors, context };
}
