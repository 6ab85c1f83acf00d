// kesmor.html as an owner meets it: opened from the unpacked bundle, at a
// desktop's width and a phone's. KESMOR_BUNDLE names a bundle (its folder,
// its .tar.gz or its .zip: scripts/release gives its zip); without it the
// page of page/build.sh is put alone in a folder laid out as the bundle's,
// which shows that the page needs no other file.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync }
  from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { kesmorIni, launchBrowser, pageHtml, repo } from './support.mjs';

const version = /project\(kesmor VERSION (\S+)/.exec(
  readFileSync(path.join(repo, 'CMakeLists.txt'), 'utf8'))[1];
let browser;
let scratch;
let bundlePage;

function unpackedPage() {
  const given = process.env.KESMOR_BUNDLE;
  const top = path.join(scratch, 'bundle');
  mkdirSync(top);
  if (!given) {
    mkdirSync(path.join(top, 'kesmor-' + version));
    copyFileSync(pageHtml, path.join(top, 'kesmor-' + version, 'kesmor.html'));
  } else if (given.endsWith('.zip')) {
    execFileSync('cmake', ['-E', 'tar', 'xf', path.resolve(given)], { cwd: top });
  } else if (given.endsWith('.tar.gz')) {
    execFileSync('tar', ['xzf', path.resolve(given)], { cwd: top });
  } else {
    return path.join(path.resolve(given), 'kesmor.html');
  }
  return path.join(top, 'kesmor-' + version, 'kesmor.html');
}

before(async () => {
  browser = await launchBrowser();
  scratch = mkdtempSync(path.join(os.tmpdir(), 'kesmor-owner-'));
  bundlePage = unpackedPage();
  assert.ok(existsSync(bundlePage), bundlePage);
});
after(async () => {
  await browser.close();
  rmSync(scratch, { recursive: true, force: true });
});

// The page by its file:// address, the network refused, time standing
// still; a fresh browser profile unless a context is given.
async function open(width, { context, init } = {}) {
  const own = context || await browser.newContext({ viewport: { width, height: 800 },
    acceptDownloads: true });
  if (init) await own.addInitScript(init);
  await own.route('**', (route) => route.request().url().startsWith('file:') ? route.continue()
    : route.abort());
  const page = await own.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto('file://' + bundlePage + '#stopped');
  await page.waitForSelector('body[data-ready=true]', { timeout: 20000 });
  return { page, context: own, errors };
}

// kesmor-ini set on a file of that name holding bytes: the file it leaves.
function pcSet(name, bytes, assignments) {
  const dir = mkdtempSync(path.join(scratch, 'set-'));
  writeFileSync(path.join(dir, name), bytes);
  const r = spawnSync(kesmorIni, ['set', name, ...assignments], { cwd: dir, encoding: 'utf8' });
  assert.equal(r.status, 0, r.stderr);
  return readFileSync(path.join(dir, name));
}

async function openFile(page, name, bytes) {
  await page.click('#tab-check');
  await page.setInputFiles('#file', { name, mimeType: 'text/plain', buffer: bytes });
}

// The guide's "Values" cell of a setting: "0 Ignore, 1 On Window, ...".
function guideValues(key) {
  const row = readFileSync(path.join(repo, 'docs/manual.md'), 'utf8').split('\n')
    .find((l) => l.includes('| `' + key + '` |'));
  return row.split('|').map((c) => c.trim())[4].split(', ');
}

for (const width of [1366, 390]) {
  describe(`kesmor.html of the bundle at ${width} px`, () => {
    test('no @MARK@ is left anywhere, and the guide names the version', async () => {
      const { page, context, errors } = await open(width);
      const html = await page.content();
      assert.deepEqual(html.match(/@[A-Z][A-Z_]*@/g), null);
      await page.click('#tab-read');
      assert.equal(await page.textContent('#part-read h1'), `kesmor v${version} — user guide`);
      assert.match(await page.textContent('#part-read'), new RegExp(`kesmor-${version}\\.zip`));
      assert.match(await page.textContent('h1 .built'), /^page built \d{1,2} [A-Z][a-z]+ \d{4}, /);
      assert.deepEqual(errors, []);
      await context.close();
    });

    test('a file that is no settings text is refused: no save, no download', async () => {
      const { page, context } = await open(width);
      const cases = [
        ['ls', readFileSync('/bin/ls'), /not read as a settings file: a binary file/],
        ['notepad.ini', Buffer.from('\ufefftimeout=45\r\n', 'utf16le'), /Unicode \(UTF-16\)/],
        ['huge.ini', Buffer.alloc(1024 * 1024 + 1, 'a'), /far too large/],
      ];
      for (const [name, bytes, why] of cases) {
        await openFile(page, name, bytes);
        await page.waitForFunction((n) => document.getElementById('message').textContent
          .startsWith(n + ' '), name);
        assert.ok(await page.isDisabled('#save'), name);
        assert.match(await page.textContent('#message'), why, name);
        assert.match(await page.textContent('#message'), /Open the kesmor\.ini from|save it as/);
        assert.ok(await page.isDisabled('#download'), name);
        assert.equal(await page.locator('#settings-table tbody tr').count(), 0, name);
        let downloads = 0;
        page.on('download', () => downloads++);
        await page.click('#download', { force: true });
        await page.evaluate(() => document.getElementById('settings-form').requestSubmit());
        assert.equal(downloads, 0, name);
        // The module in Try goes on with the file it had.
        await page.click('#tab-try');
        await page.click('[data-key=Right]');
        assert.equal(await page.textContent('#window-rows'),
          'last: +3:00  next: 1:30  place: +3:00', name);
        await page.click('[data-key=close]');
      }
      // A settings file opened next is taken again.
      await openFile(page, 'kesmor.ini', Buffer.from('timeout=45\r\n'));
      await page.waitForFunction(() => !document.getElementById('save').disabled);
      assert.equal(await page.inputValue('input[name=timeout]'), '45');
      await context.close();
    });

    test('choices are shown by name beside their number', async () => {
      const { page, context } = await open(width);
      await page.click('#tab-check');
      for (const key of ['remote_type', 'skipmode', 'initlr', 'initupdn', 'initcolfn']) {
        const options = await page.$$eval(`select[name=${key}] option`,
          (o) => o.map((x) => x.textContent));
        assert.deepEqual(options, guideValues(key), key);
      }
      assert.equal(await page.$eval('select[name=initlr]',
        (s) => s.selectedOptions[0].textContent), '2 On Always');
      await context.close();
    });

    test('a change made in Try\'s settings menu shows in Check', async () => {
      const { page, context } = await open(width);
      await page.click('#tab-check');
      assert.match(await page.textContent('#file-name'), /every setting at its default/);
      await page.click('#tab-try');
      await page.click('[data-command="2"]'); // the menu, cursor on its first entry
      await page.click('[data-key=Down]');
      await page.click('[data-key=Down]');
      await page.click('[data-key=Right]'); // Left/Right keys jump 3:00 -> 3:05
      await page.click('[data-key=close]'); // the menu saves
      await page.click('#tab-check');
      assert.equal(await page.inputValue('input[name=default_jump]'), '185');
      assert.match(await page.textContent('#file-name'), /settings menu in Try/);
      assert.match(await page.textContent('#report'), /default_jump=185/);
      await context.close();
    });

    test('a reload keeps the changes', async () => {
      const first = await open(width);
      await openFile(first.page, 'mine.ini', Buffer.from('; mine\r\ntimeout=20\r\n'));
      await first.page.waitForFunction(() => /timeout=20/.test(
        document.getElementById('report').textContent));
      await first.page.fill('input[name=timeout]', '45');
      await first.page.selectOption('select[name=skipmode]', '1');
      const [download] = await Promise.all([first.page.waitForEvent('download'),
        first.page.click('#save')]);
      assert.equal(download.suggestedFilename(), 'mine.ini');
      assert.match(await first.page.textContent('#set-result'), /mine\.ini written\./);
      await first.page.reload();
      await first.page.waitForSelector('body[data-ready=true]', { timeout: 20000 });
      await first.page.click('#tab-check');
      assert.equal(await first.page.inputValue('input[name=timeout]'), '45');
      assert.equal(await first.page.inputValue('select[name=skipmode]'), '1');
      assert.match(await first.page.textContent('#file-name'),
        /Checked: mine\.ini .*saved here in Check.*Kept from your last visit/);
      // The module of Try starts with it: Fixed mode leaves no window after Right.
      await first.page.click('#tab-try');
      await first.page.click('[data-key=Right]');
      assert.equal(await first.page.textContent('#window-rows'), '—');
      await first.context.close();
    });

    test('where the browser keeps nothing, leaving with a change asks first', async () => {
      const blocked = () => Object.defineProperty(window, 'localStorage', {
        get() { throw new DOMException('denied', 'SecurityError'); } });
      const { page, context } = await open(width, { init: blocked });
      const asked = [];
      page.on('dialog', (d) => { asked.push(d.type()); d.dismiss(); });
      await page.click('#tab-try');
      await page.click('[data-command="2"]');
      await page.click('[data-key=Right]'); // Remote/model type 71XX -> 24XX
      await page.click('[data-key=close]'); // the menu saves; nothing is downloaded
      await page.click('#tab-check');
      assert.match(await page.textContent('#file-name'),
        /settings menu in Try.*keeps nothing for this page/);
      await page.close({ runBeforeUnload: true });
      const deadline = Date.now() + 20000;
      while (!asked.length && Date.now() < deadline) await new Promise((r) => setTimeout(r, 50));
      assert.deepEqual(asked, ['beforeunload']);
      await context.close();
    });

    test('the first-step hint stays until the first key', async () => {
      for (const press of [(p) => p.keyboard.press('ArrowRight'),
        (p) => p.click('[data-key=Right]')]) {
        const { page, context } = await open(width);
        assert.ok(await page.isVisible('#first-step'));
        assert.match(await page.textContent('#first-step'), /Press → \(Right\)/);
        await page.keyboard.press('Tab'); // moving the focus is no key of the remote
        assert.ok(await page.isVisible('#first-step'));
        await press(page);
        assert.ok(!await page.isVisible('#first-step'));
        assert.equal(await page.textContent('#window-rows'),
          'last: +3:00  next: 1:30  place: +3:00');
        await context.close();
      }
    });
  });
}

// The Check part's save is, byte for byte, what kesmor-ini set writes for
// the same change, whatever the file holds.
describe('kesmor.html saves as kesmor-ini set', () => {
  const files = [
    ['UTF-8', Buffer.from('; Einstellungen für den Empfänger\r\ntimeout=20\r\n')],
    ['a Latin-1 byte', Buffer.concat([Buffer.from('; f'), Buffer.from([0xfc]),
      Buffer.from('r mich\r\nkey_up=60\r\n')])],
    ['a NUL byte', Buffer.from('; mine\r\ntimeout=20\r\nkey_up=60\r\n\0 rest\r\n' +
      '; after the NUL\r\n')],
    ['a lone CR', Buffer.from('timeout=20\rkey_up=60\r\nskipmode=0\r\n')],
    ['CRLF lines, the last without', Buffer.from('timeout=20\r\nkey_up=60')],
    ['LF lines', Buffer.from('timeout=20\nkey_up=60\n')],
  ];
  for (const [what, bytes] of files) {
    test(what, async () => {
      const { page, context } = await open(1366);
      await openFile(page, 'mine.ini', bytes);
      await page.waitForFunction(() => /mine\.ini:/.test(
        document.getElementById('report').textContent));
      await page.fill('input[name=timeout]', '45');
      await page.selectOption('select[name=skipmode]', '1');
      const [download] = await Promise.all([page.waitForEvent('download'), page.click('#save')]);
      const saved = readFileSync(await download.path());
      // The page hands its changes over in the order of its table (the menu's).
      assert.deepEqual(saved, pcSet('mine.ini', bytes, ['skipmode=1', 'timeout=45']));
      assert.notDeepEqual(saved, bytes);
      await context.close();
    });
  }
});

// Every element's text stays inside its box at 390 px, in each part: an
// element that does not scroll must not be wider inside than its box, and
// nothing may reach out of the window.
describe('kesmor.html at 390 px', () => {
  test('no text overflows its box', async () => {
    const { page, context } = await open(390);
    await openFile(page, 'mixed.ini', Buffer.from('; my kesmor settings\r\ntimeout = 45\r\n' +
      'key_f1=-90 ; a minute and a half back\r\n# initlr=1\r\ninitcolfn=Fixed\r\nclosetme=10\r\n'));
    await page.waitForFunction(() => /closetme/.test(document.getElementById('report').textContent));
    const spills = [];
    for (const part of ['try', 'check', 'read']) {
      await page.click('#tab-' + part);
      if (part === 'try') await page.click('#part-try summary');
      spills.push(...await page.evaluate((name) => {
        const out = [];
        const scrolls = (el) => ['auto', 'scroll', 'hidden'].includes(getComputedStyle(el).overflowX);
        const within = (el) => { // inside a box that scrolls sideways
          for (let p = el.parentElement; p; p = p.parentElement) if (scrolls(p)) return true;
          return false;
        };
        for (const el of document.querySelectorAll('body *')) {
          const box = el.getBoundingClientRect();
          const style = getComputedStyle(el);
          if (!box.width || style.display === 'inline' || ['INPUT', 'SELECT', 'TEXTAREA', 'OPTION',
            'CANVAS', 'IMG', 'SCRIPT', 'STYLE'].includes(el.tagName)) continue;
          const what = name + ': ' + el.tagName.toLowerCase() + (el.id ? '#' + el.id : '') +
            (el.className && typeof el.className === 'string' ? '.' + el.className : '') + ' "' +
            el.textContent.trim().slice(0, 40) + '"';
          if (!scrolls(el) && el.scrollWidth > el.clientWidth + 1)
            out.push(what + ` is ${el.scrollWidth} px inside a box of ${el.clientWidth}`);
          if (!within(el) && box.right > window.innerWidth + 1)
            out.push(what + ` reaches ${Math.round(box.right)} px`);
        }
        if (document.documentElement.scrollWidth > window.innerWidth)
          out.push(name + ': the page is ' + document.documentElement.scrollWidth + ' px wide');
        return out;
      }, part));
    }
    assert.deepEqual(spills, []);
    await context.close();
  });
});
