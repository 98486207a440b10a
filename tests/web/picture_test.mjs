// SPDX-License-Identifier: GPL-3.0-or-later
// The sizes of the browser's picture (src/platform/web/web_picture.js), as
// the window has them: the largest box of the picture's shape in the room
// it is given, and the whole multiple of the page that is smoothed down to
// it. The pixels themselves are held to the game's in browser_test.mjs.
//
//   node picture_test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { largestOfShape, wholeMultipleSize } from '../../src/platform/web/web_picture.js';

const tall = { width: 640, height: 480 };
const square = { width: 640, height: 350 };
const page = { width: 640, height: 350 };

test('the picture is the largest box of its shape in its room', () => {
  const cases = [
    { what: 'exactly the shape', room: { width: 1280, height: 960 }, shape: tall, size: { width: 1280, height: 960 } },
    { what: 'a laptop page: as tall as the room', room: { width: 1280, height: 561 }, shape: tall,
      size: { width: 748, height: 561 } },
    { what: 'a narrow page: as wide as the room', room: { width: 390, height: 700 }, shape: tall,
      size: { width: 390, height: 293 } },
    { what: 'square pixels in a wide room', room: { width: 1000, height: 400 }, shape: square,
      size: { width: 731, height: 400 } },
    { what: 'a pixel off the shape is filled whole', room: { width: 1278, height: 958 }, shape: tall,
      size: { width: 1278, height: 958 } },
    { what: 'no room at all', room: { width: 0, height: 0 }, shape: tall, size: { width: 1, height: 1 } },
  ];
  for (const c of cases) {
    const size = largestOfShape(c.room, c.shape);
    assert.deepEqual(size, c.size, c.what);
    if (c.room.width > 0) assert.ok(size.width <= c.room.width && size.height <= c.room.height, c.what);
  }
});

test('the page is enlarged by the whole multiple at or above the picture, then smoothed down', () => {
  const cases = [
    { what: 'full screen 1280 x 960: exact across, three times down', picture: { width: 1280, height: 960 },
      largest: 8192, whole: { width: 1280, height: 1050 } },
    { what: '640 x 480: once across, twice down', picture: { width: 640, height: 480 }, largest: 8192,
      whole: { width: 640, height: 700 } },
    { what: 'a whole multiple needs no smoothing', picture: { width: 1280, height: 700 }, largest: 8192,
      whole: { width: 1280, height: 700 } },
    { what: 'between multiples', picture: { width: 1000, height: 750 }, largest: 8192,
      whole: { width: 1280, height: 1050 } },
    { what: 'smaller than the page', picture: { width: 320, height: 240 }, largest: 8192,
      whole: { width: 640, height: 350 } },
    { what: 'no larger than the largest canvas', picture: { width: 3840, height: 2880 }, largest: 2048,
      whole: { width: 1920, height: 1750 } },
  ];
  for (const c of cases) {
    const whole = wholeMultipleSize(page, c.picture, c.largest);
    assert.deepEqual(whole, c.whole, c.what);
    assert.equal(whole.width % page.width, 0, c.what);
    assert.equal(whole.height % page.height, 0, c.what);
    // Each pixel of the picture is smoothed from at most two of the
    // enlarged page's in each direction.
    if (c.picture.width >= page.width && whole.width <= c.largest / 2) {
      assert.ok(whole.width < 2 * c.picture.width, c.what);
      assert.ok(whole.height < 2 * c.picture.height, c.what);
    }
  }
});
