// The owner's page: the module runs in this page's WebAssembly (the host,
// the session behind every front end and the settings checker,
// page/api.cpp); the Try part sends it events and shows its state record
// with the shared front end (front.js, put in ahead of this script).
// Nothing is fetched: everything the page needs is inside this one file.
import * as front from './front.js';
/* global startCheck, check, wireCheck, readSettings, restored */

const $ = (id) => document.getElementById(id);
// Milliseconds from a key click to its new screen on the canvas, for the
// benchmark.
window.kesmorLatency = [];

let wasm = null;
let lastSync = -1;
let holding = null; // the timer of a screen the module held on show

function showMessage(text) {
  $('message').textContent = text;
  $('message').hidden = !text;
}

const call = (name, ret, types, args) => wasm.ccall(name, ret, types, args);
const state = () => JSON.parse(call('page_state', 'string', [], []));

function takeTrace() {
  const text = call('page_take_trace', 'string', [], []);
  if (!text) return;
  const pre = $('trace');
  const lines = (pre.textContent + text).split('\n');
  pre.textContent = lines.slice(-400).join('\n');
  pre.scrollTop = pre.scrollHeight;
}

function drawPixels(at) {
  const argb = new Uint8Array(wasm.HEAPU8.buffer, at, front.SCREEN_W * front.SCREEN_H * 4);
  const ctx = $('screen').getContext('2d');
  const image = ctx.createImageData(front.SCREEN_W, front.SCREEN_H);
  front.rgbaOfArgb(argb, image.data);
  ctx.putImageData(image, 0, 0);
  front.screenShown();
}

function showNow(force) {
  const sync = call('page_sync_count', 'number', [], []);
  if (force || sync !== lastSync) {
    lastSync = sync;
    drawPixels(call('page_screen', 'number', [], []));
  }
  const s = state();
  front.render(s);
  $('pause').textContent = s.paused ? 'play' : 'pause';
  $('pause').dataset.paused = String(s.paused);
  return s;
}

// The screens the module held on show during the last event (a message
// box, the stop message), each for as long as the module showed it (at the
// speed time runs, real time when it is stopped), then the screen now.
// Resolves when the screen now is shown.
function showHeld(force) {
  clearTimeout(holding);
  holding = null;
  document.body.dataset.holding = 'false';
  const held = [];
  const count = call('page_held_count', 'number', [], []);
  for (let i = 0; i < count; i++) {
    held.push({
      state: call('page_held_state', 'string', ['number'], [i]),
      pixels: new Uint8Array(wasm.HEAPU8.buffer, call('page_held_screen', 'number', ['number'], [i]),
        front.SCREEN_W * front.SCREEN_H * 4).slice(),
      ticks: call('page_held_ticks', 'number', ['number'], [i]),
    });
  }
  if (!held.length) {
    showNow(force);
    return Promise.resolve();
  }
  const speed = Math.max(1, Number($('speed').value));
  return new Promise((done) => {
    const next = (i) => {
      if (i === held.length) {
        holding = null;
        document.body.dataset.holding = 'false';
        showNow(true);
        done();
        return;
      }
      document.body.dataset.holding = 'true';
      const ctx = $('screen').getContext('2d');
      const image = ctx.createImageData(front.SCREEN_W, front.SCREEN_H);
      front.rgbaOfArgb(held[i].pixels, image.data);
      ctx.putImageData(image, 0, 0);
      front.screenShown();
      front.render(JSON.parse(held[i].state));
      holding = setTimeout(() => next(i + 1), held[i].ticks * 10 / speed);
    };
    next(0);
  });
}

// One event of the session: its answer shown when it was refused.
function event(name, types, args, force) {
  const error = call(name, 'string', types, args);
  takeTrace();
  if (error) showMessage(error);
  showHeld(force);
  return !error;
}

function pressKey(name) {
  const at = performance.now();
  event('page_key', ['string'], [name], false);
  window.kesmorLatency.push(performance.now() - at);
}

// The module started afresh on the settings file now on the disk, playing
// what was played. The file, as the Check part left it, is saved through
// the session first, so that the session's export holds it.
function restartModule() {
  const bytes = readSettings();
  if (bytes) saveSettingsBytes(bytes);
  event('page_restart', [], [], true);
}

function exportScenario() {
  const text = call('page_scenario', 'string', [], []);
  const url = URL.createObjectURL(new Blob([text], { type: 'text/plain' }));
  const a = document.createElement('a');
  a.href = url;
  a.download = 'kesmor-try.scn';
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

let timer = null;
function runClock() {
  clearInterval(timer);
  const speed = Number($('speed').value);
  event('page_speed', ['number'], [speed], false);
  if (!speed) return;
  // Every tenth of a second of real time moves the receiver's clock by
  // speed tenths, with its idle events.
  timer = setInterval(() => {
    if (holding === null) event('page_wait', ['number'], [10 * speed], false);
  }, 100);
}

// ---- wiring -------------------------------------------------------------

function showPart(name) {
  for (const p of ['try', 'check', 'read']) {
    $('part-' + p).hidden = p !== name;
    $('tab-' + p).setAttribute('aria-selected', String(p === name));
  }
  if (name === 'check') check(); // the menu may have rewritten the file
}

function wire() {
  document.querySelectorAll('[role=tab]').forEach((t) =>
    t.addEventListener('click', () => showPart(t.dataset.part)));
  front.wireRemote(pressKey,
    (model) => event('page_remote', ['number'], [model === '24XX' ? 1 : 0], false),
    () => !$('part-try').hidden);
  document.querySelectorAll('[data-command]').forEach((b) => b.addEventListener('click', () =>
    event('page_command', ['number'], [Number(b.dataset.command)], false)));
  const play = (kind) => event('page_play', ['number', 'number'],
    [kind, Math.max(1, Math.min(1440, Math.floor(Number($('minutes').value) || 60)))], true);
  $('play-finished').addEventListener('click', () => play(1));
  $('play-growing').addEventListener('click', () => play(2));
  $('pause').addEventListener('click', () =>
    event('page_pause', ['number'], [$('pause').dataset.paused === 'true' ? 0 : 1], false));
  $('speed').addEventListener('change', runClock);
  $('restart').addEventListener('click', restartModule);
  $('export').addEventListener('click', exportScenario);
  wireCheck();
}

async function start() {
  window.kesmorOpened = performance.now();
  front.build();
  window.kesmorScreenPixels = async () =>
    $('screen').getContext('2d').getImageData(0, 0, front.SCREEN_W, front.SCREEN_H).data;
  try {
    wasm = await KesmorWasm();
  } catch (e) {
    showMessage('The receiver could not start in this browser (' + e.message + '). Use a ' +
      'current Firefox, Chrome, Edge or Safari; the guide is under "Read the guide".');
    return;
  }
  // The module started with a recording of an hour playing at 10:05, the
  // start of an advert break, as the emulator begins.
  const error = call('page_try', 'string', ['string'], ['/out']);
  if (error) {
    showMessage('The module could not be loaded: ' + error);
    return;
  }
  if (/stopped/.test(location.hash)) $('speed').value = '0'; // time stands still
  // The module's starting message first, for as long as it shows.
  const shown = showHeld(true);
  window.kesmorFirstScreen = performance.now();
  // The settings file the Check part starts with (kept from the last visit,
  // else every setting at its default), through the session.
  startCheck();
  const bytes = readSettings();
  if (bytes) saveSettingsBytes(bytes);
  wire();
  takeTrace();
  // The owner's own recording (recording/ui.js) plays through this receiver
  // and shows its pictures through this page's drawing.
  window.kesmorPage = { wasm: () => wasm, call, event, showNow, showMessage };
  window.dispatchEvent(new Event('kesmor-page'));
  await shown;
  // A file kept from the last visit: the module starts afresh on it.
  if (restored) restartModule();
  document.body.dataset.ready = 'true';
  runClock();
}

// The settings file's bytes written through the session, as a page's save.
function saveSettingsBytes(bytes) {
  const at = wasm._malloc(Math.max(1, bytes.length));
  wasm.HEAPU8.set(bytes, at);
  const error = call('page_settings', 'string', ['number', 'number'], [at, bytes.length]);
  wasm._free(at);
  if (error) showMessage(error);
  return !error;
}

start();
