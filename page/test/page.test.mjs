// kesmor.html in the system Chromium, opened by its file:// address with
// every request for anything but a file refused: it plays, jumps, undoes
// and draws what tap_run draws; it explains a settings file as kesmor-ini
// does and downloads the file kesmor-ini set writes; it shows the guide's
// key table.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';
import { spawnSync } from 'node:child_process';

import { firstDifference, kesmorIni, browserAndScratch, openPage, pngPixels, repo, runTapRun }
  from './support.mjs';

const shared = browserAndScratch('kesmor-page-');

// The canvas as RGB pixels, like a PNG read by pngPixels.
async function canvasPixels(page) {
  const data = await page.evaluate(() => {
    const c = document.getElementById('screen');
    const px = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let s = '';
    for (let i = 0; i < px.length; i += 4) s += String.fromCharCode(px[i], px[i + 1], px[i + 2]);
    return btoa(s);
  });
  return { width: 720, height: 576, rgb: Buffer.from(data, 'base64') };
}

// The screens tap_run shows for the steps given, as screenshots by name.
function tapRunScreens(name, steps) {
  const dir = mkdtempSync(path.join(shared.scratch, name + '-'));
  const file = path.join(dir, name + '.scn');
  writeFileSync(file, steps.join('\n') + '\n');
  const run = runTapRun(file, dir);
  assert.equal(run.code, 0, run.message);
  return (shot) => pngPixels(readFileSync(path.join(dir, shot + '.png')));
}

// The page's session so far, exported as a scenario, replayed by tap_run
// with a screenshot at its end: the screen tap_run shows for the steps the
// page took.
async function tapRunOfExport(page, name) {
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#export')]);
  const text = readFileSync(await download.path(), 'utf8');
  return tapRunScreens(name, [text, 'screenshot end'])('end');
}

// kesmor-ini run in a folder of its own holding a file of that name (the
// owner's) with bytes.
function kesmorIniOn(bytes, args, name = 'kesmor.ini') {
  const dir = mkdtempSync(path.join(shared.scratch, 'ini-'));
  writeFileSync(path.join(dir, name), bytes);
  const r = spawnSync(kesmorIni, args, { cwd: dir, encoding: 'utf8' });
  return { ...r, file: () => readFileSync(path.join(dir, name)) };
}

const opened = 'kesmor (copy).ini';

const misspelt = Buffer.from('; my settings\r\ntimout=45\r\ndefault_jump=120\rkey_up=60\r\n' +
  'timeout=20\r\n');

describe('kesmor.html from file://', () => {
  test('opens with nothing asked of the network and a recording playing', async () => {
    const { page, refused, errors, context } = await openPage(shared.browser);
    assert.deepEqual(refused, []);
    assert.deepEqual(errors, []);
    assert.match(await page.textContent('#clock'), /^00:10:05 of 01:00:00/);
    await context.close();
  });

  test('Try: Right shows the jump window as tap_run draws it, undo takes it away', async () => {
    const { page, refused, context } = await openPage(shared.browser);
    const screen = tapRunScreens('try', ['play recording 60:00 360000 at 60500', 'start',
      'screenshot opened', 'key Right', 'screenshot right', 'key undo', 'screenshot undone',
      'key undo', 'screenshot closed']);
    assert.equal(firstDifference(await canvasPixels(page), screen('opened')), null);
    await page.click('[data-key=Right]');
    assert.equal(await page.textContent('#window-rows'), 'last: +3:00  next: 1:30  place: +3:00');
    assert.equal(firstDifference(await canvasPixels(page), screen('right')), null);
    await page.click('[data-key=undo]'); // back where the search began
    assert.equal(await page.textContent('#window-rows'), 'last: 0:00  next: 3:00  place: 0:00');
    assert.equal(firstDifference(await canvasPixels(page), screen('undone')), null);
    await page.click('[data-key=undo]'); // nothing left to take back: the window goes
    assert.equal(await page.textContent('#window-rows'), '—');
    assert.equal(firstDifference(await canvasPixels(page), screen('closed')), null);
    assert.notEqual(firstDifference(screen('opened'), screen('right')), null,
      'the window changes the screen');
    await page.keyboard.press('ArrowRight'); // the keyboard works as the remote
    assert.equal(await page.textContent('#window-rows'), 'last: +3:00  next: 1:30  place: +3:00');
    assert.deepEqual(refused, []);
    await context.close();
  });

  test('Try: a setting changed in Check changes the next jump', async () => {
    const { page, context } = await openPage(shared.browser);
    await page.click('#tab-check');
    await page.fill('input[name=default_jump]', '120');
    await Promise.all([page.waitForEvent('download'), page.click('#save')]);
    await page.click('#tab-try');
    assert.match(await page.textContent('#clock'), /^00:10:05 /);
    await page.click('[data-key=Right]');
    assert.equal(await page.textContent('#window-rows'), 'last: +2:00  next: 1:00  place: +2:00');
    assert.equal(firstDifference(await canvasPixels(page), await tapRunOfExport(page, 'set')),
      null);
    await context.close();
  });

  test('Try: the receiver\'s controls play a growing recording, pause, open the menu', async () => {
    const { page, context } = await openPage(shared.browser);
    await page.click('#play-growing');
    assert.match(await page.textContent('#clock'), /^00:10:05 of 01:00:00 recorded$/);
    await page.click('#pause');
    assert.equal(await page.textContent('#pause'), 'play');
    await page.click('[data-command="2"]');
    assert.equal(await page.textContent('#shown'), 'menu');
    assert.match(await page.textContent('#window-rows'), /^menu, cursor on "Remote\/model type"/);
    await context.close();
  });

  test('Check: a file dropped on the page is checked', async () => {
    const { page, context } = await openPage(shared.browser);
    await page.click('#tab-check');
    const drop = await page.evaluateHandle((text) => {
      const d = new DataTransfer();
      d.items.add(new File([text], 'dropped.ini', { type: 'text/plain' }));
      return d;
    }, 'timeout=45\r\n');
    await page.dispatchEvent('#drop', 'drop', { dataTransfer: drop });
    await page.waitForFunction(() => /timeout=45/.test(document.getElementById('report').textContent));
    assert.equal(await page.inputValue('input[name=timeout]'), '45');
    assert.match(await page.textContent('#file-name'), /dropped\.ini/);
    await context.close();
  });

  test('Check: explains a misspelt key and a lone CR as kesmor-ini check does', async () => {
    const { page, refused, context } = await openPage(shared.browser);
    await page.click('#tab-check');
    await page.setInputFiles('#file', { name: opened, mimeType: 'text/plain',
      buffer: misspelt });
    await page.waitForFunction(() => /timout/.test(document.getElementById('report').textContent));
    const pc = kesmorIniOn(misspelt, ['check', opened], opened);
    assert.equal(pc.status, 1, 'the PC checker warns');
    assert.equal(await page.textContent('#report'), pc.stdout);
    const table = await page.$$eval('#settings-table tbody tr', (rows) =>
      rows.map((r) => [r.cells[1].textContent, r.querySelector('input, select').value]));
    const json = JSON.parse(kesmorIniOn(misspelt, ['check', '--json', opened], opened).stdout);
    assert.deepEqual(table, json.settings.map((s) => [s.key, String(s.value)]));
    assert.deepEqual(refused, []);
    await context.close();
  });

  test('Check: a change downloads the file kesmor-ini set writes', async () => {
    const { page, context } = await openPage(shared.browser);
    await page.click('#tab-check');
    await page.setInputFiles('#file', { name: opened, mimeType: 'text/plain',
      buffer: misspelt });
    await page.waitForFunction(() => /timout/.test(document.getElementById('report').textContent));
    await page.fill('input[name=timeout]', '45');
    await page.selectOption('select[name=initcolfn]', { label: '3 Fixed' });
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#save')]);
    assert.equal(download.suggestedFilename(), opened, 'saved under the name the page reports');
    const saved = readFileSync(await download.path());
    const pc = kesmorIniOn(misspelt, ['set', opened, 'timeout=45', 'initcolfn=Fixed'], opened);
    assert.equal(pc.status, 0, pc.stderr);
    assert.deepEqual(saved, pc.file());
    assert.notDeepEqual(saved, misspelt);
    assert.equal(await page.textContent('#set-result'), pc.stdout);
    await context.close();
  });

  test('Check: a new file from the defaults is kesmor-ini example', async () => {
    const { page, context } = await openPage(shared.browser);
    await page.click('#tab-check');
    await page.click('#new-file');
    const [download] = await Promise.all([page.waitForEvent('download'),
      page.click('#download')]);
    const example = spawnSync(kesmorIni, ['example']).stdout;
    assert.deepEqual(readFileSync(await download.path()), example);
    await context.close();
  });

  test('Read: the guide with its key table', async () => {
    const { page, context } = await openPage(shared.browser);
    await page.click('#tab-read');
    const manual = readFileSync(path.join(repo, 'docs/manual.md'), 'utf8').split('\n');
    const head = manual.findIndex((l) => l.startsWith('| Key | Code |'));
    assert.ok(head > 0, 'the guide has its key table');
    const want = [];
    for (let i = head; manual[i].startsWith('|'); i++) {
      if (i === head + 1) continue; // the rule under the head
      want.push(manual[i].slice(1, -1).split('|').map((c) => c.trim().replace(/`/g, '')));
    }
    const shown = await page.$$eval('#part-read table', (tables) => {
      const t = tables.find((x) => x.rows[0].cells[0].textContent === 'Key');
      return t ? [...t.rows].map((r) => [...r.cells].map((c) => c.textContent)) : null;
    });
    assert.deepEqual(shown, want);
    assert.ok(await page.isVisible('#part-read table'), 'the table is on the screen');
    const pictures = await page.$$eval('#part-read img', (imgs) =>
      imgs.map((i) => i.complete && i.naturalWidth > 0 && i.src.startsWith('data:image/png')));
    assert.ok(pictures.length >= 8 && pictures.every(Boolean), 'every picture shows');
    await context.close();
  });
});

