// The WebAssembly build replays every scenario that plays no video file as
// tap_run plays it: the same outcome and message, the same trace, and
// after every step the same screen, pixel for pixel.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import test from 'node:test';

import { firstDifference, pngPixels, runTapRun, runWasm, scenarios, withScreenshots } from './support.mjs';

const all = scenarios();

test('the scenarios are found', () => {
  assert.ok(all.some((s) => s.name === 'scenarios/undo.scn'), 'undo.scn is among them');
});

for (const s of all) {
  test('replays ' + s.name + ' as tap_run does', async () => {
    const dir = mkdtempSync(path.join(os.tmpdir(), 'kesmor-page-'));
    try {
      const text = withScreenshots(s.text);
      const file = path.join(dir, path.basename(s.file));
      writeFileSync(file, text);
      const pc = runTapRun(file, path.join(dir, 'out'));
      const web = await runWasm(file, text);
      assert.deepEqual(web.trace, pc.trace);
      assert.equal(web.code, pc.code);
      assert.equal(web.message, pc.message);
      const names = Object.keys(web.shots).sort();
      const taken = pc.trace.filter((l) => /\] screenshot /.test(l)).length;
      assert.equal(names.length, taken, 'a screenshot of every step that ran');
      for (const name of names) {
        const want = pngPixels(readFileSync(path.join(dir, 'out', name)));
        const got = pngPixels(web.shots[name]);
        assert.equal(firstDifference(got, want), null, name);
      }
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });
}
