// SPDX-License-Identifier: GPL-3.0-or-later
// The last step of the site's build (tools/build-web): the icons from the
// bull that the game's screen code drew (web_icons.cpp), the web app
// manifest, and the service worker with the list of every file of the site
// and a version that changes with any of them or with the site's
// Content-Security-Policy. Prints every file's size,
// as it is and gzipped.
//
//   node make_site.mjs --site DIR --bull FILE --worker TEMPLATE
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

function option(name) {
  const at = process.argv.indexOf(name);
  if (at < 0 || at + 1 >= process.argv.length) {
    console.error(`make_site: ${name} is missing (node make_site.mjs --site DIR --bull FILE --worker TEMPLATE)`);
    process.exit(2);
  }
  return path.resolve(process.argv[at + 1]);
}
const site = option('--site');
const bullFile = option('--bull');
const workerTemplate = option('--worker');

// The default EGA palette, as the game's pages use it.
const palette = [0x000000, 0x0000aa, 0x00aa00, 0x00aaaa, 0xaa0000, 0xaa00aa, 0xaa5500, 0xaaaaaa,
                 0x555555, 0x5555ff, 0x55ff55, 0x55ffff, 0xff5555, 0xff55ff, 0xffff55, 0xffffff];
const sky = 9;     // the light blue behind the city on the title screen
const ground = 7;  // the light grey of its street

// --- the icons ---------------------------------------------------------------

const rows = fs.readFileSync(bullFile, 'utf8').split('\n').filter((row) => row.length > 0);
if (rows.length === 0 || rows.some((row) => row.length !== rows[0].length || /[^0-9a-f.]/.test(row))) {
  console.error(`make_site: ${bullFile} is not a picture of the bull (rows of 0-9, a-f and .)`);
  process.exit(1);
}
const bull = { width: rows[0].length, height: rows.length, rows };

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, body) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(body.length, 0);
  head.write(type, 4, 'latin1');
  const tail = Buffer.alloc(4);
  tail.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), body])), 0);
  return Buffer.concat([head, body, tail]);
}
// An 8-bit palette PNG of colour indices (one byte a pixel, row by row).
function encodePng(width, height, indices) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;  // bits a pixel
  header[9] = 3;  // palette colour
  const plte = Buffer.alloc(palette.length * 3);
  palette.forEach((rgb, i) => {
    plte[i * 3] = rgb >> 16;
    plte[i * 3 + 1] = (rgb >> 8) & 0xff;
    plte[i * 3 + 2] = rgb & 0xff;
  });
  const raw = Buffer.alloc((width + 1) * height);
  for (let y = 0; y < height; ++y) {
    raw[y * (width + 1)] = 0;  // no filter
    indices.copy(raw, y * (width + 1) + 1, y * width, (y + 1) * width);
  }
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
                        chunk('IHDR', header), chunk('PLTE', plte),
                        chunk('IDAT', zlib.deflateSync(raw, { level: 9 })), chunk('IEND', Buffer.alloc(0))]);
}
// The bull at a whole multiple of its pixels, standing on the street under
// the sky, in the middle of a square of size pixels.
function icon(size, scale) {
  const pixels = Buffer.alloc(size * size, sky);
  const width = bull.width * scale;
  const height = bull.height * scale;
  const left = Math.floor((size - width) / 2);
  const top = Math.floor((size - height) / 2);
  const street = top + height - 2 * scale;  // the street rises to the hooves
  pixels.fill(ground, street * size);
  for (let y = 0; y < height; ++y) {
    const row = bull.rows[Math.floor(y / scale)];
    for (let x = 0; x < width; ++x) {
      const colour = row[Math.floor(x / scale)];
      if (colour !== '.') pixels[(top + y) * size + left + x] = parseInt(colour, 16);
    }
  }
  return encodePng(size, size, pixels);
}
const icons = [
  // file, size, scale, purpose: the whole bull within the middle 80% for maskable
  ['bull-180.png', 180, 1, null],
  ['bull-192.png', 192, 1, 'any'],
  ['bull-512.png', 512, 3, 'any'],
  ['bull-maskable-512.png', 512, 2, 'maskable'],
];
fs.mkdirSync(path.join(site, 'icons'), { recursive: true });
for (const [file, size, scale] of icons) {
  if (bull.width * scale > size || bull.height * scale > size) {
    console.error(`make_site: the bull (${bull.width} x ${bull.height}) is too large for ${file}`);
    process.exit(1);
  }
  fs.writeFileSync(path.join(site, 'icons', file), icon(size, scale));
}

// --- the manifest ---------------------------------------------------------------

const manifest = {
  name: 'Tickertape Duel',
  short_name: 'Tickertape',
  description: 'A stock-market board game for one to four players and the computer, in EGA graphics.',
  start_url: './',
  scope: './',
  display: 'standalone',
  orientation: 'any',
  background_color: '#000000',
  theme_color: '#0000aa',
  icons: icons.filter(([, , , purpose]) => purpose !== null).map(([file, size, , purpose]) => ({
    src: `icons/${file}`, sizes: `${size}x${size}`, type: 'image/png', purpose })),
};
fs.writeFileSync(path.join(site, 'manifest.webmanifest'), JSON.stringify(manifest, null, 2) + '\n');

// --- the service worker ------------------------------------------------------------

const workerFile = 'service-worker.js';
// The policy is for the site's servers to send, not a file of the page: it
// is not cached, but a new policy makes a new version, since every cached
// file keeps the header it came with.
const policyFile = 'content-security-policy';
function siteFiles(dir, prefix = '') {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const name = prefix + entry.name;
    return entry.isDirectory() ? siteFiles(path.join(dir, entry.name), `${name}/`) : [name];
  }).sort();
}
const cached = siteFiles(site).filter((file) => file !== workerFile && file !== policyFile);
const hash = crypto.createHash('sha256');
for (const file of [...cached, policyFile]) {
  hash.update(`${file}\n`);
  hash.update(fs.readFileSync(path.join(site, file)));
}
const version = hash.digest('hex').slice(0, 16);
const worker = fs.readFileSync(workerTemplate, 'utf8')
  .replace('@VERSION@', version)
  .replace('@FILES@', cached.map((file) => JSON.stringify(file)).join(', '));
fs.writeFileSync(path.join(site, workerFile), worker);

// --- what the site weighs ------------------------------------------------------------

let raw = 0;
let packed = 0;
console.log('make_site: the files of the site (bytes, and gzipped):');
for (const file of siteFiles(site)) {
  const bytes = fs.readFileSync(path.join(site, file));
  const gzipped = zlib.gzipSync(bytes, { level: 9 }).length;
  raw += bytes.length;
  packed += gzipped;
  console.log(`  ${file.padEnd(28)} ${String(bytes.length).padStart(8)} ${String(gzipped).padStart(8)}`);
}
console.log(`  ${'all'.padEnd(28)} ${String(raw).padStart(8)} ${String(packed).padStart(8)}`);
console.log(`make_site: service worker version ${version}`);
