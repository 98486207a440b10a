// SPDX-License-Identifier: GPL-3.0-or-later
// Watching a saved game back in the page, as the desktop's --watch does:
// the game plays as it was played (each wait as it was, cut to 2 s and
// divided by the speed), steered by the same keys as on the desktop, which
// the game never sees (Space pauses, Right plays the next key at once, +
// and - change the speed, T takes over, Ctrl-X leaves), or by the buttons
// under the picture that type them. Taken over, the game goes live from
// that key wait as a new saved game that begins with the keys played up to
// there; the watched game is left as it was.
//
// An ES module, which the page and the tests under Node import alike.

// A key line of a saved history, as opposed to its comments and blanks.
const isKeyLine = (line) => line.trim() !== '' && !line.startsWith('#');

// A saved game's key script (web_saves.js gamesOf) split where the game
// begins: before, the keys of its run before it, which are replayed unseen
// for the chance they leave behind; watched, the game's own keys. number:
// the game's number in its run (0: the run has no game's start). left: the
// script's last key left the game, which is not played back.
export function watchedKeys(script, number, left) {
  const lines = script.split('\n');
  if (lines[lines.length - 1] === '') lines.pop();  // the last line's end
  const start = number > 0 ? lines.findIndex((line) => line.startsWith(`# game ${number} from `)) : -1;
  const before = start > 0 ? lines.slice(0, start) : [];
  const own = start >= 0 ? lines.slice(start) : lines;
  if (left) {
    for (let i = own.length - 1; i >= 0; --i) {
      if (isKeyLine(own[i])) {
        own.splice(i, 1);
        break;
      }
    }
  }
  const text = (part) => (part.some(isKeyLine) ? part.join('\n') + '\n' : '');
  return { before: text(before), watched: text(own) };
}

// A watched game's history, held while it is watched, since nothing is
// saved then: the keys the game reads and the starts of its games. Taken
// over, it is written into the new run, which goes on from there.
export class HeldHistory {
  constructor(name) {
    this.name = name;  // the watched game's
    this.held = [];
  }

  addKey(token, now) {
    this.held.push({ token, now });
  }

  addGameStart(now) {
    this.held.push({ token: null, now });
  }

  // writer: a RunWriter of web_saves.js.
  branchInto(writer) {
    for (const { token, now } of this.held) {
      if (token === null) writer.addGameStart(now);
      else writer.addKey(token, now);
    }
    this.held = [];
  }
}

// The buttons under the picture while a game is watched, each typing the
// key that steers the playback, and the line that tells how it plays.
const controls = [
  { id: 'watch-pause', key: 'Space', text: (view) => (view.paused ? 'Resume' : 'Pause'),
    label: (view) => (view.paused ? 'Resume the playback (Space)' : 'Pause the playback (Space)'),
    shown: (view) => !view.atEnd },
  { id: 'watch-next', key: 'Right', text: () => 'Next key', label: () => 'Play the next key now (Right)',
    shown: (view) => !view.atEnd },
  { id: 'watch-slower', key: '-', text: () => 'Slower', label: () => 'Play back slower (-)',
    shown: (view) => !view.atEnd },
  { id: 'watch-faster', key: '+', text: () => 'Faster', label: () => 'Play back faster (+)',
    shown: (view) => !view.atEnd },
  { id: 'watch-take-over', key: 'T', text: (view) => (view.atEnd ? 'Play on' : 'Take over'),
    label: () => 'Take over: play on from here as a new saved game (T)', shown: () => true },
  { id: 'watch-leave', key: 'Ctrl-X', text: () => 'Leave', label: () => 'Leave the playback (Ctrl-X)',
    shown: () => true },
];

// What the line under the picture says of the playback.
export function watchLine(view) {
  if (view.atEnd) return 'Watched to the end. T plays on from here; Ctrl-X leaves.';
  if (view.paused) return `Paused at speed ${view.speed}. Space resumes; Right plays the next key; T takes over.`;
  return `Watching at speed ${view.speed}. Space pauses; Right: next key; + and -: speed; T takes over.`;
}

// The bar of buttons in element; type(name) types a key for the game's
// keyboard, by its key-script name.
export class WatchControls {
  constructor(element, type) {
    this.element = element;
    this.line = document.createElement('span');
    this.line.className = 'watch-line';
    this.buttons = controls.map((control) => {
      const button = document.createElement('button');
      button.type = 'button';
      button.id = control.id;
      // The keyboard stays the game's: a click types the key and takes no focus.
      button.addEventListener('mousedown', (event) => event.preventDefault());
      button.addEventListener('click', () => type(control.key));
      return { control, button };
    });
    element.replaceChildren(this.line, ...this.buttons.map(({ button }) => button));
    element.hidden = true;
  }

  show(view) {
    if (view.takenOver) {
      this.hide();
      return;
    }
    this.element.hidden = false;
    this.line.textContent = watchLine(view);
    for (const { control, button } of this.buttons) {
      button.hidden = !control.shown(view);
      button.textContent = control.text(view);
      button.setAttribute('aria-label', control.label(view));
    }
  }

  hide() {
    this.element.hidden = true;
  }
}
