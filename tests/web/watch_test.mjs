// SPDX-License-Identifier: GPL-3.0-or-later
// Watching a game saved in the browser back, in headless Chromium: the
// playback shows the screens that the headless runner draws for the same
// keys, its controls (pause, the next key, the speed, leaving) steer it
// without the game seeing them, and taking over goes on live as a new saved
// game that begins with the watched keys up to there and plays on as the
// native game continues those keys, the watched game left as it was.
//
//   node watch_test.mjs --site DIR --game PATH-TO-tickertape-duel
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { chromiumOrSkip, headlessScreenFiles, launchChromium, openPage, option, serveSite, settled,
         sitePolicy } from './browser_support.mjs';
import { assertSamePicture, canvasPixels, decodePng } from './png_pixels.mjs';
import { watchedKeys } from '../../src/platform/web/web_watch.js';

const site = option('--site');
const game = option('--game');
const chromium = await chromiumOrSkip(site, [
  'index.html', 'web_page.css', 'web_page.js', 'web_host.js', 'web_join.js', 'web_saves.js',
  'web_picture.js', 'web_saved_games.js', 'web_watch.js', 'tickertape-duel-saves.js',
  'tickertape-duel-saves.wasm', 'tickertape-duel.js', 'tickertape-duel.wasm', 'content-security-policy']);
const policy = sitePolicy(site);
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'td-watch-test-'));

// --- the headless runner's screens -------------------------------------------

let runs = 0;
// The native game's screens, one picture a key wait, for a key script's text.
function headlessScreens(script) {
  const keys = path.join(work, `keys${++runs}.txt`);
  fs.writeFileSync(keys, script);
  return headlessScreenFiles(game, ['--keys', keys], path.join(work, `screens${runs}`)).map(decodePng);
}

const isKeyLine = (line) => line.trim() !== '' && !line.startsWith('#');
const keyLines = (text) => text.split('\n').filter(isKeyLine);

// --- the site and the browser ------------------------------------------------

let served;
let browser;

before(async () => {
  served = await serveSite(site, policy);
  browser = await launchChromium(chromium);
});

after(async () => {
  if (browser) await browser.close();
  if (served) served.close();
  fs.rmSync(work, { recursive: true, force: true });
});

const addressOf = (keys) => served.addressOf(keys);

const state = (page) => page.evaluate(() => ({ ...window.td.host.state }));

// Waits until the watcher is shown what is wanted of the playback.
async function watchShows(page, wanted) {
  await page.waitForFunction((want) => {
    const view = window.td && td.host.state.watch;
    return view !== null && view !== undefined &&
           Object.entries(want).every(([key, value]) => view[key] === value);
  }, wanted, { timeout: 60000 });
}

// The stored runs' histories, by name.
const storedRuns = (page) => page.evaluate(() => Object.fromEntries(Object.keys(localStorage)
  .filter((key) => key.startsWith('tickertape-duel.run.'))
  .map((key) => [key.slice('tickertape-duel.run.'.length), localStorage.getItem(key)])));

// A page that has played the keys (from its address) and saved them as a
// run, then opened afresh; settings: the page's stored settings.
async function pageWithSavedRun(t, keys, settings = {}) {
  const page = await openPage(t, browser);
  await page.addInitScript((stored) => {
    localStorage.setItem('tickertape-duel.settings', JSON.stringify(stored));
  }, settings);
  await page.goto(addressOf(keys));
  await settled(page, keyLines(keys.split(' ').join('\n')).length);
  await page.goto(addressOf());
  await settled(page, 0);
  const stored = await storedRuns(page);
  assert.equal(Object.keys(stored).length, 1, 'one run saved');
  const [[name, text]] = Object.entries(stored);
  return { page, name, text };
}

// Starts watching the saved list's game at item (1: the newest).
async function watchListed(page, item) {
  const startedRuns = (await state(page)).runs;
  if (!await page.isVisible('#saved-list')) await page.click('#more summary');
  await page.click(`#saved-list li:nth-child(${item}) button:has-text("Watch")`);
  await page.waitForFunction((runsBefore) => td.host.state.runs > runsBefore && td.host.state.watch !== null,
                             startedRuns, { timeout: 60000 });
}

// --- the split of a saved game's keys ----------------------------------------

test('a saved game\'s keys split where the game begins, a leaving last key not played back', () => {
  const run = '# run\n# game 1 from a\n0:1\n0:k\n# game 2 from b\n0:2\n3:x\n0:Ctrl-X\n';
  const cases = [
    { number: 1, left: false, script: '# run\n# game 1 from a\n0:1\n0:k\n',
      before: '', watched: '# game 1 from a\n0:1\n0:k\n' },
    { number: 2, left: false, script: run,
      before: '# run\n# game 1 from a\n0:1\n0:k\n', watched: '# game 2 from b\n0:2\n3:x\n0:Ctrl-X\n' },
    { number: 2, left: true, script: run,
      before: '# run\n# game 1 from a\n0:1\n0:k\n', watched: '# game 2 from b\n0:2\n3:x\n' },
    { number: 0, left: false, script: '0:1 0:k\n', before: '', watched: '0:1 0:k\n' },
    { number: 1, left: true, script: '# run\n# game 1 from a\n0:Esc\n', before: '', watched: '' },
  ];
  for (const { number, left, script, ...split } of cases) {
    assert.deepEqual(watchedKeys(script, number, left), split, JSON.stringify({ number, left, script }));
  }
});

// --- watching in the page -------------------------------------------------------

// Two games: Ann against the computer for two rounds, started over at the
// third scoreboard, then Bo and Cy set up.
const twoGames = fs.readFileSync(new URL('../data/histories/two_games.keys', import.meta.url), 'utf8');

test('a watched game plays back to the recorded game\'s screen, its run\'s earlier game first', async (t) => {
  const script = keyLines(twoGames).join(' ');
  const { page, text } = await pageWithSavedRun(t, script, { watchSpeed: 1000 });
  const games = (await import('../../src/platform/web/web_saves.js')).gamesOf(text);
  assert.equal(games.length, 2);
  // Newest first: game 2, then game 1; left by the button, or by Ctrl-X.
  const leaves = [
    { item: 1, number: 2, leave: () => page.click('#watch-leave') },
    { item: 2, number: 1, leave: () => page.keyboard.press('Control+x') },
  ];
  for (const { item, number, leave } of leaves) {
    await t.test(`game ${number}`, async () => {
      await watchListed(page, item);
      await watchShows(page, { atEnd: true, speed: 1000 });
      const screens = headlessScreens(games[number - 1].script);
      await settled(page, screens.length - 1);
      assertSamePicture(await canvasPixels(page), screens[screens.length - 1], `game ${number} watched`);
      assert.ok(await page.isVisible('#watch-take-over'), 'it can be played on');
      assert.deepEqual(Object.values(await storedRuns(page)), [text], 'nothing is saved while watching');
      await leave();
      await page.waitForFunction(() => td.host.state.ended !== null, null, { timeout: 60000 });
      assert.match(await page.textContent('#notice'), /playback has ended/);
      assert.ok(await page.isVisible('#saved-list'), 'back at the list of saved games');
      assert.deepEqual(Object.values(await storedRuns(page)), [text], 'the watched game is left as it was');
    });
  }
});

// Game 1 of the two games with every key recorded after a long wait, so
// that it plays back slowly enough to pause.
const slowKeys = keyLines(twoGames).slice(0, 30).map((line) => line.replace(/^\d+:/, '2000:'));

test('Space pauses, Right plays the next key, + and - change the speed, and T takes over', async (t) => {
  const { page, name, text } = await pageWithSavedRun(t, slowKeys.join(' '), { watchSpeed: 1 });
  const recorded = keyLines(text);
  const screens = headlessScreens(text);
  await watchListed(page, 1);
  await page.keyboard.press('Space');
  await watchShows(page, { paused: true });
  let wait = await settled(page);
  assert.ok(wait < recorded.length, 'paused before the end');
  assertSamePicture(await canvasPixels(page), screens[wait], `paused at key wait ${wait}`);

  await t.test('the next key, by the keyboard and the button', async () => {
    for (const step of [() => page.keyboard.press('ArrowRight'), () => page.click('#watch-next')]) {
      await step();
      wait = await settled(page, wait + 1);
      assertSamePicture(await canvasPixels(page), screens[wait], `stepped to key wait ${wait}`);
      assert.equal((await state(page)).watch.paused, true, 'still paused');
    }
  });

  await t.test('the speed, by the keyboard and the buttons, remembered for the next watch', async () => {
    const steps = [
      [() => page.keyboard.press('+'), 2], [() => page.click('#watch-faster'), 5],
      [() => page.keyboard.press('-'), 2], [() => page.click('#watch-faster'), 5],
      [() => page.click('#watch-slower'), 2],
    ];
    for (const [step, speed] of steps) {
      await step();
      await watchShows(page, { speed, paused: true });
      assert.match(await page.textContent('#watch-controls'), new RegExp(`speed ${speed}\\b`));
    }
    assert.equal(await page.evaluate(() => JSON.parse(localStorage.getItem('tickertape-duel.settings')).watchSpeed), 2);
    assert.equal(await settled(page), wait, 'the game still waits where it was');
  });

  await t.test('taking over saves a new game of the keys up to there, which plays on', async () => {
    await page.keyboard.press('t');
    await watchShows(page, { takenOver: true });
    assert.ok(await page.isHidden('#watch-controls'));
    const next = recorded[wait].replace(/^\d+:/, '');
    await page.keyboard.press(next.length === 1 ? next : { Enter: 'Enter' }[next]);
    await settled(page, wait + 1);
    const stored = await storedRuns(page);
    assert.equal(stored[name], text, 'the watched game is left as it was');
    const branches = Object.keys(stored).filter((other) => other !== name);
    assert.equal(branches.length, 1, 'one new saved game');
    const branch = stored[branches[0]];
    const keys = keyLines(branch);
    assert.deepEqual(keys.slice(0, wait), recorded.slice(0, wait), 'the watched keys up to there');
    assert.equal(keys.length, wait + 1, 'and the key typed since');
    assert.equal(keys[wait].replace(/^\d+:/, ''), next);
    assert.match(branch, new RegExp(`^# continues ${name}-1: its first ${wait} key bytes replay it$`, 'm'));
    const listed = await page.evaluate(async () => (await import('/web_saves.js'))
      .open(() => window.localStorage).list(null).map((info) => info.name));
    assert.deepEqual(listed.sort(), [name, branches[0]].sort(), 'both games are on the list');
    // As the native game continues the same keys: the same screen.
    const continued = headlessScreens(branch);
    assertSamePicture(await canvasPixels(page), continued[continued.length - 1], 'played on from the take-over');
  });
});
