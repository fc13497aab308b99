// The web game in a real browser: Debian's chromium driven by playwright-core, on a phone-sized
// touch screen (390 x 844 CSS pixels, two device pixels each). Each step says what it checks; the
// game runs with fixed 1/60 s frames and a seed (?fixedstep&seed=7), and every wait is for a
// thing the game reports, not for a time.
//   node web/test/browser_test.mjs SITE_DIR
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { inflateSync } from 'node:zlib';

import { serve } from '../tools/serve.mjs';
import { check, driver, launch, stepper } from './page_driver.mjs';

const site = process.argv[2];
if (!site || !existsSync(join(site, 'hopper.wasm'))) {
  console.error('usage: browser_test.mjs SITE_DIR (a built site: cmake --build --preset web)');
  process.exit(2);
}

// --- PNG reading, for "is the screen drawn": 8-bit RGB(A), not interlaced ----------------------
function readPng(buf) {
  let at = 8, width = 0, height = 0, channels = 0;
  const idat = [];
  while (at < buf.length) {
    const len = buf.readUInt32BE(at), type = buf.toString('ascii', at + 4, at + 8);
    const data = buf.subarray(at + 8, at + 8 + len);
    if (type === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      channels = { 2: 3, 6: 4 }[data[9]];
      if (data[8] !== 8 || !channels || data[12] !== 0) throw new Error('unexpected PNG form');
    } else if (type === 'IDAT') idat.push(data);
    at += 12 + len;
  }
  const raw = inflateSync(Buffer.concat(idat));
  const stride = width * channels, px = Buffer.alloc(height * stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    for (let x = 0; x < stride; ++x) {
      const v = raw[y * (stride + 1) + 1 + x];
      const a = x >= channels ? px[y * stride + x - channels] : 0;
      const b = y > 0 ? px[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? px[(y - 1) * stride + x - channels] : 0;
      let p = 0;
      if (filter === 1) p = a;
      else if (filter === 2) p = b;
      else if (filter === 3) p = (a + b) >> 1;
      else if (filter === 4) {
        const e = a + b - c, pa = Math.abs(e - a), pb = Math.abs(e - b), pc = Math.abs(e - c);
        p = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      px[y * stride + x] = (v + p) & 255;
    }
  }
  return { width, height, pixel: (x, y) => [...px.subarray(y * stride + x * channels, y * stride + x * channels + 3)] };
}

// --- The run ----------------------------------------------------------------------------------
// Every body the server sends, for the first visit's count.
const sent = [];
const server = await serve(site, 0, '127.0.0.1', { onSent: (path, bytes, encoding) => sent.push({ path, bytes, encoding }) });
const url = `http://127.0.0.1:${server.address().port}/index.html?fixedstep&seed=7`;
const { browser, ctx } = await launch({ serviceWorkers: 'allow' });
const page = await ctx.newPage();
const pageErrors = [];
page.on('pageerror', (e) => pageErrors.push(e.message));
page.on('requestfailed', (r) => { if (!r.url().endsWith('favicon.ico')) pageErrors.push('request failed: ' + r.url()); });
const { step, results } = stepper(async (n) => {
  await page.screenshot({ path: join(site, '..', `browser-fail-${n}.png`) }).catch(() => {});
});
const game = driver(page);
const { events, inspect, waitFor, waitEvent, menuReady, tapSide } = game;
async function open() {
  pageErrors.length = 0;
  await game.open(url);
}
async function swipe(fromX, toX, y) {
  const cdp = await ctx.newCDPSession(page);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: fromX, y }] });
  for (let i = 1; i <= 12; ++i) {
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [{ x: fromX + (toX - fromX) * i / 12, y }] });
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => r())));
  }
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await cdp.detach();
}

let firstFrameMs = 0;
await step('the page loads and draws its first frame', async () => {
  await open();
  const t = await page.evaluate(() => ({ first: window.hopperFirstFrameMs, runtime: window.hopperRuntimeMs,
    w: document.getElementById('canvas').width, h: document.getElementById('canvas').height }));
  firstFrameMs = t.first;
  check(t.w === 780 && t.h === 1688, `canvas is ${t.w}x${t.h}, not 780x1688 (CSS size x device pixel ratio 2)`);
  return `first menu frame after ${t.first.toFixed(0)} ms (runtime ready after ${t.runtime.toFixed(0)} ms), canvas ${t.w}x${t.h}`;
});

// The offline worker keeps what passes through it: nothing of the game comes over the wire twice,
// and what comes is compressed.
await step('a first visit fetches each of the game\'s files once, compressed', async () => {
  await waitFor(() => navigator.serviceWorker.controller !== null, null, 'the offline worker to take the page');
  await page.waitForTimeout(500);  // the worker's own fetches, if any, are counted too
  const counts = {};
  for (const s of sent) counts[s.path] = (counts[s.path] || 0) + 1;
  for (const f of ['/hopper.js', '/hopper.wasm', '/hopper.data']) {
    check(counts[f] === 1, `${f} was sent ${counts[f] || 0} times`);
    check(sent.find((s) => s.path === f).encoding === 'br', `${f} was not sent compressed`);
  }
  const total = sent.reduce((n, s) => n + s.bytes, 0);
  check(total < 0.75 * 1024 * 1024, `${(total / 1048576).toFixed(2)} MB over the wire`);
  return `${(total / 1048576).toFixed(3)} MB in ${sent.length} answers`;
});

await step('the menu draws (not blank) with PLAY where the game says it is', async () => {
  await menuReady();
  const play = (await inspect('btnSelect')).at;
  const shot = readPng(await page.screenshot());
  const colours = new Set();
  for (let y = 0; y < shot.height; y += 7) for (let x = 0; x < shot.width; x += 7) colours.add(shot.pixel(x, y).join());
  check(colours.size > 200, `only ${colours.size} colours on screen`);
  const [r, g, b] = shot.pixel(Math.round(play.x * 2), Math.round(play.y * 2 + 30));
  check(g > r + 40 && g > b + 40, `PLAY is not green on screen (${r},${g},${b})`);
  return `${colours.size} colours; PLAY at (${play.x.toFixed(0)}, ${play.y.toFixed(0)})`;
});

await step('a swipe moves the animal carousel', async () => {
  const name = () => page.evaluate(() => window.Module.hopperInspect('characterNameText').text);
  const first = await name();
  check(first, 'no animal name shows');
  const vp = page.viewportSize();
  await swipe(vp.width * 0.8, vp.width * 0.2, vp.height * 0.45);
  await waitFor((was) => {
    const now = window.Module.hopperInspect('characterNameText').text;
    return now && now !== was;
  }, first, 'another animal to come to the middle');
  const second = await name();
  await swipe(vp.width * 0.2, vp.width * 0.8, vp.height * 0.45);
  await waitFor((was) => window.Module.hopperInspect('characterNameText').text === was &&
    window.Module.hopperInspect('btnSelect').at !== null, first, 'the first animal and PLAY to come back');
  return `${first} -> ${second} -> ${first}`;
});

let hops = [];
await step('a touch tap on PLAY starts a run', async () => {
  const since = (await events()).length;
  const play = (await inspect('btnSelect')).at;
  await page.touchscreen.tap(play.x, play.y);
  await waitEvent('e.event === "scene" && e.name === "InGame"', since, 'InGame scene');
  await waitFor(() => window.Module.hopperInspect('btnPause').active, null, 'the run\'s HUD');
  // The first run on a device waits behind how to play. A finger anywhere puts the card away, here
  // on the right half of the board, where it would hop: that touch is not a hop, and the run has
  // not begun a second later.
  check((await inspect('btnCloseInfoTutorial')).at, 'the first run shows no tutorial');
  const shown = (await events()).length;
  await tapSide('R');
  await waitFor(() => window.Module.hopperInspect('btnCloseInfoTutorial').at === null, null, 'the tutorial to close');
  const closedAt = (await inspect('btnPause')).frame;
  await waitFor((from) => window.Module.hopperInspect('btnPause').frame >= from + 60, closedAt, 'a second to pass');
  const after = (await events()).slice(shown).filter((e) => e.event === 'hop' || e.event === 'state');
  check(after.length === 0, `the touch that closed the card gave ${JSON.stringify(after)}`);
});

await step('right- and left-half taps hop right (+z) and left (+x)', async () => {
  for (const side of ['R', 'L', 'R']) {
    const since = (await events()).length;
    await tapSide(side);
    const e = await waitEvent('e.event === "hop" || e.event === "bump" || e.event === "die"', since, `${side} hop`);
    check(e.event === 'hop', `a ${side} tap gave ${JSON.stringify(e)}`);
    hops.push({ side, x: e.x, z: e.z });
  }
  for (let i = 1; i < hops.length; ++i) {
    const [a, b] = [hops[i - 1], hops[i]];
    const want = b.side === 'R' ? [a.x, a.z + 1] : [a.x + 1, a.z];
    check(b.x === want[0] && b.z === want[1], `${b.side} hop went to (${b.x}, ${b.z}), not (${want})`);
  }
  return hops.map((h) => `${h.side}->(${h.x},${h.z})`).join(' ');
});

let coins = 0;
await step('the coins are kept enciphered in localStorage', async () => {
  const all = await events();
  const lastTotal = all.filter((e) => e.event === 'coin').map((e) => e.total).pop();
  coins = lastTotal ?? all.filter((e) => e.event === 'box').reduce((n, e) => n + (e.coins || 0), 0);
  check(coins > 0, 'no coins were won in the run');
  const doc = JSON.parse(await page.evaluate(() => localStorage.getItem('hopper.prefs')));
  const names = Object.keys(doc);
  check(names.length > 3, `only ${names.length} stored entries`);
  check(!names.some((n) => /coin/i.test(n)) && !Object.values(doc).includes(String(coins)),
    'the coins are stored in plain text');
  return `${coins} coins, ${names.length} entries under hopper.prefs`;
});

await step('the coins survive a reload', async () => {
  await open();
  await menuReady();
  const shown = (await inspect('textCoin')).text;
  check(shown === String(coins), `the menu shows ${shown} coins, not ${coins}`);
  return `the menu shows ${shown}`;
});

await step('a reload with the network off still plays (offline worker)', async () => {
  await waitFor(() => navigator.serviceWorker.controller !== null, null, 'the offline worker to take the page');
  await ctx.setOffline(true);
  try {
    await open();
    await menuReady();
    const since = (await events()).length;
    const play = (await inspect('btnSelect')).at;
    await page.touchscreen.tap(play.x, play.y);
    await waitEvent('e.event === "scene" && e.name === "InGame"', since, 'InGame scene offline');
    await waitFor(() => window.Module.hopperInspect('btnPause').active, null, 'the run\'s HUD');
    const from = (await events()).length;
    await tapSide('R');
    await waitEvent('e.event === "hop"', from, 'offline hop');
  } finally {
    await ctx.setOffline(false);
  }
});

await step('a hidden page stands still and goes on when shown again', async () => {
  const frame = async () => (await inspect('btnPause')).frame;
  // Headless chromium keeps its one tab visible, so the page is told it is hidden the way a
  // browser tells it: document.hidden and a visibilitychange event.
  const tell = (hidden) => page.evaluate((h) => {
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (h ? 'hidden' : 'visible') });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
  const states = (await events()).filter((e) => e.event === 'state');
  const playing = states.length > 0 && states[states.length - 1].state === 'Playing';
  await tell(true);
  const before = await frame();
  // Frames the browser still offers are not played while hidden.
  await page.evaluate(() => new Promise((r) => { let n = 0; const f = () => (++n < 10 ? requestAnimationFrame(f) : r()); requestAnimationFrame(f); }));
  const during = await frame();
  check(during === before, `${during - before} frames ran while hidden`);
  await tell(false);
  await waitFor((f) => window.Module.hopperInspect('').frame > f + 5, during, 'frames after showing again');
  // A run left mid-way waits on its pause panel for the player's tap.
  if (playing) check((await inspect('panelPause')).active, 'the run went on after the page came back: no pause panel');
  // Leaving the page (pagehide) pauses it the same way.
  await page.evaluate(() => window.dispatchEvent(new PageTransitionEvent('pagehide', { persisted: true })));
  const left = await frame();
  await page.evaluate(() => new Promise((r) => { let n = 0; const f = () => (++n < 10 ? requestAnimationFrame(f) : r()); requestAnimationFrame(f); }));
  check(await frame() === left, 'frames ran after pagehide');
  await page.evaluate(() => window.dispatchEvent(new PageTransitionEvent('pageshow', { persisted: true })));
  await waitFor((f) => window.Module.hopperInspect('').frame > f + 5, left, 'frames after pageshow');
  return `stood at frame ${before} while hidden${playing ? ', came back to the pause panel' : ' (no run under way to pause)'}`;
});

await step('a damaged store is kept aside and the game starts afresh', async () => {
  await page.evaluate(() => localStorage.setItem('hopper.prefs', '{"not a store'));
  await open();
  await menuReady();
  const aside = await page.evaluate(() => localStorage.getItem('hopper.prefs.damaged-1'));
  check(aside === '{"not a store', `kept aside: ${aside}`);
  const shown = (await inspect('textCoin')).text;
  check(shown === '0', `the menu shows ${shown} coins`);
  const doc = await page.evaluate(() => localStorage.getItem('hopper.prefs'));
  check(doc && JSON.parse(doc), 'no new store was written');
});

// A phone with a notch and a home bar: the game keeps inside the safe area the browser reports (the
// insets are made up here: headless chromium has none).
await step('the game keeps inside the screen\'s safe area', async () => {
  const box = await page.evaluate(() => {
    const safe = document.getElementById('safe');
    safe.style.padding = '47px 0px 34px 0px';
    window.dispatchEvent(new Event('resize'));
    const r = document.getElementById('canvas').getBoundingClientRect();
    safe.style.padding = '';
    window.dispatchEvent(new Event('resize'));
    return { top: r.top, height: r.height, width: r.width };
  });
  check(box.top === 47 && box.height === 844 - 47 - 34, `the canvas stands at ${box.top}, ${box.height} tall`);
  return `${box.width} x ${box.height} at ${box.top}`;
});

// Held sideways the game stands upright between two bars that ask for the phone to be turned; a
// tap on a bar steers as a tap on that side of the game does, and presses no button.
await step('held sideways: the game between two bars that ask to turn the phone, and taps on them steer', async () => {
  await page.setViewportSize({ width: 844, height: 390 });
  try {
    await waitFor(() => document.getElementById('canvas').getBoundingClientRect().width < 300, null, 'the canvas to stand upright');
    const box = await page.evaluate(() => {
      const r = document.getElementById('canvas').getBoundingClientRect();
      const shown = [...document.querySelectorAll('.turn')].filter((t) => getComputedStyle(t).display !== 'none');
      return { left: r.left, width: r.width, height: r.height, hints: shown.map((t) => t.textContent) };
    });
    check(Math.abs(box.width - 219) <= 1 && box.height === 390, `the canvas is ${box.width} x ${box.height}`);
    check(box.hints.length === 2 && /Turn your phone/.test(box.hints.join(' ')), `hints: ${JSON.stringify(box.hints)}`);
    await menuReady();
    // The store was damaged by the step before: the menu says so first.
    const sorry = (await inspect('btnCloseProgressUnreadable')).at;
    if (sorry) {
      await page.touchscreen.tap(sorry.x, sorry.y);
      await waitFor(() => window.Module.hopperInspect('btnCloseProgressUnreadable').at === null, null, 'the notice to close');
    }
    const since = (await events()).length;
    const play = (await inspect('btnSelect')).at;
    await page.touchscreen.tap(play.x, play.y);
    await waitEvent('e.event === "scene" && e.name === "InGame"', since, 'InGame scene');
    await waitFor(() => window.Module.hopperInspect('btnPause').active, null, 'the run\'s HUD');
    const close = (await inspect('btnCloseInfoTutorial')).at;
    if (close) {
      await page.touchscreen.tap(close.x, close.y);
      await waitFor(() => window.Module.hopperInspect('btnCloseInfoTutorial').at === null, null, 'the tutorial to close');
    }
    const moves = [];
    for (const [side, x] of [['L', 30], ['R', 844 - 30], ['L', box.left - 10]]) {
      const from = (await events()).length;
      await page.touchscreen.tap(x, 40);  // high up the bar, level with the pause button
      const e = await waitEvent('e.event === "hop" || e.event === "bump" || e.event === "die"', from, `${side} tap on a bar`);
      moves.push({ side, e });
    }
    check(!(await inspect('panelPause')).active, 'a tap on a bar pressed the pause button');
    for (let i = 1; i < moves.length; ++i) {
      const [a, b] = [moves[i - 1].e, moves[i].e];
      if (a.event !== 'hop' || b.event !== 'hop') continue;
      const want = moves[i].side === 'R' ? [a.x, a.z + 1] : [a.x + 1, a.z];
      check(b.x === want[0] && b.z === want[1], `${moves[i].side} tap went to (${b.x}, ${b.z}), not (${want})`);
    }
    return moves.map((m) => `${m.side}:${m.e.event}`).join(' ');
  } finally {
    await page.setViewportSize({ width: 390, height: 844 });
  }
});

await step('no page errors', async () => {
  check(pageErrors.length === 0, pageErrors.join('; '));
});

await browser.close();
server.close();
const failed = results.filter((r) => !r.ok).length;
console.log(`browser: ${results.length - failed} passed, ${failed} failed (first menu frame ${firstFrameMs.toFixed(0)} ms)`);
process.exit(failed ? 1 : 0);
