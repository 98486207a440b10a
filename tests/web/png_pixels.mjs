// SPDX-License-Identifier: GPL-3.0-or-later
// The pixels of the PNG files that the headless runner writes, for tests
// that hold a canvas to them.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import zlib from 'node:zlib';

// The RGBA pixels of a non-interlaced 8-bit-or-less palette PNG, as the
// headless runner writes them.
export function decodePng(file) {
  const data = fs.readFileSync(file);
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
  assert.ok(header && palette, `${file}: no header or palette`);
  assert.equal(header.colourType, 3, `${file}: not a palette image`);
  assert.equal(header.interlace, 0, `${file}: interlaced`);
  const raw = zlib.inflateSync(Buffer.concat(packed));
  const stride = Math.ceil((header.width * header.depth) / 8);
  const rows = Buffer.alloc(stride * header.height);
  const previous = Buffer.alloc(stride);
  for (let y = 0; y < header.height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const out = rows.subarray(y * stride, (y + 1) * stride);
    const above = y === 0 ? previous : rows.subarray((y - 1) * stride, y * stride);
    for (let i = 0; i < stride; ++i) {
      const a = i > 0 ? out[i - 1] : 0;
      const b = above[i];
      const c = i > 0 ? above[i - 1] : 0;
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
  const perByte = 8 / header.depth;
  const rgba = Buffer.alloc(header.width * header.height * 4);
  for (let y = 0; y < header.height; ++y) {
    for (let x = 0; x < header.width; ++x) {
      const byte = rows[y * stride + Math.floor(x / perByte)];
      const shift = 8 - header.depth * (1 + (x % perByte));
      const index = (byte >> shift) & ((1 << header.depth) - 1);
      const at = (y * header.width + x) * 4;
      palette.copy(rgba, at, index * 3, index * 3 + 3);
      rgba[at + 3] = 255;
    }
  }
  return { width: header.width, height: header.height, rgba };
}

// The page's canvas, as RGBA pixels.
export async function canvasPixels(page) {
  const encoded = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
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

