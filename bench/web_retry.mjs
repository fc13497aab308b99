// How long a retry from the game-over card takes in the browser (Debian's headless chromium,
// software GL, 390 x 844 CSS pixels at two device pixels each): from the tap on AGAIN to the new
// run's scene, to its first picture, and to the first hop of a tap made at once. Several runs, each
// ended by hopping into whatever comes; fixed 1/60 s steps, so each frame is one step of the game
// and the wall time is what the frames cost.
//   node bench/web_retry.mjs SITE_DIR [RETRIES]
import { existsSync } from 'node:fs';
import { join } from 'node:path';

import { driver, launch } from '../web/test/page_driver.mjs';
import { serve } from '../web/tools/serve.mjs';

const site = process.argv[2];
const retries = Number(process.argv[3] || 4);
if (!site || !existsSync(join(site, 'hopper.wasm'))) {
  console.error('usage: web_retry.mjs SITE_DIR [RETRIES]');
  process.exit(2);
}
const server = await serve(site);
const { browser, ctx } = await launch();
const page = await ctx.newPage();
const d = driver(page);
await d.open(`http://127.0.0.1:${server.address().port}/index.html?fixedstep&seed=7`);
await d.menuReady();
let runStart = await d.startRun();
const rows = [];
for (let r = 0; r < retries; ++r) {
  await d.playToDeath(runStart);
  const died = await d.waitEvent('e.event === "die"', runStart, 'die');
  // Every third game over shows a video first: skip it once it lets us.
  await d.waitFor((f) => window.Module.hopperInspect('').frame > f + 75, died.frame, 'a second and a bit');
  while ((await d.inspect('panelAd')).active) {
    if ((await d.inspect('btnSkipAd')).at) await d.tapWidget('btnSkipAd');
    await page.waitForTimeout(300);
  }
  // The card holds off a second, then slides up: tap AGAIN once it rests.
  await d.waitFor(() => {
    const b = window.Module.hopperInspect('btnRetry');
    if (!b.at || b.at.y > window.innerHeight) return false;  // still below the screen
    // At rest: in the same place for ten frames (it overshoots, and stands still a moment at the
    // turn).
    const now = b.frame;
    const was = window.hopperRetryAt;
    if (!was || Math.abs(was.y - b.at.y) >= 0.5) window.hopperRetryAt = { y: b.at.y, since: now };
    return was && now - window.hopperRetryAt.since >= 10;
  }, null, 'the game-over card to rest');
  await page.evaluate(() => { delete window.hopperRetryAt; });
  const since = (await d.events()).length;
  const t0 = await page.evaluate(() => performance.now());
  await d.tapWidget('btnRetry');
  // The new scene, then the first frame drawn after it.
  const scene = await page.waitForFunction((from) => {
    const ev = window.hopperEvents;
    for (let k = from; k < ev.length; ++k) if (ev[k].event === 'scene' && ev[k].name === 'InGame') return performance.now();
    return null;
  }, since, { timeout: 120000, polling: 16 }).then((h) => h.jsonValue(), async (e) => {
    console.log('no new scene: ' + JSON.stringify((await d.events()).slice(since)) + ' ' + JSON.stringify(await d.inspect('btnRetry')));
    throw e;
  });
  const picture = await page.evaluate(() => new Promise((res) => requestAnimationFrame(() => requestAnimationFrame(() => res(performance.now())))));
  const from = (await d.events()).length;
  await d.tapSide('R');
  const hop = await page.waitForFunction((k0) => {
    const ev = window.hopperEvents;
    for (let k = k0; k < ev.length; ++k) if (['hop', 'bump', 'die'].includes(ev[k].event)) return performance.now();
    return null;
  }, from, { timeout: 120000, polling: 16 }).then((h) => h.jsonValue());
  rows.push({ scene: scene - t0, picture: picture - t0, hop: hop - t0 });
  console.log(`retry ${r + 1} (after a run of ${died.score}): scene ${(scene - t0).toFixed(0)} ms, first picture ${(picture - t0).toFixed(0)} ms, first hop ${(hop - t0).toFixed(0)} ms`);
  runStart = since;
}
const med = (k) => rows.map((x) => x[k]).sort((a, b) => a - b)[rows.length >> 1];
console.log(`retry, median of ${rows.length}: scene ${med('scene').toFixed(0)} ms, first picture ${med('picture').toFixed(0)} ms, first hop ${med('hop').toFixed(0)} ms`);
await browser.close();
server.close();
