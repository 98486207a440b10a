// SPDX-License-Identifier: GPL-3.0-or-later
// The page of a table server: a browser opens a new table, a second one
// comes in by the table's link, a third watches, and a native headless
// player joins with the code the page shows. Every page's canvas must
// show, pixel for pixel, the native player's last screen, and the table's
// key script, downloaded and replayed headless, must give the native
// player's trace and screens. A watcher whose connection is cut watches on,
// a new table's code taken already is picked again, wrong codes, an ended
// table and the server's limits are each told in one line, and a server
// without the browser build says how to play from the program.
//
//   node tables_test.mjs --site DIR --game PATH-TO-tickertape-duel
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { chromiumOrSkip, headlessScreenFiles, launchChromium, openPage, option, settled, sitePolicy,
         startLink } from './browser_support.mjs';
import { assertSamePicture, canvasPixels, decodePng } from './png_pixels.mjs';

const site = option('--site');
const game = option('--game');

const chromium = await chromiumOrSkip(site,
  ['index.html', 'tickertape-duel.js', 'tickertape-duel.wasm']);
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'td-tables-test-'));
let browser;
const ended = [];

before(async () => {
  browser = await launchChromium(chromium);
});

after(async () => {
  if (browser) await browser.close();
  for (const child of ended) child.kill('SIGTERM');
  fs.rmSync(work, { recursive: true, force: true });
});

// A program of the test's: its standard error kept, and its end.
function run(args, dir) {
  const child = spawn(game, args, { cwd: dir, stdio: ['ignore', 'ignore', 'pipe'] });
  const said = [];
  const exited = new Promise((resolve) => child.on('exit', (status) => resolve(status)));
  const lines = readline.createInterface({ input: child.stderr });
  lines.on('line', (line) => said.push(line));
  return { child, said, exited, lines };
}

// A table server on a free loopback port; resolves once it shows its address.
async function startServer(name, more = [], listen = '127.0.0.1:0') {
  const dir = path.join(work, name);
  fs.mkdirSync(dir);
  const server = run(['--serve', listen, '--state', path.join(dir, 'state'), ...more], dir);
  ended.push(server.child);
  // TD_SHOW_SERVER=1 shows what the servers say, to follow a failing run.
  if (process.env.TD_SHOW_SERVER) server.lines.on('line', (line) => console.log(`${name}: ${line}`));
  const address = await new Promise((resolve, reject) => {
    server.lines.on('line', (line) => {
      const match = /serving tables at (127\.0\.0\.[0-9]+:[0-9]+),/.exec(line);
      if (match) resolve(match[1]);
    });
    server.child.on('exit', () => reject(new Error(`the server ended: ${server.said.join('\n')}`)));
  });
  return { ...server, address, dir };
}

// A page of the server's, once its game runs.
async function openTablesPage(t, address, init = null) {
  const page = await openPage(t, browser);
  if (init !== null) await page.addInitScript(init);
  await page.goto(address);
  assert.equal(new URL(page.url()).pathname, '/tables', 'the server sends the browser to /tables');
  await settled(page);
  return page;
}

const noticeOf = (page) => page.textContent('#notice');

// Waits until the notice is the line given.
async function noticeIs(page, line) {
  await page.waitForFunction((wanted) => document.getElementById('notice').textContent === wanted,
                             line, { timeout: 60000 }).catch(() => {});
  assert.equal(await noticeOf(page), line);
}

// Waits until the page has had this many stamped keys and shows key wait n.
async function settleAt(page, keys, n) {
  await page.waitForFunction(([count, wait]) => {
    const host = window.td && td.host;
    return host && td.join.state.received === count && host.state.keyboard &&
      host.state.upToDate && host.state.wait === wait;
  }, [keys, n], { timeout: 60000 }).catch(async (error) => {
    const seen = await page.evaluate(() => JSON.stringify({
      notice: document.getElementById('notice').textContent, join: window.td && td.join.state,
      wait: window.td && td.host.state.wait }));
    throw new Error(`${error.message}: waiting for ${keys} keys and key wait ${n}, the page has ${seen}`);
  });
}

// Opens a new table for the players and waits until the page is at it,
// its code shown, at the game's first key wait.
async function openTable(page, players) {
  await page.fill('#table-players', String(players));
  await page.click('#table-new button');
  await page.waitForFunction(() => td.join.active && !document.getElementById('table-invite').hidden,
                             null, { timeout: 60000 });
  await settleAt(page, 0, 0);
}

test('a table opened in the browser is one game with a native player', async (t) => {
  const server = await startServer('plays', ['--site', site]);
  const opener = await openTablesPage(t, `http://${server.address}/`);
  await openTable(opener, 2);
  const shown = (await opener.textContent('#table-shown')).trim();
  assert.match(shown, /^[2-9A-HJKMNP-Z]{4}-[2-9A-HJKMNP-Z]{4}$/, 'the code as the program shows it');
  const code = shown.replace('-', '');
  const link = `http://${server.address}/t/${code}`;
  assert.equal(await opener.textContent('#table-link'), link);
  assert.equal(await noticeOf(opener), 'At the table: every key typed here is played for everyone.');
  assert.equal(await opener.evaluate(() => document.activeElement.id), 'screen', 'the game has the keyboard');
  assert.match(server.said.join('\n'), new RegExp(`table ${shown} opened`));

  for (const key of ['x', 'y']) await opener.keyboard.press(key);
  await settleAt(opener, 2, 2);
  // The table's link seats a second browser, which catches up.
  const linked = await openPage(t, browser);
  await linked.goto(link);
  assert.equal(new URL(linked.url()).pathname + new URL(linked.url()).search, `/tables?table=${code}`);
  await settleAt(linked, 2, 2);
  await linked.keyboard.press('2');
  // A third only watches: what it types goes nowhere.
  const watcher = await openTablesPage(t, `http://${server.address}/`);
  await watcher.fill('#table-code', shown.toLowerCase());
  await watcher.click('#table-watch');
  for (const page of [opener, linked, watcher]) await settleAt(page, 3, 3);
  await watcher.keyboard.press('9');
  assert.equal(await noticeOf(watcher), 'Watching: every key typed at the table is played here.');

  const dir = server.dir;
  fs.writeFileSync(path.join(dir, 'native.keys'), '5:A 5:n 5:n 5:Enter\n');
  const files = { trace: path.join(dir, 'native.trace'), screens: path.join(dir, 'native.screens') };
  const native = run(['--headless', '--join', server.address, '--table', shown, '--keys',
                      path.join(dir, 'native.keys'), '--trace', files.trace, '--screens', files.screens],
                     dir);
  ended.push(native.child);
  const canvases = [];
  for (const page of [opener, linked, watcher]) {
    await settleAt(page, 7, 7);
    canvases.push(await canvasPixels(page));
  }
  // The players leave; the native player has run out of keys, so the
  // table's game ends, and the watcher is told.
  for (const page of [opener, linked]) {
    await page.keyboard.press('Control+x');
    await page.waitForFunction(() => td.host.state.ended === 3, null, { timeout: 60000 });
  }
  assert.equal(await native.exited, 0, native.said.join('\n'));
  await noticeIs(watcher, 'The host\u2019s keys have run out: the game ends here.');

  const answer = await fetch(`http://${server.address}/t/${code}/keys`);
  assert.equal(answer.status, 200);
  const script = await answer.text();
  const tokens = script.split('\n').filter((line) => line !== '' && !line.startsWith('#'))
    .map((line) => line.split(' ')[0].split(':')[1]);
  assert.deepEqual(tokens, ['x', 'y', '2', 'A', 'n', 'n', 'Enter']);
  fs.writeFileSync(path.join(dir, 'table.keys'), script);
  const replayTrace = path.join(dir, 'replay.trace');
  const replayed = headlessScreenFiles(game, ['--keys', path.join(dir, 'table.keys'), '--trace', replayTrace],
                                       path.join(dir, 'replay.screens'), 'the table\'s keys replayed');
  const nativeScreens = fs.readdirSync(files.screens).filter((f) => f.endsWith('.png')).sort();
  assert.deepEqual(fs.readdirSync(path.join(dir, 'replay.screens')).filter((f) => f.endsWith('.png')).sort(),
                   nativeScreens, 'the same key waits');
  for (const file of nativeScreens) {
    assert.ok(fs.readFileSync(path.join(files.screens, file))
      .equals(fs.readFileSync(path.join(dir, 'replay.screens', file))), `${file} replayed`);
  }
  assert.equal(fs.readFileSync(replayTrace, 'utf8'), fs.readFileSync(files.trace, 'utf8'), 'the trace');
  const last = decodePng(fs.readFileSync(replayed[replayed.length - 1]));
  canvases.forEach((canvas, i) => assertSamePicture(canvas, last, `page ${i + 1}`));

  // The table's game is over: its link says so, as the server words it.
  const late = await openPage(t, browser);
  await late.goto(link);
  await noticeIs(late, 'The table\'s game has ended.');
});

test('wrong codes and the server\'s refusals are each one line', async (t) => {
  const server = await startServer('refused', ['--site', site, '--limit', 'tables=1']);
  const page = await openTablesPage(t, `http://${server.address}/`);
  const notCode = 'That is not a table\u2019s code: a code is 8 letters and digits, like K7WQ-3MZD.';
  const cases = [
    { typed: 'K7WQ', line: notCode },
    { typed: 'K7WQ-3MZ0', line: notCode },
    { typed: 'AAAA-AAAA', line: 'Not joined: no game here takes that code.' },
  ];
  for (const c of cases) {
    await page.evaluate(() => { document.getElementById('notice').textContent = ''; });
    await page.fill('#table-code', c.typed);
    await page.click('#table-play');
    await noticeIs(page, c.line);
  }
  // A link with no code in it is told as one typed.
  const linked = await openPage(t, browser);
  await linked.goto(`http://${server.address}/t/hello`);
  await noticeIs(linked, notCode);
  // The server holds one table at most: the second is refused in its words.
  await openTable(page, 1);
  const second = await openTablesPage(t, `http://${server.address}/`);
  await second.click('#table-new button');
  await noticeIs(second, 'The server has its 1 tables at most (limit tables).');
  assert.match(server.said.join('\n'), /refused.*tables/);
});

test('a watcher whose connection is cut comes back and watches on', async (t) => {
  const server = await startServer('cut', ['--site', site], '127.0.0.2:0');
  const port = Number(server.address.split(':')[1]);
  const link = startLink(port);
  await link.listen();
  t.after(() => link.cut());
  const player = await openTablesPage(t, `http://${server.address}/`);
  await openTable(player, 1);
  const code = (await player.textContent('#table-shown')).replace('-', '');
  for (const key of ['x', 'y', '2']) await player.keyboard.press(key);
  await settleAt(player, 3, 3);
  const watcher = await openTablesPage(t, `http://127.0.0.1:${port}/`);
  await watcher.fill('#table-code', code);
  await watcher.click('#table-watch');
  await settleAt(watcher, 3, 3);
  await link.cut();
  await watcher.waitForFunction(
    () => document.getElementById('notice').textContent.startsWith('The connection to the host is lost'),
    null, { timeout: 60000 });
  // Played while the watcher is away: watched once it is back, once each.
  for (const key of ['A', 'n']) await player.keyboard.press(key);
  await settleAt(player, 5, 5);
  await link.listen();
  await settleAt(watcher, 5, 5);
  assert.equal(await noticeOf(watcher), 'Back at the table: watching on.');
  assertSamePicture(await canvasPixels(watcher), await canvasPixels(player), 'the watcher');
});

// The browser's first eight random bytes that a code is drawn from all
// zero, and then its own: the first code a page picks is 2222-2222.
function firstCodeTwos() {
  const own = crypto.getRandomValues.bind(crypto);
  let first = true;
  crypto.getRandomValues = function (bytes) {
    if (!first || bytes.length !== 8) return own(bytes);
    first = false;
    return bytes.fill(0);
  };
}

test('a new table\'s code taken already is picked again', async (t) => {
  const server = await startServer('taken', ['--site', site]);
  const codes = [];
  for (const name of ['first', 'second']) {
    const page = await openTablesPage(t, `http://${server.address}/`, firstCodeTwos);
    await openTable(page, 1);
    codes.push(await page.textContent('#table-shown'));
  }
  assert.equal(codes[0], '2222-2222');
  assert.notEqual(codes[1], '2222-2222');
  const opened = server.said.filter((line) => / opened by /.test(line));
  assert.deepEqual(opened.map((line) => /table (\S+) opened/.exec(line)[1]), codes);
});

test('the page is served with its policy, and without the browser build a line says how to join',
     async () => {
       const served = await startServer('served', ['--site', site]);
       const empty = path.join(work, 'no-site');
       fs.mkdirSync(empty);
       const bare = await startServer('bare', ['--site', empty]);
       const cases = [
         { server: served, path: '/', status: 303, location: '/tables' },
         { server: served, path: '/t/K7WQ3MZD', status: 303, location: '/tables?table=K7WQ3MZD' },
         { server: served, path: '/join', status: 303, location: '/tables' },
         { server: served, path: '/tables', status: 200, type: /^text\/html/ },
         { server: served, path: '/t/K7WQ3MZD/', status: 404 },
         { server: bare, path: '/', status: 503, body: /^This server has no browser build \(.*\)\. Open a table with: tickertape-duel --join 127\.0\.0\.1:[0-9]+ --table new, or join one with .* --table CODE\n$/ },
         { server: bare, path: '/t/K7WQ3MZD', status: 503, body: /^This server has no browser build \(.*\)\. Join this table with: tickertape-duel --join 127\.0\.0\.1:[0-9]+ --table K7WQ3MZD\n$/ },
         { server: bare, path: '/tables', status: 503, body: /--table new/ },
       ];
       const policy = sitePolicy(site);
       for (const c of cases) {
         const response = await fetch(`http://${c.server.address}${c.path}`, { redirect: 'manual' });
         assert.equal(response.status, c.status, c.path);
         if (c.location) assert.equal(response.headers.get('location'), c.location, c.path);
         if (c.type) {
           assert.match(response.headers.get('content-type'), c.type, c.path);
           assert.equal(response.headers.get('content-security-policy'), policy, c.path);
         }
         const body = await response.text();
         if (c.body) {
           assert.match(body, c.body, c.path);
           assert.equal(body.split('\n').length, 2, `${c.path}: one line`);
         }
       }
     });
