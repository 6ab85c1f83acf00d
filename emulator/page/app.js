// The emulator page: shows what the server pushes (the state record and
// the screen's changes, as Server-Sent Events) and sends one POST per key
// or control. Everything the page knows comes from the server; it keeps no
// receiver state itself. The screen, the remote, the timeline and the
// places are the shared front end's (front.js). The screen is drawn in a
// worker on an OffscreenCanvas (screen-worker.js), which holds the events'
// connection; where the browser has no OffscreenCanvas, or with ?plain=1,
// the page does both itself.
import * as front from './front.js';

const $ = (id) => document.getElementById(id);

// Measurements of the page for the benchmark: milliseconds from a key
// click to the animation frame that first paints the new screen after it,
// and of it to the screen's arrival and to its drawing into the canvas.
window.kesmorLatency = [];
window.kesmorArrived = [];
window.kesmorDrawn = [];
let pressedAt = null;
// The settings file the box shows (its bytes and how the box shows them),
// and the record's text of the file last received.
let settings = null;
let latest;

function showMessage(text) {
  const box = $('message');
  box.textContent = text;
  box.hidden = !text;
}

async function send(path, body) {
  let answer;
  try {
    answer = await fetch(path, {
      method: 'POST',
      headers: { 'Content-Type': 'text/plain' },
      body,
    });
  } catch (e) {
    showMessage('the emulator does not answer: ' + e.message);
    return false;
  }
  if (!answer.ok) {
    showMessage(await answer.text());
    return false;
  }
  showMessage('');
  return true;
}

let worker = null;
const absolute = (t) => performance.timeOrigin + t;

function pressKey(name) {
  pressedAt = performance.now();
  if (!worker) return send('/api/key', name);
  worker.postMessage({ key: name, pressed: absolute(pressedAt) });
  return Promise.resolve(true);
}

const control = (line) => send('/api/control', line);

// The video files tap_web was given, by name; the line shows only when
// there are any.
function renderRecordings(s) {
  const names = s.recordings.join('\n');
  if ($('recording').dataset.names === names) return;
  $('recording').dataset.names = names;
  $('recording').replaceChildren(...s.recordings.map((name) => {
    const o = document.createElement('option');
    o.value = name;
    o.textContent = name;
    return o;
  }));
  $('file-line').hidden = s.recordings.length === 0;
}

// The settings box shows the file's bytes; a new file on the disk replaces
// the text unless the user is editing it.
function renderSettings(s) {
  const key = s.settings;
  if (key === latest) return;
  latest = key;
  if (settings && document.activeElement === $('settings')) return;
  const bytes = key === null ? new Uint8Array(0) : front.bytesOfRecordText(key);
  const shown = front.shownBytes(bytes);
  settings = { key, bytes, shown };
  $('settings').value = shown.text;
}

function renderState(s) {
  front.render(s);
  renderRecordings(s);
  $('speed').value = String(s.speed);
  $('pause').dataset.paused = String(s.paused);
  $('pause').textContent = s.paused ? 'play' : 'pause';
  document.querySelector(`input[name=host][value=${s.host}]`).checked = true;
  renderSettings(s);
}

function showTrace(data) {
  const pre = $('trace');
  pre.textContent = JSON.parse(data).join('\n');
  pre.scrollTop = pre.scrollHeight;
}

function showLink(up) {
  $('link').textContent = up ? 'connected'
    : 'no connection to the receiver (or refused: too many pages)';
  $('link').className = up ? 'link up' : 'link down';
}

// The page draws: the events' connection and the canvas are its own.
function connectPlain(query) {
  const g = $('screen').getContext('2d');
  const draw = front.patchDrawer(g);
  window.kesmorScreenPixels = async () => g.getImageData(0, 0, front.SCREEN_W, front.SCREEN_H).data;
  const events = new EventSource('/events' + query);
  events.addEventListener('open', () => showLink(true));
  events.addEventListener('error', () => showLink(false));
  events.addEventListener('state', (e) => renderState(JSON.parse(e.data)));
  events.addEventListener('trace', (e) => showTrace(e.data));
  events.addEventListener('screen', (e) => {
    const clickedAt = pressedAt;
    pressedAt = null;
    if (clickedAt !== null) window.kesmorArrived.push(performance.now() - clickedAt);
    draw(front.parsePatches(e.data)).then(() => {
      front.screenShown();
      if (clickedAt === null) return;
      window.kesmorDrawn.push(performance.now() - clickedAt);
      requestAnimationFrame(() => window.kesmorLatency.push(performance.now() - clickedAt));
    }).catch((err) => showMessage('the screen could not be shown: ' + err.message));
  });
}

// The worker draws; the page shows what it passes on. Times come as
// absolute milliseconds, the worker's clock having another origin.
function connectWorker(query) {
  const canvas = $('screen');
  const offscreen = canvas.transferControlToOffscreen();
  worker = new Worker('/screen-worker.js', { type: 'module' });
  const reads = new Map();
  let nextRead = 0;
  window.kesmorScreenPixels = () => new Promise((resolve) => {
    reads.set(++nextRead, resolve);
    worker.postMessage({ read: nextRead, width: front.SCREEN_W, height: front.SCREEN_H });
  });
  worker.addEventListener('message', (e) => {
    const m = e.data;
    if ('link' in m) showLink(m.link === 'up');
    else if ('state' in m) renderState(JSON.parse(m.state));
    else if ('trace' in m) showTrace(m.trace);
    else if ('error' in m) showMessage(m.error);
    else if ('answer' in m) showMessage(m.answer);
    else if ('read' in m) {
      reads.get(m.read)(m.pixels);
      reads.delete(m.read);
    } else if ('painted' in m) {
      window.kesmorLatency.push(m.painted - m.clicked);
    } else if ('drawn' in m) {
      front.screenShown();
      if (m.clicked === null) return;
      window.kesmorArrived.push(m.arrived - m.clicked);
      window.kesmorDrawn.push(m.drawn - m.clicked);
    }
  });
  worker.postMessage({ canvas: offscreen, url: '/events' + query }, [offscreen]);
}

function connect() {
  // The page's own query goes on to the events (?whole=1: every screen
  // whole); ?plain=1 keeps the drawing on the page.
  const query = new URLSearchParams(location.search);
  const plain = query.has('plain') || typeof OffscreenCanvas === 'undefined' ||
    !('transferControlToOffscreen' in $('screen'));
  query.delete('plain');
  const rest = query.toString() ? '?' + query.toString() : '';
  if (plain) connectPlain(rest);
  else connectWorker(rest);
  document.body.dataset.screen = plain ? 'page' : 'worker';
}

// The box's text made the file's bytes again: untouched, the bytes as they
// came; edited, only where the user typed.
function saveSettings() {
  const base = settings || { bytes: new Uint8Array(0), shown: front.shownBytes(new Uint8Array(0)) };
  const bytes = front.editedBytes(base.bytes, base.shown, $('settings').value);
  return send('/api/settings', bytes);
}

function wire() {
  front.wireRemote(pressKey, (model) => control('remote ' + model));
  document.querySelectorAll('[data-control]').forEach((b) =>
    b.addEventListener('click', () => control(b.dataset.control)));
  $('play-finished').addEventListener('click', () =>
    control('play recording ' + $('minutes').value));
  $('play-growing').addEventListener('click', () =>
    control('play growing ' + $('minutes').value));
  $('play-file').addEventListener('click', () => control('play file ' + $('recording').value));
  $('pause').addEventListener('click', () =>
    control('pause ' + ($('pause').dataset.paused === 'true' ? 'off' : 'on')));
  $('speed').addEventListener('change', () => control('speed ' + $('speed').value));
  document.querySelectorAll('input[name=host]').forEach((r) =>
    r.addEventListener('change', () => control('host ' + r.value)));
  $('save-settings').addEventListener('click', saveSettings);
}

front.build();
wire();
connect();
