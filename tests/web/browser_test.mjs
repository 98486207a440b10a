// SPDX-License-Identifier: GPL-3.0-or-later
// Plays the browser version in headless Chromium and compares its canvas,
// pixel for pixel, and the text it offers screen readers with the screens
// and text grids that the headless runner writes for the same keys. Keys
// come from the page's address, a picked file, the keyboard and the
// on-screen keys of a phone; the page's controls, its saved games and its
// offline play are played as a player would. The site is served with its
// Content-Security-Policy, as its servers send it; the page's console must
// stay free of errors and the page must never breach the policy.
//
//   node browser_test.mjs --site DIR --game PATH-TO-tickertape-duel
//
// Chromium is Debian's (`which chromium`, or CHROMIUM); none is downloaded.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { chromiumOrSkip, headlessScreenFiles, launchChromium, openPage, option, reachGame, serveSite, settled,
         sitePolicy } from './browser_support.mjs';
import { assertSamePicture, assertSharplyScaled, canvasPixels, decodePng } from './png_pixels.mjs';

const width = 640;
const height = 350;

const site = option('--site');
const game = option('--game');

const chromium = await chromiumOrSkip(site, [
  'index.html', 'web_page.css', 'web_page.js', 'web_host.js', 'web_join.js', 'web_saves.js',
  'web_picture.js', 'web_saved_games.js', 'tickertape-duel-saves.js', 'tickertape-duel-saves.wasm',
  'tickertape-duel.js', 'tickertape-duel.wasm', 'manifest.webmanifest', 'service-worker.js',
  'content-security-policy']);
const policy = sitePolicy(site);
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'td-web-test-'));

// --- the headless runner's screens -------------------------------------------

let runs = 0;
// Runs the native game headless with the arguments; returns the PNG files
// of its key waits in order (the last is the wait at which the keys ran
// out).
const headlessRun = (args, what) =>
  headlessScreenFiles(game, args, path.join(work, `screens${++runs}`), `headless run of ${what}`);

function scriptFile(script) {
  const file = path.join(work, `keys${++runs}.txt`);
  fs.writeFileSync(file, script);
  return file;
}

// The native game's screens for a key script.
function headlessScreens(script) {
  return headlessRun(['--keys', scriptFile(script)], JSON.stringify(script));
}

// The text grid the headless runner wrote beside a screen: 25 lines of 80.
function textGrid(png) {
  return fs.readFileSync(png.replace(/\.png$/, '.txt'), 'utf8').split('\n').slice(0, 25);
}

// --- the site and the browser ------------------------------------------------

let served;
let browser;
// What the site's server does besides serving the site: while offline it
// answers nothing at all; a new build is the same site with another
// version of the service worker. Every answer carries the site's policy.
const serving = { offline: false, newVersion: null };

before(async () => {
  served = await serveSite(site, policy, serving);
  browser = await launchChromium(chromium);
});

after(async () => {
  if (browser) await browser.close();
  if (served) served.close();
  fs.rmSync(work, { recursive: true, force: true });
});

const addressOf = (keys) => served.addressOf(keys);

// Opens the page (with a key script in its address when given) in a browser
// of its own (context options as Playwright takes them), in the test's
// Chromium or in another.
async function openGame(t, keys, contextOptions = {}, inBrowser = browser) {
  const page = await openPage(t, inBrowser, contextOptions);
  const response = await page.goto(addressOf(keys));
  assert.equal(response.headers()['content-security-policy'], policy, 'the page comes with its policy');
  return page;
}

// Once the page has laid itself out again (its size observers have run).
const laidOut = (page) => page.evaluate(() => new Promise((resolve) => {
  requestAnimationFrame(() => requestAnimationFrame(resolve));
}));

const gameState = (page) => page.evaluate(async () => ({ ...(await import('/web_host.js')).host.state }));

async function assertScreen(page, script, what) {
  const screens = headlessScreens(script);
  const last = screens.length - 1;
  await settled(page, last);
  assertSamePicture(await canvasPixels(page), decodePng(screens[last]), what);
}

// The lines of the text that the page offers screen readers.
const spokenLines = (page) => page.$$eval('#screen-text > div', (lines) => lines.map((l) => l.textContent));

// The same text as the headless runner's grid, as a screen reader has it:
// each line without its trailing spaces.
async function assertSpokenText(page, png, what) {
  assert.deepEqual(await spokenLines(page), textGrid(png).map((line) => line.trimEnd()), what);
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
  await settled(page, 3);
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
      await settled(page, 0);
      assertSamePicture(await canvasPixels(page), opening, 'opening text screen');
      await page.keyboard.press(key);
      await page.waitForFunction(() => td.host.state.ended === 3, null, { timeout: 60000 });
      assert.match(await page.textContent('#notice'), /game has ended/);
      const blank = await canvasPixels(page);
      assert.ok(blank.rgba.every((value, i) => (i % 4 === 3 ? value === 255 : value === 0)),
                'the screen is black once the game has left graphics');
      await page.click('#again');
      await settled(page, 0);
      assert.equal(await page.textContent('#notice'), '');
      assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
    });
  }
});

test('a picked key script starts the game afresh, replays, then the keyboard plays', async (t) => {
  const page = await openGame(t, '5:x');
  await settled(page, 1);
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
      await page.waitForFunction(() => td.host.state.ended === 'script', null, { timeout: 60000 });
      assert.equal(await page.textContent('#notice'), `The key script was refused: ${reason}`);
      assert.equal((await gameState(page)).frames, 0, 'no game started');
    });
  }
});

// --- the page around the game -----------------------------------------------------

// Does what continues a game (a click, a picked file) and waits until the
// continued game is live: a new run has begun, replayed, and waits for a key.
async function continueWith(page, action) {
  const runs = (await gameState(page)).runs;
  await action();
  await page.waitForFunction((before) => {
    const state = td.host.state;
    return state.runs > before && !state.replaying && state.keyboard && state.upToDate &&
           state.wait >= 0;
  }, runs, { timeout: 60000 });
}

test('the page has a title, landmarks, a heading and labelled controls', async (t) => {
  const page = await openGame(t, '5:x');
  await settled(page, 1);
  assert.match(await page.title(), /Tickertape Duel/);
  assert.equal(await page.textContent('h1'), 'Tickertape Duel');
  assert.equal(await page.locator('header p').count(), 1, 'the description');
  for (const [role, name] of [['navigation', 'Game'], ['main', undefined], ['region', 'The game'],
                              ['application', /Shift\+Tab/]]) {
    assert.equal(await page.getByRole(role, name === undefined ? {} : { name }).count(), 1, role);
  }
  for (const name of ['Full screen', 'Sound on']) {
    assert.ok(await page.getByRole('button', { name, exact: true }).isVisible(), name);
  }
  assert.deepEqual(await page.$$eval('summary', (all) => all.map((s) => s.textContent)),
                   ['How to play', 'More']);
  // The keys table (under How to play, closed) is named and read row by row.
  const keys = page.getByRole('table', { name: 'The keys of the game and what each does', includeHidden: true });
  assert.equal(await keys.count(), 1, 'the keys table and its caption');
  const rows = await keys.getByRole('row', { includeHidden: true }).count();
  assert.ok(rows >= 10, `${rows} keys`);
  assert.equal(await keys.getByRole('rowheader', { includeHidden: true }).count(), rows, 'a key heads each row');
  assert.equal(await page.getByRole('log', { name: 'The screen\'s text' }).count(), 1, 'the screen\'s text is a log');
  const manifest = await page.evaluate(async () => {
    const link = document.querySelector('link[rel="manifest"]');
    return (await fetch(link.href)).json();
  });
  assert.equal(manifest.display, 'standalone');
  assert.match(manifest.theme_color, /^#[0-9a-f]{6}$/);
  for (const icon of manifest.icons) {
    const size = await page.evaluate(async (src) => {
      const image = new Image();
      image.src = src;
      await image.decode();
      return `${image.naturalWidth}x${image.naturalHeight}`;
    }, icon.src);
    assert.equal(size, icon.sizes, icon.src);
  }
});

// The other tests fail on any breach of the policy; here the policy is seen
// to hold: every file of the page comes with it, it refuses inline code and
// style, and it lets the page open a WebSocket to its own host, as a joining
// page does.
test('the page runs under the site\'s Content-Security-Policy, which refuses inline code', async (t) => {
  const context = await browser.newContext();
  t.after(() => context.close());
  const page = await context.newPage();
  const answers = [];
  page.on('response', (response) => answers.push(response));
  await reachGame(page);
  await page.goto(`${served.origin}/?keys=5:x`);
  await settled(page, 1);
  const files = answers.map((response) => new URL(response.url()).pathname);
  for (const file of ['/', '/web_page.css', '/web_page.js', '/web_host.js', '/tickertape-duel.js',
                      '/tickertape-duel.wasm']) {
    assert.ok(files.includes(file), `${file} is loaded`);
  }
  for (const response of answers) {
    assert.equal(response.headers()['content-security-policy'], policy, response.url());
  }
  const refused = await page.evaluate(() => new Promise((resolve) => {
    const breaches = [];
    document.addEventListener('securitypolicyviolation', (event) => breaches.push(event.effectiveDirective));
    const script = document.createElement('script');
    script.textContent = 'window.inlineRan = true;';
    document.body.append(script);
    document.getElementById('notice').setAttribute('style', 'color: red');
    // The test's server takes no WebSocket: the socket closes, refused by the server alone.
    const socket = new WebSocket(`ws://${window.location.host}/play`);
    socket.addEventListener('close', () => resolve({ breaches, inlineRan: window.inlineRan === true }));
  }));
  assert.deepEqual(refused, { breaches: ['script-src-elem', 'style-src-attr'], inlineRan: false });
});

// The part of a picture at { x, y } of { width, height }.
function cropped(picture, at, size) {
  assert.ok(at.x >= 0 && at.y >= 0 && at.x + size.width <= picture.width &&
            at.y + size.height <= picture.height, 'within the screenshot');
  const rgba = Buffer.alloc(size.width * size.height * 4);
  for (let y = 0; y < size.height; ++y) {
    const from = ((at.y + y) * picture.width + at.x) * 4;
    picture.rgba.copy(rgba, y * size.width * 4, from, from + size.width * 4);
  }
  return { ...size, rgba };
}

test('the picture fills the largest box of its shape, 4:3 or square, sharply scaled', async (t) => {
  const cases = [
    // the browser window's size and the screen pixels a CSS pixel
    { what: 'a laptop window', window: '1280,800', ratio: 1 },
    { what: 'a large window', window: '1920,1200', ratio: 1 },
    { what: 'a high-density laptop', window: '1440,900', ratio: 2 },
    { what: 'a screen zoomed to 125%', window: '1024,700', ratio: 1.25 },
    { what: 'a screen zoomed to 150%', window: '1000,700', ratio: 1.5 },
    { what: 'a small window', window: '600,500', ratio: 1 },
    { what: 'a wide, low window', window: '1600,520', ratio: 1 },
  ];
  for (const c of cases) {
    await t.test(c.what, async (tc) => {
      // A screen of this density for real: the density that a page can be
      // given instead is not how the browser then shows its pixels.
      const own = await launchChromium(chromium, [`--force-device-scale-factor=${c.ratio}`,
                                                  `--window-size=${c.window}`]);
      tc.after(() => own.close());
      const page = await openGame(tc, '5:x', { viewport: null }, own);
      assert.equal(await page.evaluate(() => devicePixelRatio), c.ratio);
      await settled(page, 1);
      for (const square of [false, true]) {
        if (square !== await page.isChecked('#square')) {
          await page.click('#more summary');
          await page.click('#square');
          await page.click('#more summary');
        }
        await laidOut(page);
        const shape = await page.evaluate(() => {
          const canvas = document.getElementById('screen');
          const box = canvas.getBoundingClientRect();
          const stage = document.getElementById('stage').getBoundingClientRect();
          const below = document.getElementById('status').offsetHeight;
          return { width: Math.round(box.width * devicePixelRatio),
                   height: Math.round(box.height * devicePixelRatio),
                   pixels: { width: canvas.width, height: canvas.height },
                   // Where it is, and its place, in whole screen pixels.
                   at: { x: Math.round(box.left * devicePixelRatio),
                         y: Math.round(box.top * devicePixelRatio) },
                   room: { width: Math.floor(stage.right * devicePixelRatio) -
                                  Math.ceil(stage.left * devicePixelRatio),
                           height: Math.floor((stage.bottom - below) * devicePixelRatio) -
                                   Math.ceil(stage.top * devicePixelRatio) },
                   box: box.toJSON(),
                   inside: box.left >= stage.left && box.right <= stage.right + 0.01 &&
                           box.top >= stage.top && box.bottom <= stage.bottom - below + 0.01 };
        });
        const what = `${square ? 'square' : '4:3'}: ${JSON.stringify(shape)}`;
        const tall = square ? 350 : 480;
        assert.ok(shape.inside, `the picture fits its place, ${what}`);
        assert.ok(shape.width === shape.room.width || shape.height === shape.room.height,
                  `as wide or as tall as its place, ${what}`);
        assert.ok(Math.abs(shape.width * tall - shape.height * 640) <= Math.max(640, tall),
                  `in its shape within a pixel, ${what}`);
        assert.ok(Math.abs(shape.pixels.width - shape.width) <= 1 &&
                  Math.abs(shape.pixels.height - shape.height) <= 1,
                  `the canvas holds the pixels the screen shows, ${what}`);
        const shot = cropped(decodePng(await page.screenshot()), shape.at, shape.pixels);
        const { checked, blended } = assertSharplyScaled(shot, await canvasPixels(page), what);
        assert.ok(checked > shot.width * shot.height / 2, `${checked} pixels away from edges`);
        const whole = shot.width % 640 === 0 && shot.height % 350 === 0;
        assert.equal(blended > 0, !whole, `${blended} blended pixels at the edges, ${what}`);
      }
      // The choice is remembered.
      await page.reload();
      await settled(page, 1);
      assert.equal(await page.isChecked('#square'), true);
    });
  }
});

test('the page\'s controls work and leave the game its keys', async (t) => {
  const page = await openGame(t, '5:x 5:y');
  await settled(page, 2);
  const state = () => gameState(page);

  await t.test('the keyboard stays with the game: Enter and Space press no button', async () => {
    await page.keyboard.press('Enter');
    await page.keyboard.press('Space');
    // An illegal number rings the bell and shows the error line.
    await assertScreen(page, '5:x 5:y Enter Space', 'keys at the prompt');
    assert.equal(await page.textContent('#sound'), 'Sound on');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
  });

  await t.test('sound off stops the bell, and is remembered', async () => {
    // Each 9 is not a player count: the bell rings.
    const ring = async () => {
      await page.focus('#screen');
      const before = (await state()).bells;
      await page.keyboard.press('9');
      await page.waitForFunction((n) => td.host.state.bells === n + 1, before);
    };
    const sounded = async () => {
      const before = (await state()).tones;
      await ring();
      return (await state()).tones - before;
    };
    assert.equal(await sounded(), 1, 'the bell sounds');
    await page.click('#sound');
    assert.equal(await page.textContent('#sound'), 'Sound off');
    assert.equal(await page.getAttribute('#sound', 'aria-pressed'), 'false');
    assert.equal(await sounded(), 0, 'the bell is silent with the sound off');
    await page.click('#sound');
    assert.equal(await sounded(), 1, 'and sounds again with it on');
    await page.click('#sound');
    await page.reload();
    await settled(page, 2);
    assert.equal(await page.textContent('#sound'), 'Sound off');
    assert.equal(await page.evaluate(() => td.host.muted), true);
  });

  await t.test('full screen is asked for the game, and left again', async () => {
    const fullScreen = (id, label) => page.waitForFunction(([element, text]) =>
      (document.fullscreenElement?.id ?? null) === element &&
      document.getElementById('fullscreen').textContent === text, [id, label]);
    await page.click('#fullscreen');
    await fullScreen('game', 'Leave full screen');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
    await page.keyboard.press('Alt+Enter');
    await fullScreen(null, 'Full screen');
  });

  await t.test('Shift+Tab leaves the game for the buttons; Tab goes back', async () => {
    await page.focus('#screen');
    await page.keyboard.press('Shift+Tab');
    assert.equal(await page.evaluate(() => document.activeElement.textContent), 'More');
    const wait = (await state()).wait;
    await page.keyboard.press('y');  // not for the game while a button has the keyboard
    assert.equal((await state()).wait, wait);
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
    assert.equal(await page.evaluate(() => getComputedStyle(document.activeElement).outlineStyle), 'solid',
                 'the game shows that it has the keyboard');
  });

  await t.test('how to play opens by keyboard, names the keys, and closes with Esc', async () => {
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('Shift+Tab');
    assert.equal(await page.evaluate(() => document.activeElement.textContent), 'How to play');
    await page.keyboard.press('Enter');
    assert.equal(await page.evaluate(() => document.getElementById('how').open), true);
    const text = await page.textContent('#how .panel');
    for (const key of ['Ctrl-X', 'Esc', 'Shift+Tab', 'B, S or H', 'Y or N', 'Alt+Enter']) {
      assert.ok(text.includes(key), key);
    }
    const wait = (await state()).wait;
    await page.keyboard.press('Escape');
    assert.equal(await page.evaluate(() => document.getElementById('how').open), false);
    assert.equal((await state()).wait, wait, 'the Esc closed the panel and did not reach the game');
    assert.equal(await page.evaluate(() => document.activeElement.textContent), 'How to play');
  });
});

test('the text for screen readers is the headless text grid of each screen', async (t) => {
  const cases = [
    { what: 'opening text screen', script: '' },
    { what: 'title screen', script: '5:x' },
    { what: 'set-up screen with names', script: '5:x 7:y 3:2 "Ann" Enter 40:"Bo"' },
    { what: 'first scoreboard', script: '5:x 7:y 3:2 "Ann" Enter 40:"Bo" Enter 7:y 5:x' },
  ];
  for (const c of cases) {
    await t.test(c.what, async (tc) => {
      const page = await openGame(tc, c.script === '' ? undefined : c.script);
      const screens = headlessScreens(c.script);
      await settled(page, screens.length - 1);
      await assertSpokenText(page, screens[screens.length - 1], c.what);
      assert.equal(await page.getAttribute('#screen-text', 'aria-live'), 'polite');
    });
  }
});

// --- a phone ---------------------------------------------------------------------------

const phone = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };

async function noSidewaysScrolling(page, what) {
  const sizes = await page.evaluate(() => ({ page: document.documentElement.scrollWidth, screen: innerWidth }));
  assert.ok(sizes.page <= sizes.screen, `${what}: the page is ${sizes.page} wide on a screen of ${sizes.screen}`);
}

test('on a phone the on-screen keys play set-up to the first scoreboard', async (t) => {
  const page = await openGame(t, undefined, phone);
  await settled(page, 0);
  assert.equal(await page.isVisible('#touch-keys'), true, 'the on-screen keys appear');

  await t.test('every key is large enough for a thumb, below the picture, in both ways up', async () => {
    for (const viewport of [phone.viewport, { width: 844, height: 390 }]) {
      await page.setViewportSize(viewport);
      await laidOut(page);
      await noSidewaysScrolling(page, `${viewport.width} x ${viewport.height}`);
      const boxes = await page.$$eval('#touch-keys button', (keys) => keys.map((key) => {
        const box = key.getBoundingClientRect();
        return { key: key.dataset.key, width: box.width, height: box.height, right: box.right,
                 bottom: box.bottom };
      }));
      for (const box of boxes) {
        assert.ok(box.width >= 44 && box.height >= 44, `${box.key}: ${box.width} x ${box.height}`);
        assert.ok(box.right <= viewport.width && box.bottom <= viewport.height, `${box.key} on the screen`);
      }
      const names = boxes.map((box) => box.key);
      for (const key of ['0', '9', 'Y', 'N', 'B', 'S', 'H', 'a', 'z', 'Shift', 'Space', 'Backspace',
                         'Enter', 'Esc']) {
        assert.ok(names.includes(key), key);
      }
    }
    await page.setViewportSize(phone.viewport);
    await laidOut(page);
    const picture = await page.$eval('#screen', (canvas) => canvas.getBoundingClientRect().toJSON());
    const keys = await page.$eval('#touch-keys', (element) => element.getBoundingClientRect().toJSON());
    assert.ok(picture.bottom <= keys.top, 'the keys are below the picture');
    assert.equal(Math.round(picture.width), phone.viewport.width, 'the picture is as wide as the screen');
  });

  await t.test('tapping', async () => {
    const taps = ['x', 'y', '2', 'Shift', 'a', 'n', 'n', 'Enter', 'Shift', 'b', 'o', 'Enter', 'Y', 'x'];
    for (const key of taps) await page.tap(`#touch-keys [data-key="${key}"]`);
    const script = 'x y 2 "Ann" Enter "Bo" Enter Y x';
    await assertScreen(page, script, 'the first scoreboard');
    const screens = headlessScreens(script);
    await assertSpokenText(page, screens[screens.length - 1], 'the first scoreboard');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'screen',
                 'the keys leave the keyboard with the game');
  });

  await t.test('a tap does not zoom the page', async () => {
    const viewport = await page.$eval('meta[name="viewport"]', (meta) => meta.content);
    assert.match(viewport, /width=device-width/);
    assert.match(viewport, /initial-scale=1/);
    assert.equal(await page.evaluate(() => getComputedStyle(document.documentElement).touchAction),
                 'manipulation');
    await noSidewaysScrolling(page, 'after playing');
  });
});

// --- offline ------------------------------------------------------------------------------

function siteFiles(dir, prefix = '') {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((entry) => (entry.isDirectory()
    ? siteFiles(path.join(dir, entry.name), `${prefix}${entry.name}/`) : [`${prefix}${entry.name}`]));
}

const cachedFiles = (page) => page.evaluate(async () => {
  const found = {};
  for (const name of await caches.keys()) {
    const cache = await caches.open(name);
    found[name] = (await cache.keys()).map((request) => new URL(request.url).pathname).sort();
  }
  return found;
});

test('after one visit the game loads and plays offline; a new build replaces the cache',
     async (t) => {
  t.after(() => {
    serving.offline = false;
    serving.newVersion = null;
  });
  const page = await openPage(t, browser);
  await page.goto(`${served.origin}/`);
  await settled(page, 0);
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 60000 });
  // All but the worker itself and the policy, which is the servers' to send.
  const notKept = ['service-worker.js', 'content-security-policy'];
  const expected = ['/', ...siteFiles(site).filter((f) => !notKept.includes(f)).map((f) => `/${f}`)].sort();
  const first = await cachedFiles(page);
  assert.equal(Object.keys(first).length, 1, 'one cache');
  assert.deepEqual(Object.values(first)[0], expected, 'every file of the site is kept');

  await t.test('offline', async () => {
    serving.offline = true;
    await page.context().setOffline(true);
    const kept = await page.reload();
    assert.equal(kept.headers()['content-security-policy'], policy, 'the kept page keeps its policy');
    await settled(page, 0);
    await assertScreen(page, '', 'the opening screen, offline');
    await page.keyboard.press('x');
    await assertScreen(page, 'x', 'the title screen, offline');
    await page.context().setOffline(false);
    serving.offline = false;
  });

  await t.test('a new build', async () => {
    serving.newVersion = 'another-build';
    await page.evaluate(async () => (await navigator.serviceWorker.getRegistration()).update());
    await page.click('#more summary');
    await page.waitForSelector('#update', { timeout: 60000 });
    await Promise.all([page.waitForEvent('load'), page.click('#update')]);
    await settled(page, 0);
    assert.deepEqual(await cachedFiles(page), { 'tickertape-duel-another-build': expected },
                     'the new build\'s cache alone');
  });
});

// --- saved games ---------------------------------------------------------------------------

const savedRun = (page) => page.evaluate(() => {
  const key = Object.keys(localStorage).find((name) => name.startsWith('tickertape-duel.run.'));
  return key === undefined ? null : localStorage.getItem(key);
});

test('a game is saved as it is played and continued exactly after a reload', async (t) => {
  const page = await openGame(t, undefined);
  await settled(page, 0);
  const keys = ['x', 'y', '2', 'A', 'n', 'n', 'Enter', 'B'];
  await press(page, keys);
  await assertScreen(page, 'x y 2 "Ann" Enter B', 'before the reload');
  const before = await canvasPixels(page);
  const spoken = await spokenLines(page);
  const history = await savedRun(page);
  assert.match(history, /^# Tickertape Duel run of /);
  assert.equal(history.split('\n').filter((line) => /^\d+:/.test(line)).length, keys.length,
               'every key read is in the history');

  await t.test('the history is a key script that the native game replays to the same screen', () => {
    const screens = headlessRun(['--keys', scriptFile(history)], 'the saved history');
    assertSamePicture(before, decodePng(screens[screens.length - 1]), 'the history replayed');
  });

  await t.test('reload and Continue', async () => {
    await page.reload();
    await settled(page, 0);
    assert.match(await page.textContent('#notice'), /saved/);
    const bells = (await gameState(page)).bells;
    await continueWith(page, () => page.click('#continue'));
    assertSamePicture(await canvasPixels(page), before, 'continued');
    assert.deepEqual(await spokenLines(page), spoken, 'the text continued');
    assert.equal((await gameState(page)).bells, bells, 'no bell rang while it replayed');
    // The game plays on, and its new history holds all of it.
    await press(page, ['o']);
    await assertScreen(page, 'x y 2 "Ann" Enter "Bo"', 'played on');
    const continued = await savedRun(page);
    assert.match(continued, /^# continues \S+-1: its first 8 key bytes replay it$/m);
    assert.equal(await page.evaluate(() => Object.keys(localStorage)
      .filter((name) => name.startsWith('tickertape-duel.run.')).length), 1, 'one run stands for both');
  });
});

test('a game left by Ctrl-X continues at the key wait before it, in the browser and natively',
     async (t) => {
  const page = await openGame(t, undefined);
  await settled(page, 0);
  await press(page, ['x', 'y', '3', 'C', 'y']);
  await assertScreen(page, 'x y 3 "Cy"', 'before Ctrl-X');
  const before = await canvasPixels(page);
  await page.keyboard.press('Control+x');
  await page.waitForFunction(() => td.host.state.ended === 3);
  assert.match(await savedRun(page), /Ctrl-X\n$/, 'the leaving key is in the history');

  await t.test('downloaded, the native game continues it', async () => {
    await page.click('#more summary');
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download')]);
    const file = path.join(work, `download${++runs}.keys`);
    await download.saveAs(file);
    assert.equal(fs.readFileSync(file, 'utf8'), await savedRun(page), 'the download is the saved history');
    const screens = headlessRun(['--continue', file], 'the downloaded history');
    assertSamePicture(before, decodePng(screens[screens.length - 1]), 'continued natively');
    await page.click('#more summary');
  });

  await t.test('continued here', async () => {
    await continueWith(page, () => page.click('#continue'));
    assertSamePicture(await canvasPixels(page), before, 'continued');
  });

  await t.test('a key script picked to continue', async () => {
    const script = '5:x 5:y 3:1 "Di" Enter 4:n 9:Ctrl-X';
    await continueWith(page, () => page.setInputFiles('#continue-pick', {
      name: 'picked.keys', mimeType: 'text/plain', buffer: Buffer.from(script) }));
    await assertScreen(page, '5:x 5:y 3:1 "Di" Enter 4:n', 'the picked script, less its Ctrl-X');
  });
});

test('a long game picked to continue reaches the screen the native game continues it to',
     async (t) => {
  // Recorded by the native game over many rounds; it ends with Ctrl-X.
  const recorded = path.resolve('../data/golden/left_by_ctrl_x.keys');
  const screens = headlessRun(['--continue', recorded], 'the recorded game');
  const page = await openGame(t, undefined);
  await settled(page, 0);
  await continueWith(page, () => page.setInputFiles('#continue-pick', recorded));
  assert.equal((await gameState(page)).wait, screens.length - 1, 'at the same key wait');
  assertSamePicture(await canvasPixels(page), decodePng(screens[screens.length - 1]), 'continued');
  await assertSpokenText(page, screens[screens.length - 1], 'continued');
});

test('a key script past 64 MB is refused with one line, as the desktop game refuses it', async (t) => {
  const page = await openGame(t, undefined);
  await settled(page, 0);
  const huge = path.join(work, 'huge.keys');
  fs.writeFileSync(huge, '');
  fs.truncateSync(huge, 64 * 1024 * 1024 + 1);  // sparse: no 64 MB written
  const runs = (await gameState(page)).runs;
  for (const input of ['#continue-pick', '#script-file']) {
    await page.setInputFiles(input, huge);
    await page.waitForFunction(() => /at most 64 MB/.test(document.getElementById('notice').textContent));
    assert.equal(await page.textContent('#notice'),
                 'huge.keys is not taken: it has 67,108,865 bytes, and a key script is at most ' +
                 '64 MB (67,108,864 bytes).');
    assert.equal((await gameState(page)).runs, runs, 'the game goes on');
    await page.evaluate(() => { document.getElementById('notice').textContent = ''; });
  }
});

test('a game started over by Esc can be continued from before the Esc', async (t) => {
  const page = await openGame(t, undefined);
  await settled(page, 0);
  const played = 'x y 1 "Ed" Enter n';
  await press(page, ['x', 'y', '1', 'E', 'd', 'Enter', 'n']);
  await assertScreen(page, played, 'before the Esc');
  await page.keyboard.press('Escape');
  await press(page, ['x']);
  await assertScreen(page, `${played} Esc x`, 'the game started over');
  await page.reload();
  await settled(page, 0);
  await page.click('#more summary');
  const items = await page.$$eval('#saved-list li span', (spans) => spans.map((s) => s.textContent));
  assert.equal(items.length, 2, items.join('; '));
  assert.match(items[1], /game 1, before it was started over/);
  await continueWith(page, () => page.click('#saved-list li:nth-child(2) button'));
  await assertScreen(page, played, 'continued from before the Esc');
});

test('the saved list tells each game\'s rounds and worth and draws its chart as the desktop does', async (t) => {
  // Ann against the computer for two rounds, started over at the third
  // scoreboard, then Bo and Cy set up: two games, as the desktop saves them.
  const script = fs.readFileSync(new URL('../data/histories/two_games.keys', import.meta.url), 'utf8')
    .split('\n').filter((line) => line !== '' && !line.startsWith('#')).join(' ');
  const page = await openGame(t, script);
  await settled(page, headlessScreens(script).length - 1);
  await page.goto(addressOf());
  await settled(page, 0);
  const run = await page.evaluate(async () => {
    const shelf = (await import('/web_saves.js')).open(() => window.localStorage);
    const [info] = shelf.list(null);
    return { name: info.name, played: info.played, text: shelf.load(info.name) };
  });
  // The same run in the desktop's save folder, last played when the browser's was.
  const state = path.join(work, `state${++runs}`);
  const folder = path.join(state, 'tickertape-duel');
  fs.mkdirSync(folder, { recursive: true });
  const runFile = path.join(folder, `${run.name}.keys`);
  fs.writeFileSync(runFile, run.text);
  fs.utimesSync(runFile, new Date(run.played), new Date(run.played));
  const desktop = (args) => {
    const result = spawnSync(game, args, { encoding: 'utf8', env: { ...process.env, XDG_STATE_HOME: state } });
    assert.equal(result.status, 0, `${args.join(' ')}: ${result.stderr}`);
    return result.stdout;
  };
  const listed = desktop(['--saves']);

  await page.click('#more summary');
  await page.waitForFunction(() => Array.from(document.querySelectorAll('#saved-list small.figures'))
    .every((line) => line.textContent !== '\u2026'), null, { timeout: 60000 });
  const lines = await page.$$eval('#saved-list small.figures', (all) => all.map((line) => line.textContent));
  assert.equal(lines.length, 2, lines.join('; '));
  // Newest first, as --saves lists them: the game set up, then the one started over.
  for (const [i, number] of [[0, 2], [1, 1]]) {
    const desktopLine = listed.split('\n').find((line) => line.startsWith(`${run.name}-${number} `));
    assert.ok(desktopLine, `game ${number} in --saves:\n${listed}`);
    const rounds = /(no round played yet|\d+ rounds? played)/.exec(desktopLine)[1];
    const worth = Array.from(desktopLine.matchAll(/(\S+) (\$[\d,]+\.\d\d)/g), (m) => `${m[1]} ${m[2]}`);
    assert.ok(number !== 1 || (rounds === '2 rounds played' && worth.length === 2), desktopLine);
    assert.equal(lines[i], [rounds, ...worth].join(' \u00b7 '), `game ${number}`);
  }

  for (const number of [1, 2]) {
    await t.test(`the chart of game ${number}`, async () => {
      const item = number === 2 ? 1 : 2;
      if (!await page.isVisible('#saved-list')) await page.click('#more summary');
      await page.click(`#saved-list li:nth-child(${item}) button:has-text("Chart")`);
      await page.waitForSelector('#chart-dialog[open] #chart-picture svg');
      const [saved] = await Promise.all([page.waitForEvent('download'), page.click('#chart-download')]);
      assert.equal(saved.suggestedFilename(), `${run.name}-${number}.svg`);
      const svg = fs.readFileSync(await saved.path(), 'utf8');
      const report = path.join(work, `chart${++runs}.svg`);
      desktop(['--report', `${run.name}-${number}`, report]);
      assert.equal(svg, fs.readFileSync(report, 'utf8'), 'the chart of --report');
      // Closed by its button, or by Esc, which the game does not see.
      const before = await gameState(page);
      if (number === 1) await page.click('#chart-close');
      else await page.keyboard.press('Escape');
      await page.waitForSelector('#chart-dialog', { state: 'hidden' });
      const after = await gameState(page);
      assert.deepEqual([after.runs, after.wait], [before.runs, before.wait], 'the game goes on as it was');
      assert.equal(await page.evaluate(() => document.activeElement.id), 'screen',
                   'the keyboard is the game\'s again');
    });
  }
});
