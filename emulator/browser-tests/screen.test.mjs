// The page is sent only the changed parts of the screen; after every kind
// of change (a window opened, moved, closed, the menu, a jump into and out
// of a break, nothing played, a new recording) the page's screen is the
// server's whole screen to the pixel.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, startServer, openPage, click, key } from './support.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

// The number of pixels where the page's screen differs from the server's
// whole screen (/screen.png), once they agree or after two seconds.
async function differing(page) {
  return page.evaluate(async () => {
    const read = (source) => {
      const c = document.createElement('canvas');
      c.width = 720;
      c.height = 576;
      const g = c.getContext('2d');
      g.drawImage(source, 0, 0);
      return new Uint32Array(g.getImageData(0, 0, 720, 576).data.buffer);
    };
    const end = performance.now() + 2000;
    for (;;) {
      const answer = await fetch('/screen.png');
      const whole = read(await createImageBitmap(await answer.blob()));
      const shown = new Uint32Array((await window.kesmorScreenPixels()).buffer);
      let n = 0;
      for (let i = 0; i < whole.length; i++) if (whole[i] !== shown[i]) n++;
      if (n === 0 || performance.now() > end) return n;
      await new Promise((r) => setTimeout(r, 50));
    }
  });
}

// Drawn by the page's worker on an OffscreenCanvas, and by the page itself
// as a browser without one does.
for (const [query, drawer] of [['', 'worker'], ['?plain=1', 'page']]) {
  test(`after every kind of change the page shows the whole screen exactly (${drawer})`, async (t) => {
    const server = await startServer();
    const page = await openPage(browser, server.url + query);
    assert.equal(await page.evaluate(() => document.body.dataset.screen), drawer);
    t.after(async () => {
      await page.close();
      await server.stop();
    });
    const steps = [
      ['the first screen', async () => {}],
      ['the window opened by a jump', () => key(page, 'Right')],
      ['a second jump', () => key(page, 'Right')],
      ['a jump back', () => key(page, 'Left')],
      ['undo', () => key(page, 'undo')],
      ['the window closed', () => key(page, 'close')],
      ['the settings menu', () => key(page, 'settings')],
      ['a move in the menu', () => key(page, 'Down')],
      ['the menu closed', () => key(page, 'close')],
      ['nothing played', () => click(page, '[data-control="command stop"]')],
      ['a recording played', async () => {
        await page.fill('#minutes', '45');
        await click(page, '#play-finished');
      }],
      ['a jump into the first break and on', async () => {
        for (let i = 0; i < 6; i++) await key(page, 'Right');
      }],
    ];
    for (const [what, step] of steps) {
      await step();
      assert.equal(await differing(page), 0, `${what}: pixels unlike the server's screen`);
    }
  });
}
