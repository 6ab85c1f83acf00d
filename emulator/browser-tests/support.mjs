// What the browser tests share: a tap_web of their own per test (time
// stopped, so that nothing moves unless a test says so), the system
// Chromium driven by playwright-core, and reading the page's screen pixels.
import { spawn, execFileSync } from 'node:child_process';
import { existsSync, mkdirSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
export const repo = path.resolve(here, '../..');
export const build = process.env.KESMOR_BUILD || path.join(repo, 'build/pc');
export const tapWeb = path.join(build, 'emulator/tap_web');
export const tapRun = path.join(build, 'runner/tap_run');
export const outDir = path.join(build, 'emulator/out');
mkdirSync(outDir, { recursive: true });

function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  if (existsSync('/usr/bin/chromium')) return '/usr/bin/chromium';
  return execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
}

export async function launchBrowser() {
  // As root Chromium runs only without its sandbox; playwright passes
  // --no-sandbox by itself in headless mode.
  const args = process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [];
  return chromium.launch({ executablePath: chromiumPath(), headless: true, args });
}

// Starts tap_web on a free port; resolves to { url, pid, stop }.
export function startServer(extra = []) {
  return new Promise((resolve, reject) => {
    const child = spawn(tapWeb, ['--port', '0', '--speed', '0', ...extra], {
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let out = '';
    let err = '';
    const timer = setTimeout(() => reject(new Error('tap_web did not start: ' + err)), 20000);
    child.stderr.on('data', (d) => { err += d; });
    child.stdout.on('data', (d) => {
      out += d;
      const m = out.match(/at (http:\/\/[0-9.]+:\d+\/)/);
      if (m) {
        clearTimeout(timer);
        resolve({
          url: m[1],
          pid: child.pid,
          stop: () => new Promise((done) => {
            child.once('exit', done);
            child.kill('SIGTERM');
          }),
        });
      }
    });
    child.once('exit', (code) => reject(new Error('tap_web exited ' + code + ': ' + err)));
  });
}

// Opens the page and waits until the first screen is shown.
export async function openPage(browser, url) {
  const page = await browser.newPage({ viewport: { width: 1120, height: 1200 } });
  await page.goto(url);
  await page.waitForFunction(() => Number(document.getElementById('screen').dataset.version) > 0);
  return page;
}

// Clicks a button and waits for the server's answer to it.
export async function click(page, selector) {
  const [answer] = await Promise.all([
    page.waitForResponse((r) => r.url().includes('/api/')),
    page.click(selector),
  ]);
  return answer;
}

export const key = (page, name) => click(page, `[data-key="${name}"]`);

// Waits until the text of selector (blanks folded) satisfies want, a string
// or a function; returns the text last seen either way.
export async function textOf(page, selector, want, ms = 5000) {
  const ok = typeof want === 'function' ? want : (t) => t === want;
  const end = Date.now() + ms;
  let text;
  for (;;) {
    text = ((await page.textContent(selector)) || '').replace(/\s+/g, ' ').trim();
    if (ok(text) || Date.now() > end) return text;
    await new Promise((r) => setTimeout(r, 20));
  }
}

// The RGBA bytes of an area of the shown screen, as the page's canvas
// holds them (drawn by the page or by its worker).
function rgba(page, x, y, w, h) {
  return page.evaluate(async ([ax, ay, aw, ah]) => {
    const px = await window.kesmorScreenPixels();
    const out = [];
    for (let row = ay; row < ay + ah; row++)
      out.push(...px.subarray((row * 720 + ax) * 4, (row * 720 + ax + aw) * 4));
    return out;
  }, [x, y, w, h]);
}

// The screen's pixel at x, y as [r, g, b].
export async function pixel(page, x, y) {
  return (await rgba(page, x, y, 1, 1)).slice(0, 3);
}

// A signature of an area of the shown screen.
export async function area(page, x, y, w, h) {
  return (await rgba(page, x, y, w, h)).join(',');
}

export async function waitScreen(page, version) {
  await page.waitForFunction(
    (v) => Number(document.getElementById('screen').dataset.version) > v, version);
}

export async function screenVersion(page) {
  return Number(await page.evaluate(() => document.getElementById('screen').dataset.version));
}

export async function statePosition(page) {
  return Number(await page.getAttribute('#marker', 'data-position'));
}

// The position once it is the one wanted, or the last one seen after ms.
export async function waitPosition(page, want, ms = 5000) {
  const end = Date.now() + ms;
  for (;;) {
    const at = await statePosition(page);
    if (at === want || Date.now() > end) return at;
    await new Promise((r) => setTimeout(r, 20));
  }
}
