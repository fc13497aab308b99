// What a first visit costs over the wire: a fresh browser (nothing cached) opens the page, plays to
// the menu and lets the offline worker settle; every byte the server sends is counted (bodies as
// sent, compressed where the server compressed them), file by file. Then the same page is opened
// again with the network off, to show the visit left the game playable offline.
//   node bench/web_first_visit.mjs SITE_DIR
import { existsSync } from 'node:fs';
import { delimiter, join } from 'node:path';

import { chromium } from '../web/node_modules/playwright-core/index.mjs';

import { serve } from '../web/tools/serve.mjs';

const site = process.argv[2];
if (!site || !existsSync(join(site, 'hopper.wasm'))) {
  console.error('usage: web_first_visit.mjs SITE_DIR');
  process.exit(2);
}
const chromiumPath = (process.env.PATH || '').split(delimiter).flatMap((d) => [join(d, 'chromium'), join(d, 'chromium-browser')])
  .find((p) => existsSync(p));

const sent = [];
const server = await serve(site, 0, '127.0.0.1', {
  onSent: (path, bytes, encoding) => sent.push({ path, bytes, encoding }),
});
const url = `http://127.0.0.1:${server.address().port}/index.html?fixedstep&seed=7`;
const args = ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist'];
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
const browser = await chromium.launch({ executablePath: chromiumPath, headless: true, args });
const ctx = await browser.newContext({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, hasTouch: true,
  isMobile: true, serviceWorkers: 'allow' });
const page = await ctx.newPage();
await page.goto(url, { waitUntil: 'load' });
await page.waitForFunction(() => window.hopperFirstFrameMs !== undefined, null, { timeout: 120000, polling: 50 });
// The worker has settled once it controls the page and has nothing left to fetch.
await page.waitForFunction(() => navigator.serviceWorker && navigator.serviceWorker.controller !== null, null,
  { timeout: 60000, polling: 50 }).catch(() => console.log('(the worker never took the page)'));
await page.waitForTimeout(1500);
const firstFrame = await page.evaluate(() => window.hopperFirstFrameMs);

const byFile = new Map();
for (const s of sent) {
  const row = byFile.get(s.path) || { count: 0, bytes: 0, encodings: new Set() };
  row.count += 1;
  row.bytes += s.bytes;
  row.encodings.add(s.encoding || 'identity');
  byFile.set(s.path, row);
}
let total = 0;
for (const [path, row] of [...byFile].sort()) {
  total += row.bytes;
  console.log(`${path.padEnd(24)} ${String(row.count).padStart(2)}x ${(row.bytes / 1024).toFixed(1).padStart(8)} KB  ${[...row.encodings].join(',')}`);
}
console.log(`first visit over the wire: ${(total / 1024 / 1024).toFixed(3)} MB in ${sent.length} responses (first menu frame ${firstFrame.toFixed(0)} ms)`);

sent.length = 0;
await ctx.setOffline(true);
let offline = 'plays offline';
try {
  await page.goto(url, { waitUntil: 'load' });
  await page.waitForFunction(() => window.hopperFirstFrameMs !== undefined, null, { timeout: 60000, polling: 50 });
} catch (e) {
  offline = 'does NOT play offline: ' + e.message.split('\n')[0];
}
console.log(`second visit, network off: ${offline}`);
await browser.close();
server.close();
