// The JavaScript linter of the test command (scripts/test-all, its lint
// stage), run from the repository's top folder:
//   tools/lint/node_modules/.bin/eslint -c tools/lint/eslint.config.mjs .
// eslint's recommended rules on ES2022. The pages' scripts are modules in
// a browser (the screen's worker, in a worker); the tests and benchmarks are Node.js modules that
// also hand functions to the browser (playwright's evaluate), so they see
// both kinds of globals.
import js from '@eslint/js';
import globals from 'globals';

export default [
  {ignores: ['**/node_modules/', 'build*/', 'out/', 'dist/']},
  js.configs.recommended,
  {
    files: ['emulator/page/**/*.js', 'page/web/**/*.js'],
    languageOptions: {
      ecmaVersion: 2022,
      sourceType: 'module',
      globals: {...globals.browser},
    },
  },
  {
    // The Check part goes into the owner's page's one module after page.js
    // and shares its scope: linted as a script, whose globals it names.
    files: ['page/web/check.js'],
    languageOptions: {sourceType: 'script'},
  },
  {
    files: ['emulator/page/screen-worker.js'],
    languageOptions: {globals: {...globals.worker}},
  },
  {
    // The owner's page also runs the module's WebAssembly build, whose
    // loader script (emscripten, page/wasm) defines this factory.
    files: ['page/web/**/*.js'],
    languageOptions: {globals: {KesmorWasm: 'readonly'}},
  },
  {
    files: ['**/*.mjs'],
    languageOptions: {
      ecmaVersion: 2022,
      sourceType: 'module',
      globals: {...globals.node, ...globals.browser},
    },
  },
];
