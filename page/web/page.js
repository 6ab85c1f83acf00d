// The owner's page: the module runs in this page's WebAssembly (the host,
// the runner's session and the settings checker, page/api.cpp) and the
// page drives it with the steps of the scenario language. Nothing is
// fetched: everything the page needs is inside this one file.
'use strict';

const $ = (id) => document.getElementById(id);
const W = 720;
const H = 576;
// Milliseconds from a key click to its new screen on the canvas, for the
// benchmark.
window.kesmorLatency = [];

let wasm = null;
let paused = false;
let searchPlaces = []; // the window's "place" values of the running search
let lastSync = -1;
let growing = false; // what is played is a recording in progress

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

// One step of the scenario language; a failure is shown, not thrown.
function step(line) {
  const code = call('page_step', 'number', ['string'], [line]);
  takeTrace();
  if (code !== 0) showMessage(line + ': ' + call('page_message', 'string', [], []));
  return code === 0;
}

function drawScreen(force) {
  const sync = call('page_sync_count', 'number', [], []);
  if (!force && sync === lastSync) return;
  lastSync = sync;
  const at = call('page_screen', 'number', [], []);
  const argb = new Uint8Array(wasm.HEAPU8.buffer, at, W * H * 4);
  const canvas = $('screen');
  const ctx = canvas.getContext('2d');
  const image = ctx.createImageData(W, H);
  const rgba = image.data;
  for (let i = 0; i < W * H * 4; i += 4) { // ARGB words, little-endian: B G R A
    rgba[i] = argb[i + 2];
    rgba[i + 1] = argb[i + 1];
    rgba[i + 2] = argb[i];
    rgba[i + 3] = 255;
  }
  ctx.putImageData(image, 0, 0);
  canvas.dataset.version = String(Number(canvas.dataset.version || 0) + 1);
}

function hms(seconds) {
  const h = Math.floor(seconds / 3600);
  const m = Math.floor(seconds / 60) % 60;
  const s = seconds % 60;
  return [h, m, s].map((v) => String(v).padStart(2, '0')).join(':');
}

function place(el, from, to, scale) {
  el.style.left = (100 * from / scale) + '%';
  el.style.width = (100 * Math.max(0, to - from) / scale) + '%';
}

function placeSeconds(text) {
  const m = /^([+-]?)\s*(\d+):(\d\d)$/.exec(text.trim());
  return m ? (m[1] === '-' ? -1 : 1) * (Number(m[2]) * 60 + Number(m[3])) : 0;
}

function renderState() {
  const s = state();
  const scale = Math.max(1, s.length);
  $('timeline').classList.toggle('empty', !s.playing);
  place($('recorded'), 0, s.length, scale);
  $('breaks').replaceChildren(...s.breaks.map(([from, to]) => {
    const b = document.createElement('div');
    b.className = 'break';
    place(b, from, Math.min(to, s.length), scale);
    b.title = 'advert break ' + hms(from) + ' to ' + hms(to);
    return b;
  }));
  $('marker').style.left = (100 * s.position / scale) + '%';
  $('marker').dataset.position = s.position;
  $('clock').textContent = s.playing ? hms(s.position) + ' of ' + hms(s.length) +
    (paused ? ' (paused)' : '') : 'nothing played';
  const window_ = s.window;
  const shown = window_.length ? 'jump window' : s.osd === 'nothing shown' ? 'nothing' : s.osd;
  $('shown').textContent = shown;
  $('module-state').textContent = s.stopped ? 'stopped (restart it)' : 'running';
  if (window_.length) {
    $('window-rows').textContent = window_.map(([l, v]) => l + ' ' + v.trim()).join('  ');
    const current = window_[2] ? window_[2][1] : '';
    const at = searchPlaces.indexOf(current);
    if (at >= 0) searchPlaces = searchPlaces.slice(0, at + 1); // undone back to it
    else searchPlaces.push(current);
  } else {
    $('window-rows').textContent = '—';
    searchPlaces = [];
  }
  const base = s.position - (searchPlaces.length ? placeSeconds(searchPlaces.at(-1)) : 0);
  $('places').replaceChildren(...searchPlaces.map((p, i) => {
    const d = document.createElement('div');
    d.className = i === searchPlaces.length - 1 ? 'place current' : 'place';
    d.style.left = (100 * (base + placeSeconds(p)) / scale) + '%';
    d.title = 'place ' + p.trim();
    return d;
  }));
  $('place-list').textContent = searchPlaces.length ? searchPlaces.map((p) => p.trim()).join(' ')
    : 'none';
  document.body.dataset.tick = s.tick;
  return s;
}

function refresh(force) {
  drawScreen(force);
  return renderState();
}

function pressKey(name) {
  const at = performance.now();
  step('key ' + name);
  refresh(false);
  window.kesmorLatency.push(performance.now() - at);
}

// ---- the receiver -------------------------------------------------------

function playRecording(minutes, grows, atSeconds) {
  const m = Math.max(1, Math.min(1440, Math.floor(Number(minutes) || 60)));
  const bps = 100;
  paused = false;
  $('pause').textContent = 'pause';
  growing = grows;
  if (grows) {
    const recorded = Math.min(atSeconds + 60, m * 60); // a minute ahead of the playback
    return step(`play growing 0 1 ${recorded} ${bps} at ${atSeconds * bps}`);
  }
  return step(`play recording ${m}:00 ${m * 60 * bps} at ${atSeconds * bps}`);
}

// The module started afresh on the settings file now on the disk, playing
// what was played.
function restartModule() {
  const s = state();
  step('restart');
  if (s.playing && growing) {
    step(`play growing 0 1 ${Math.max(1, s.length)} 100 at ${s.position * 100}`);
  } else if (s.playing) {
    step(`play recording ${Math.floor(s.length / 60)}:${String(s.length % 60).padStart(2, '0')} ` +
      `${s.length * 100} at ${s.position * 100}`);
  }
  if (paused) step('pause on');
  step('start');
  refresh(true);
}

let timer = null;
function runClock() {
  clearInterval(timer);
  const speed = Number($('speed').value);
  if (!speed) return;
  // Every tenth of a second of real time moves the receiver's clock by
  // speed tenths, with its idle events.
  timer = setInterval(() => {
    step('wait ' + 10 * speed);
    refresh(false);
  }, 100);
}

// ---- the settings file ----------------------------------------------------

// The name the owner opened the settings file by: the checker's reports
// give the file this name, as kesmor-ini does on a file of that name.
let openedName = 'kesmor.ini';

function settingsPath() {
  return state().settings;
}

function writeSettings(bytes) {
  const path = settingsPath();
  wasm.FS.mkdirTree(path.slice(0, path.lastIndexOf('/')));
  wasm.FS.writeFile(path, bytes);
}

function readSettings() {
  try {
    return wasm.FS.readFile(settingsPath());
  } catch {
    return null;
  }
}

function check() {
  const path = settingsPath();
  if (!readSettings()) {
    $('report').textContent = 'There is no settings file: the module runs with the defaults. ' +
      'Open one, or start a new file from the defaults.';
    $('settings-table').tBodies[0].replaceChildren();
    return;
  }
  const types = ['string', 'string', 'number'];
  $('report').textContent = call('page_check', 'string', types, [path, openedName, 0]);
  let report;
  try {
    report = JSON.parse(call('page_check', 'string', types, [path, openedName, 1]));
  } catch {
    report = { settings: [] };
  }
  const rows = (report.settings || []).map((s) => {
    const tr = document.createElement('tr');
    const input = document.createElement('input');
    input.name = s.key;
    input.value = String(s.value);
    input.dataset.was = String(s.value);
    input.setAttribute('aria-label', s.label);
    const cells = [s.label, s.key, input, s.source === 'file' ? 'line ' + s.line : 'default'];
    for (const c of cells) {
      const td = document.createElement('td');
      if (typeof c === 'string') td.textContent = c;
      else td.append(c);
      tr.append(td);
    }
    return tr;
  });
  $('settings-table').tBodies[0].replaceChildren(...rows);
}

function download(bytes) {
  const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
  const a = document.createElement('a');
  a.href = url;
  a.download = 'kesmor.ini';
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

function takeFile(file) {
  if (!file) return;
  if (file.size > 1024 * 1024) {
    showMessage(file.name + ' is ' + file.size + ' bytes: far too large for a settings file. ' +
      'Open the kesmor.ini from /ProgramFiles/Settings.');
    return;
  }
  const reader = new FileReader();
  reader.onerror = () => showMessage(file.name + ' could not be read: ' + reader.error);
  reader.onload = () => {
    showMessage('');
    writeSettings(new Uint8Array(reader.result));
    openedName = file.name;
    $('file-name').textContent = 'Checked: ' + file.name + ' (' + file.size + ' bytes)';
    check();
    restartModule();
  };
  reader.readAsArrayBuffer(file);
}

function saveChanges(e) {
  e.preventDefault();
  const changed = [...$('settings-form').querySelectorAll('input[name]')]
    .filter((i) => i.value.trim() !== i.dataset.was)
    .map((i) => i.name + '=' + i.value.trim());
  if (!changed.length) {
    $('set-result').textContent = 'Nothing changed.';
    return;
  }
  const result = call('page_set', 'string', ['string', 'string', 'string'],
    [settingsPath(), openedName, changed.join('\n')]);
  $('set-result').textContent = result;
  check();
  restartModule();
  if (/ written\.\n?$/.test(result)) download(readSettings());
}

// ---- wiring -------------------------------------------------------------

const shortcuts = {
  ArrowLeft: 'Left', ArrowRight: 'Right', ArrowUp: 'Up', ArrowDown: 'Down',
  Backspace: 'undo', Escape: 'close', s: 'settings', w: 'window', x: 'stop',
  h: 'handover', j: 'handover2', r: 'Red', g: 'Green', y: 'Yellow', b: 'Blue',
};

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
  document.querySelectorAll('[data-key]').forEach((b) =>
    b.addEventListener('click', () => pressKey(b.dataset.key)));
  document.querySelectorAll('[data-step]').forEach((b) => b.addEventListener('click', () => {
    step(b.dataset.step);
    if (b.dataset.step.startsWith('remote ')) {
      for (const m of ['71XX', '24XX']) $('model-' + m).classList.toggle('on', b === $('model-' + m));
    }
    refresh(false);
  }));
  $('play-finished').addEventListener('click', () => {
    playRecording($('minutes').value, false, 0);
    refresh(true);
  });
  $('play-growing').addEventListener('click', () => {
    playRecording($('minutes').value, true, 0);
    refresh(true);
  });
  $('pause').addEventListener('click', () => {
    paused = !paused;
    step('pause ' + (paused ? 'on' : 'off'));
    $('pause').textContent = paused ? 'play' : 'pause';
    refresh(false);
  });
  $('speed').addEventListener('change', runClock);
  $('restart').addEventListener('click', restartModule);
  $('file').addEventListener('change', () => takeFile($('file').files[0]));
  const drop = $('drop');
  drop.addEventListener('dragover', (e) => { e.preventDefault(); drop.classList.add('over'); });
  drop.addEventListener('dragleave', () => drop.classList.remove('over'));
  drop.addEventListener('drop', (e) => {
    e.preventDefault();
    drop.classList.remove('over');
    takeFile(e.dataTransfer.files[0]);
  });
  $('new-file').addEventListener('click', () => {
    writeSettings(call('page_example', 'string', [], []));
    openedName = 'kesmor.ini';
    $('file-name').textContent = 'A new file with every setting at its default.';
    check();
    restartModule();
  });
  $('settings-form').addEventListener('submit', saveChanges);
  $('download').addEventListener('click', () => {
    const bytes = readSettings();
    if (bytes) download(bytes);
    else showMessage('There is no settings file yet: start a new file from the defaults.');
  });
  document.addEventListener('keydown', (e) => {
    const typing = ['INPUT', 'TEXTAREA', 'SELECT'].includes(document.activeElement.tagName);
    const key = shortcuts[e.key];
    if (typing || !key || e.ctrlKey || e.altKey || e.metaKey || $('part-try').hidden) return;
    e.preventDefault();
    pressKey(key);
  });
}

async function start() {
  window.kesmorOpened = performance.now();
  try {
    wasm = await KesmorWasm();
  } catch (e) {
    showMessage('The receiver could not start in this browser (' + e.message + '). Use a ' +
      'current Firefox, Chrome, Edge or Safari; the guide is under "Read the guide".');
    return;
  }
  const error = call('page_load', 'string', ['string'], ['/out']);
  if (error) {
    showMessage('The module could not be loaded: ' + error);
    return;
  }
  writeSettings(call('page_example', 'string', [], []));
  $('file-name').textContent = 'A new file with every setting at its default, until you open yours.';
  // A recording of an hour, playing at 10:05, the start of an advert break.
  playRecording(60, false, 605);
  step('start');
  wire();
  refresh(true);
  window.kesmorFirstScreen = performance.now();
  document.body.dataset.ready = 'true';
  if (/stopped/.test(location.hash)) $('speed').value = '0'; // time stands still
  runClock();
}

start();
