// The settings file's bytes through the emulator's settings box: UTF-8,
// a Latin-1 byte, a NUL, lone CR and CR LF lines are shown without
// garbling, come back byte for byte when saved unchanged, and a value
// changed in the box is saved as kesmor-ini set writes the same change.
import assert from 'node:assert/strict';
import { Buffer } from 'node:buffer';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { build, launchBrowser, openPage, startServer } from './support.mjs';

const kesmorIni = path.join(build, 'checker/kesmor-ini');

let browser;
let scratch;
before(async () => {
  browser = await launchBrowser();
  scratch = mkdtempSync(path.join(os.tmpdir(), 'kesmor-settings-'));
});
after(async () => {
  await browser.close();
  rmSync(scratch, { recursive: true, force: true });
});

// The bytes a text of the state record stands for, read as the record is
// written: a lone \udcNN is the byte NN, everything else its UTF-8.
function recordBytes(text) {
  const out = [];
  for (let i = 0; i < text.length; i++) {
    const u = text.charCodeAt(i);
    if (u >= 0xdc80 && u <= 0xdcff) {
      out.push(u & 0xff);
    } else {
      const cp = text.codePointAt(i);
      if (cp > 0xffff) i++;
      out.push(...Buffer.from(String.fromCodePoint(cp), 'utf8'));
    }
  }
  return Buffer.from(out);
}

async function fileOf(server) {
  const s = await (await fetch(server.url + 'api/state')).json();
  return s.settings === null ? null : recordBytes(s.settings);
}

async function session(t, bytes) {
  const server = await startServer();
  t.after(() => server.stop());
  const page = await openPage(browser, server.url);
  t.after(() => page.close());
  const r = await fetch(server.url + 'api/settings', { method: 'POST', body: bytes,
    headers: { Origin: server.url.replace(/\/$/, '') } });
  assert.equal(r.status, 200, await r.text());
  await page.waitForFunction(() => document.getElementById('settings').value !== '');
  return { server, page };
}

// Selects the first occurrence of text in the box and types over it.
async function typeOver(page, text, typed) {
  await page.evaluate((t) => {
    const box = document.getElementById('settings');
    box.focus();
    const at = box.value.indexOf(t);
    box.setSelectionRange(at, at + t.length);
  }, text);
  await page.keyboard.type(typed);
}

async function save(page) {
  const [answer] = await Promise.all([
    page.waitForResponse((r) => r.url().endsWith('/api/settings')),
    page.click('#save-settings'),
  ]);
  assert.equal(answer.status(), 200, await answer.text());
}

const garbled = Buffer.concat([
  Buffer.from('remark=Müller\r\n; café: ', 'utf8'), Buffer.from([0xe9]), Buffer.from('\r\n'),
  Buffer.from('timeout=30\r\nx=a'), Buffer.from([0]), Buffer.from('b\r\n'),
  Buffer.from('default_jump=120\rkey_up=60\nkey_down=-60\r\n'),
]);

test('every kind of byte is shown as it reads and saved back exactly', async (t) => {
  const { server, page } = await session(t, garbled);
  const shown = await page.inputValue('#settings');
  assert.match(shown, /^remark=Müller\n/, 'UTF-8 as itself, not as Latin-1 pairs');
  assert.ok(!shown.includes('Ã'), 'no byte of UTF-8 shown as a character of its own');
  assert.match(shown, /; café: é\n/, 'the Latin-1 byte as its letter');
  assert.match(shown, /x=a\u2400b\n/, 'the NUL shown');
  assert.match(shown, /default_jump=120\nkey_up=60\nkey_down=-60\n$/, 'a lone CR as a line end');
  await save(page);
  assert.deepEqual(await fileOf(server), garbled, 'saved unchanged: the same bytes');
  // A free edit changes only the bytes typed over; the NUL, the Latin-1
  // byte and every line end stay.
  await typeOver(page, 'Müller', 'Möller');
  await save(page);
  const want = Buffer.from(garbled);
  want.set(Buffer.from('ö', 'utf8'), 'remark=M'.length);
  assert.deepEqual(await fileOf(server), want);
});

test('a value changed in the box is saved as kesmor-ini set writes it', async (t) => {
  const bytes = Buffer.concat([
    Buffer.from('remark=Müller\r\n; café: ', 'utf8'), Buffer.from([0xe9]), Buffer.from('\r\n'),
    Buffer.from('timeout=30\r\ndefault_jump=120\rkey_up=60\nkey_down=-60\r\n'),
  ]);
  const { server, page } = await session(t, bytes);
  await typeOver(page, 'timeout=30', 'timeout=45');
  await save(page);
  const dir = mkdtempSync(path.join(scratch, 'set-'));
  writeFileSync(path.join(dir, 'kesmor.ini'), bytes);
  const set = spawnSync(kesmorIni, ['set', 'kesmor.ini', 'timeout=45'], { cwd: dir, encoding: 'utf8' });
  assert.equal(set.status, 0, set.stderr);
  assert.deepEqual(await fileOf(server), readFileSync(path.join(dir, 'kesmor.ini')));
});
