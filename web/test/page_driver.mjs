// Drives the web game in Debian's chromium (playwright-core) on a phone-sized touch screen
// (390 x 844 CSS pixels, two device pixels each), as a player's fingers would, and reads what the
// game reports: its events (window.hopperEvents) and its scene objects by name (hopperInspect).
// Every wait is for something the game reports; the bound is only there to end a stuck test.
import { existsSync } from 'node:fs';
import { delimiter, join } from 'node:path';

import { chromium } from 'playwright-core';

// Generous: software GL on a busy machine draws a phone screen at a few frames a second.
export const timeout = 150000;

export function findChromium() {
  for (const dir of (process.env.PATH || '').split(delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const path = join(dir, name);
      if (existsSync(path)) return path;
    }
  }
  throw new Error('no chromium on PATH: run scripts/deps');
}

export function check(ok, why) {
  if (!ok) throw new Error(why);
}

// One named step: prints ok/FAIL with what it found; `results` counts them. `onFail` runs after a
// failed step (a screenshot of what the page showed, say).
export function stepper(onFail = async () => {}) {
  const results = [];
  async function step(name, body) {
    const started = Date.now();
    try {
      const detail = await body();
      results.push({ name, ok: true });
      console.log(`ok   ${name}${detail ? ': ' + detail : ''} (${Date.now() - started} ms)`);
    } catch (e) {
      results.push({ name, ok: false });
      console.log(`FAIL ${name}: ${e.message.split('\n')[0]}`);
      await onFail(results.length);
    }
  }
  return { step, results };
}

// The offline worker stays off unless a test is about it.
export async function launch({ serviceWorkers = 'block' } = {}) {
  const args = ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');  // chromium refuses root otherwise
  const browser = await chromium.launch({ executablePath: findChromium(), headless: true, args });
  const ctx = await browser.newContext({
    viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, hasTouch: true, isMobile: true,
    serviceWorkers,
  });
  return { browser, ctx };
}

// The game on one page: its events, its objects, taps.
export function driver(page) {
  const events = () => page.evaluate(() => window.hopperEvents.slice());
  const inspect = (name) => page.evaluate((n) => window.Module.hopperInspect(n), name);
  async function waitFor(fn, arg, what) {
    const ok = await page.waitForFunction(fn, arg, { timeout, polling: 50 }).then(() => true, () => false);
    if (!ok) {
      const frame = await page.evaluate(() => window.Module && window.Module.hopperInspect &&
        window.Module.hopperInspect('').frame).catch(() => '?');
      check(false, `timed out waiting for ${what} (at frame ${frame})`);
    }
  }
  async function waitEvent(pred, since, what) {
    const handle = await page.waitForFunction(
      ([src, from]) => window.hopperEvents.slice(from).find(new Function('e', 'return ' + src)) || null,
      [pred, since], { timeout, polling: 50 }).catch(() => null);
    check(handle, `no ${what} event`);
    return handle.jsonValue();
  }
  async function open(url) {
    await page.goto(url, { waitUntil: 'load' });
    await waitFor(() => window.hopperFirstFrameMs !== undefined, null, 'the first frame');
  }
  // The menu is ready once the first visit's splash is gone and PLAY shows.
  async function menuReady() {
    await waitFor(() => {
      const m = window.Module;
      if (!m || !m.hopperInspect || window.hopperFirstFrameMs === undefined) return false;
      return !m.hopperInspect('panelSplash').active && m.hopperInspect('btnSelect').at !== null;
    }, null, 'the menu');
  }
  async function tapWidget(name) {
    const at = (await inspect(name)).at;
    check(at, `${name} does not show`);
    await page.touchscreen.tap(at.x, at.y);
  }
  async function tapSide(side) {
    const vp = page.viewportSize();
    await page.touchscreen.tap(vp.width * (side === 'R' ? 0.75 : 0.25), vp.height * 0.55);
  }
  // From the menu: PLAY, the first run's how-to-play put away, the run's HUD up.
  async function startRun() {
    const since = (await events()).length;
    await tapWidget('btnSelect');
    await waitEvent('e.event === "scene" && e.name === "InGame"', since, 'InGame scene');
    await waitFor(() => window.Module.hopperInspect('btnPause').active, null, 'the run\'s HUD');
    if ((await inspect('btnCloseInfoTutorial')).at) {
      await tapWidget('btnCloseInfoTutorial');
      await waitFor(() => window.Module.hopperInspect('btnCloseInfoTutorial').at === null, null, 'the tutorial to close');
    }
    return since;
  }
  // Taps the sides in turn, each after the last one's hop or bump, until the run ends; returns the
  // score the game reported for it.
  async function playToDeath(runStart, sides = 'RRLRRRLRRLLRRRRLRR') {
    for (let i = 0; i < 400; ++i) {
      const since = (await events()).length;
      await tapSide(sides[i % sides.length]);
      const handle = await page.waitForFunction(([from, tapAt]) => {
        const ev = window.hopperEvents;
        for (let k = from; k < ev.length; ++k) if (ev[k].event === 'die') return ev[k];
        for (let k = tapAt; k < ev.length; ++k) if (ev[k].event === 'hop' || ev[k].event === 'bump') return ev[k];
        return null;
      }, [runStart, since], { timeout, polling: 50 }).catch(() => null);
      check(handle, 'a tap gave no hop, bump or end of the run');
      if ((await handle.jsonValue()).event === 'die') break;
    }
    const report = await waitEvent('e.event === "score_report"', runStart, 'score_report');
    return report.score;
  }
  return { events, inspect, waitFor, waitEvent, open, menuReady, tapWidget, tapSide, startRun, playToDeath };
}
