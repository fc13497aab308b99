// Two thumbs on a phone: each tap lands while the other thumb still rests on the glass (its own tap
// done, not yet lifted). Counts how many of those taps the game answers (a hop or a bump) in the
// page in headless chromium, 390 x 844 CSS pixels at two device pixels each, over runs that start
// again when one ends, until TAPS overlapping taps are made.
//   node bench/web_two_thumbs.mjs SITE_DIR [TAPS]
import { existsSync } from 'node:fs';
import { join } from 'node:path';

import { driver, launch } from '../web/test/page_driver.mjs';
import { serve } from '../web/tools/serve.mjs';

const site = process.argv[2];
const taps = Number(process.argv[3] || 22);
if (!site || !existsSync(join(site, 'hopper.wasm'))) {
  console.error('usage: web_two_thumbs.mjs SITE_DIR [TAPS]');
  process.exit(2);
}
const server = await serve(site);
const { browser, ctx } = await launch();
const page = await ctx.newPage();
const d = driver(page);
await d.open(`http://127.0.0.1:${server.address().port}/index.html?fixedstep&seed=7`);
await d.menuReady();
const cdp = await ctx.newCDPSession(page);
const vp = page.viewportSize();
const touch = (type, points) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points });
// Waits for the game to answer a tap (hop, bump) or end the run; 'lost' when half a second of game
// frames passes without an answer (a hop answers on the next frame), null when the page stalls.
const answer = async (since) => {
  const tapFrame = (await d.inspect('')).frame;
  return page.waitForFunction(([from, f0]) => {
    const ev = window.hopperEvents;
    for (let k = from; k < ev.length; ++k) if (['hop', 'bump', 'die'].includes(ev[k].event)) return ev[k];
    return window.Module.hopperInspect('').frame > f0 + 30 ? { event: 'lost', frame: f0 + 30 } : null;
  }, [since, tapFrame], { timeout: 60000, polling: 30 }).then((h) => h.jsonValue(), () => null).then(async (e) => {
    if (!e) return null;
    // A third of a second on, as a player taps: a bump or a slide on the ice is over by then (a tap
    // during one is lost to any player, one thumb or two).
    await page.waitForFunction((f) => {
      const ev = window.hopperEvents;
      const sliding = ev.length && ev[ev.length - 1].event === 'slide';
      return !sliding && window.Module.hopperInspect('').frame > f + 20;
    }, e.frame, { timeout: 60000, polling: 30 }).catch(() => {});
    return e.event;
  });
};

let made = 0, answered = 0, runs = 0;
while (made < taps) {
  const runStart = await d.startRun();
  runs += 1;
  // The first thumb's tap, which nobody rests beside.
  let held = { x: vp.width * 0.25, y: vp.height * 0.55, id: 1 };
  let since = (await d.events()).length;
  await touch('touchStart', [held]);
  let got = await answer(since);
  let over = got === 'die' || got === null;
  for (let i = 2; !over && made < taps; ++i) {
    const right = i % 2 === 0;
    const next = { x: vp.width * (right ? 0.75 : 0.25), y: vp.height * 0.55, id: right ? 2 : 1 };
    since = (await d.events()).length;
    await touch('touchStart', [held, next]);  // the other thumb still rests
    made += 1;
    got = await answer(since);
    if (got === 'hop' || got === 'bump') answered += 1;
    over = got === 'die' || (await d.events()).slice(runStart).some((e) => e.event === 'die');
    await touch('touchEnd', [next]);  // the resting thumb lifts
    held = next;
  }
  await touch('touchEnd', []);
  console.log(`run ${runs}: ${answered} of ${made} answered so far${over ? ', the run ended' : ''}`);
  if (!over) break;
  const died = await d.waitEvent('e.event === "die"', runStart, 'die');
  // Home from the game-over card once it has come up (a second's wait, then its slide).
  await d.waitFor((f) => window.Module.hopperInspect('').frame > f + 150, died.frame, 'the game-over card');
  await d.tapWidget('btnContinue');
  await d.menuReady();
}
console.log(`${made < taps ? '(the run stopped answering) ' : ''}overlapping taps of two thumbs answered: ${answered} of ${made} (${runs} run${runs > 1 ? 's' : ''})`);
await browser.close();
server.close();
process.exit(0);
