// The owner's page, its Check part: the settings file that the module in
// the page reads, checked with the checker's own code (page_check), changed
// as the module's menu changes it (page_set) and downloaded. It uses the
// page's helpers of page.js ($, call, showMessage, restartModule) and is
// put after page.js in the page's one module script.
'use strict';
/* global $, call, showMessage, restartModule, wasm */
/* exported startCheck, check, wireCheck, readSettings, restored */

// The name the owner opened the settings file by: the checker's reports
// give the file this name, as kesmor-ini does on a file of that name, and
// a download is saved under it.
let openedName = 'kesmor.ini';
// Where the file came from ('example', or the size of the file opened) and
// who changed it since ('check': this part's save, 'menu': the module's
// settings menu in Try), for the note under the buttons.
let fileOrigin = 'example';
const changedBy = new Set();
let downloaded = false;
let restored = false;
// The file's bytes as the Check part last saw them (a Latin-1 string), to
// notice the menu's saves.
let known = '';
// A file opened but refused (not settings text): nothing is offered for it.
let refused = false;
// The page's own storage keeps the file across a reload; where the browser
// refuses it (storageWorks false) a reload with changes not downloaded asks
// first.
const storageKey = 'kesmor.settings';
let storageWorks = true;

function settingsPath() {
  return call('page_settings_path', 'string', [], []);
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

const latin1 = (bytes) => {
  let s = '';
  for (let i = 0; i < bytes.length; i += 8192)
    s += String.fromCharCode(...bytes.subarray(i, i + 8192));
  return s;
};
const bytesOf = (text) => Uint8Array.from(text, (c) => c.charCodeAt(0));

// The names of every choice setting's values, by key (the settings table's).
let choiceNames = null;
function choices() {
  if (!choiceNames) choiceNames = JSON.parse(call('page_choices', 'string', [], []));
  return choiceNames;
}

function describeFile() {
  const parts = [];
  if (fileOrigin === 'example') parts.push('A new file with every setting at its default' +
    (changedBy.size ? '' : ', until you open yours') + '.');
  else parts.push('Checked: ' + openedName + ' (' + fileOrigin + ' bytes when opened).');
  const by = [];
  if (changedBy.has('check')) by.push('saved here in Check');
  if (changedBy.has('menu')) by.push('saved by the module\'s settings menu in Try');
  if (by.length) parts.push('Changed since: ' + by.join('; ') + '.');
  if (restored) parts.push('Kept from your last visit by this browser.');
  if (changedBy.size && !downloaded) {
    parts.push(storageWorks ? 'Not downloaded yet (this browser keeps it for this page).'
      : 'Not downloaded yet, and this browser keeps nothing for this page: download it before ' +
        'you close or reload the page.');
  }
  $('file-name').textContent = parts.join(' ');
}

function persist() {
  const bytes = readSettings();
  const kept = { bytes: btoa(bytes ? latin1(bytes) : ''), name: openedName, origin: fileOrigin,
    changedBy: [...changedBy], downloaded };
  try {
    localStorage.setItem(storageKey, JSON.stringify(kept));
    storageWorks = true;
  } catch {
    storageWorks = false;
  }
}

// A change of the file that the Check part did not make: the module's
// settings menu saved it.
function noticeChange() {
  const bytes = readSettings();
  const now = bytes ? latin1(bytes) : '';
  if (now === known) return false;
  known = now;
  changedBy.add('menu');
  downloaded = false;
  persist();
  describeFile();
  return true;
}

function setOffered(on) {
  $('save').disabled = !on;
  $('download').disabled = !on;
}

// The checker's one run over a file: its report as text and as a record.
function checkFile(path, name) {
  try {
    return JSON.parse(call('page_check', 'string', ['string', 'string'], [path, name]));
  } catch {
    return { text: 'The checker gave no answer.', report: null };
  }
}

function check() {
  noticeChange();
  const path = settingsPath();
  setOffered(!refused);
  if (refused) return;
  if (!readSettings()) {
    $('report').textContent = 'There is no settings file: the module runs with the defaults. ' +
      'Open one, or start a new file from the defaults.';
    $('settings-table').tBodies[0].replaceChildren();
    setOffered(false);
    return;
  }
  const checked = checkFile(path, openedName);
  $('report').textContent = checked.text;
  const report = checked.report || { settings: [] };
  const named = choices();
  const rows = (report.settings || []).map((s) => {
    const tr = document.createElement('tr');
    let input;
    if (named[s.key]) { // a choice: its values by name beside their number
      input = document.createElement('select');
      named[s.key].forEach((name, v) => input.append(new Option(v + ' ' + name, String(v))));
    } else {
      input = document.createElement('input');
      input.inputMode = 'numeric';
    }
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
  a.download = openedName;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
  downloaded = true;
  persist();
  describeFile();
  $('saved-as').textContent = 'Downloaded as ' + openedName + '.' + (openedName === 'kesmor.ini'
    ? '' : ' On the receiver\'s disk it must be named kesmor.ini.');
}

// What to do about a file that is no settings text, by the checker's
// reason (its code) and the file's first bytes.
function refusal(name, why, code, head) {
  const utf16 = head && head.length >= 2 &&
    ((head[0] === 0xff && head[1] === 0xfe) || (head[0] === 0xfe && head[1] === 0xff));
  let what;
  if (utf16) {
    what = 'It was saved as Unicode (UTF-16). Open it in your editor and save it as UTF-8 or ' +
      'ANSI text, then open it here again.';
  } else if (code === 'too-large') {
    what = 'A kesmor.ini holds a few hundred bytes: this is some other file. Open the ' +
      'kesmor.ini from /ProgramFiles/Settings of the receiver\'s disk.';
  } else {
    what = 'A kesmor.ini is plain text, lines such as timeout=30: this is some other file. Open ' +
      'the kesmor.ini from /ProgramFiles/Settings of the receiver\'s disk, or start a new file ' +
      'from the defaults.';
  }
  return name + ' is not read as a settings file: ' + why + '. ' + what;
}

function refuse(text) {
  refused = true;
  showMessage(text);
  $('report').textContent = text + '\nNothing is offered to download or save for it; the module ' +
    'in Try goes on with the file it had.';
  $('settings-table').tBodies[0].replaceChildren();
  $('set-result').textContent = '';
  $('saved-as').textContent = '';
  setOffered(false);
}

// The file opened, taken only once the checker reads it as settings text.
function takeBytes(name, bytes) {
  const scratch = '/check/kesmor.ini';
  wasm.FS.mkdirTree('/check');
  wasm.FS.writeFile(scratch, bytes);
  const verdict = checkFile(scratch, name).report ||
    { error: 'the checker gave no answer', code: 'unreadable' };
  wasm.FS.unlink(scratch);
  if (verdict.error) {
    refuse(refusal(name, verdict.error, verdict.code, bytes.subarray(0, 2)));
    return;
  }
  startFile(bytes, name, String(bytes.length));
}

// A file the Check part starts afresh on (opened, or made from the
// defaults): the module in Try restarts on it.
function startFile(bytes, name, origin) {
  showMessage('');
  refused = false;
  writeSettings(bytes);
  known = latin1(readSettings());
  openedName = name;
  fileOrigin = origin;
  changedBy.clear();
  downloaded = false;
  restored = false;
  $('set-result').textContent = '';
  $('saved-as').textContent = '';
  persist();
  describeFile();
  check();
  restartModule();
}

function takeFile(file) {
  if (!file) return;
  if (file.size > 1024 * 1024) {
    refuse(refusal(file.name, file.size + ' bytes: far too large for a settings file', 'too-large'));
    return;
  }
  const reader = new FileReader();
  reader.onerror = () => refuse(file.name + ' could not be read: ' + reader.error + '. Copy it ' +
    'to this computer\'s own disk and open the copy.');
  reader.onload = () => takeBytes(file.name, new Uint8Array(reader.result));
  reader.readAsArrayBuffer(file);
}

function saveChanges(e) {
  e.preventDefault();
  if (refused) return;
  noticeChange();
  const changed = [...$('settings-form').querySelectorAll('input[name], select[name]')]
    .filter((i) => i.value.trim() !== i.dataset.was)
    .map((i) => i.name + '=' + i.value.trim());
  if (!changed.length) {
    $('set-result').textContent = 'Nothing changed.';
    return;
  }
  const set = JSON.parse(call('page_set', 'string', ['string', 'string', 'string'],
    [settingsPath(), openedName, changed.join('\n')]));
  $('set-result').textContent = set.text;
  const bytes = readSettings();
  if (bytes && latin1(bytes) !== known) {
    known = latin1(bytes);
    changedBy.add('check');
    downloaded = false;
    persist();
    describeFile();
  }
  check();
  restartModule();
  if (set.result && set.result.written) download(readSettings());
}

function newFile() {
  startFile(call('page_example', 'string', [], []), 'kesmor.ini', 'example');
}

// The Check part's controls.
function wireCheck() {
  $('file').addEventListener('change', () => takeFile($('file').files[0]));
  const drop = $('drop');
  drop.addEventListener('dragover', (e) => { e.preventDefault(); drop.classList.add('over'); });
  drop.addEventListener('dragleave', () => drop.classList.remove('over'));
  drop.addEventListener('drop', (e) => {
    e.preventDefault();
    drop.classList.remove('over');
    takeFile(e.dataTransfer.files[0]);
  });
  $('new-file').addEventListener('click', newFile);
  $('settings-form').addEventListener('submit', saveChanges);
  $('download').addEventListener('click', () => {
    const bytes = readSettings();
    if (bytes && !refused) download(bytes);
    else showMessage('There is no settings file yet: start a new file from the defaults.');
  });
  // The menu in Try saves when it closes: the note follows, and the file is
  // kept for a reload.
  setInterval(noticeChange, 500);
  window.addEventListener('beforeunload', (e) => {
    noticeChange();
    if (storageWorks || !changedBy.size || downloaded) return;
    e.preventDefault();
    e.returnValue = '';
  });
}

// The file the module starts with: the one kept from the last visit, else
// every setting at its default.
function startCheck() {
  let kept = null;
  try {
    kept = JSON.parse(localStorage.getItem(storageKey) || 'null');
  } catch {
    storageWorks = false;
  }
  if (kept && typeof kept.bytes === 'string') {
    writeSettings(bytesOf(atob(kept.bytes)));
    openedName = kept.name || 'kesmor.ini';
    fileOrigin = kept.origin || 'example';
    for (const by of kept.changedBy || []) changedBy.add(by);
    downloaded = Boolean(kept.downloaded);
    restored = fileOrigin !== 'example' || changedBy.size > 0;
  } else {
    writeSettings(call('page_example', 'string', [], []));
  }
  const bytes = readSettings();
  known = bytes ? latin1(bytes) : '';
  describeFile();
}
