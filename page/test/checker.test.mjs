// The page's checker (the checker's own code in the WebAssembly build)
// and the PC's kesmor-ini agree on every file of the settings corpus and on
// the page's own example: the same text report, the same JSON report, the
// same file after the same set. The page holds the file under a name of its
// own (the receiver's kesmor.ini) and gives the checker the name the owner
// opened it by; the PC checker runs on a file of that name.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { freshWasm, kesmorIni, repo } from './support.mjs';

const corpus = path.join(repo, 'fuzz/corpus/settings');
let wasm;
let scratch;
before(async () => {
  wasm = await freshWasm();
  wasm.FS.mkdirTree('/disk');
  scratch = mkdtempSync(path.join(os.tmpdir(), 'kesmor-page-ini-'));
});
after(() => rmSync(scratch, { recursive: true, force: true }));

function pc(name, bytes, args) {
  const dir = mkdtempSync(path.join(scratch, 'f-'));
  writeFileSync(path.join(dir, name), bytes);
  const r = spawnSync(kesmorIni, [...args.slice(0, 1), name, ...args.slice(1)],
    { cwd: dir, encoding: 'utf8' });
  return { out: r.stdout + r.stderr, file: readFileSync(path.join(dir, name)) };
}

const held = '/disk/kesmor.ini';

function page(name, bytes, json) {
  wasm.FS.writeFile(held, bytes);
  const both = JSON.parse(wasm.ccall('page_check', 'string', ['string', 'string'], [held, name]));
  return json ? JSON.stringify(both.report) : both.text;
}

function pageSet(name, bytes, assignments) {
  wasm.FS.writeFile(held, bytes);
  const out = JSON.parse(wasm.ccall('page_set', 'string', ['string', 'string', 'string'],
    [held, name, assignments.join('\n')])).text;
  return { out, file: Buffer.from(wasm.FS.readFile(held)) };
}

const files = readdirSync(corpus).sort();

test('the corpus is there', () => assert.ok(files.length > 0));

for (const name of files) {
  test('checks ' + name + ' as kesmor-ini does', () => {
    const bytes = readFileSync(path.join(corpus, name));
    assert.equal(page(name, bytes, 0), pc(name, bytes, ['check']).out);
    assert.deepEqual(JSON.parse(page(name, bytes, 1)),
      JSON.parse(pc(name, bytes, ['check', '--json']).out));
  });

  test('sets in ' + name + ' as kesmor-ini does', () => {
    const bytes = readFileSync(path.join(corpus, name));
    const assignments = ['timeout=45', 'skipmode=Fixed'];
    assert.deepEqual(pageSet(name, bytes, assignments), pc(name, bytes, ['set', ...assignments]));
  });
}

// Names an owner's file may have: blanks, letters beyond ASCII, a control
// character that the reports show escaped, none at all (the page's own).
const misspelt = Buffer.from('; mine\r\ntimout=45\r\ndefault_jump=120\rkey_up=60\r\n');
for (const [name, pcName] of [['kesmor (1).ini', 'kesmor (1).ini'],
  ['Einstellungen für den Empfänger.ini', 'Einstellungen für den Empfänger.ini'],
  ['tab\there.ini', 'tab\there.ini'], ['', 'kesmor.ini']]) {
  test('names the file ' + JSON.stringify(name) + ' as kesmor-ini does', () => {
    const text = page(name, misspelt, 0);
    assert.equal(text, pc(pcName, misspelt, ['check']).out);
    assert.deepEqual(JSON.parse(page(name, misspelt, 1)),
      JSON.parse(pc(pcName, misspelt, ['check', '--json']).out));
    assert.deepEqual(pageSet(name, misspelt, ['timeout=30']),
      pc(pcName, misspelt, ['set', 'timeout=30']));
  });
}

test('the page\'s new file is kesmor-ini example', () => {
  const example = spawnSync(kesmorIni, ['example']).stdout.toString();
  assert.equal(wasm.ccall('page_example', 'string', [], []), example);
});

// The checker runs in the host and on the module's own store and settings
// table: a check while the settings menu is open leaves the menu, its save
// into the receiver's disk and the next jump as if there had been none.
test('a check leaves the module being tried as it was', async () => {
  const steps = ['play recording 60:00 360000 at 60500', 'start', 'command 2', 'key Down',
    'key Down', 'key Right'];
  const later = ['key close', 'key Right', 'command 2'];
  const run = async (between) => {
    const m = await freshWasm();
    for (const s of steps) assert.equal(m.ccall('page_step', 'number', ['string'], [s]), 0, s);
    between(m);
    for (const s of later) assert.equal(m.ccall('page_step', 'number', ['string'], [s]), 0, s);
    const saved = m.ccall('page_settings_path', 'string', [], []);
    return { trace: m.ccall('page_take_trace', 'string', [], []).split('\n').slice(2),
      file: Buffer.from(m.FS.readFile(saved)).toString('latin1') };
  };
  const plain = await run(() => {});
  assert.match(plain.file, /default_jump=185/, 'the menu saved its change');
  const checked = await run((m) => {
    m.FS.mkdirTree('/check');
    m.FS.writeFile('/check/kesmor.ini', readFileSync(path.join(corpus, files[0])));
    m.ccall('page_check', 'string', ['string', 'string'], ['/check/kesmor.ini', 'mine.ini']);
    m.ccall('page_set', 'string', ['string', 'string', 'string'],
      ['/check/kesmor.ini', 'mine.ini', 'timeout=45']);
  });
  assert.deepEqual(checked, plain);
});
