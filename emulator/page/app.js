// The emulator page: shows what the server pushes (state and screen, as
// Server-Sent Events) and sends one POST per key or control. Everything
// the page knows comes from the server; it keeps no receiver state itself.
'use strict';

const $ = (id) => document.getElementById(id);

// Measurements of the page for the benchmark: milliseconds from a key
// click to the animation frame that first paints the new screen after it,
// and of it to the screen's arrival and to its drawing into the canvas.
window.kesmorLatency = [];
window.kesmorArrived = [];
window.kesmorDrawn = [];
let pressedAt = null;
let settingsShown = null; // the settings text as last received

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

function renderTimeline(s) {
  // A recording in progress gets room to grow on its timeline.
  const scale = Math.max(1, s.growing ? Math.ceil(s.length * 1.1) : s.length);
  const tl = $('timeline');
  tl.classList.toggle('empty', !s.playing);
  place($('recorded'), 0, s.length, scale);
  $('recorded').classList.toggle('growing', s.growing);
  const breaks = $('breaks');
  breaks.replaceChildren(...s.breaks.map(([from, to]) => {
    const b = document.createElement('div');
    b.className = 'break';
    place(b, from, Math.min(to, s.length), scale);
    b.title = 'advert break ' + hms(from) + ' to ' + hms(to);
    return b;
  }));
  $('reach').style.left = (100 * s.reach / scale) + '%';
  $('marker').style.left = (100 * s.position / scale) + '%';
  $('marker').dataset.position = s.position;
  const places = $('places');
  places.replaceChildren(...s.places.map((offset, i) => {
    const p = document.createElement('div');
    p.className = i === s.places.length - 1 ? 'place current' : 'place';
    p.style.left = (100 * (s.base + offset) / scale) + '%';
    p.title = 'place ' + (offset >= 0 ? '+' : '') + offset + ' s';
    return p;
  }));
  $('clock').textContent = s.playing
    ? hms(s.position) + ' of ' + hms(s.length) + (s.growing ? ' recorded' : '') +
      (s.file ? ' (' + s.file + ')' : '')
    : 'nothing played';
}

function renderShown(s) {
  $('shown').textContent = s.shown.kind;
  const rows = $('window-rows');
  if (s.shown.kind === 'window') {
    rows.textContent = s.shown.rows.map((r) => r.label + ' ' + r.value.trim()).join('  ');
  } else if (s.shown.kind === 'menu') {
    const sel = s.shown.rows.find((r) => r.selected);
    rows.textContent = 'menu' + (sel ? ', cursor on "' + sel.label + '" ' + sel.value.trim() : '');
  } else {
    rows.textContent = '—';
  }
  $('place-list').innerHTML = '';
  if (!s.places.length) $('place-list').textContent = 'none';
  s.places.forEach((o, i) => {
    const span = document.createElement('span');
    span.textContent = (o > 0 ? '+' : '') + o;
    if (i === s.places.length - 1) span.className = 'current';
    $('place-list').append(span, ' ');
  });
}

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

function renderState(s) {
  renderTimeline(s);
  renderRecordings(s);
  renderShown(s);
  $('module-state').textContent = s.stopped ? 'stopped (restart it)' : 'running';
  $('model').textContent = s.remote;
  for (const m of ['71XX', '24XX']) $('model-' + m).classList.toggle('on', s.remote === m);
  $('speed').value = String(s.speed);
  $('pause').dataset.paused = String(s.paused);
  $('pause').textContent = s.paused ? 'play' : 'pause';
  document.querySelector(`input[name=host][value=${s.host}]`).checked = true;
  if (s.settings !== settingsShown) {
    // A new file on the disk replaces the text unless the user is editing it.
    if (document.activeElement !== $('settings') || settingsShown === null)
      $('settings').value = s.settings;
    settingsShown = s.settings;
  }
  document.body.dataset.tick = s.tick;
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

// A screen update is one line per changed rectangle: "x y w h", the kind
// and the rectangle's pixels in base64, as runs (4 bytes each: length, red,
// green, blue) or as a PNG. The first one a page gets is the whole screen.
// Updates are drawn in the order they came, each once all its rectangles
// are decoded, so that the canvas never shows half of one.
let drawn = Promise.resolve();

function bytesOf(base64) {
  const text = atob(base64);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  return bytes;
}

function runsImage(w, h, bytes) {
  const image = new ImageData(w, h);
  const px = image.data;
  let at = 0;
  for (let i = 0; i + 3 < bytes.length; i += 4) {
    for (let end = at + 4 * bytes[i]; at < end; at += 4) {
      px[at] = bytes[i + 1];
      px[at + 1] = bytes[i + 2];
      px[at + 2] = bytes[i + 3];
      px[at + 3] = 255;
    }
  }
  return image;
}

function showScreen(data, clickedAt) {
  const patches = data.split('\n').map((line) => {
    const [x, y, w, h, kind, base64] = line.split(' ');
    return { x: Number(x), y: Number(y), w: Number(w), h: Number(h), kind, base64 };
  });
  const decoded = Promise.all(patches.map((p) => p.kind === 'runs'
    ? runsImage(p.w, p.h, bytesOf(p.base64))
    : createImageBitmap(new Blob([bytesOf(p.base64)], { type: 'image/png' }))));
  drawn = drawn.then(() => decoded).then((images) => {
    const canvas = $('screen');
    const g = canvas.getContext('2d');
    images.forEach((image, i) => {
      if (image instanceof ImageData) {
        g.putImageData(image, patches[i].x, patches[i].y);
      } else {
        g.drawImage(image, patches[i].x, patches[i].y);
        image.close();
      }
    });
    canvas.dataset.version = String(Number(canvas.dataset.version || 0) + 1);
    if (clickedAt === null) return;
    window.kesmorDrawn.push(performance.now() - clickedAt);
    requestAnimationFrame(() => window.kesmorLatency.push(performance.now() - clickedAt));
  }).catch((err) => showMessage('the screen could not be shown: ' + err.message));
}

const shortcuts = {
  ArrowLeft: 'Left', ArrowRight: 'Right', ArrowUp: 'Up', ArrowDown: 'Down',
  Backspace: 'undo', Escape: 'close', s: 'settings', w: 'window', x: 'stop',
  h: 'handover', j: 'handover2', r: 'Red', g: 'Green', y: 'Yellow', b: 'Blue',
};

function wire() {
  document.querySelectorAll('[data-key]').forEach((b) =>
    b.addEventListener('click', () => pressKey(b.dataset.key)));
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
  $('save-settings').addEventListener('click', () =>
    send('/api/settings', $('settings').value));
  // A shortcut is a key press whichever control was used last; only a
  // field that takes text keeps its keys (a radio button or a select would
  // otherwise move its choice with the arrows instead).
  document.addEventListener('keydown', (e) => {
    const el = document.activeElement;
    const typing = el.tagName === 'TEXTAREA' ||
      (el.tagName === 'INPUT' && !['radio', 'checkbox', 'button'].includes(el.type));
    const key = shortcuts[e.key];
    if (typing || !key || e.ctrlKey || e.altKey || e.metaKey) return;
    e.preventDefault();
    pressKey(key);
  });
}

wire();
connect();
