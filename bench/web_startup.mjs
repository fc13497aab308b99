// How long the web game takes from its page's script to the first menu frame, in Debian's headless
// chromium: each visit in a fresh browser context (nothing cached, as a first visit), the figures
// the page itself records (runtime ready, first frame) and the game's own start-up marks.
//   node bench/web_startup.mjs SITE_DIR [RUNS]
import { existsSync } from 'node:fs';
import { delimiter, join } from 'node:path';

import { chromium } from '../web/node_modules/playwright-core/index.mjs';

import { serve } from '../web/tools/serve.mjs';

const site = process.argv[2];
const runs = Number(process.argv[3] || 7);
if (!site || !existsSync(join(site, 'hopper.wasm'))) {
  console.error('usage: web_startup.mjs SITE_DIR [RUNS]');
  process.exit(2);
}
const chromiumPath = (process.env.PATH || '').split(delimiter).flatMap((d) => [join(d, 'chromium'), join(d, 'chromium-browser')])
  .find((p) => existsSync(p));

const server = await serve(site);
const url = `http://127.0.0.1:${server.address().port}/index.html?fixedstep&seed=7`;
const args = ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist'];
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
const browser = await chromium.launch({ executablePath: chromiumPath, headless: true, args });

const rows = [];
for (let i = 0; i < runs; ++i) {
  const ctx = await browser.newContext({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, hasTouch: true, isMobile: true,
    serviceWorkers: 'block' });
  const page = await ctx.newPage();
  await page.goto(url, { waitUntil: 'load' });
  await page.waitForFunction(() => window.hopperFirstFrameMs !== undefined, null, { timeout: 60000, polling: 10 });
  const t = await page.evaluate(() => ({ first: window.hopperFirstFrameMs, runtime: window.hopperRuntimeMs,
    marks: window.Module.hopperStartMarks || [] }));
  // Each step's own time: from the mark before it.
  const marks = t.marks.map(([name, at], k) => `${name} ${(at - (k ? t.marks[k - 1][1] : at)).toFixed(0)}`);
  rows.push(t);
  console.log(`run ${i + 1}: runtime ready ${t.runtime.toFixed(0)} ms, first menu frame ${t.first.toFixed(0)} ms${marks.length ? '  [' + marks.join(', ') + ']' : ''}`);
  await ctx.close();
}
await browser.close();
server.close();

const sorted = (k) => rows.map((r) => r[k]).sort((a, b) => a - b);
for (const k of ['runtime', 'first']) {
  const v = sorted(k);
  console.log(`${k === 'first' ? 'first menu frame' : 'runtime ready'}: median ${v[v.length >> 1].toFixed(0)} ms, min ${v[0].toFixed(0)}, max ${v[v.length - 1].toFixed(0)} (${runs} runs)`);
}
