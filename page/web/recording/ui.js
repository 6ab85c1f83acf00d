// "Try it on your recording": the owner opens or drops a recording and the
// module runs on it as on the made-up one. The session plays it as a file
// (page_play_file), as the receiver's host plays one: its length and blocks
// make the item played, and the host's block arithmetic (in the
// WebAssembly) names the time of the frame under the OSD; this part decodes
// that frame and writes it into the host's picture. One picture is decoded at a time;
// while one is, the newest time asked for waits.
import { H, Recording, W } from './player.js';

const $ = (id) => document.getElementById(id);

let page = null; // what page.js offers: { wasm, call, event, showNow, showMessage }
let recording = null;
let shownMs = null; // the time of the picture last written (or that failed)
let busy = false;
let waiters = [];
const jumpTimes = []; // ms from a new time asked for to its picture written

function status(text, failed) {
  const s = $('rec-status');
  s.textContent = text;
  s.classList.toggle('failed', !!failed);
  document.body.dataset.recording = failed ? 'failed' : recording ? 'open' : 'none';
}

const hms = (ms) => {
  const s = Math.floor(ms / 1000);
  return [Math.floor(s / 3600), Math.floor(s / 60) % 60, s % 60]
    .map((v) => String(v).padStart(2, '0')).join(':');
};

function wanted() {
  return page.call('page_recording_wanted', 'number', [], []);
}

function settled() {
  return !!recording && !busy && wanted() === shownMs;
}

function write(rgba) {
  const at = page.call('page_recording_picture', 'number', [], []);
  const argb = new Uint8Array(page.wasm().HEAPU8.buffer, at, W * H * 4);
  for (let i = 0; i < W * H * 4; i += 4) { // ARGB words, little-endian: B G R A
    argb[i] = rgba[i + 2];
    argb[i + 1] = rgba[i + 1];
    argb[i + 2] = rgba[i];
    argb[i + 3] = 255;
  }
  page.call('page_recording_shown', null, [], []);
  // A screen the module holds on show (a message) stays until it is done;
  // the page's screen then shows the picture with what follows.
  if (document.body.dataset.holding !== 'true') page.showNow(true);
}

async function show(ms) {
  const r = recording;
  const at = performance.now();
  try {
    const rgba = await r.pictureAt(ms);
    if (r !== recording) return;
    write(rgba);
    if (document.body.dataset.recording === 'failed') status(r.opened);
    jumpTimes.push(performance.now() - at);
    if (r.firstPictureAt === undefined) r.firstPictureAt = performance.now();
  } catch (e) {
    if (r === recording) status(r.name + ': ' + e.message, true);
  } finally {
    if (r === recording) shownMs = ms;
  }
}

function poll() {
  if (recording && !busy) {
    const ms = wanted();
    if (ms >= 0 && ms !== shownMs) {
      busy = true;
      show(ms).finally(() => { busy = false; });
    } else if (waiters.length && ms === shownMs) {
      const w = waiters;
      waiters = [];
      for (const resolve of w) resolve();
    }
  }
  requestAnimationFrame(poll);
}

async function open(file) {
  if (!file) return;
  const openedAt = performance.now();
  recording = null;
  shownMs = null;
  status('Reading ' + file.name + '…');
  let r;
  try {
    r = await Recording.open(file);
  } catch (e) {
    status(file.name + ': ' + e.message, true);
    page.showMessage(file.name + ' cannot be tried here: ' + e.message);
    return;
  }
  r.openedAt = openedAt;
  // The session plays it as a file, under the name it was opened by.
  page.call('page_recording_open', null, ['string', 'number', 'number'],
    [file.name, r.durationMs, file.size]);
  if (!page.event('page_play_file', ['string'], [file.name], true)) {
    status(file.name + ': the receiver cannot play it (see the message above)', true);
    return;
  }
  page.showMessage('');
  recording = r;
  const blocks = page.call('page_recording_blocks', 'number', [], []);
  r.opened = file.name + ': ' + r.describe + ', ' + hms(r.durationMs) + ', ' +
    blocks + ' blocks. Nothing of it leaves this computer.';
  status(r.opened);
}

function build() {
  const panel = document.createElement('div');
  panel.className = 'panel';
  panel.id = 'recording-panel';
  panel.innerHTML = `<h2>Try it on your recording</h2>
    <div id="rec-drop" class="drop" data-testid="recording-drop">
      <label class="button">Open a recording… <input id="rec-file" type="file"
        accept=".ts,.rec,.mts,.m2ts,.trp,.mp4,.m4v,.mov" hidden></label>
      <span>or drop one here</span>
    </div>
    <p id="rec-status" class="note" data-testid="recording-status">${typeof globalThis.Mpeg2Wasm === 'function'
    ? `H.264 recordings (transport streams such as .ts or .rec, and MP4) and standard-definition
      (MPEG-2) ones in transport streams play here, read in this page only.`
    : `H.264 recordings (transport streams such as .ts or .rec, and MP4) play here, read in this
      page only. Standard-definition (MPEG-2) recordings cannot be decoded by browsers: try those
      in the receiver emulator on a PC.`}</p>`;
  const side = document.querySelector('#part-try .side');
  side.append(panel);
  $('rec-file').addEventListener('change', () => open($('rec-file').files[0]));
  const drop = $('rec-drop');
  drop.addEventListener('dragover', (e) => { e.preventDefault(); drop.classList.add('over'); });
  drop.addEventListener('dragleave', () => drop.classList.remove('over'));
  drop.addEventListener('drop', (e) => {
    e.preventDefault();
    drop.classList.remove('over');
    open(e.dataTransfer.files[0]);
  });
}

// Called once the page's receiver runs.
export function attach(api) {
  page = api;
  build();
  window.kesmorRecording = {
    settled,
    // Resolves once the picture of the time now asked for is written.
    whenSettled: () => new Promise((resolve) => {
      if (settled()) resolve();
      else waiters.push(resolve);
    }),
    jumpTimes,
    firstPicture: () => recording && recording.firstPictureAt !== undefined
      ? recording.firstPictureAt - recording.openedAt : null,
    bytesRead: () => (recording ? recording.source.bytesRead : 0),
  };
  requestAnimationFrame(poll);
}

if (window.kesmorPage) attach(window.kesmorPage);
else window.addEventListener('kesmor-page', () => attach(window.kesmorPage), { once: true });
