// Finishes the web site after the game is linked: draws the app icons, fills the offline worker
// with this build's file list and a digest of the files (so a new build replaces the old), and
// writes a brotli (.br) and a gzip (.gz) copy of every file that compresses, for a server that
// sends them to browsers that take them.
//   node web/tools/finish_site.mjs SITE_DIR
import { createHash } from 'node:crypto';
import { readFileSync, writeFileSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { brotliCompressSync, constants as zlibConstants, deflateSync, gzipSync } from 'node:zlib';

const site = process.argv[2];
if (!site) {
  console.error('usage: finish_site.mjs SITE_DIR');
  process.exit(2);
}

// --- PNG writing (8-bit RGBA, no interlace) ---------------------------------------------------
const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'ascii');
  const tail = Buffer.alloc(4);
  tail.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, tail]);
}
function png(size, pixels) {
  const rows = Buffer.alloc(size * (size * 4 + 1));
  for (let y = 0; y < size; ++y) pixels.copy(rows, y * (size * 4 + 1) + 1, y * size * 4, (y + 1) * size * 4);
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(size, 0);
  ihdr.writeUInt32BE(size, 4);
  ihdr[8] = 8;
  ihdr[9] = 6;
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', ihdr),
    chunk('IDAT', deflateSync(rows, { level: 9 })), chunk('IEND', Buffer.alloc(0))]);
}

// --- The icon: the white hopper of the first character, a voxel block seen from above-front, on
// the sky of the menu. Drawn in unit coordinates so every size is the same picture. ------------
function icon(size) {
  const px = Buffer.alloc(size * size * 4);
  const set = (x, y, [r, g, b]) => {
    const i = (y * size + x) * 4;
    px[i] = r; px[i + 1] = g; px[i + 2] = b; px[i + 3] = 255;
  };
  const boxes = [  // [x0, y0, x1, y1, colour] in units of the icon's width, later ones on top
    [0.30, 0.30, 0.70, 0.74, [236, 240, 244]],  // body, lit face
    [0.30, 0.74, 0.70, 0.80, [196, 204, 214]],  // body, shaded underside
    [0.62, 0.42, 0.74, 0.62, [210, 216, 224]],  // wing
    [0.44, 0.20, 0.54, 0.30, [222, 52, 52]],    // comb
    [0.40, 0.40, 0.46, 0.47, [40, 40, 48]],     // eye
    [0.22, 0.46, 0.32, 0.53, [245, 160, 40]],   // beak
    [0.26, 0.53, 0.32, 0.62, [222, 52, 52]],    // wattle
    [0.40, 0.80, 0.45, 0.88, [245, 160, 40]],   // legs
    [0.55, 0.80, 0.60, 0.88, [245, 160, 40]],
  ];
  for (let y = 0; y < size; ++y) {
    for (let x = 0; x < size; ++x) {
      const u = (x + 0.5) / size, v = (y + 0.5) / size;
      // The menu's sky: light blue at the top to warm sand at the bottom.
      const t = v;
      let colour = [Math.round(120 + 120 * t), Math.round(200 + 25 * t), Math.round(240 - 60 * t)];
      for (const [x0, y0, x1, y1, c] of boxes) if (u >= x0 && u < x1 && v >= y0 && v < y1) colour = c;
      set(x, y, colour);
    }
  }
  return png(size, px);
}

for (const size of [192, 512]) writeFileSync(join(site, `icon-${size}.png`), icon(size));

// --- The offline worker's list and build digest ------------------------------------------------
const files = ['./', 'index.html', 'hopper.js', 'hopper.wasm', 'hopper.data', 'manifest.webmanifest',
  'icon-192.png', 'icon-512.png'];
const digest = createHash('sha256');
for (const f of files.slice(1)) {
  const path = join(site, f);
  if (!existsSync(path)) {
    console.error(`finish_site: ${path} is missing`);
    process.exit(1);
  }
  digest.update(readFileSync(path));
}
const sw = readFileSync(join(site, 'sw.js'), 'utf8')
  .replace('__HOPPER_BUILD__', digest.digest('hex').slice(0, 16))
  .replace('__HOPPER_FILES__', JSON.stringify(files));
writeFileSync(join(site, 'sw.js'), sw);

// --- Precompressed copies ------------------------------------------------------------------------
// Made once here at the strongest settings, so a server spends nothing on them per visit. Pictures
// are compressed already and are left as they are.
for (const f of ['index.html', 'hopper.js', 'hopper.wasm', 'hopper.data', 'manifest.webmanifest', 'sw.js']) {
  const path = join(site, f);
  const raw = readFileSync(path);
  writeFileSync(path + '.gz', gzipSync(raw, { level: 9 }));
  writeFileSync(path + '.br', brotliCompressSync(raw, {
    params: {
      [zlibConstants.BROTLI_PARAM_QUALITY]: zlibConstants.BROTLI_MAX_QUALITY,
      [zlibConstants.BROTLI_PARAM_SIZE_HINT]: raw.length,
      [zlibConstants.BROTLI_PARAM_MODE]: f.endsWith('.wasm') || f.endsWith('.data')
        ? zlibConstants.BROTLI_MODE_GENERIC : zlibConstants.BROTLI_MODE_TEXT,
    },
  }));
}
