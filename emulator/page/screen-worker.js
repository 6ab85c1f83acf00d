// The emulator's screen drawn off the page's main thread: this worker
// sends the keys pressed, holds the connection to the server's events,
// draws each screen update into the page's canvas (an OffscreenCanvas
// handed over by app.js) and passes the state record, the trace and the
// answers on to the page. A browser defers the network's tasks on the main
// thread after an input until its next frame; here they run as they come.
import { parsePatches, patchDrawer } from './front.js';

const now = () => performance.timeOrigin + performance.now();
const frame = (f) => (self.requestAnimationFrame ? self.requestAnimationFrame(f) : setTimeout(f, 0));

let g = null;
let draw = null;
let pressed = null; // when the key was clicked whose screen comes next

function connect(url) {
  const events = new EventSource(url);
  events.addEventListener('open', () => postMessage({ link: 'up' }));
  events.addEventListener('error', () => postMessage({ link: 'down' }));
  events.addEventListener('state', (e) => postMessage({ state: e.data }));
  events.addEventListener('trace', (e) => postMessage({ trace: e.data }));
  events.addEventListener('screen', (e) => {
    const clicked = pressed;
    pressed = null;
    const arrived = now();
    draw(parsePatches(e.data)).then(() => {
      const drawn = now();
      postMessage({ drawn, arrived, clicked });
      if (clicked !== null) frame(() => postMessage({ painted: now(), clicked }));
    }).catch((err) => postMessage({ error: 'the screen could not be shown: ' + err.message }));
  });
}

self.addEventListener('message', (e) => {
  const m = e.data;
  if (m.canvas) {
    g = m.canvas.getContext('2d');
    draw = patchDrawer(g);
    connect(m.url);
  } else if ('key' in m) {
    pressed = m.pressed;
    fetch('/api/key', { method: 'POST', headers: { 'Content-Type': 'text/plain' }, body: m.key })
      .then(async (r) => postMessage({ answer: r.ok ? '' : await r.text() }))
      .catch((err) => postMessage({ answer: 'the emulator does not answer: ' + err.message }));
  } else if ('read' in m) {
    const pixels = g.getImageData(0, 0, m.width, m.height).data;
    postMessage({ read: m.read, pixels }, [pixels.buffer]);
  }
});
