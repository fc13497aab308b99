// Frames of the web game as a phone-sized browser shows them: Debian's headless chromium with its
// software WebGL (SwiftShader), 390 x 844 CSS pixels at two device pixels each, a touch screen. The
// page runs fixed 1/60 s game frames from seed 7 and the seeded bot plays the run (?bot=7), so every
// visit is the same run frame for frame.
//
// For the menu and for the run it prints the frames shown a second, the frame time (between
// animation frames) at p50/p95/p99, the bytes handed to WebGL each frame (buffer and texture data,
// counted by wrapping the page's WebGL 2 calls) and the draw calls each frame.
//   node bench/web_frames.mjs SITE_DIR [RUN_FRAMES]     (SITE_DIR: build/web/site)
import { existsSync } from 'node:fs';
import { join } from 'node:path';

import { launch, driver } from '../web/test/page_driver.mjs';
import { serve } from '../web/tools/serve.mjs';

const site = process.argv[2];
const runFrames = Number(process.argv[3] || 600);
const menuFrames = 120;
if (!site || !existsSync(join(site, 'hopper.wasm'))) {
  console.error('usage: web_frames.mjs SITE_DIR [RUN_FRAMES]');
  process.exit(2);
}

// Counts what the page sends to WebGL and notes, at every animation frame, the time and the counts.
function countWebGl() {
  const gl = { bytes: 0, draws: 0 };
  window.__gl = gl;
  window.__frames = [];
  const proto = WebGL2RenderingContext.prototype;
  const bytesOf = (data, offset, length) => {
    if (!data || typeof data === 'number') return 0;
    const unit = data.BYTES_PER_ELEMENT || 1;
    if (length) return length * unit;
    return (data.byteLength || 0) - (offset || 0) * unit;
  };
  const wrap = (name, count) => {
    const original = proto[name];
    if (!original) return;
    proto[name] = function (...args) {
      count(args);
      return original.apply(this, args);
    };
  };
  wrap('bufferData', (a) => { gl.bytes += bytesOf(a[1], a[3], a[4]); });
  wrap('bufferSubData', (a) => { gl.bytes += bytesOf(a[2], a[3], a[4]); });
  // A texture upload's size from its width, height and pixel format (the page passes its whole
  // memory and an offset, so the array's length says nothing).
  const G = WebGL2RenderingContext;
  const channels = { [G.RGBA]: 4, [G.RGB]: 3, [G.RG]: 2, [G.RED]: 1, [G.ALPHA]: 1, [G.LUMINANCE]: 1,
    [G.LUMINANCE_ALPHA]: 2, [G.DEPTH_COMPONENT]: 1, [G.RGBA_INTEGER]: 4, [G.RED_INTEGER]: 1 };
  const size = { [G.UNSIGNED_BYTE]: 1, [G.BYTE]: 1, [G.UNSIGNED_SHORT]: 2, [G.SHORT]: 2, [G.HALF_FLOAT]: 2,
    [G.UNSIGNED_INT]: 4, [G.INT]: 4, [G.FLOAT]: 4 };
  const texel = (format, type) => (channels[format] || 4) * (size[type] || 1);
  // texImage2D(target, level, internal, width, height, border, format, type, pixels, ...),
  // texSubImage2D(target, level, x, y, width, height, format, type, pixels, ...).
  const upload = (w, h, format, type, pixels) => {
    if (pixels === null || pixels === undefined) return;
    if (typeof pixels === 'object' && !ArrayBuffer.isView(pixels) && !(pixels instanceof ArrayBuffer))
      gl.bytes += (pixels.width || 0) * (pixels.height || 0) * 4;  // an image, a canvas
    else if (typeof pixels === 'object') gl.bytes += w * h * texel(format, type);
  };
  wrap('texImage2D', (a) => { if (a.length >= 9) upload(a[3], a[4], a[6], a[7], a[8]); });
  wrap('texSubImage2D', (a) => { if (a.length >= 9) upload(a[4], a[5], a[6], a[7], a[8]); });
  for (const name of ['drawArrays', 'drawElements', 'drawArraysInstanced', 'drawElementsInstanced', 'drawRangeElements'])
    wrap(name, () => { gl.draws += 1; });
  const tick = (t) => {
    window.__frames.push([t, gl.bytes, gl.draws]);
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
}

function percentile(values, p) {
  if (!values.length) return 0;
  const v = [...values].sort((a, b) => a - b);
  return v[Math.min(v.length - 1, Math.round((p / 100) * (v.length - 1)))];
}

function report(name, frames) {
  const ms = [], kb = [], draws = [];
  for (let k = 1; k < frames.length; ++k) {
    ms.push(frames[k][0] - frames[k - 1][0]);
    kb.push((frames[k][1] - frames[k - 1][1]) / 1024);
    draws.push(frames[k][2] - frames[k - 1][2]);
  }
  const seconds = (frames[frames.length - 1][0] - frames[0][0]) / 1000;
  const f = (x) => x.toFixed(1);
  const mean = kb.reduce((a, b) => a + b, 0) / Math.max(1, kb.length);
  console.log(`${name}: ${ms.length} frames, ${f(ms.length / seconds)} frames a second; ` +
    `frame ms p50 ${f(percentile(ms, 50))} p95 ${f(percentile(ms, 95))} p99 ${f(percentile(ms, 99))}; ` +
    `uploaded KB a frame p50 ${f(percentile(kb, 50))} p95 ${f(percentile(kb, 95))} max ${f(Math.max(...kb))} mean ${f(mean)}; ` +
    `draw calls a frame max ${Math.max(...draws)}`);
}

const server = await serve(site);
const { browser, ctx } = await launch();
await ctx.addInitScript(countWebGl);
const page = await ctx.newPage();
const d = driver(page);
const frames = (from) => page.evaluate((k) => window.__frames.slice(k), from);
const frameCount = () => page.evaluate(() => window.__frames.length);
// The next n animation frames.
async function collect(n) {
  const from = await frameCount();
  await page.waitForFunction(([k, m]) => window.__frames.length > k + m, [from, n], { timeout: 0, polling: 250 });
  return frames(from);
}

await d.open(`http://127.0.0.1:${server.address().port}/index.html?fixedstep&seed=7&bot=7`);
await d.menuReady();
report('menu', await collect(menuFrames));
const since = await d.startRun();
await d.waitEvent('e.event === "hop"', since, 'the bot\'s first hop');
const run = await collect(runFrames);
const events = await d.events();
const hops = events.slice(since).filter((e) => e.event === 'hop').length;
const died = events.slice(since).find((e) => e.event === 'die');
report('run', run);
console.log(`run: ${hops} hops${died ? `, ended by ${died.cause} at frame ${died.frame}` : ', still going'}`);
await browser.close();
server.close();
