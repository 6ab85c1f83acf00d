// The frame number a screen shows, read from the bar code the clip maker
// draws into every frame (tools/clips): 16 bars across the top quarter,
// their complement across the second. From a PNG of tap_run's or from the
// page's canvas.
import { readFileSync } from 'node:fs';

import { pngPixels } from './support.mjs';

const W = 720;
const H = 576;
const bars = [...Array(16).keys()].map((bar) => Math.floor((2 * bar + 1) * W / 32));

// pixel(bar, row) is [r, g, b] at bar's middle, row 0 in the top quarter,
// row 1 in the second; -1 when the screen shows no bar code.
function numberOf(pixel) {
  const bright = (bar, row) => {
    const [r, g, b] = pixel(bar, row);
    return r + g + b > 3 * 128;
  };
  let n = 0;
  for (let bar = 0; bar < 16; bar++) {
    const bit = bright(bar, 0);
    if (bit === bright(bar, 1)) return -1;
    n = n * 2 + (bit ? 1 : 0);
  }
  return n;
}

const rows = [H / 8, 3 * H / 8];

export function pngFrame(file) {
  const { rgb } = pngPixels(readFileSync(file));
  return numberOf((bar, row) => {
    const at = (rows[row] * W + bars[bar]) * 3;
    return rgb.subarray(at, at + 3);
  });
}

export async function canvasFrame(page) {
  const points = await page.evaluate(([xs, ys]) => {
    const ctx = document.getElementById('screen').getContext('2d');
    return xs.map((x) => ys.map((y) => [...ctx.getImageData(x, y, 1, 1).data.subarray(0, 3)]));
  }, [bars, rows]);
  return numberOf((bar, row) => points[bar][row]);
}
