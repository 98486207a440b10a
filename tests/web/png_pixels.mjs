// SPDX-License-Identifier: GPL-3.0-or-later
// The pixels of the PNG files that the headless runner writes, for tests
// that hold a canvas to them.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import zlib from 'node:zlib';

// The RGBA pixels of a non-interlaced PNG: an 8-bit-or-less palette one,
// as the headless runner writes them, or an 8-bit RGB or RGBA one, as the
// browser's screenshots are.
export function decodePng(file) {
  const data = Buffer.isBuffer(file) ? file : fs.readFileSync(file);
  const name = Buffer.isBuffer(file) ? 'the picture' : file;
  let offset = 8;
  let header = null;
  let palette = null;
  const packed = [];
  while (offset < data.length) {
    const length = data.readUInt32BE(offset);
    const type = data.toString('latin1', offset + 4, offset + 8);
    const body = data.subarray(offset + 8, offset + 8 + length);
    if (type === 'IHDR') {
      header = { width: body.readUInt32BE(0), height: body.readUInt32BE(4), depth: body[8],
                 colourType: body[9], interlace: body[12] };
    } else if (type === 'PLTE') {
      palette = body;
    } else if (type === 'IDAT') {
      packed.push(body);
    }
    offset += 12 + length;
  }
  assert.ok(header, `${name}: no header`);
  const channels = { 2: 3, 3: 1, 6: 4 }[header.colourType];
  assert.ok(channels !== undefined, `${name}: colour type ${header.colourType}`);
  assert.ok(header.colourType !== 3 || palette, `${name}: no palette`);
  assert.ok(header.colourType === 3 || header.depth === 8, `${name}: ${header.depth} bits`);
  assert.equal(header.interlace, 0, `${name}: interlaced`);
  const raw = zlib.inflateSync(Buffer.concat(packed));
  const stride = Math.ceil((header.width * header.depth * channels) / 8);
  const left = Math.max(1, (header.depth * channels) / 8);  // the bytes of the pixel before
  const rows = Buffer.alloc(stride * header.height);
  const previous = Buffer.alloc(stride);
  for (let y = 0; y < header.height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const out = rows.subarray(y * stride, (y + 1) * stride);
    const above = y === 0 ? previous : rows.subarray((y - 1) * stride, y * stride);
    for (let i = 0; i < stride; ++i) {
      const a = i >= left ? out[i - left] : 0;
      const b = above[i];
      const c = i >= left ? above[i - left] : 0;
      let predicted = 0;
      if (filter === 1) predicted = a;
      else if (filter === 2) predicted = b;
      else if (filter === 3) predicted = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a);
        const pb = Math.abs(p - b);
        const pc = Math.abs(p - c);
        predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      out[i] = (line[i] + predicted) & 0xff;
    }
  }
  const rgba = Buffer.alloc(header.width * header.height * 4);
  for (let y = 0; y < header.height; ++y) {
    for (let x = 0; x < header.width; ++x) {
      const at = (y * header.width + x) * 4;
      if (header.colourType === 3) {
        const perByte = 8 / header.depth;
        const byte = rows[y * stride + Math.floor(x / perByte)];
        const shift = 8 - header.depth * (1 + (x % perByte));
        const index = (byte >> shift) & ((1 << header.depth) - 1);
        palette.copy(rgba, at, index * 3, index * 3 + 3);
      } else {
        rows.copy(rgba, at, y * stride + x * channels, y * stride + x * channels + 3);
      }
      rgba[at + 3] = 255;
    }
  }
  return { width: header.width, height: header.height, rgba };
}

// The game's page as the picture on the screen is drawn from it, as RGBA
// pixels (640 x 350).
export async function canvasPixels(page) {
  const encoded = await page.evaluate(() => {
    const canvas = window.td.host.picture.page;
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let text = '';
    for (let i = 0; i < data.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
    }
    return { width: canvas.width, height: canvas.height, rgba: btoa(text) };
  });
  return { ...encoded, rgba: Buffer.from(encoded.rgba, 'base64') };
}

// Fails unless the two pictures are the same, naming how many pixels differ
// and the first of them.
export function assertSamePicture(actual, expected, what) {
  assert.equal(actual.width, expected.width, `${what}: width`);
  assert.equal(actual.height, expected.height, `${what}: height`);
  let differing = 0;
  let first = null;
  for (let i = 0; i < expected.rgba.length; i += 4) {
    if (actual.rgba.compare(expected.rgba, i, i + 4, i, i + 4) !== 0) {
      if (first === null) first = i / 4;
      ++differing;
    }
  }
  if (differing === 0) return;
  const x = first % expected.width;
  const y = Math.floor(first / expected.width);
  const hex = (buffer) => buffer.subarray(first * 4, first * 4 + 3).toString('hex');
  assert.fail(`${what}: ${differing} pixels differ, the first at (${x}, ${y}): ` +
              `canvas ${hex(actual.rgba)}, headless ${hex(expected.rgba)}`);
}


// Fails unless shown is page scaled sharply to its size: every shown pixel
// whose neighbourhood in the page (as far as one shown pixel reaches either
// side of its centre, in each direction) is of one colour, has exactly that
// colour. A picture smoothed in one step blends farther from an edge; one
// scaled in blocks of uneven size puts a colour where it does not belong.
// Tells how many such pixels there are, to show that the check had some,
// and how many shown pixels are of no colour of the page (the blends at
// its edges, which a picture scaled in blocks has none of).
export function assertSharplyScaled(shown, page, what) {
  const across = page.width / shown.width;  // page pixels a shown pixel
  const down = page.height / shown.height;
  const slack = 1e-6;
  const colourAt = (x, y) => page.rgba.readUInt32BE((y * page.width + x) * 4);
  let checked = 0;
  let wrong = 0;
  let first = null;
  for (let y = 0; y < shown.height; ++y) {
    const centreY = (y + 0.5) * down;
    const top = Math.max(0, Math.floor(centreY - down + slack));
    const bottom = Math.min(page.height - 1, Math.floor(centreY + down - slack));
    for (let x = 0; x < shown.width; ++x) {
      const centreX = (x + 0.5) * across;
      const leftmost = Math.max(0, Math.floor(centreX - across + slack));
      const rightmost = Math.min(page.width - 1, Math.floor(centreX + across - slack));
      const colour = colourAt(leftmost, top);
      let even = true;
      for (let py = top; py <= bottom && even; ++py) {
        for (let px = leftmost; px <= rightmost && even; ++px) even = colourAt(px, py) === colour;
      }
      if (!even) continue;
      ++checked;
      if (shown.rgba.readUInt32BE((y * shown.width + x) * 4) === colour) continue;
      if (first === null) first = { x, y, colour };
      ++wrong;
    }
  }
  if (wrong > 0) {
    const at = (first.y * shown.width + first.x) * 4;
    assert.fail(`${what}: ${wrong} of ${checked} pixels away from edges are not the page's colour, ` +
                `the first at (${first.x}, ${first.y}): ` +
                `${shown.rgba.subarray(at, at + 3).toString('hex')} instead of ` +
                `${(first.colour >>> 8).toString(16).padStart(6, '0')}`);
  }
  const colours = new Set();
  for (let i = 0; i < page.rgba.length; i += 4) colours.add(page.rgba.readUInt32BE(i));
  let blended = 0;
  for (let i = 0; i < shown.rgba.length; i += 4) if (!colours.has(shown.rgba.readUInt32BE(i))) ++blended;
  return { checked, blended };
}
