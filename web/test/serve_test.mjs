// The bundled web server and the built site's precompressed copies: each copy decompresses to its
// file exactly (a stale copy would serve an old game), and the server sends the copy the browser
// takes (brotli, then gzip, else the file), with the file's own type, and nothing outside its folder.
//   node web/test/serve_test.mjs SITE_DIR
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { request } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { brotliCompressSync, brotliDecompressSync, gunzipSync, gzipSync } from 'node:zlib';

import { serve } from '../tools/serve.mjs';

const site = process.argv[2];
if (!site || !existsSync(join(site, 'hopper.wasm'))) {
  console.error('usage: serve_test.mjs SITE_DIR (a built site: cmake --build --preset web)');
  process.exit(2);
}
let failed = 0;
function check(ok, what) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) failed += 1;
}

for (const f of ['index.html', 'hopper.js', 'hopper.wasm', 'hopper.data', 'manifest.webmanifest', 'sw.js']) {
  const raw = readFileSync(join(site, f));
  const br = brotliDecompressSync(readFileSync(join(site, f + '.br')));
  const gz = gunzipSync(readFileSync(join(site, f + '.gz')));
  check(br.equals(raw) && gz.equals(raw), `${f}: its .br and .gz copies are the file`);
}

function get(port, path, acceptEncoding) {
  return new Promise((done, fail) => {
    const req = request({ host: '127.0.0.1', port, path, headers: acceptEncoding ? { 'Accept-Encoding': acceptEncoding } : {} },
      (res) => {
        const parts = [];
        res.on('data', (c) => parts.push(c));
        res.on('end', () => done({ status: res.statusCode, headers: res.headers, body: Buffer.concat(parts) }));
      });
    req.on('error', fail);
    req.end();
  });
}

const dir = mkdtempSync(join(tmpdir(), 'hopper-serve-'));
const game = Buffer.from('(module) '.repeat(200));
writeFileSync(join(dir, 'game.wasm'), game);
writeFileSync(join(dir, 'game.wasm.br'), brotliCompressSync(game));
writeFileSync(join(dir, 'game.wasm.gz'), gzipSync(game));
writeFileSync(join(dir, 'only.js'), 'let a = 1;');
const server = await serve(dir);
const port = server.address().port;
try {
  const cases = [
    ['br, gzip, deflate', 'br'],
    ['gzip, deflate', 'gzip'],
    ['gzip;q=1.0, br;q=0', 'gzip'],
    ['', undefined],
    ['identity', undefined],
  ];
  for (const [accept, want] of cases) {
    const r = await get(port, '/game.wasm', accept);
    const body = want === 'br' ? brotliDecompressSync(r.body) : want === 'gzip' ? gunzipSync(r.body) : r.body;
    check(r.status === 200 && r.headers['content-encoding'] === want && body.equals(game) &&
      r.headers['content-type'] === 'application/wasm' && r.headers['vary'] === 'Accept-Encoding',
      `Accept-Encoding "${accept}": sent ${r.headers['content-encoding'] || 'as it is'}`);
  }
  const plain = await get(port, '/only.js', 'br, gzip');
  check(plain.status === 200 && !plain.headers['content-encoding'] && plain.body.toString() === 'let a = 1;',
    'a file without copies is sent as it is');
  const outside = await get(port, '/../' + dir.split('/').pop() + '/../etc/passwd', 'br');
  check(outside.status === 403 || outside.status === 404, `a path outside the folder is refused (${outside.status})`);
} finally {
  server.close();
  rmSync(dir, { recursive: true, force: true });
}
console.log(`serve: ${failed ? failed + ' failed' : 'all passed'}`);
process.exit(failed ? 1 : 0);
