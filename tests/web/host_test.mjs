// SPDX-License-Identifier: GPL-3.0-or-later
// The page side of the browser frontend (src/platform/web/web_host.js)
// under Node, without a page: the key-script names of key presses, the keys
// typed for the game, the hand-over of a new run's script, and the events
// that tell the page what the game does.
//
//   node host_test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { host, keyName } from '../../src/platform/web/web_host.js';

// A key press as the browser reports it.
const press = (key, more = {}) => ({ key, code: '', ctrlKey: false, altKey: false, shiftKey: false,
                                     metaKey: false, ...more });

test('a key press is named as key scripts name it, or not taken', () => {
  const cases = [
    { what: 'a letter', event: press('a'), name: 'a' },
    { what: 'a capital', event: press('A', { shiftKey: true }), name: 'A' },
    { what: 'a space', event: press(' '), name: ' ' },
    { what: 'Enter', event: press('Enter'), name: 'Enter' },
    { what: 'Escape', event: press('Escape'), name: 'Esc' },
    { what: 'an arrow', event: press('ArrowUp'), name: 'Up' },
    { what: 'Page Down', event: press('PageDown'), name: 'PgDn' },
    { what: 'Tab', event: press('Tab'), name: 'Tab' },
    { what: 'Shift+Tab, the page\'s own', event: press('Tab', { shiftKey: true }), name: null },
    { what: 'F12', event: press('F12'), name: 'F12' },
    { what: 'F13, which the game has not', event: press('F13'), name: null },
    { what: 'Ctrl with a letter', event: press('x', { ctrlKey: true, code: 'KeyX' }), name: 'Ctrl-X' },
    { what: 'Ctrl on another alphabet: the key\'s place', event: press('ч', { ctrlKey: true, code: 'KeyX' }),
      name: 'Ctrl-X' },
    { what: 'Alt with a letter', event: press('o', { altKey: true, code: 'KeyO' }), name: 'Alt-O' },
    { what: 'Ctrl with a digit', event: press('1', { ctrlKey: true, code: 'Digit1' }), name: null },
    { what: 'AltGr making a character', event: press('@', { ctrlKey: true, altKey: true, code: 'KeyQ' }),
      name: '@' },
    { what: 'the Meta key\'s shortcuts', event: press('r', { metaKey: true, code: 'KeyR' }), name: null },
    { what: 'a lone Shift', event: press('Shift', { shiftKey: true }), name: null },
    { what: 'a letter outside ASCII', event: press('é'), name: null },
  ];
  for (const c of cases) assert.equal(keyName(c.event), c.name, c.what);
});

// The events of the host while action runs, as [type, detail].
function heard(types, action) {
  const events = [];
  const listeners = types.map((type) => [type, (event) => events.push([type, event.detail])]);
  for (const [type, listener] of listeners) host.addEventListener(type, listener);
  try {
    action();
  } finally {
    for (const [type, listener] of listeners) host.removeEventListener(type, listener);
  }
  return events;
}

test('typed keys wake the waiting game and are read in order; none while a game replays unseen', async () => {
  host.beginRun(null, 0);
  let slept = null;
  assert.deepEqual(heard(['idle'], () => { slept = host.idle(); }), [['idle', null]]);
  const typed = heard(['keytyped'], () => {
    host.typeKey('x');
    host.typeKey('Enter');
  });
  assert.deepEqual(typed, [['keytyped', 'x'], ['keytyped', 'Enter']]);
  // Woken by then: the promise settles before the next turn of the loop.
  const woken = await Promise.race([slept.then(() => true),
                                    new Promise((resolve) => setImmediate(() => resolve(false)))]);
  assert.equal(woken, true, 'the first key woke the game');
  assert.deepEqual([host.takeKey(), host.takeKey(), host.takeKey()], ['x', 'Enter', null]);

  host.beginRun('20261220-080117-4242-1', 30);
  assert.equal(host.state.replaying, true);
  assert.deepEqual(heard(['keytyped'], () => host.typeKey('y')), [], 'dropped while it replays');
  assert.equal(host.takeKey(), null);
  assert.deepEqual(heard(['live'], () => host.live()), [['live', null]]);
  host.typeKey('y');
  assert.equal(host.takeKey(), 'y', 'taken once the game is live');
});

test('a new run is asked for once, with its script handed over once', () => {
  const script = { name: 'saved.keys', text: '5:x\n', continues: true };
  host.requestNewRun(script);
  assert.equal(host.scriptLength(), script.text.length);
  assert.equal(host.takeNewRun(), true);
  assert.equal(host.takeNewRun(), false, 'asked once');
  assert.equal(host.takeScript(), script);
  assert.equal(host.scriptContinues(), true);
  assert.equal(host.scriptLength(), -1, 'handed over once');
  host.requestNewRun(null);
  assert.equal(host.takeNewRun(), true);
  assert.equal(host.scriptLength(), -1, 'a fresh run has no script');
});

test('a watched game\'s keys are handed over once with its run\'s keys before it and its speed', () => {
  const cases = [
    { script: { name: 'g-2', text: '5:x\n', watched: '0:y\n7:z\n', speed: 20 }, length: 8, speed: 20 },
    { script: { name: 'g-1', text: '', watched: '', speed: undefined }, length: 0, speed: 1 },
    { script: { name: 'saved.keys', text: '5:x\n', continues: true }, length: -1, speed: 1 },
  ];
  for (const { script, length, speed } of cases) {
    host.requestNewRun(script);
    assert.equal(host.takeNewRun(), true);
    assert.equal(host.takeScript(), script);
    assert.equal(host.watchedLength(), length, script.name);
    if (length >= 0) assert.equal(host.takeWatched(), script.watched, script.name);
    assert.equal(host.watchSpeed(), speed, script.name);
  }
});

test('a watched game\'s alarm wakes the sleeping key test once, and a new alarm or a new run replaces it', async () => {
  const slept = host.idle();
  host.wakeAt(1);
  await slept;
  assert.equal(host.takeAlarm(), true, 'it rang');
  assert.equal(host.takeAlarm(), false, 'once');
  // Replaced before it rings: the one set last rings, and none after a new run.
  host.wakeAt(60000);
  const again = host.idle();
  host.wakeAt(0);
  await again;
  assert.equal(host.takeAlarm(), true);
  host.wakeAt(0);
  host.beginRun(null, 0);
  assert.equal(host.alarmTimer, null, 'a new run has no alarm');
  assert.equal(host.takeAlarm(), false);
});

test('what the game does reaches the page as the host\'s events, each with what comes with it', () => {
  const types = ['runstarted', 'replayprogress', 'keyrecorded', 'gamestarted', 'screentext',
                 'scripterror', 'gameended', 'watchview', 'watchtakenover'];
  const events = heard(types, () => {
    host.beginRun(null, 0);
    host.beginRun('20261220-080117-4242-1', 30);
    host.beginRun('20261220-080117-4242-2', 12, true);
    host.watchView(5, true, false, false);
    host.watchTakenOver(17);
    host.replayProgress(10, 30);
    host.recordKey('5:x');
    host.gameStarted();
    host.screenText('TICKERTAPE DUEL');
    host.scriptError('keys.txt:1: not a key');
    host.ended(3);
  });
  assert.deepEqual(events, [
    ['runstarted', null],
    ['runstarted', { name: '20261220-080117-4242-1', keyBytes: 30, watched: false }],
    ['runstarted', { name: '20261220-080117-4242-2', keyBytes: 12, watched: true }],
    ['watchview', { speed: 5, paused: true, atEnd: false, takenOver: false }],
    ['watchtakenover', 17],
    ['replayprogress', { done: 10, total: 30 }],
    ['keyrecorded', '5:x'],
    ['gamestarted', null],
    ['screentext', 'TICKERTAPE DUEL'],
    ['scripterror', 'keys.txt:1: not a key'],
    ['gameended', 3],
  ]);
  assert.equal(host.state.ended, 3);
  assert.equal(host.state.text, 'TICKERTAPE DUEL');
});
