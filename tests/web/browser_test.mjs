// Plays the browser version in headless Chromium and compares its canvas,
// pixel for pixel, with the screens that the headless runner writes for the
// same keys. Keys come from the page's address, a picked file and the
// keyboard; the page's console must stay free of errors.
//
//   node browser_test.mjs --site DIR --game PATH-TO-tickertape-duel
//
// Chromium is Debian's (`which chromium`, or CHROMIUM); none is downloaded.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';

const width = 640;
const height = 350;

function option(name) {
  const at = process.argv.indexOf(name);
  if (at < 0 || at + 1 >= process.argv.length) throw new Error(`missing ${name}`);
  return path.resolve(process.argv[at + 1]);
}
const site = option('--site');
const game = option('--game');

// Without the site or the test's own packages there is nothing to play:
// skipped, as ctest is told (77).
const missing = ['index.html', 'tickertape-duel.js', 'tickertape-duel.wasm']
  .map((file) => path.join(site, file)).filter((file) => !fs.existsSync(file));
let chromium;
try {
  ({ chromium } = await import('playwright-core'));
} catch {
  missing.push('playwright-core (npm ci in tests/web)');
}
if (missing.length > 0) {
  console.log(`skipped: missing ${missing.join(', ')}`);
  process.exit(77);
}
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'td-web-test-'));

function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  return execFileSync('which', ['chromium'], { encoding: 'utf8' }).trim();
}

// --- the headless runner's screens -------------------------------------------

let runs = 0;
// Runs the native game on a key script; returns the PNG files of its key
// waits in order (the last is the wait at which the script ran out).
function headlessScreens(script) {
  const dir = path.join(work, `run${++runs}`);
  fs.mkdirSync(dir);
  const keys = path.join(dir, 'keys.txt');
  fs.writeFileSync(keys, script);
  const screens = path.join(dir, 'screens');
  const result = spawnSync(game, ['--headless', '--keys', keys, '--screens', screens],
                           { encoding: 'utf8' });
  assert.equal(result.status, 0, `headless run of ${JSON.stringify(script)}: ${result.stderr}`);
  return fs.readdirSync(screens).filter((f) => f.endsWith('.png')).sort()
    .map((f) => path.join(screens, f));
}

// The RGBA pixels of a non-interlaced 8-bit-or-less palette PNG, as the
// headless runner writes them.
function decodePng(file) {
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

// --- the site and the browser ------------------------------------------------

const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript',
                '.wasm': 'application/wasm' };
let server;
let origin;
let browser;

before(async () => {
  server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    const file = path.join(site, name === '/' ? 'index.html' : name);
    if (!file.startsWith(site + path.sep) || !fs.existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(response);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  origin = `http://127.0.0.1:${server.address().port}`;
  browser = await chromium.launch({
    executablePath: chromiumPath(),
    headless: true,
    args: ['--disable-gpu', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
  fs.rmSync(work, { recursive: true, force: true });
});

// Opens the page (with a key script in its address when given) and records
// whatever its console reports as an error.
async function openGame(t, keys) {
  const page = await browser.newPage();
  const errors = [];
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(message.text());
  });
  page.on('pageerror', (error) => errors.push(error.message));
  t.after(async () => {
    await page.close();
    assert.deepEqual(errors, [], 'errors in the page console');
  });
  const address = keys === undefined ? `${origin}/` : `${origin}/?keys=${encodeURIComponent(keys)}`;
  await page.goto(address);
  return page;
}

const gameState = (page) => page.evaluate(() => ({ ...Module.tdHost.state }));

// Waits until the game takes its keys from the keyboard at key wait n and the
// canvas shows the page the game displays.
async function settleAt(page, n) {
  await page.waitForFunction((wait) => {
    const host = window.Module && Module.tdHost;
    return host && host.state.keyboard && host.state.upToDate && host.state.wait === wait;
  }, n, { timeout: 15000 });
}

async function canvasPixels(page) {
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

function assertSamePicture(actual, expected, what) {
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

async function assertScreen(page, script, what) {
  const screens = headlessScreens(script);
  const last = screens.length - 1;
  await settleAt(page, last);
  assertSamePicture(await canvasPixels(page), decodePng(screens[last]), what);
}

// Presses keys on the page's keyboard, as Playwright names them.
async function press(page, keys) {
  for (const key of keys) await page.keyboard.press(key);
}

// --- the screens ---------------------------------------------------------------

test('screens reached by a key script in the address match the headless runner', async (t) => {
  const cases = [
    { what: 'opening text screen, no script', address: undefined, script: '' },
    { what: 'title screen', address: '5:x', script: '5:x' },
    { what: 'player count asked', address: '5:x 5:y', script: '5:x 5:y' },
    { what: 'set-up screen with names', address: '5:x 7:y 3:2 "Ann" Enter 40:"Bo"',
      script: '5:x 7:y 3:2 "Ann" Enter 40:"Bo"' },
  ];
  for (const c of cases) {
    await t.test(c.what, async (tc) => {
      const page = await openGame(tc, c.address);
      await assertScreen(page, c.script, c.what);
      const state = await gameState(page);
      assert.ok(state.frames >= 1);
      tc.diagnostic(`first frame ${state.firstFrameMs.toFixed(0)} ms after opening the page`);
    });
  }
});

test('keys typed at the keyboard reach the game as the same bytes as named in a key script',
     async (t) => {
  // Each step: the keys pressed in the browser and the same keys in a key
  // script; the screens after every step must agree.
  const steps = [
    { what: 'names typed', keys: ['A', 'n', 'n', 'Enter', 'B', 'o'], script: '"Ann" Enter "Bo"' },
    { what: 'Backspace erases', keys: ['Backspace', 'Backspace', 'J'], script: 'Backspace Backspace J' },
    { what: 'cursor and editing keys as 00h and their scan code (Up is H, End is O)',
      keys: ['ArrowUp', 'End', 'Home'], script: 'Up End Home' },
    { what: 'Tab is a key of the game', keys: ['Tab'], script: 'Tab' },
    { what: 'function keys (F1 is ;)', keys: ['F1'], script: 'F1' },
    { what: 'Alt with a letter', keys: ['Alt+a'], script: 'Alt-A' },
    { what: 'Ctrl with a letter', keys: ['Control+b'], script: 'Ctrl-B' },
    { what: 'signs that key scripts quote', keys: ['#', '"', 'Shift+Z', 'Space', 'z'],
      script: '"#" "\\"" Z Space z' },
  ];
  const start = '5:x 5:y 3:2';
  const page = await openGame(t, start);
  const address = page.url();
  await settleAt(page, 3);
  let script = start;
  for (const step of steps) {
    await t.test(step.what, async () => {
      await press(page, step.keys);
      script += ' ' + step.script;
      await assertScreen(page, script, step.what);
    });
  }
  await t.test('focus stays on the screen and Backspace leaves the page where it is', async () => {
    assert.equal(page.url(), address);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
  });
});

test('leaving with Ctrl-X or Alt-O says the game has ended and starts again on request',
     async (t) => {
  const opening = decodePng(headlessScreens('')[0]);
  const page = await openGame(t, undefined);
  for (const key of ['Control+x', 'Alt+o']) {
    await t.test(key, async () => {
      await settleAt(page, 0);
      assertSamePicture(await canvasPixels(page), opening, 'opening text screen');
      await page.keyboard.press(key);
      await page.waitForFunction(() => Module.tdHost.state.ended === 3, null, { timeout: 5000 });
      assert.match(await page.textContent('#notice'), /game has ended/);
      const blank = await canvasPixels(page);
      assert.ok(blank.rgba.every((value, i) => (i % 4 === 3 ? value === 255 : value === 0)),
                'the screen is black once the game has left graphics');
      await page.click('#again');
      await settleAt(page, 0);
      assert.equal(await page.textContent('#notice'), '');
      assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
    });
  }
});

test('a picked key script starts the game afresh, replays, then the keyboard plays', async (t) => {
  const page = await openGame(t, '5:x');
  await settleAt(page, 1);
  const picked = '5:x 9:y 3:1 "Cy"';
  await page.setInputFiles('#script-file', { name: 'picked.keys', mimeType: 'text/plain',
                                             buffer: Buffer.from(picked) });
  await assertScreen(page, picked, 'picked script');
  await press(page, ['l']);
  await assertScreen(page, picked + ' l', 'a key typed after the picked script');
});

test('a malformed key script is refused with the line and token named, as on the command line',
     async (t) => {
  const cases = [
    { what: 'unterminated string', script: '5:x "Ann' },
    { what: 'unknown key name', script: '5:x\n7:Bogus' },
  ];
  for (const c of cases) {
    await t.test(c.what, async (tc) => {
      const dir = path.join(work, `bad${++runs}`);
      fs.mkdirSync(dir);
      const keys = path.join(dir, 'keys.txt');
      fs.writeFileSync(keys, c.script);
      const native = spawnSync(game, ['--headless', '--keys', keys], { encoding: 'utf8' });
      assert.equal(native.status, 2);
      const reason = native.stderr.trim().replace(/^tickertape-duel: /, '').split(keys).join('address');
      const page = await openGame(tc, c.script);
      await page.waitForFunction(() => Module.tdHost.state.ended === 'script', null, { timeout: 10000 });
      assert.equal(await page.textContent('#notice'), `The key script was refused: ${reason}`);
      assert.equal((await gameState(page)).frames, 0, 'no game started');
    });
  }
});
