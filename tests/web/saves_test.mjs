// SPDX-License-Identifier: GPL-3.0-or-later
// The browser's saved games (src/platform/web/web_saves.js) on a storage of
// the test's own, which can be made to fill up or to be missing: the
// history's form (the example histories that the desktop game's tests
// read too), when it is written, which runs are listed and kept, the
// games within a run, and what happens when the storage is full.
//
//   node saves_test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import * as saves from '../../src/platform/web/web_saves.js';

// Web Storage's methods over a Map; setItem fails as a full browser's does
// once keys and values together pass limit characters.
class Storage {
  constructor(limit = Infinity) {
    this.items = new Map();
    this.limit = limit;
  }
  get length() { return this.items.size; }
  key(i) { return [...this.items.keys()][i] ?? null; }
  getItem(key) { return this.items.has(key) ? this.items.get(key) : null; }
  removeItem(key) { this.items.delete(key); }
  setItem(key, value) {
    let used = key.length + value.length;
    for (const [k, v] of this.items) if (k !== key) used += k.length + v.length;
    if (used > this.limit) {
      const error = new Error('The quota has been exceeded.');
      error.name = 'QuotaExceededError';
      throw error;
    }
    this.items.set(key, String(value));
  }
}

const at = (minute) => new Date(2026, 11, 20, 8, minute, 17);

// --- the example histories (tests/data/histories/README.md), which the
// desktop game's tests read as well ------------------------------------------

const historiesDir = fileURLToPath(new URL('../data/histories/', import.meta.url));

function localTime(text) {
  const [y, mo, d, h, mi, sec] = text.split(/[- :]/).map(Number);
  return new Date(y, mo - 1, d, h, mi, sec);
}

// The bytes that "\xhh" stands for, the rest as it is, read as UTF-8.
function unescaped(shown) {
  const bytes = [];
  for (let at = 0; at < shown.length; ++at) {
    if (shown.startsWith('\\x', at) && at + 3 < shown.length) {
      bytes.push(parseInt(shown.slice(at + 2, at + 4), 16));
      at += 3;
    } else {
      bytes.push(...new TextEncoder().encode(shown[at]));
    }
  }
  return new TextDecoder().decode(new Uint8Array(bytes));
}

// Each example: its history's text and what its summary says.
function historyExamples() {
  return fs.readdirSync(historiesDir).filter((file) => file.endsWith('.summary')).sort().map((file) => {
    const name = file.replace(/\.summary$/, '');
    const example = { name, text: fs.readFileSync(path.join(historiesDir, `${name}.keys`), 'utf8'),
                      run: null, continues: null, games: [], replays: [] };
    for (const line of fs.readFileSync(path.join(historiesDir, file), 'utf8').split('\n')) {
      if (line === '' || line.startsWith('#')) continue;
      const [item, ...words] = line.split(' ');
      const rest = words.join(' ');
      if (item === 'run') Object.assign(example, { run: localTime(rest), runText: rest });
      else if (item === 'continues') example.continues = { name: words[0], bytes: Number(words[1]) };
      else if (item === 'game') example.games.push({ from: localTime(rest), keys: [] });
      else if (item === 'keys') example.games.at(-1).keys.push(...words);
      else if (item === 'replays') example.replays.push(words.map(Number));
      else assert.fail(`${file}: not an item of a summary: ${line}`);
    }
    return example;
  });
}

// A run with keys, started at minute and last played at played.
function playRun(shelf, minute, tokens, tag, played = minute) {
  const run = shelf.startRun(at(minute), null, tag);
  run.addGameStart(at(minute));
  for (const token of tokens) run.addKey(token, at(played));
  assert.equal(run.flush(), true);
  return run;
}

test('the example histories are written byte for byte as the desktop game writes them', () => {
  const examples = historyExamples();
  assert.ok(examples.length >= 3, `the examples in ${historiesDir}`);
  for (const example of examples) {
    const shelf = saves.open(() => new Storage());
    const continued = example.continues &&
      { game: unescaped(example.continues.name), keyBytes: example.continues.bytes, run: null };
    const run = shelf.startRun(example.run, continued, 'abc123');
    // Named by when it started, as the desktop game names its run files.
    assert.equal(run.name, `${example.runText.replace(/[-:]/g, '').replace(' ', '-')}-webabc123`, example.name);
    for (const game of example.games) {
      run.addGameStart(game.from);
      for (const token of game.keys) run.addKey(token, game.from);
    }
    assert.equal(run.text, example.text, example.name);
  }
});

test('a run is stored once it has a key, and a continued one once its replay is over', () => {
  const storage = new Storage();
  const shelf = saves.open(() => storage);
  const fresh = shelf.startRun(at(1), null, 'aaaaaa');
  fresh.addGameStart(at(1));
  assert.equal(fresh.flush(), true);
  assert.equal(shelf.load(fresh.name), null, 'no keys, no run');
  fresh.addKey('5:x', at(2));
  fresh.flush();
  assert.equal(shelf.load(fresh.name), fresh.text);

  const continued = shelf.startRun(at(3), { game: `${fresh.name}-1`, keyBytes: 1, run: fresh.name }, 'bbbbbb');
  continued.addGameStart(at(3));
  continued.addKey('5:x', at(3));
  continued.flush();
  assert.equal(shelf.load(continued.name), null, 'not while its replay runs');
  continued.live();
  assert.equal(shelf.load(continued.name), continued.text);
  assert.equal(JSON.parse(storage.getItem(saves.infoPrefix + continued.name)).continues, fresh.name);
});

test('the list: newest played first, without the run in play, runs with no keys or others\' keys', () => {
  const storage = new Storage();
  storage.setItem(`${saves.infoPrefix}junk`, 'not json');
  storage.setItem('another-page', 'kept');
  const shelf = saves.open(() => storage);
  const older = playRun(shelf, 1, ['5:x'], '000001', 30);
  const newer = playRun(shelf, 2, ['5:x'], '000002', 40);
  const playing = playRun(shelf, 3, ['5:x'], '000003', 50);
  const empty = shelf.startRun(at(4), null, '000004');
  empty.addGameStart(at(4));
  empty.end(false);
  // Left by its only key: nothing to replay.
  const leftAtOnce = playRun(shelf, 5, ['30:Ctrl-X'], '000005', 60);
  leftAtOnce.end(true);
  // Left after a key: that key is replayed.
  const leftLater = playRun(shelf, 6, ['5:x', '30:Ctrl-X'], '000006', 45);
  leftLater.end(true);
  assert.deepEqual(shelf.list(playing.name).map((info) => info.name),
                   [leftLater.name, newer.name, older.name]);
  shelf.remove(leftLater.name);
  assert.deepEqual(shelf.list(null).map((info) => info.name), [playing.name, newer.name, older.name]);
  shelf.remove(newer.name);
  assert.deepEqual(shelf.list(playing.name).map((info) => info.name), [older.name]);
  assert.equal(storage.getItem('another-page'), 'kept');
});

test(`a new run keeps the newest ${saves.runsKept} runs`, () => {
  const storage = new Storage();
  const shelf = saves.open(() => storage);
  const names = [];
  for (let i = 0; i < saves.runsKept + 3; ++i) {
    names.push(playRun(shelf, i, ['5:x'], String(i).padStart(6, '0')).name);
  }
  const kept = shelf.list(null).map((info) => info.name);
  assert.equal(kept.length, saves.runsKept);
  assert.deepEqual(kept, names.slice(-saves.runsKept).reverse());
});

test('a run that continues or branches from the least recently played run leaves that one stored', () => {
  const cases = [
    { what: 'continued', from: (name) => ({ game: `${name}-1`, keyBytes: 1, run: name }) },
    { what: 'watched and taken over', from: (name) => ({ game: `${name}-1`, keyBytes: 1, run: null, from: name }) },
  ];
  for (const { what, from } of cases) {
    const storage = new Storage();
    const shelf = saves.open(() => storage);
    const names = [];
    for (let i = 0; i < saves.runsKept; ++i) {
      names.push(playRun(shelf, i, ['5:x'], String(i).padStart(6, '0')).name);
    }
    const source = names[0];
    const run = shelf.startRun(at(40), from(source), 'ffffff');
    assert.notEqual(shelf.load(source), null, `${what}: the run it comes from is kept`);
    assert.equal(shelf.load(names[1]), null, `${what}: the next least recently played made room`);
    run.addKey('5:x', at(40));
    assert.equal(run.live(), true);
    assert.equal(shelf.infos().length, saves.runsKept, what);
  }
});

test('a full storage makes room from the least recently played runs, then says saving stopped', () => {
  const storage = new Storage(2000);
  const shelf = saves.open(() => storage);
  const old = playRun(shelf, 1, ['5:x'], 'old000', 10);
  const recent = playRun(shelf, 2, ['5:x'], 'new000', 20);
  const run = playRun(shelf, 3, ['5:x'], 'run000', 30);
  const failures = [];
  run.onFailure = (reason) => failures.push(reason);
  let stored = null;
  // Keys until the other runs are gone and the run alone fills the storage.
  for (let i = 0; i < 2000 && run.failure === null; ++i) {
    run.addKey(`${i}:y`, at(31));
    if (run.flush()) stored = run.text;
  }
  assert.equal(shelf.load(old.name), null, 'the least recently played made room first');
  assert.equal(shelf.load(recent.name), null);
  assert.match(run.failure, /storage for this page is full \(QuotaExceededError/);
  assert.deepEqual(failures, [run.failure], 'said once');
  assert.equal(shelf.load(run.name), stored, 'the run as it was last written stays');
  run.addKey('1:z', at(32));
  assert.equal(run.flush(), false);
});

test('without storage nothing is saved, and the shelf says why', () => {
  const cases = [
    { what: 'storage refused', getStorage: () => { throw Object.assign(new Error('denied'), { name: 'SecurityError' }); },
      reason: /no local storage for this page \(SecurityError: denied\)/ },
    { what: 'no storage at all', getStorage: () => null, reason: /no local storage/ },
  ];
  for (const c of cases) {
    const shelf = saves.open(c.getStorage);
    assert.equal(shelf.available, false, c.what);
    assert.match(shelf.reason, c.reason, c.what);
    assert.deepEqual(shelf.list(null), []);
    const run = shelf.startRun(at(1), null, 'cccccc');
    run.addKey('5:x', at(1));
    assert.equal(run.flush(), false, c.what);
    assert.equal(run.failure, shelf.reason);
  }
});

test('the games of the example histories, each to where it was left', () => {
  const isKey = (line) => line.trim() !== '' && !line.startsWith('#');
  for (const example of historyExamples()) {
    const games = saves.gamesOf(example.text);
    assert.deepEqual(games.map((game) => ({ number: game.number, from: game.from })),
                     example.games.map((game, i) => ({ number: i + 1, from: saves.historyTime(game.from) })),
                     example.name);
    assert.deepEqual(games.map((game) => [game.number, game.script.split('\n').filter(isKey).length]),
                     example.replays, example.name);
    for (const game of games) assert.ok(example.text.startsWith(game.script), `${example.name}: a part of the run`);
  }
});

test('a key script with no game lines has no games', () => {
  assert.deepEqual(saves.gamesOf('5:x 5:y\n'), []);
});
