// SPDX-License-Identifier: GPL-3.0-or-later
// The page around the game: the picture's size, the buttons and panels, the
// on-screen keys of touch screens, the saved games (web_saves.js) and their
// playback (web_watch.js), the text of the screen for screen readers, and
// the service worker that keeps the site for offline play, and the form
// that joins a hosted game. The page's
// one script, an ES module: it loads the program (tickertape-duel.js, the
// emscripten build, whose default export starts it), hands it the host
// (web_host.js) and the joining side (web_join.js), and hears what the game
// tells it as the host's events.
import { host } from './web_host.js';
import { join, shownTableCode, tableCode } from './web_join.js';
import * as saves from './web_saves.js';
import { chartOf, figuresOf } from './web_saved_games.js';
import { HeldHistory, WatchControls, watchedKeys } from './web_watch.js';
import { largestOfShape, pageHeight, pageWidth } from './web_picture.js';

const $ = (id) => document.getElementById(id);
const canvas = $('screen');
const stage = $('stage');
const status = $('status');
const cover = $('cover');
const coverText = $('cover-text');
const progress = $('replay-progress');
const notice = $('notice');
const again = $('again');
const saveNote = $('save-note');
const touchKeys = $('touch-keys');
const gameSection = $('game');
const screenText = $('screen-text');
const continueButton = $('continue');
const continueWhen = $('continue-when');
const fullScreenButton = $('fullscreen');
const soundButton = $('sound');
const squareBox = $('square');
const keysBox = $('keys-toggle');
const savedList = $('saved-list');
const savedNone = $('saved-none');
const offlineNote = $('offline-note');
const watchControls = new WatchControls($('watch-controls'), (name) => host.typeKey(name));
let loaded = false;  // the program is loaded and runs
host.canvas = canvas;

// --- settings, remembered in local storage -----------------------------------

const settingsKey = 'tickertape-duel.settings';
// keys: null follows the screen; watchSpeed: the speed games were last watched at
const settings = { sound: true, square: false, keys: null, watchSpeed: 1 };
try {
  Object.assign(settings, JSON.parse(localStorage.getItem(settingsKey)) || {});
} catch {
  // No storage, or something else under the name: the defaults.
}
function saveSettings() {
  try {
    localStorage.setItem(settingsKey, JSON.stringify(settings));
  } catch {
    // Without storage the settings last as long as the page.
  }
}

// --- the keyboard belongs to the game ----------------------------------------

function focusScreen() {
  canvas.focus({ preventScroll: true });
}
document.addEventListener('mousedown', function (event) {
  if (event.target === document.body || event.target === stage || event.target === canvas) {
    event.preventDefault();
    focusScreen();
  }
});

// --- the picture's size ----------------------------------------------------
// As large as its place allows, in the 4:3 shape of the monitor (640 x 480)
// or with square pixels (640 x 350), counted in the screen's own pixels and
// placed on whole ones, so that the canvas holds exactly the pixels the
// screen shows; web_picture.js scales the game's page to it sharply.

function fitPicture() {
  const box = stage.getBoundingClientRect();
  const below = status.offsetHeight;  // the notices go under the picture
  const ratio = window.devicePixelRatio || 1;
  const shape = { width: pageWidth, height: settings.square ? pageHeight : 480 };
  // The room in whole screen pixels, wholly within the picture's place.
  const left = Math.ceil(box.left * ratio);
  const top = Math.ceil(box.top * ratio);
  const room = { width: Math.max(0, Math.floor(box.right * ratio) - left),
                 height: Math.max(0, Math.floor((box.bottom - below) * ratio) - top) };
  const { width, height } = largestOfShape(room, shape);
  // Centred, on whole screen pixels, as CSS pixels within the stage.
  const x = (left + Math.floor((room.width - width) / 2)) / ratio - box.left;
  const y = (top + Math.floor((room.height - height) / 2)) / ratio - box.top;
  canvas.style.width = `${width / ratio}px`;
  canvas.style.height = `${height / ratio}px`;
  canvas.style.left = `${x}px`;
  canvas.style.top = `${y}px`;
  host.showAt(width, height);
  status.style.top = `${y + height / ratio}px`;
}
const resized = new ResizeObserver(fitPicture);
resized.observe(stage);
resized.observe(status);
// A move to a screen of another pixel density changes no size on the page.
(function watchDensity() {
  const query = window.matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`);
  query.addEventListener('change', function () {
    fitPicture();
    watchDensity();
  }, { once: true });
})();

squareBox.checked = settings.square;
squareBox.addEventListener('change', function () {
  settings.square = squareBox.checked;
  saveSettings();
  fitPicture();
});

// --- full screen -------------------------------------------------------------

const fullScreenElement = () => document.fullscreenElement || document.webkitFullscreenElement || null;
function toggleFullScreen() {
  if (fullScreenElement()) {
    (document.exitFullscreen || document.webkitExitFullscreen).call(document);
    return;
  }
  const request = gameSection.requestFullscreen || gameSection.webkitRequestFullscreen;
  if (!request) return;
  const asked = request.call(gameSection);
  if (asked && asked.catch) {
    asked.catch(function (error) {
      notice.textContent = `The browser refused full screen: ${error.message}`;
    });
  }
  focusScreen();
}
function showFullScreenState() {
  fullScreenButton.textContent = fullScreenElement() ? 'Leave full screen' : 'Full screen';
  fullScreenButton.setAttribute('aria-pressed', fullScreenElement() ? 'true' : 'false');
}
fullScreenButton.hidden = !(document.fullscreenEnabled || document.webkitFullscreenEnabled);
fullScreenButton.addEventListener('click', toggleFullScreen);
document.addEventListener('fullscreenchange', showFullScreenState);
document.addEventListener('webkitfullscreenchange', showFullScreenState);

// --- sound -------------------------------------------------------------------

function showSound() {
  soundButton.textContent = settings.sound ? 'Sound on' : 'Sound off';
  soundButton.setAttribute('aria-pressed', settings.sound ? 'true' : 'false');
  host.muted = !settings.sound;
}
soundButton.addEventListener('click', function () {
  settings.sound = !settings.sound;
  saveSettings();
  showSound();
});

// --- the panels: one open at a time, closed by Esc or a click elsewhere -------

const panels = Array.from(document.querySelectorAll('details.menu'));
for (const panel of panels) {
  panel.addEventListener('toggle', function () {
    if (!panel.open) return;
    for (const other of panels) if (other !== panel) other.open = false;
    // Never past the bottom of the screen: the panel scrolls instead.
    const content = panel.querySelector('.panel');
    content.style.maxHeight = `${window.innerHeight - panel.parentElement.getBoundingClientRect().bottom - 12}px`;
    if (panel.id === 'more') showSavedGames();
  });
  panel.addEventListener('keydown', function (event) {
    if (event.key !== 'Escape') return;
    event.preventDefault();
    panel.open = false;
    panel.querySelector('summary').focus();
  });
}
document.addEventListener('pointerdown', function (event) {
  for (const panel of panels) if (panel.open && !panel.contains(event.target)) panel.open = false;
});

// --- the on-screen keys ------------------------------------------------------
// Eight columns: digits, the game's answers (Y/N, B/S/H), the letters of
// the players' names with Shift for a capital, and the editing keys.

const keyRows = [
  ['1', '2', '3', '4', '5', '6', '7', '8'],
  ['9', '0', 'Y', 'N', 'B', 'S', 'H', 'Backspace'],
  Array.from('abcdefgh'), Array.from('ijklmnop'), Array.from('qrstuvwx'),
  ['Esc', 'y', 'z', '.', 'Shift', 'Space', 'Enter'],
];
const keyLooks = {
  Backspace: { label: '\u232b', spoken: 'Backspace', className: 'symbol' },
  Shift: { label: '\u21e7', spoken: 'Shift, for a capital letter', className: 'symbol' },
  Space: { label: '\u2423', spoken: 'Space', className: 'symbol' },
  Enter: { label: 'Enter', className: 'wide quiet' },
  Esc: { label: 'Esc', spoken: 'Esc, starts the game over', className: 'warn' },
};
let shifted = false;
const letterButtons = [];
for (const [row, keys] of keyRows.entries()) {
  for (const key of keys) {
    const button = document.createElement('button');
    const look = keyLooks[key] || {};
    button.type = 'button';
    button.tabIndex = -1;  // a tap target; the keyboard has keys of its own
    button.dataset.key = key;
    button.textContent = look.label || key;
    if (look.spoken) button.setAttribute('aria-label', look.spoken);
    if (look.className) button.className = look.className;
    if (row === 1 && /^[YNBSH]$/.test(key)) button.className = 'answer';
    if (key === 'Shift') button.setAttribute('aria-pressed', 'false');
    if (row >= 2 && /^[a-z]$/.test(key)) letterButtons.push(button);
    touchKeys.appendChild(button);
  }
}
function setShift(on) {
  shifted = on;
  touchKeys.querySelector('[data-key="Shift"]').setAttribute('aria-pressed', on ? 'true' : 'false');
  for (const button of letterButtons) {
    button.textContent = on ? button.dataset.key.toUpperCase() : button.dataset.key;
  }
}
function tapKey(button) {
  const key = button.dataset.key;
  if (key === 'Shift') {
    setShift(!shifted);
    return;
  }
  let name = key;
  if (/^[a-z]$/.test(key) && letterButtons.includes(button)) {
    if (shifted) name = key.toUpperCase();
    setShift(false);
  }
  if (loaded) host.typeKey(name);
}
// A key acts as the finger touches it, without taking the focus; a click
// that no pointer made (a screen reader's, a switch's) acts as well.
let pointerPressed = null;
touchKeys.addEventListener('pointerdown', function (event) {
  const button = event.target.closest('button');
  if (!button) return;
  event.preventDefault();
  pointerPressed = button;
  tapKey(button);
});
touchKeys.addEventListener('click', function (event) {
  const button = event.target.closest('button');
  if (!button) return;
  if (pointerPressed === button) {
    pointerPressed = null;
    return;
  }
  tapKey(button);
});

const coarse = window.matchMedia('(pointer: coarse)');
function showTouchKeys() {
  const on = settings.keys === null ? coarse.matches : settings.keys;
  touchKeys.hidden = !on;
  gameSection.classList.toggle('with-keys', on);
  keysBox.checked = on;
}
coarse.addEventListener('change', showTouchKeys);
keysBox.addEventListener('change', function () {
  settings.keys = keysBox.checked === coarse.matches ? null : keysBox.checked;
  saveSettings();
  showTouchKeys();
});

// --- the text of the screen, for screen readers --------------------------------
// One element a line, each changed only when its text changes, so that a
// new screen is read out whole and a typed letter only with its line.

const textLines = [];
for (let i = 0; i < 25; ++i) {
  const line = document.createElement('div');
  screenText.appendChild(line);
  textLines.push(line);
}
// While a key script plays, only the screen it stops at is read out.
let unspoken = null;
function screenTextChanged(text) {
  unspoken = text;
  if (host.state.keyboard) speakScreenText();
}
function speakScreenText() {
  if (unspoken === null) return;
  showScreenText(unspoken);
  unspoken = null;
}
function showScreenText(text) {
  const lines = text.split('\n');
  for (let i = 0; i < textLines.length; ++i) {
    const line = (lines[i] || '').trimEnd();
    if (textLines[i].textContent !== line) textLines[i].textContent = line;
  }
}

// --- saved games ---------------------------------------------------------------

const shelf = saves.open(() => window.localStorage);
let writer = null;      // the history of the run being played
let watching = null;    // the watched game's history, held until it is taken over
let watchedRun = null;  // the stored run of the game watched, which taking over leaves be
let continuing = null;  // the stored run that the continued run will stand for
if (!shelf.available) saveNote.textContent = `Games are not saved: ${shelf.reason}.`;

function showSaveFailure(reason) {
  saveNote.textContent = `Saving stopped: ${reason}. Download the keys (under More) to keep this game.`;
}
const playing = () => (writer && !writer.info.ended ? writer.name : null);

const dayTime = (ms) => new Date(ms).toLocaleString(undefined, {
  weekday: 'short', day: 'numeric', month: 'short', hour: '2-digit', minute: '2-digit' });
const clock = (ms) => new Date(ms).toLocaleTimeString(undefined, { hour: '2-digit', minute: '2-digit' });

// The local time that a history writes ("2026-12-20 08:51:17"), or null.
function fromHistoryTime(text) {
  const parts = /^(\d{4})-(\d\d)-(\d\d) (\d\d):(\d\d):(\d\d)$/.exec(text || '');
  if (!parts) return null;
  const [year, month, day, hour, minute, second] = parts.slice(1).map(Number);
  return new Date(year, month - 1, day, hour, minute, second);
}

// The games that can be continued: each saved run's last game, and the
// games before a restart within it.
function savedGames() {
  const games = [];
  for (const info of shelf.list(playing())) {
    const text = shelf.load(info.name);
    if (text === null) continue;
    // The last game first, then those before it.
    const inRun = saves.gamesOf(text);
    // A game was last played when the next began, the last when the run was.
    for (let i = inRun.length - 1; i >= 0; --i) {
      const last = i === inRun.length - 1;
      const played = last ? new Date(info.played) : fromHistoryTime(inRun[i + 1].from);
      games.push({ info, game: inRun[i], last, played: played || new Date(info.played) });
    }
    if (inRun.length === 0) {
      games.push({ info, game: { number: 0, script: text }, last: true, played: new Date(info.played) });
    }
  }
  return games;
}

function continueGame(saved) {
  const name = saved.game.number > 0 ? `${saved.info.name}-${saved.game.number}` : saved.info.name;
  // Continuing a run's last game takes its place; an earlier game leaves it be.
  continuing = saved.last ? saved.info.name : null;
  for (const panel of panels) panel.open = false;
  host.requestNewRun({ name, text: saved.game.script, continues: true });
  focusScreen();
}

// Plays a saved game back from its start, as it was played.
function watchGame(saved) {
  const { before, watched } = watchedKeys(saved.game.script, saved.game.number,
                                          saved.last && saved.info.left);
  continuing = null;
  watchedRun = saved.info.name;
  for (const panel of panels) panel.open = false;
  host.requestNewRun({ name: gameName(saved), text: before, watched, speed: settings.watchSpeed });
  focusScreen();
}

// The file's address lasts until the next download, so that the browser
// has it for as long as it takes to save it.
let downloaded = null;
function download(name, text) {
  if (downloaded !== null) URL.revokeObjectURL(downloaded);
  downloaded = URL.createObjectURL(new Blob([text], { type: 'text/plain' }));
  const link = document.createElement('a');
  link.href = downloaded;
  link.download = `${name}.keys`;
  document.body.appendChild(link);
  link.click();
  link.remove();
}

function actionButton(text, label, action) {
  const button = document.createElement('button');
  button.type = 'button';
  button.textContent = text;
  button.setAttribute('aria-label', label);
  button.addEventListener('click', action);
  return button;
}

// The Continue button and the list under More.
let newest = null;  // the game that the Continue button continues
continueButton.addEventListener('click', function () {
  if (newest) continueGame(newest);
});
// --- what the list tells of each saved game, as the desktop's --saves does --------

// "3 rounds played", counted as the game counts them.
function roundsPlayedText(rounds) {
  if (rounds === 0) return 'no round played yet';
  return rounds === 1 ? '1 round played' : `${rounds} rounds played`;
}
// "$12,345.67".
function dollarsText(cents) {
  const whole = String(Math.floor(cents / 100)).replace(/\B(?=(\d{3})+(?!\d))/g, ',');
  return `$${whole}.${String(cents % 100).padStart(2, '0')}`;
}
// "Ann", "Ann and Bo", "Ann, Bo and Computer".
function namesText(players) {
  const names = players.map((player) => player.name);
  return names.length <= 1 ? names.join('') : `${names.slice(0, -1).join(', ')} and ${names[names.length - 1]}`;
}
// "21 December 2026", the spaces never broken.
const months = ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August',
                'September', 'October', 'November', 'December'];
const dateText = (date) => [date.getDate(), months[date.getMonth()], date.getFullYear()].join('\u00a0');
const gameName = (saved) => (saved.game.number > 0 ? `${saved.info.name}-${saved.game.number}` : saved.info.name);

// The figures of each game, found once for each game as it stands. A long
// game takes a while to replay, so the games are replayed one at a time,
// the page going on between them.
const figuresFound = new Map();
let figuresQueue = Promise.resolve();
const pageGoesOn = () => new Promise((resolve) => setTimeout(resolve, 0));
function figuresOfSaved(saved) {
  const key = `${gameName(saved)} ${saved.game.script.length}`;
  if (!figuresFound.has(key)) {
    const found = figuresQueue.then(pageGoesOn).then(() => figuresOf(saved.game.script));
    figuresQueue = found.catch(() => figuresFound.delete(key));  // tried again when asked again
    figuresFound.set(key, found);
  }
  return figuresFound.get(key);
}

function showFigures(saved, line) {
  figuresOfSaved(saved).then(function (figures) {
    if (figures === null) {
      line.textContent = 'the players were not counted yet';
    } else if (figures.error) {
      line.textContent = `cannot be read: ${figures.error}`;
    } else {
      line.textContent = [roundsPlayedText(figures.rounds),
        ...figures.players.map((player) => `${player.name} ${dollarsText(player.cents)}`)].join(' \u00b7 ');
    }
  }, function (error) {
    line.textContent = `the figures could not be found (${error.message})`;
  });
}

const chartDialog = $('chart-dialog');
const chartPicture = $('chart-picture');
const chartDownload = $('chart-download');
let chartAddress = null;  // the shown chart's, for its download
$('chart-close').addEventListener('click', () => chartDialog.close());
// Closed (Close, or Esc), the keyboard goes back to the game.
chartDialog.addEventListener('close', function () {
  chartPicture.replaceChildren();
  if (chartAddress !== null) URL.revokeObjectURL(chartAddress);
  chartAddress = null;
  focusScreen();
});

// The game's chart as --report draws it, titled with its players and the
// date it was last played, in a dialog that offers it as a file.
async function showChart(saved) {
  const figures = await figuresOfSaved(saved);
  const players = figures && !figures.error ? figures.players : [];
  const rounds = figures && !figures.error ? figures.rounds : 0;
  const title = players.length === 0 ? `Tickertape Duel, ${dateText(saved.played)}`
                                     : `${namesText(players)}, ${dateText(saved.played)}`;
  const subtitle = `Tickertape Duel, game ${gameName(saved)}: ${roundsPlayedText(rounds)}, last played ` +
                   saves.historyTime(saved.played).slice(0, 16);
  const svg = await chartOf(saved.game.script, title, subtitle);
  const picture = new DOMParser().parseFromString(svg, 'image/svg+xml').documentElement;
  if (svg === '' || picture.nodeName !== 'svg') {
    notice.textContent = `This game has no chart: ${title}.`;
    return;
  }
  picture.setAttribute('role', 'img');
  picture.setAttribute('aria-label', `The chart of ${title}`);
  chartPicture.replaceChildren(document.importNode(picture, true));
  chartAddress = URL.createObjectURL(new Blob([svg], { type: 'image/svg+xml' }));
  chartDownload.href = chartAddress;
  chartDownload.download = `${gameName(saved)}.svg`;
  for (const panel of panels) panel.open = false;
  chartDialog.showModal();
}

function showSavedGames() {
  const games = savedGames();
  newest = games.find((saved) => saved.last) || null;
  continueButton.hidden = !newest || !loaded;
  if (newest) {
    continueWhen.textContent = ` ${clock(newest.info.played)}`;
    continueButton.setAttribute('aria-label', `Continue the game last played ${dayTime(newest.info.played)}`);
  }
  savedList.replaceChildren();
  savedNone.hidden = games.length > 0;
  for (const saved of games) {
    const item = document.createElement('li');
    const what = document.createElement('span');
    const when = dayTime(saved.info.started);
    const label = saved.last
      ? `Game of ${when}, last played ${clock(saved.info.played)}`
      : `Game of ${when}: game ${saved.game.number}, before it was started over`;
    // Under it, how far it got and what everyone is worth, once found.
    const figures = document.createElement('small');
    figures.className = 'figures';
    figures.textContent = '\u2026';
    what.append(label, document.createElement('br'), figures);
    showFigures(saved, figures);
    item.appendChild(what);
    item.appendChild(actionButton('Continue', `Continue ${label}`, () => continueGame(saved)));
    item.appendChild(actionButton('Watch', `Watch ${label} played back`, () => watchGame(saved)));
    item.appendChild(actionButton('Chart', `The chart of the ${label.replace(/^Game/, 'game')}`, function () {
      showChart(saved).catch(function (error) {
        notice.textContent = `The chart could not be drawn (${error.message}).`;
      });
    }));
    if (saved.last) {
      item.appendChild(actionButton('Download', `Download the keys of ${label}`,
                                    () => download(saved.info.name, shelf.load(saved.info.name))));
      item.appendChild(actionButton('Delete', `Delete ${label}`, function () {
        if (!window.confirm(`Delete the ${label.replace(/^Game/, 'game')}? It cannot be continued afterwards.`)) return;
        shelf.remove(saved.info.name);
        showSavedGames();
      }));
    }
    savedList.appendChild(item);
  }
}

$('download').addEventListener('click', function () {
  if (writer) download(writer.name, writer.text);
});

// As the desktop game reads them: a key script past 64 MB is refused.
const largestScript = 64 * 1024 * 1024;
function pickFile(input, continues) {
  input.addEventListener('change', function () {
    const file = input.files[0];
    if (!file) return;
    input.value = '';
    if (file.size > largestScript) {
      notice.textContent = `${file.name} is not taken: it has ${file.size.toLocaleString('en')} ` +
        'bytes, and a key script is at most 64 MB (67,108,864 bytes).';
      return;
    }
    file.text().then(function (text) {
      continuing = null;
      for (const panel of panels) panel.open = false;
      host.requestNewRun({ name: file.name, text, continues });
      focusScreen();
    }, function (error) {
      notice.textContent = `${file.name} could not be read: ${error.message}`;
    });
  });
}
$('continue-file').addEventListener('click', () => $('continue-pick').click());
$('replay-file').addEventListener('click', () => $('script-file').click());
pickFile($('continue-pick'), true);
pickFile($('script-file'), false);

// Whatever is not written yet goes before the page does.
window.addEventListener('pagehide', function () {
  if (writer) writer.flush();
});
document.addEventListener('visibilitychange', function () {
  if (document.visibilityState === 'hidden' && writer) writer.flush();
});

// --- what the game tells the page -------------------------------------------

let hint = false;  // the notice is a hint that the next key clears
let firstRun = true;

// What the game (web_host.js) and the joined game (web_join.js) tell the
// page: events whose detail is what comes with them.
const hear = (from, type, listener) => from.addEventListener(type, (event) => listener(event.detail));

// A new run's history; continued: { game, keyBytes, run } as startRun takes it.
function startHistory(continued) {
  writer = shelf.startRun(new Date(), continued);
  writer.onFailure = showSaveFailure;
}

hear(host, 'runstarted', function (continued) {
  if (writer) writer.end(false);
  writer = null;
  watching = null;
  watchControls.hide();
  if (!continued) continuing = null;
  if (continued && continued.watched) {
    watching = new HeldHistory(continued.name);
  } else {
    startHistory(continued && { game: continued.name, keyBytes: continued.keyBytes, run: continuing });
  }
  if (shelf.available) saveNote.textContent = '';
  again.hidden = true;
  notice.textContent = '';
  hint = false;
  unspoken = null;
  showScreenText('');
  cover.hidden = !continued && host.state.frames > 0;
  progress.hidden = !continued || continued.keyBytes === 0;
  progress.value = 0;
  if (continued) {
    coverText.textContent = continued.watched ? 'Setting up the game to watch\u2026' : 'Continuing your game\u2026';
  }
  if (!continued) showSavedGames();
  if (firstRun && !continueButton.hidden) {
    notice.textContent = 'Your last game is saved: Continue plays on where you left it.';
    hint = true;
  }
  firstRun = false;
  if (!cover.hidden && continued) cover.setAttribute('aria-busy', 'true');
  focusScreen();
});
hear(host, 'replayprogress', function ({ done, total }) {
  progress.value = total > 0 ? Math.min(1, done / total) : 1;
});
hear(host, 'live', function () {
  if (watching) {
    cover.hidden = true;
    cover.removeAttribute('aria-busy');
    focusScreen();
    return;
  }
  writer.live();
  if (writer.info.continues && !writer.failure) shelf.remove(writer.info.continues);
  continuing = null;
  cover.hidden = true;
  cover.removeAttribute('aria-busy');
  notice.textContent = 'Your game goes on where you left it.';
  hint = true;
  showSavedGames();
  focusScreen();
});
hear(host, 'keyrecorded', function (token) {
  if (watching) {
    watching.addKey(token, new Date());
    return;
  }
  writer.addKey(token, new Date());
  if (host.state.keyboard) writer.flush();
});
hear(host, 'gamestarted', function () {
  (watching || writer).addGameStart(new Date());
});
hear(host, 'watchview', function (view) {
  watchControls.show(view);
  if (settings.watchSpeed !== view.speed) {
    settings.watchSpeed = view.speed;
    saveSettings();
  }
});
// The watched game goes on live as a new saved game, which begins with
// every key played up to here; the watched one stays as it was.
hear(host, 'watchtakenover', function (keyBytes) {
  startHistory({ game: watching.name, keyBytes, run: null, from: watchedRun });
  watching.branchInto(writer);
  watching = null;
  writer.live();
  notice.textContent = 'You play on from here: this game is saved as a new game.';
  hint = true;
  showSavedGames();
});
hear(host, 'idle', function () {
  if (writer) writer.flush();
  speakScreenText();
});
hear(host, 'keytyped', function () {
  if (hint) {
    notice.textContent = '';
    hint = false;
  }
});
hear(host, 'screentext', screenTextChanged);
hear(host, 'firstframe', function () {
  if (!host.state.replaying) cover.hidden = true;
  // Only now: the worker's first fetch of every file would slow the first picture.
  registerServiceWorker();
});
hear(host, 'gameended', function () {
  if (watching) {
    // Left while watching: back to the list of saved games.
    watching = null;
    watchControls.hide();
    notice.textContent = 'The playback has ended.';
    hint = false;
    again.hidden = false;
    $('more').open = true;
    return;
  }
  writer.end(true);
  showSavedGames();
  const saved = shelf.list(null).some((info) => info.name === writer.name);
  notice.textContent = saved
    ? 'The game has ended. It is saved: Continue plays on where you left it.'
    : 'The game has ended.';
  hint = false;
  again.hidden = false;
  again.focus();
});
hear(host, 'scripterror', function (message) {
  // The run before is over: it is one of the saved games now.
  if (writer) writer.end(false);
  showSavedGames();
  notice.textContent = 'The key script was refused: ' + message;
  hint = false;
  cover.hidden = true;
  again.hidden = false;
});
hear(host, 'togglefullscreen', toggleFullScreen);
hear(host, 'installed', showSound);
hear(host, 'abort', function (what) {
  cover.hidden = false;
  progress.hidden = true;
  coverText.textContent = `The game stopped with an error (${what}). Reload the page: your game is saved.`;
});

again.addEventListener('click', function () {
  host.requestNewRun(null);
  focusScreen();
});

// --- offline play ------------------------------------------------------------

function registerServiceWorker() {
  if (!('serviceWorker' in navigator) || !window.isSecureContext) {
    offlineNote.textContent = 'Offline play needs a secure address (https, or this computer\'s own).';
    return;
  }
  navigator.serviceWorker.register('service-worker.js').then(function (registration) {
    offlineNote.textContent = 'Once loaded, the game plays offline.';
    let offered = false;
    const offerUpdate = function () {
      if (offered || !registration.waiting || !navigator.serviceWorker.controller) return;
      offered = true;
      offlineNote.textContent = 'A new version of the game is here; it starts the next time the page opens. ';
      const now = actionButton('Update now', 'Update the game now (the game in play is saved)', function () {
        navigator.serviceWorker.addEventListener('controllerchange', () => window.location.reload());
        registration.waiting.postMessage('activate');
      });
      now.id = 'update';
      offlineNote.appendChild(now);
    };
    offerUpdate();
    registration.addEventListener('updatefound', function () {
      const installing = registration.installing;
      if (installing) installing.addEventListener('statechange', offerUpdate);
    });
  }, function (error) {
    offlineNote.textContent = `Offline play is not available: ${error.message}`;
  });
}

// --- joining a hosted game ------------------------------------------------------
// Served by a game's host at /join: the join code joins its game, and the
// page then plays the host's keys.

function offerToJoin() {
  const joinForm = $('join');
  joinForm.hidden = false;
  $('join-code').focus();
  hear(join, 'joinrefused', (reason) => { notice.textContent = `Not joined: ${reason}.`; });
  hear(join, 'joinended', (why) => { notice.textContent = why; });
  hear(join, 'joinaway', (line) => { notice.textContent = line; });
  hear(join, 'joinback', (line) => { notice.textContent = line; });
  joinForm.addEventListener('submit', function (event) {
    event.preventDefault();
    notice.textContent = 'Joining\u2026';
    join.start($('join-code').value);
  });
  // After the page's own listeners, which clear the notice.
  hear(host, 'runstarted', function () {
    if (!join.active) return;
    joinForm.hidden = true;
    notice.textContent = 'Joined: every key typed here is played for everyone.';
  });
  hear(host, 'gameended', function () {
    if (join.state.ended) notice.textContent = join.state.ended;
  });
}

// --- a table server's tables ---------------------------------------------------
// Served by a table server at /tables: a new table for some players, or a
// table joined or watched by its code; a table's link /t/CODE comes here
// with ?table=CODE and joins it at once.

function offerTables() {
  const tables = $('tables');
  const invite = $('table-invite');
  tables.hidden = false;
  let atTable = null;  // the code, once asked for
  const showInvite = function (code) {
    const link = `${window.location.origin}/t/${code}`;
    $('table-shown').textContent = shownTableCode(code);
    $('table-link').textContent = link;
    $('table-link').href = link;
    invite.hidden = false;
  };
  const joinTable = function (typed, watching) {
    const code = tableCode(typed);
    if (code === null) {
      notice.textContent = 'That is not a table\u2019s code: a code is 8 letters and digits, like K7WQ-3MZD.';
      return;
    }
    atTable = code;
    notice.textContent = watching ? 'Watching\u2026' : 'Joining\u2026';
    join.start(code, { path: `/t/${code}/${watching ? 'watch' : 'play'}`, watching });
  };
  hear(join, 'joinrefused', (reason) => { notice.textContent = `Not joined: ${reason}.`; });
  hear(join, 'tablerefused', (words) => { notice.textContent = words; });
  hear(join, 'tableopened', (code) => { atTable = code; });
  hear(join, 'joinended', (why) => { notice.textContent = why; });
  hear(join, 'joinaway', (line) => { notice.textContent = line; });
  hear(join, 'joinback', (line) => { notice.textContent = line; });
  $('table-new').addEventListener('submit', function (event) {
    event.preventDefault();
    const players = Number($('table-players').value);
    if (!Number.isInteger(players) || players < 1 || players > 16) {
      notice.textContent = 'A table is for 1 to 16 players.';
      return;
    }
    notice.textContent = 'Opening a table\u2026';
    join.openTable(players);
  });
  $('table-join').addEventListener('submit', function (event) {
    event.preventDefault();
    joinTable($('table-code').value, event.submitter === $('table-watch'));
  });
  // After the page's own listeners, which clear the notice.
  hear(host, 'runstarted', function () {
    if (!join.active) return;
    tables.hidden = true;
    showInvite(atTable);
    notice.textContent = join.state.watching
      ? 'Watching: every key typed at the table is played here.'
      : 'At the table: every key typed here is played for everyone.';
  });
  hear(host, 'gameended', function () {
    if (join.state.ended) notice.textContent = join.state.ended;
  });
  // A table's link joins once the program runs its first game, which the
  // table's game then takes the place of.
  const linked = new URLSearchParams(window.location.search).get('table');
  if (linked === null) return $('table-players').focus();
  $('table-code').value = linked;
  let waiting = true;
  hear(host, 'runstarted', function () {
    if (!waiting) return;
    waiting = false;
    joinTable(linked, false);
  });
}

// --- start ---------------------------------------------------------------------

const program = 'tickertape-duel.js';
function failedToLoad() {
  coverText.textContent = `The game could not be loaded (${program} is missing or unreachable). ` +
    'Check the connection and reload the page.';
}

if (typeof WebAssembly !== 'object') {
  coverText.textContent = 'This browser cannot run the game: it has no WebAssembly. ' +
    'A current Firefox, Chrome, Edge or Safari can.';
}
showTouchKeys();
fitPicture();
focusScreen();
if (window.location.pathname.endsWith('/join')) offerToJoin();
else if (window.location.pathname.endsWith('/tables')) offerTables();
join.install();
import(`./${program}`).then(function ({ default: startGame }) {
  loaded = true;
  // The program's failures end as an abort, which the cover tells.
  startGame({ tdHost: host, tdJoin: join, onAbort: (what) => host.tell('abort', what) })
    .catch(() => {});
}, failedToLoad);
