// SPDX-License-Identifier: GPL-3.0-or-later
// The page side of the browser frontend: keyboard events turned into the
// names of key scripts, the canvas, the bell, the hand-over of key scripts,
// saved games and restarts between the page and the game, and what the game
// tells the page (each key read for the saved history, each new game, the
// text of each picture, a continued game going live). The page
// (web_page.js) hands the host to the program as Module.tdHost, whose calls
// into it are in web_platform.cpp, and listens to what the game tells it as
// events of the host: host.addEventListener('runstarted', ...), each
// event's detail holding what comes with it:
//   installed         the game has started and has the keyboard
//   runstarted        a run begins; { name, keyBytes, watched } of the saved
//                     game it continues (or, watched, plays back after the
//                     keyBytes of its run before it), or null
//   replayprogress    { done, total } of the continued game's replay
//   live              the continued game's replay is over
//   watchview         { speed, paused, atEnd, takenOver } of a watched game
//   watchtakenover    the watched game is taken over after this many key
//                     bytes of its run: from here on its keys are saved
//   keytyped          a key typed for the game, by its key-script name
//   keyrecorded       a key the game read, as the history writes it
//   gamestarted       a new game of the run starts
//   idle              the game waits for a key, with nothing to do
//   screentext        the text of the picture just painted
//   firstframe        the first picture, at performance.now()
//   scripterror       why a key script was refused
//   gameended         the run is over; its exit status
//   togglefullscreen  Alt+Enter
//   abort             why the program stopped (told by the page, which
//                     hears it from the emscripten build)
import { SharpPicture } from './web_picture.js';

// What the game and the joined game tell the page, as DOM events: the one
// way the page hears from them, as it hears from its buttons.
export class GameEvents extends EventTarget {
  tell(type, detail = null) {
    this.dispatchEvent(new CustomEvent(type, { detail }));
  }
}

// Browser key names that the game takes, as key scripts name them.
const namedKeys = {
  Enter: 'Enter', Escape: 'Esc', Backspace: 'Backspace', Tab: 'Tab',
  ArrowUp: 'Up', ArrowDown: 'Down', ArrowLeft: 'Left', ArrowRight: 'Right',
  Home: 'Home', End: 'End', PageUp: 'PgUp', PageDown: 'PgDn',
  Insert: 'Ins', Delete: 'Del',
};

// The letter a key stands for with Ctrl or Alt: the typed letter where it
// is a Latin one, else the letter printed on the key's place on a US board.
function letterOf(event) {
  if (/^[a-zA-Z]$/.test(event.key)) return event.key.toUpperCase();
  const match = /^Key([A-Z])$/.exec(event.code);
  return match ? match[1] : null;
}

// The key-script name of a key press, or null for keys the game never
// takes (lone Shift, browser shortcuts with the Meta key, Shift+Tab, which
// takes the keyboard back to the page's buttons, ...).
export function keyName(event) {
  if (event.metaKey) return null;
  if (event.key === 'Tab' && event.shiftKey) return null;
  const printable = event.key.length === 1 && event.key >= ' ' && event.key <= '~';
  // AltGr arrives as Ctrl+Alt with the character it makes.
  if (event.ctrlKey && event.altKey) return printable ? event.key : null;
  if (event.ctrlKey || event.altKey) {
    const letter = letterOf(event);
    if (letter === null) return null;
    return (event.ctrlKey ? 'Ctrl-' : 'Alt-') + letter;
  }
  if (/^F([1-9]|1[0-2])$/.test(event.key)) return event.key;
  if (Object.prototype.hasOwnProperty.call(namedKeys, event.key)) return namedKeys[event.key];
  return printable ? event.key : null;
}

// The one host of the page, and of the game the page runs.
export const host = Object.assign(new GameEvents(), {
  canvas: null,  // the page's, set before the game starts
  keys: [],
  wake: null,
  frameReady: true,
  framePending: false,
  script: null,
  newRunRequested: false,
  continues: false,
  watched: null,  // the watched game's own keys, with the script taken
  speed: 1,
  alarm: false,
  alarmTimer: null,
  muted: false,
  audio: null,
  quietTimer: null,
  picture: null,  // the canvas's SharpPicture, once the game has started
  pictureSize: null,  // { width, height } on the screen, in its pixels, as the page asks
  // What the page and its tests can see of the game.
  // runs: runs begun; replaying: a continued game replays, unseen; tones:
  // bells played as a tone (the sound on, and allowed by a key press);
  // watch: what a watched game's watcher is shown, or null.
  state: { wait: -1, keyboard: false, upToDate: false, frames: 0, bells: 0, tones: 0,
           firstFrameMs: null, ended: null, runs: 0, replaying: false, text: '',
           watch: null },
});

// The game has started: the host takes the keyboard and the canvas.
host.install = function () {
  const canvas = host.canvas;
  host.picture = new SharpPicture(canvas);
  if (host.pictureSize) host.picture.resize(host.pictureSize.width, host.pictureSize.height);
  const params = new URLSearchParams(window.location.search);
  if (params.has('keys')) host.script = { name: 'address', text: params.get('keys') };
  window.addEventListener('keydown', function (event) {
    // Buttons and the file pickers keep their own keys.
    const target = event.target;
    if (target instanceof HTMLElement && target !== canvas && target !== document.body) return;
    // Alt+Enter: full screen, as in the game's window.
    if (event.key === 'Enter' && event.altKey && !event.ctrlKey && !event.metaKey) {
      event.preventDefault();
      host.tell('togglefullscreen');
      return;
    }
    const name = keyName(event);
    if (name === null) return;
    event.preventDefault();
    host.typeKey(name);
  });
  host.tell('installed');
};

// A key for the game, by its key-script name: from the keyboard or the
// page's on-screen keys. Keys pressed while a continued game replays
// unseen are dropped: the player cannot see what they would answer.
host.typeKey = function (name) {
  host.unlockAudio();
  if (host.state.replaying) return;
  host.keys.push(name);
  host.tell('keytyped', name);
  host.wakeUp();
};

// The game's key test sleeps here, with no timer running, until a key, a
// due frame or a request to start again wakes it.
host.idle = function () {
  host.tell('idle');
  return new Promise(function (resolve) {
    host.wake = resolve;
  });
};

host.wakeUp = function () {
  const wake = host.wake;
  host.wake = null;
  if (wake) wake();
};

// The oldest key not yet read, or null.
host.takeKey = function () {
  return host.keys.length === 0 ? null : host.keys.shift();
};

host.requestFrame = function () {
  if (host.framePending) return;
  host.framePending = true;
  window.requestAnimationFrame(function () {
    host.framePending = false;
    host.frameReady = true;
    host.wakeUp();
  });
};

// rgba: the picture's pixels, four bytes each.
host.present = function (rgba) {
  host.picture.put(rgba);
  host.frameReady = false;
  host.state.frames += 1;
  if (host.state.firstFrameMs === null) {
    host.state.firstFrameMs = performance.now();
    host.tell('firstframe', host.state.firstFrameMs);
  }
};

// The text grid of the picture just painted: 25 lines of 80 characters.
host.screenText = function (text) {
  host.state.text = text;
  host.tell('screentext', text);
};

// Text mode on leaving: the screen goes black and has no text.
host.blank = function () {
  host.picture.blank();
  host.screenText('');
};

// The picture's size on the screen, in the screen's pixels (the page's
// layout decides it), kept for the canvas until the game has started.
host.showAt = function (width, height) {
  host.pictureSize = { width, height };
  if (host.picture) host.picture.resize(width, height);
};

// Sound needs a key press first; until then the bell is silent. Between
// bells the sound is suspended, so that an idle page costs nothing.
host.unlockAudio = function () {
  const AudioContext = globalThis.AudioContext || globalThis.webkitAudioContext;
  if (!AudioContext || host.audio !== null) return;
  host.audio = new AudioContext();
  host.quietLater();
};

// Suspends the sound a while after the last bell (or the unlocking key).
host.quietLater = function () {
  clearTimeout(host.quietTimer);
  host.quietTimer = setTimeout(function () {
    host.quietTimer = null;
    if (host.audio !== null && host.audio.state === 'running') host.audio.suspend();
  }, 2000);
};

host.bell = function () {
  host.state.bells += 1;
  const audio = host.audio;
  if (audio === null || host.muted) return;
  host.state.tones += 1;
  const ring = function () {
    const tone = audio.createOscillator();
    const gain = audio.createGain();
    const start = audio.currentTime;
    tone.type = 'square';
    tone.frequency.value = 800;
    gain.gain.setValueAtTime(0.08, start);
    gain.gain.setValueAtTime(0.08, start + 0.14);
    gain.gain.linearRampToValueAtTime(0, start + 0.16);
    tone.connect(gain).connect(audio.destination);
    tone.start(start);
    tone.stop(start + 0.17);
  };
  if (audio.state === 'running') ring();
  else audio.resume().then(ring, function () {});
  host.quietLater();
};

// -1 when there is no script to replay.
host.scriptLength = function () {
  return host.script === null ? -1 : host.script.text.length;
};

// The script to replay, { name, text }, handed to the game once.
host.takeScript = function () {
  const script = host.script;
  host.continues = script.continues === true;
  host.watched = typeof script.watched === 'string' ? script.watched : null;
  host.speed = script.speed || 1;
  host.script = null;
  return script;
};

// Whether the script just taken is a saved game to continue.
host.scriptContinues = function () {
  return host.continues === true;
};

// A watched game's own keys: their length, -1 when the script taken is
// not a watched game's; the keys; the speed it is watched at.
host.watchedLength = function () {
  return host.watched === null ? -1 : host.watched.length;
};
host.takeWatched = function () {
  return host.watched;
};
host.watchSpeed = function () {
  return host.speed;
};

// From the page: start the program again, with a key script or without.
// script: { name, text, continues } or { name, text, watched, speed };
// continues: a saved game, replayed unseen and played on live; watched:
// the keys of a saved game played back after those of text, which replay
// unseen, at speed.
host.requestNewRun = function (script) {
  host.script = script || null;
  host.newRunRequested = true;
  host.state.ended = null;
  host.state.wait = null;  // no key wait of the new run has started yet
  host.wakeUp();
};

host.takeNewRun = function () {
  const requested = host.newRunRequested;
  host.newRunRequested = false;
  return requested;
};

// continued: the name of the saved game that the run replays first, and
// the key bytes that replay it; null for a fresh run.
host.beginRun = function (continued, keyBytes, watched) {
  host.keys = [];
  host.wakeAt(-1);
  host.state.watch = null;
  host.state.ended = null;
  host.state.runs += 1;
  host.state.replaying = continued !== null;
  host.state.text = '';
  host.tell('runstarted', continued === null ? null : { name: continued, keyBytes, watched: watched === true });
};

host.replayProgress = function (done, total) {
  host.tell('replayprogress', { done, total });
};

// The continued game's replay is over: the page shows it from here on.
host.live = function () {
  host.keys = [];
  host.state.replaying = false;
  host.tell('live');
};

host.watchView = function (speed, paused, atEnd, takenOver) {
  host.state.watch = { speed, paused, atEnd, takenOver };
  host.tell('watchview', host.state.watch);
};

host.watchTakenOver = function (keyBytes) {
  host.tell('watchtakenover', keyBytes);
};

// The alarm of a watched game: in ms from now the key test asleep in idle
// (or the next one) ends; a negative time: no alarm.
host.wakeAt = function (ms) {
  clearTimeout(host.alarmTimer);
  host.alarmTimer = null;
  host.alarm = false;
  if (ms < 0) return;
  host.alarmTimer = setTimeout(function () {
    host.alarmTimer = null;
    host.alarm = true;
    host.wakeUp();
  }, ms);
};

host.takeAlarm = function () {
  const rang = host.alarm;
  host.alarm = false;
  return rang;
};

host.recordKey = function (token) {
  host.tell('keyrecorded', token);
};

host.gameStarted = function () {
  host.tell('gamestarted');
};

host.scriptError = function (message) {
  host.state.ended = 'script';
  host.tell('scripterror', message);
};

host.ended = function (status) {
  host.state.ended = status;
  host.tell('gameended', status);
};

host.setState = function (wait, keyboard, upToDate) {
  host.state.wait = wait;
  host.state.keyboard = keyboard;
  host.state.upToDate = upToDate;
};

