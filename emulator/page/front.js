// The receiver as both pages show it: the screen, the remote control, the
// timeline and the search's places, all drawn from the session's state
// record (app/session.h) and the screen's pixels. The emulator's page
// (app.js) feeds it from the server, the owner's page (page.js) from its
// WebAssembly; neither keeps receiver state of its own. make_page.py puts
// this file into kesmor.html ahead of page.js.
'use strict';

export const SCREEN_W = 720;
export const SCREEN_H = 576;

const byId = (id) => document.getElementById(id);

// ---- the markup, one copy for both pages ------------------------------------

// The keys of both remote models by the names of the session's key list,
// with the keyboard shortcut of each.
export const SHORTCUTS = {
  ArrowLeft: 'Left', ArrowRight: 'Right', ArrowUp: 'Up', ArrowDown: 'Down',
  Backspace: 'undo', Escape: 'close', s: 'settings', w: 'window', x: 'stop',
  h: 'handover', j: 'handover2', r: 'Red', g: 'Green', y: 'Yellow', b: 'Blue',
};

const REMOTE_HTML = `
  <div class="model-switch">Remote
    <button data-remote="71XX" id="model-71XX" class="on">71XX</button>
    <button data-remote="24XX" id="model-24XX">24XX</button>
  </div>
  <div class="row">
    <button data-key="stop" class="k-stop" title="x">stop <kbd>x</kbd></button>
    <button data-key="settings" title="s">settings <kbd>s</kbd></button>
  </div>
  <div class="pad">
    <button data-key="Up" class="k-up" title="↑">▲ <kbd>↑</kbd></button>
    <button data-key="Left" class="k-left" title="←">◀ <kbd>←</kbd></button>
    <button data-key="window" class="k-ok" title="w">window <kbd>w</kbd></button>
    <button data-key="Right" class="k-right" title="→">▶ <kbd>→</kbd></button>
    <button data-key="Down" class="k-down" title="↓">▼ <kbd>↓</kbd></button>
  </div>
  <div class="row">
    <button data-key="undo" title="Backspace">undo <kbd>⌫</kbd></button>
    <button data-key="close" title="Esc">close <kbd>Esc</kbd></button>
  </div>
  <div class="row">
    <button data-key="handover" title="h">hand-over <kbd>h</kbd></button>
    <button data-key="handover2" title="j">hand-over 2 <kbd>j</kbd></button>
  </div>
  <div class="row colours">
    <button data-key="Red" class="c-red" title="r">F1 <kbd>r</kbd></button>
    <button data-key="Green" class="c-green" title="g">F2 <kbd>g</kbd></button>
    <button data-key="Yellow" class="c-yellow" title="y">F3 <kbd>y</kbd></button>
    <button data-key="Blue" class="c-blue" title="b">F4 <kbd>b</kbd></button>
  </div>
  <p class="shortcuts">The keyboard key of each button is beside its name.</p>`;

const TV_HTML = `
  <canvas id="screen" width="720" height="576" data-testid="screen"
    aria-label="the receiver's screen"></canvas>
  <div class="timeline-box">
    <div class="timeline-head"><span>Timeline</span>
      <span id="clock" data-testid="clock">--:--:-- of --:--:--</span></div>
    <div id="timeline" class="timeline" data-testid="timeline">
      <div id="recorded" class="recorded"></div>
      <div id="breaks"></div>
      <div id="reach" class="reach" title="the end a jump may reach"></div>
      <div id="places"></div>
      <div id="marker" class="marker" title="playback position"></div>
    </div>
    <div class="legend">
      <span class="key-programme">programme</span>
      <span class="key-advert">advert break</span>
      <span class="key-reach">end a jump may reach</span>
      <span class="key-place">places of the search</span>
      <span class="key-current">current place</span>
      <span class="key-marker">position</span>
    </div>
  </div>
  <div class="status" data-testid="status">
    <div>Module: <b id="module-state">starting</b> · Remote model <b id="model">71XX</b>
      · Shown: <b id="shown">nothing</b></div>
    <div id="window-rows" data-testid="window" class="rows">—</div>
    <div>Search places: <span id="place-list" data-testid="places">none</span></div>
  </div>`;

// Fills the page's placeholders (#tv, #remote) with the screen, the
// timeline, the status and the remote control.
export function build() {
  byId('tv').innerHTML = TV_HTML;
  byId('remote').innerHTML = REMOTE_HTML;
}

// ---- the state record -------------------------------------------------------

export function hms(seconds) {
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
  byId('timeline').classList.toggle('empty', !s.playing);
  place(byId('recorded'), 0, s.length, scale);
  byId('recorded').classList.toggle('growing', s.growing);
  byId('breaks').replaceChildren(...s.breaks.map(([from, to]) => {
    const b = document.createElement('div');
    b.className = 'break';
    place(b, from, Math.min(to, s.length), scale);
    b.title = 'advert break ' + hms(from) + ' to ' + hms(to);
    return b;
  }));
  byId('reach').style.left = (100 * s.reach / scale) + '%';
  byId('marker').style.left = (100 * s.position / scale) + '%';
  byId('marker').dataset.position = s.position;
  byId('places').replaceChildren(...s.places.map((offset, i) => {
    const p = document.createElement('div');
    p.className = i === s.places.length - 1 ? 'place current' : 'place';
    p.style.left = (100 * (s.base + offset) / scale) + '%';
    p.title = 'place ' + s.place_texts[i].trim();
    return p;
  }));
  byId('clock').textContent = s.playing
    ? hms(s.position) + ' of ' + hms(s.length) + (s.growing ? ' recorded' : '') +
      (s.file ? ' (' + s.file + ')' : '')
    : 'nothing played';
}

function renderStatus(s) {
  byId('module-state').textContent = !s.loaded ? 'not loaded'
    : s.stopped ? 'stopped (restart it)' : 'running';
  byId('model').textContent = s.remote;
  for (const m of ['71XX', '24XX']) byId('model-' + m).classList.toggle('on', s.remote === m);
  byId('shown').textContent = s.shown.kind;
  const rows = byId('window-rows');
  if (s.shown.kind === 'window') {
    rows.textContent = s.shown.rows.map((r) => r.label + ' ' + r.value.trim()).join('  ');
  } else if (s.shown.kind === 'menu') {
    const sel = s.shown.rows.find((r) => r.selected);
    rows.textContent = 'menu' + (sel ? ', cursor on "' + sel.label + '" ' + sel.value.trim() : '');
  } else if (s.shown.kind === 'other') {
    rows.textContent = s.shown.rows.map((r) => (r.label + ' ' + r.value).trim()).join('  ');
  } else {
    rows.textContent = '—';
  }
  // The places as the jump window writes them, the current one last.
  const list = byId('place-list');
  if (!s.places.length) {
    list.textContent = 'none';
  } else {
    list.replaceChildren(...s.place_texts.flatMap((text, i) => {
      const span = document.createElement('span');
      span.textContent = text.trim();
      if (i === s.places.length - 1) span.className = 'current';
      return [span, ' '];
    }));
  }
  document.body.dataset.tick = s.tick;
  document.body.dataset.state = JSON.stringify(s);
}

// Shows one state record.
export function render(s) {
  renderTimeline(s);
  renderStatus(s);
}

// ---- the remote control -----------------------------------------------------

// Wires the remote's buttons and the keyboard to press(name) and the model
// switch to remote(model). A shortcut is a key press whichever control was
// used last; only a field that takes text keeps its keys (a radio button
// or a select would otherwise move its choice with the arrows instead).
export function wireRemote(press, remote, enabled = () => true) {
  document.querySelectorAll('#remote [data-key]').forEach((b) =>
    b.addEventListener('click', () => press(b.dataset.key)));
  document.querySelectorAll('#remote [data-remote]').forEach((b) =>
    b.addEventListener('click', () => remote(b.dataset.remote)));
  document.addEventListener('keydown', (e) => {
    const el = document.activeElement;
    const typing = el.tagName === 'TEXTAREA' ||
      (el.tagName === 'INPUT' && !['radio', 'checkbox', 'button'].includes(el.type));
    const key = SHORTCUTS[e.key];
    if (typing || !key || e.ctrlKey || e.altKey || e.metaKey || !enabled()) return;
    e.preventDefault();
    press(key);
  });
}

// ---- the screen -------------------------------------------------------------

// RGBA pixels of ARGB words (little-endian bytes B G R A), opaque.
export function rgbaOfArgb(argb, rgba) {
  for (let i = 0; i < rgba.length; i += 4) {
    rgba[i] = argb[i + 2];
    rgba[i + 1] = argb[i + 1];
    rgba[i + 2] = argb[i];
    rgba[i + 3] = 255;
  }
  return rgba;
}

// A screen update's rectangle of runs (4 bytes each: length, red, green,
// blue) as an image.
export function runsImage(w, h, bytes) {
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

export function bytesOf(base64) {
  const text = atob(base64);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  return bytes;
}

// A screen update as the server sends it: one line per changed rectangle,
// "x y w h kind base64" with kind runs or png.
export function parsePatches(data) {
  return data.split('\n').map((line) => {
    const [x, y, w, h, kind, base64] = line.split(' ');
    return { x: Number(x), y: Number(y), w: Number(w), h: Number(h), kind, base64 };
  });
}

// Draws patches into a 2D context (of a canvas or an OffscreenCanvas) in
// the order they came, each update once all its rectangles are decoded, so
// that the picture never shows half of one. Resolves when drawn.
export function patchDrawer(g) {
  let drawn = Promise.resolve();
  return (patches) => {
    const decoded = Promise.all(patches.map((p) => p.kind === 'runs'
      ? runsImage(p.w, p.h, bytesOf(p.base64))
      : createImageBitmap(new Blob([bytesOf(p.base64)], { type: 'image/png' }))));
    drawn = drawn.then(() => decoded).then((images) => {
      images.forEach((image, i) => {
        if (image instanceof ImageData) {
          g.putImageData(image, patches[i].x, patches[i].y);
        } else {
          g.drawImage(image, patches[i].x, patches[i].y);
          image.close();
        }
      });
    });
    return drawn;
  };
}

// Marks the canvas as showing one more screen (the tests wait for it).
export function screenShown() {
  const canvas = byId('screen');
  canvas.dataset.version = String(Number(canvas.dataset.version || 0) + 1);
}

// ---- the settings file's bytes ----------------------------------------------

// The bytes a text of the state record stands for: a lone \udcNN is the
// byte NN that was no UTF-8; every other character is its UTF-8.
export function bytesOfRecordText(text) {
  const out = [];
  for (let i = 0; i < text.length; i++) {
    const u = text.charCodeAt(i);
    const high = i > 0 && text.charCodeAt(i - 1) >= 0xd800 && text.charCodeAt(i - 1) <= 0xdbff;
    if (u >= 0xdc80 && u <= 0xdcff && !high) {
      out.push(u & 0xff);
      continue;
    }
    const cp = text.codePointAt(i);
    if (cp > 0xffff) i++;
    out.push(...new TextEncoder().encode(String.fromCodePoint(cp)));
  }
  return Uint8Array.from(out);
}

// The settings file's bytes as a text box shows them, one character for
// each piece: a UTF-8 character as itself, a line end (CR LF, a lone CR or
// LF) as the box's line break, a NUL as ␀, and a byte that is no UTF-8 as
// the Latin-1 character of its value. at[i] is the byte offset of the
// piece that character i of the text begins (at[text.length]: the end).
export function shownBytes(bytes) {
  let text = '';
  const at = [];
  const add = (shown, from) => {
    for (let k = 0; k < shown.length; k++) at.push(from);
    text += shown;
  };
  const decoder = new TextDecoder('utf-8', { fatal: true });
  for (let i = 0; i < bytes.length;) {
    const b = bytes[i];
    if (b === 0x0d) {
      add('\n', i);
      i += bytes[i + 1] === 0x0a ? 2 : 1;
      continue;
    }
    if (b === 0) {
      add('\u2400', i);
      i++;
      continue;
    }
    const n = b < 0x80 ? 1 : b >= 0xc2 && b <= 0xdf ? 2 : b >= 0xe0 && b <= 0xef ? 3
      : b >= 0xf0 && b <= 0xf4 ? 4 : 0;
    let ch = null;
    if (n && i + n <= bytes.length) {
      try {
        ch = decoder.decode(bytes.subarray(i, i + n));
      } catch {
        ch = null;
      }
    }
    if (ch === null) {
      add(String.fromCharCode(b), i);
      i++;
    } else {
      add(ch, i);
      i += n;
    }
  }
  at.push(bytes.length);
  return { text, at };
}

// The file's bytes after the box's text was edited from shown.text to
// edited: the bytes outside the edit stay as they were, the typed text
// goes in as UTF-8 (a line break as the file's own line end).
export function editedBytes(bytes, shown, edited) {
  const was = shown.text;
  if (edited === was) return bytes;
  let p = 0;
  while (p < was.length && p < edited.length && was[p] === edited[p]) p++;
  let q = 0;
  while (q < was.length - p && q < edited.length - p &&
    was[was.length - 1 - q] === edited[edited.length - 1 - q]) q++;
  // The edit begins and ends where a piece of the file does.
  while (p > 0 && shown.at[p] === shown.at[p - 1]) p--;
  while (q > 0 && shown.at[was.length - q] === shown.at[was.length - q - 1]) q--;
  const crlf = /\r\n/.test(new TextDecoder('latin1').decode(bytes));
  const typed = edited.slice(p, edited.length - q).replace(/\n/g, crlf ? '\r\n' : '\n');
  const middle = new TextEncoder().encode(typed);
  const head = bytes.subarray(0, shown.at[p]);
  const tail = bytes.subarray(shown.at[was.length - q]);
  const out = new Uint8Array(head.length + middle.length + tail.length);
  out.set(head, 0);
  out.set(middle, head.length);
  out.set(tail, head.length + middle.length);
  return out;
}
