// The emulator page: shows what the server pushes (the state record and
// the screen's changes, as Server-Sent Events) and sends one POST per key
// or control. Everything the page knows comes from the server; it keeps no
// receiver state itself. The screen, the remote, the timeline and the
// places are the shared front end's (front.js).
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

function pressKey(name) {
  pressedAt = performance.now();
  return send('/api/key', name);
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

let drawPatches = null;

function showScreen(data, clickedAt) {
  drawPatches(front.parsePatches(data)).then(() => {
    front.screenShown();
    if (clickedAt === null) return;
    window.kesmorDrawn.push(performance.now() - clickedAt);
    requestAnimationFrame(() => window.kesmorLatency.push(performance.now() - clickedAt));
  }).catch((err) => showMessage('the screen could not be shown: ' + err.message));
}

function connect() {
  // The page's own query goes on (?whole=1: every screen whole).
  const events = new EventSource('/events' + location.search);
  events.addEventListener('open', () => {
    $('link').textContent = 'connected';
    $('link').className = 'link up';
  });
  events.addEventListener('error', () => {
    $('link').textContent = 'no connection to the receiver (or refused: too many pages)';
    $('link').className = 'link down';
  });
  events.addEventListener('state', (e) => renderState(JSON.parse(e.data)));
  events.addEventListener('trace', (e) => {
    const pre = $('trace');
    pre.textContent = JSON.parse(e.data).join('\n');
    pre.scrollTop = pre.scrollHeight;
  });
  events.addEventListener('screen', (e) => {
    const clickedAt = pressedAt;
    pressedAt = null;
    if (clickedAt !== null) window.kesmorArrived.push(performance.now() - clickedAt);
    showScreen(e.data, clickedAt);
  });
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
drawPatches = front.patchDrawer($('screen').getContext('2d'));
wire();
connect();
