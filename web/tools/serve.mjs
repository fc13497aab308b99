// Serves a folder on localhost, for playing the web build and for its browser test. Only files
// inside the folder are served; a request outside it is refused. A file with a precompressed copy
// beside it (FILE.br, FILE.gz, written by the build) is sent as that copy when the browser accepts
// the encoding: brotli first, then gzip, else the file as it is.
//   node web/tools/serve.mjs SITE_DIR [PORT]     (PORT 0: any free port; the address is printed)
import { createServer } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { extname, join, normalize, resolve, sep } from 'node:path';

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.wasm': 'application/wasm',
  '.data': 'application/octet-stream', '.png': 'image/png', '.webmanifest': 'application/manifest+json',
  '.json': 'application/json',
};

// The encodings the browser takes, from its Accept-Encoding ("br;q=0" refuses one).
function accepted(header) {
  const out = new Set();
  for (const part of String(header || '').split(',')) {
    const [name, ...params] = part.trim().toLowerCase().split(';');
    const q = params.map((p) => p.trim()).find((p) => p.startsWith('q='));
    if (name && !(q && Number(q.slice(2)) === 0)) out.add(name);
  }
  return out;
}

async function isFile(path) {
  try {
    return (await stat(path)).isFile();
  } catch {
    return false;
  }
}

// onSent(path, bytes, encoding) hears of every body sent (benchmarks count the wire with it).
export function serve(dir, port = 0, host = '127.0.0.1', { onSent } = {}) {
  const root = resolve(dir);
  const server = createServer(async (req, res) => {
    try {
      const path = decodeURIComponent(new URL(req.url, 'http://localhost').pathname);
      let file = normalize(join(root, path));
      if (file !== root && !file.startsWith(root + sep)) throw Object.assign(new Error('outside'), { code: 'EACCES' });
      if ((await stat(file)).isDirectory()) file = join(file, 'index.html');
      const headers = { 'Content-Type': TYPES[extname(file)] || 'application/octet-stream', 'Cache-Control': 'no-cache' };
      const takes = accepted(req.headers['accept-encoding']);
      let send = file, encoding = null;
      for (const [name, ext] of [['br', '.br'], ['gzip', '.gz']]) {
        if (takes.has(name) && await isFile(file + ext)) {
          send = file + ext;
          encoding = name;
          break;
        }
      }
      const body = await readFile(send);
      if (encoding) headers['Content-Encoding'] = encoding;
      if (await isFile(file + '.br') || await isFile(file + '.gz')) headers['Vary'] = 'Accept-Encoding';
      res.writeHead(200, headers);
      res.end(req.method === 'HEAD' ? undefined : body);
      if (onSent && req.method !== 'HEAD') onSent(path, body.length, encoding);
    } catch (e) {
      res.writeHead(e.code === 'EACCES' ? 403 : 404, { 'Content-Type': 'text/plain' });
      res.end(e.code === 'EACCES' ? 'forbidden\n' : 'not found\n');
    }
  });
  return new Promise((done, fail) => {
    server.once('error', fail);
    server.listen(port, host, () => done(server));
  });
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const [dir, port] = process.argv.slice(2);
  if (!dir) {
    console.error('usage: serve.mjs SITE_DIR [PORT]');
    process.exit(2);
  }
  const server = await serve(dir, Number(port ?? 8080));
  console.log(`Hopper is served at http://localhost:${server.address().port}/ (Ctrl+C stops)`);
}
