// The owner's page, its Check part: the settings file that the module in
// the page reads, checked with the checker's own code (page_check), changed
// as the module's menu changes it (page_set) and downloaded. It uses the
// page's helpers of page.js ($, call, state, showMessage, restartModule)
// and is put before page.js in the page.
'use strict';
/* global $, call, state, showMessage, restartModule, wasm */
/* exported startCheck, check, wireCheck */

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
  } catch (e) {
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
  } catch (e) {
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
}

// The file the module starts with: every setting at its default.
function startCheck() {
  writeSettings(call('page_example', 'string', [], []));
  $('file-name').textContent = 'A new file with every setting at its default, until you open yours.';
}
