// The web game posting its runs to a real score server: hopper-server on a loopback port with a
// temporary SQLite folder, the page opened with ?fixedstep&seed=N&server=URL in Debian's chromium,
// runs played to their end with touch taps. Checks that a run shows on the server's board with the
// score the page reported, under a name the page made up and claimed (never its device id), that the
// leaderboard screen shows the server's board, and that a run made while the server is away waits
// in the page's storage and is sent at the next visit, with the name's token kept in that storage. A
// run shared from the game-over card, and a run named by ?watch=ID, play in a fresh browser context.
//   node web/test/browser_server_test.mjs SITE_DIR HOPPER_SERVER [RIVAL_REPLAY [OTHER_PAGE_REPLAY]]
// RIVAL_REPLAY: another player's recorded run, posted first so the board holds two players.
// OTHER_PAGE_REPLAY: a run another page of the game queued in the same storage while the server was
// away; the page must keep it beside its own and send it too.
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { serve } from '../tools/serve.mjs';
import { check, driver, launch, stepper, timeout } from './page_driver.mjs';

const [site, serverBin, rivalReplay, otherPageReplay] = process.argv.slice(2);
if (!site || !existsSync(join(site, 'hopper.wasm')) || !serverBin || !existsSync(serverBin)) {
  console.error('usage: browser_server_test.mjs SITE_DIR HOPPER_SERVER [REPLAY_FILE] (a built site and server)');
  process.exit(2);
}

// --- The score server -------------------------------------------------------------------------
const dataDir = mkdtempSync(join(tmpdir(), 'hopper-web-server-'));
let server = null;
let serverLog = '';

// Starts hopper-server (on `port`, 0: any free one) and resolves with its address once it listens.
function startServer(port) {
  return new Promise((done, fail) => {
    const child = spawn(serverBin, ['--host', '127.0.0.1', '--port', String(port), '--data-dir', dataDir,
      '--workers', '2', '--rate-limit', '0'], { stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    child.stdout.on('data', (d) => {
      out += d;
      const m = /listening on (http:\/\/[\d.]+:(\d+))/.exec(out);
      if (m && !child.listening) {
        child.listening = true;
        server = child;
        done({ url: m[1], port: Number(m[2]) });
      }
    });
    child.stderr.on('data', (d) => { serverLog += d; });
    child.on('exit', (code) => {
      if (!child.listening) fail(new Error(`hopper-server ended (${code}) before listening: ${serverLog}`));
      if (server === child) server = null;
    });
  });
}
async function stopServer() {
  const child = server;
  if (!child) return;
  const gone = new Promise((r) => child.once('exit', r));
  child.kill('SIGTERM');
  await gone;
}
async function api(url, init) {
  const r = await fetch(url, init);
  return { status: r.status, body: await r.json() };
}
const standing = (base, player) =>
  api(`${base}/v1/leaderboard?board=any&limit=10&player=${encodeURIComponent(player)}`);
// The server's board until `pred` holds for it (the page sends in the background).
async function boardUntil(base, player, pred, what) {
  const until = Date.now() + timeout;
  for (;;) {
    const b = await standing(base, player);
    if (b.status === 200 && pred(b.body)) return b.body;
    check(Date.now() < until, `timed out waiting for ${what}: ${JSON.stringify(b.body)}`);
    await new Promise((r) => setTimeout(r, 200));
  }
}

// --- The run ----------------------------------------------------------------------------------
const { step, results } = stepper();
const { browser, ctx } = await launch();
const page = await ctx.newPage();
const game = driver(page);
const pageErrors = [], consoleLines = [];
page.on('pageerror', (e) => pageErrors.push(e.message));
page.on('console', (m) => consoleLines.push(m.text()));
const site_ = await serve(site);
const where = await startServer(0);
const pageUrl = `http://127.0.0.1:${site_.address().port}/index.html?fixedstep&seed=7&server=${encodeURIComponent(where.url)}`;
const waitingRuns = () => page.evaluate(() => {
  const doc = localStorage.getItem('hopper.outbox');
  return doc ? JSON.parse(doc).runs : [];
});
let device = '', name = '', firstScore = -1, rivalRun = null;

// Waits until the widget shows and has stopped moving (a card slides in over game time, which on
// software GL can run slower than the clock).
async function whenSettled(g, name, p) {
  const until = Date.now() + timeout;
  const vp = p.viewportSize();
  let last = null;
  for (;;) {
    const seen = await g.inspect(name);
    let at = seen.at;
    // A card held below the screen before it slides in stands still too: only on screen counts.
    if (at && (at.y < 0 || at.y > vp.height || at.x < 0 || at.x > vp.width)) at = null;
    // Still after a slide's worth of frames (a slow page may draw none between two looks).
    if (at && last && seen.frame - last.frame >= 30 && Math.abs(at.x - last.x) < 0.5 &&
        Math.abs(at.y - last.y) < 0.5)
      return;
    if (!at || !last || Math.abs(at.x - last.x) >= 0.5 || Math.abs(at.y - last.y) >= 0.5)
      last = at ? { x: at.x, y: at.y, frame: seen.frame } : null;
    check(Date.now() < until, `${name} never came to rest`);
    await new Promise((r) => setTimeout(r, 400));
  }
}

// A fresh browser context (no storage of its own) watches the run the link names: the page fetches
// it, plays it to its end (as many hops as its score) and offers its board. Returns what it saw.
async function watchInFreshContext(link, score, hopsPlayed) {
  const fresh = await browser.newContext({
    viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, hasTouch: true, isMobile: true,
    serviceWorkers: 'block',
  });
  const p = await fresh.newPage();
  const errors = [];
  p.on('pageerror', (e) => errors.push(e.message));
  const g = driver(p);
  await g.open(link);
  const watch = await g.waitEvent('e.event === "watch"', 0, 'watch');
  check(!watch.error, `the page could not watch it: ${watch.error}`);
  await g.waitEvent('e.event === "scene" && e.name === "InGame"', 0, 'the watched run\'s scene');
  const died = await g.waitEvent('e.event === "die"', 0, 'the watched run\'s end');
  const seen = (await g.events()).filter((e) => e.event === 'hop').map((e) => `${e.x},${e.z}`);
  const moves = (await g.events()).filter((e) => e.event === 'hop' || e.event === 'slide').length;
  check(died.score === score, `the watched run ended with ${died.score}, the run scored ${score}`);
  // Every row gained is a hop or a slide on ice.
  check(moves >= score, `${moves} hops and slides seen for a score of ${score}`);
  if (hopsPlayed) check(seen.join(' ') === hopsPlayed.join(' '), `hops watched ${seen.join(' ')}, played ${hopsPlayed.join(' ')}`);
  const hops = seen.length;
  await g.waitFor(() => window.Module.hopperInspect('btnWatchPlayBoard').at !== null, null, 'the offer of its board');
  await whenSettled(g, 'btnWatchPlayBoard', p);
  await g.tapWidget('btnWatchPlayBoard');
  await g.waitFor(() => window.Module.hopperInspect('btnPause').active &&
    !window.Module.hopperInspect('panelWatch').active, null, 'a run of the player\'s own on that board');
  check(errors.length === 0, errors.join('; '));
  await fresh.close();
  return `${hops} hops, died of ${died.cause} at ${died.score}`;
}

// Another name's look at a run the server has: posting it again is a duplicate, answered with the
// name it is stored under.
const storedUnder = (body) => api(`${where.url}/v1/runs`, {
  method: 'POST', headers: { 'Content-Type': 'application/json' },
  body: JSON.stringify({ player: 'checker', replay: JSON.parse(body).replay }),
});

await step('another player\'s run is on the board first', async () => {
  if (!rivalReplay) return 'none given';
  const r = await api(`${where.url}/v1/runs`, {
    method: 'POST', headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ player: 'rival', replay: readFileSync(rivalReplay, 'utf8') }),
  });
  check(r.status === 201, `the rival's run got ${r.status}: ${JSON.stringify(r.body)}`);
  rivalRun = r.body;
  return `rival scored ${r.body.score}`;
});

await step('a run played in the page reaches the server\'s board with the score the page reported', async () => {
  await game.open(pageUrl);
  await game.menuReady();
  device = await page.evaluate(() => localStorage.getItem('hopper.device-id'));
  check(device, 'the page has no device id');
  firstScore = await game.playToDeath(await game.startRun());
  const rows = (await boardUntil(where.url, 'rival', (b) => b.rows.some((r) => r.player !== 'rival'),
    'the page\'s run on the board')).rows;
  name = rows.find((r) => r.player !== 'rival').player;
  check(/^Player [a-z]{6}$/.test(name), `the page's run is under ${name}, not a name of its own`);
  check(!JSON.stringify(rows).includes(device.slice(0, 8)), `the board shows the device id: ${JSON.stringify(rows)}`);
  const board = await standing(where.url, name);
  check(board.body.player.score === firstScore, `the board has ${board.body.player.score}, the page reported ${firstScore}`);
  await game.waitFor(() => { const d = localStorage.getItem('hopper.outbox'); return d && JSON.parse(d).runs.length === 0; },
    null, 'the page\'s outbox to empty');
  // The token that claim brought is kept in the page's storage, enciphered like the rest of it.
  const plain = await page.evaluate(() => Object.keys(localStorage).filter((k) => /token/i.test(k + localStorage.getItem(k))));
  check(plain.length === 0, `the token is in the clear in: ${plain}`);
  return `score ${firstScore} as ${name}, rank ${board.body.player.rank} of ${board.body.rows.length}`;
});

await step('the leaderboard screen shows the server\'s board', async () => {
  await game.open(pageUrl);
  await game.menuReady();
  await game.tapWidget('btnLeaderboard');
  // The page's runs are on the board of every run, not today's.
  await game.waitFor(() => window.Module.hopperInspect('btnTabAllTime').at !== null, null, 'the leaderboard');
  await game.tapWidget('btnTabAllTime');
  // This device has one run of its own: a second row is the server's other player.
  const rows = rivalReplay ? 2 : 1;
  await game.waitFor((n) => window.Module.hopperInspect('row' + (n - 1)).active &&
    !window.Module.hopperInspect('row' + n).active, rows, `${rows} row(s) on the leaderboard`);
  const ranks = [];
  for (let i = 0; i < rows; ++i) ranks.push((await game.inspect('row' + i)).text);
  check(ranks.join() === [...Array(rows).keys()].map((i) => String(i + 1)).join(), `ranks shown: ${ranks}`);
  await game.tapWidget('btnCloseLeaderboard');
  return `${rows} rows, ranks ${ranks}`;
});

await step('?watch=ID plays the server\'s run in a fresh browser context and offers its board', async () => {
  if (!rivalRun) return 'no rival run given';
  const link = `http://127.0.0.1:${site_.address().port}/index.html?watch=${rivalRun.id}&server=${encodeURIComponent(where.url)}`;
  return await watchInFreshContext(link, rivalRun.score);
});

await step('SHARE on the game-over card gives a link that plays the run in a fresh browser context', async () => {
  await game.open(pageUrl);
  await game.menuReady();
  const start = await game.startRun();
  const score = await game.playToDeath(start, 'RLLRRLRRLRLLRR');
  const played = (await game.events()).slice(start).filter((e) => e.event === 'hop').map((e) => `${e.x},${e.z}`);
  await game.waitFor(() => window.Module.hopperInspect('btnShare').at !== null, null, 'SHARE under the card');
  await whenSettled(game, 'btnShare', page);
  await game.tapWidget('btnShare');
  await game.waitFor(() => window.Module.hopperShare && window.Module.hopperShare.state !== 'pending', null,
    'the link to be passed on').catch(async (e) => {
    throw new Error(`${e.message}; SHARE says "${(await game.inspect('btnShare')).text}"`);
  });
  const shared = await page.evaluate(() => window.Module.hopperShare);
  check(shared.state === 'copied' || shared.state === 'shared', `the link was not passed on: ${shared.state}`);
  const link = new URL(shared.link);
  const id = link.searchParams.get('watch');
  check(id && link.searchParams.get('server') === where.url, `the link: ${shared.link}`);
  const run = await api(`${where.url}/v1/runs/${id}`);
  check(run.status === 200 && run.body.score === score, `run ${id} on the server: ${JSON.stringify(run.body).slice(0, 200)}`);
  const watched = await watchInFreshContext(shared.link, score, played);
  await game.open(pageUrl);  // back to the menu, as the next step expects
  await game.menuReady();
  return `${shared.state} ${shared.link}; ${watched}`;
});

await step('a run made while the server is away waits in the page\'s storage and goes at the next visit', async () => {
  await stopServer();
  await game.menuReady();
  // Another page of the game (the same player) queued a run under an older version's name.
  const other = otherPageReplay ? JSON.stringify({ player: device, replay: readFileSync(otherPageReplay, 'utf8') }) : null;
  if (other) {
    await page.evaluate((body) => localStorage.setItem('hopper.outbox',
      JSON.stringify({ runs: [{ name: '0000000000000001-0000-other', body }] })), other);
  }
  const start = await game.startRun();
  const score = await game.playToDeath(start, 'LLRLLLRLLRRLLLLRLL');
  const expected = other ? 2 : 1;
  await game.waitFor((n) => { const d = localStorage.getItem('hopper.outbox'); return d && JSON.parse(d).runs.length === n; },
    expected, `${expected} run(s) in the page's outbox`);
  const waiting = (await waitingRuns()).filter((r) => r.body !== other);
  check(waiting.length === 1, `the page's own run is not in its outbox: ${JSON.stringify(waiting).slice(0, 200)}`);
  const until = Date.now() + timeout;
  while (!consoleLines.some((l) => l.includes('cannot be reached'))) {
    check(Date.now() < until, 'the page never said the server cannot be reached');
    await new Promise((r) => setTimeout(r, 100));
  }
  await startServer(where.port);
  await game.open(pageUrl);
  await game.waitFor(() => { const d = localStorage.getItem('hopper.outbox'); return d && JSON.parse(d).runs.length === 0; },
    null, 'the waiting run to be sent');
  // The server has that very run, under the page's name (posted with its token after the reload).
  const again = await storedUnder(waiting[0].body);
  check(again.status === 200 && again.body.duplicate === true && again.body.player === name,
    `the waiting run was not stored as ${name}: ${again.status} ${JSON.stringify(again.body)}`);
  check(again.body.score === score, `stored with ${again.body.score}, the page reported ${score}`);
  const board = await standing(where.url, name);
  check(board.body.player.score === Math.max(score, firstScore), `best on the board: ${board.body.player.score}`);
  if (other) {
    const theirs = await storedUnder(other);
    check(theirs.status === 200 && theirs.body.player === name,
      `the other page's run was not sent as ${name}: ${theirs.status} ${JSON.stringify(theirs.body)}`);
  }
  const metrics = await (await fetch(`${where.url}/metrics`)).text();
  check(!/status="40[13]"/.test(metrics), 'a post of the page went without its token');
  return `score ${score} kept while the server was away, then sent${other ? ', with the other page\'s run' : ''}`;
});

await step('no page errors', async () => {
  check(pageErrors.length === 0, pageErrors.join('; '));
});

await browser.close();
site_.close();
await stopServer();
rmSync(dataDir, { recursive: true, force: true });
const failed = results.filter((r) => !r.ok).length;
if (failed) {
  if (serverLog) console.log(`hopper-server said:\n${serverLog.slice(-2000)}`);
  console.log(`the page said:\n${consoleLines.filter((l) => /score server|fetch|CORS|Access-Control/i.test(l)).slice(-20).join('\n')}`);
}
console.log(`browser with a score server: ${results.length - failed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
