// SPDX-License-Identifier: GPL-3.0-or-later
// The games saved in the browser. Every run of the game keeps its key
// history in the page's local storage as it is played, in the very form in
// which the desktop game saves a run in a file: a key script, one key a
// line, with a header and a line where each game starts. The newest runs
// are kept. A run that continues a saved game starts with that game's keys,
// and is written only once its replay is over; from then on it stands for
// the run it continues, which the list leaves out.
//
// An ES module, which the page and the tests under Node import alike.
export const runPrefix = 'tickertape-duel.run.';
export const infoPrefix = 'tickertape-duel.run-info.';
// Fewer runs than the desktop game keeps in its save folder (50,
// SaveFolder::runs_kept in save_folder.hpp): a browser gives all of a
// site's local storage about 5 MB, where the desktop has the disk. A run
// of 350 rounds writes some 50 KB of history, so 20 runs leave most of the
// room to the run in play, which otherwise has to make room by removing
// older runs as it goes (flush below).
export const runsKept = 20;

const two = (n) => String(n).padStart(2, '0');

// The local time as the saved histories write it: "2026-12-20 08:51:17".
export function historyTime(date) {
  return `${date.getFullYear()}-${two(date.getMonth() + 1)}-${two(date.getDate())} ` +
         `${two(date.getHours())}:${two(date.getMinutes())}:${two(date.getSeconds())}`;
}

// A run's name: when it started, as the desktop game names its run
// files, and a random tag that tells apart the runs of several tabs.
export function runName(date, tag) {
  return `${date.getFullYear()}${two(date.getMonth() + 1)}${two(date.getDate())}-` +
         `${two(date.getHours())}${two(date.getMinutes())}${two(date.getSeconds())}-web${tag}`;
}

function randomTag() {
  const bytes = new Uint8Array(3);
  globalThis.crypto.getRandomValues(bytes);
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}

// The games of a run's history, in order: each game's number, when it
// started, and the key script that brings it to where it was left. A game
// runs from its start to the next game's, less the key that started the
// game over (an Esc, or the key after a winner); the run's last game runs
// to the end (where a key that left the game is dropped when it replays).
export function gamesOf(text) {
  const lines = text.split('\n');
  const games = [];
  let lastKey = -1;  // the line of the latest key
  for (let i = 0; i < lines.length; ++i) {
    const line = lines[i];
    const start = /^# game (\d+) from (.*)$/.exec(line);
    if (start) {
      if (games.length > 0) games[games.length - 1].end = lastKey;
      games.push({ number: Number(start[1]), from: start[2], end: null });
    } else if (line.trim() !== '' && !line.startsWith('#')) {
      lastKey = i;
    }
  }
  return games.map((game) => ({
    number: game.number,
    from: game.from,
    script: game.end === null ? text : lines.slice(0, game.end).join('\n') + '\n',
  }));
}

// A name as it may stand in a history's comment line, as the desktop game
// writes it there: each byte of its UTF-8 that is not printable ASCII is
// written \xhh, so that no name can start a line.
function printable(name) {
  return Array.from(new TextEncoder().encode(String(name)), (byte) =>
    (byte >= 0x20 && byte < 0x7f ? String.fromCharCode(byte) : `\\x${byte.toString(16).padStart(2, '0')}`)).join('');
}

function isQuotaError(error) {
  return error !== null && typeof error === 'object' &&
    (error.name === 'QuotaExceededError' || error.name === 'NS_ERROR_DOM_QUOTA_REACHED' ||
     error.code === 22 || error.code === 1014);
}

function describe(error) {
  if (error && error.name && error.message) return `${error.name}: ${error.message}`;
  return String(error);
}

// The shelf of saved runs in storage (local storage, or anything with its
// methods). getStorage may throw, as window.localStorage does where the
// browser keeps nothing for the page; the shelf then says why.
export function open(getStorage) {
  let storage = null;
  let reason = null;
  try {
    storage = getStorage();
    if (!storage) reason = 'this browser keeps no local storage';
  } catch (error) {
    reason = `the browser keeps no local storage for this page (${describe(error)})`;
  }
  return new Shelf(storage, reason);
}

class Shelf {
  constructor(storage, reason) {
    this.storage = storage;
    this.available = storage !== null;
    this.reason = reason;
  }

  // Every stored run's information, in no particular order.
  infos() {
    if (!this.available) return [];
    const found = [];
    const storage = this.storage;
    for (let i = 0; i < storage.length; ++i) {
      const key = storage.key(i);
      if (key === null || !key.startsWith(infoPrefix)) continue;
      try {
        const info = JSON.parse(storage.getItem(key));
        if (info && typeof info.name === 'string' && key === infoPrefix + info.name) found.push(info);
      } catch {
        // Not one of ours: left alone.
      }
    }
    return found;
  }

  // The saved runs that can be continued, newest played first: every run
  // with keys to replay (the key that left a game is not replayed) but the
  // one named (the run being played) and those that a newer run continues.
  list(playing) {
    const infos = this.infos().filter((info) => this.storage.getItem(runPrefix + info.name) !== null);
    const continued = new Set(infos.map((info) => info.continues).filter(Boolean));
    const replayed = (info) => info.keys - (info.left ? 1 : 0);
    return infos
      .filter((info) => info.name !== playing && !continued.has(info.name) && replayed(info) > 0)
      .sort((a, b) => b.played - a.played || (a.name < b.name ? 1 : -1));
  }

  // A run's history, or null.
  load(name) {
    return this.available ? this.storage.getItem(runPrefix + name) : null;
  }

  remove(name) {
    if (!this.available) return;
    this.storage.removeItem(runPrefix + name);
    this.storage.removeItem(infoPrefix + name);
  }

  // Removes the least recently played run but keep; false when there is none.
  removeOldest(keep) {
    const others = this.infos().filter((info) => info.name !== keep);
    const names = new Set(others.map((info) => info.name));
    // A history whose information was lost counts as the oldest of all.
    for (let i = 0; i < this.storage.length; ++i) {
      const key = this.storage.key(i);
      if (key !== null && key.startsWith(runPrefix)) {
        const name = key.slice(runPrefix.length);
        if (name !== keep && !names.has(name)) {
          this.storage.removeItem(key);
          return true;
        }
      }
    }
    if (others.length === 0) return false;
    others.sort((a, b) => a.played - b.played);
    this.remove(others[0].name);
    return true;
  }

  // A new run, started at now. continued: { game, keyBytes, run, from } when
  // it continues a saved game (the game's name for the history, the key
  // bytes that replay it, the stored run it stands for from then on, if
  // any, and the stored run it branches from, left as it is, if any); its
  // history is held back until live() is called. Keeps the newest runs, but
  // never the stored run that the new one comes from, which the new run
  // holds only once it is live.
  startRun(now, continued, tag) {
    const source = (continued && (continued.run || continued.from)) || null;
    if (this.available) {
      while (this.infos().length >= runsKept && this.removeOldest(source)) {
        // one fewer
      }
    }
    return new RunWriter(this, now, continued || null, tag || randomTag());
  }
}

// One run's history, written to the shelf as keys come.
class RunWriter {
  constructor(shelf, now, continued, tag) {
    this.shelf = shelf;
    this.name = runName(now, tag);
    this.text = `# Tickertape Duel run of ${historyTime(now)}` +
                ' (a key script: tickertape-duel --continue plays on from it)\n';
    if (continued) {
      this.text += `# continues ${printable(continued.game)}: its first ${continued.keyBytes}` +
                   ' key bytes replay it\n';
    }
    this.info = { name: this.name, started: now.getTime(), played: now.getTime(), keys: 0,
                  games: 0, continues: continued && continued.run ? continued.run : null,
                  ended: false, left: false };
    this.held = continued !== null;  // a continued game's replay is still running
    this.dirty = false;
    this.failure = shelf.available ? null : shelf.reason;
    this.onFailure = null;
  }

  addKey(token, now) {
    this.text += token + '\n';
    this.info.keys += 1;
    this.info.played = now.getTime();
    this.dirty = true;
  }

  addGameStart(now) {
    this.info.games += 1;
    this.text += `# game ${this.info.games} from ${historyTime(now)}\n`;
    this.dirty = true;
  }

  // The continued game's replay is over: its keys are written from now on.
  live() {
    this.held = false;
    this.dirty = true;
    return this.flush();
  }

  // The run is over: left is true when the game left by its last key
  // (Ctrl-X, or an Esc before the players are counted), false when another
  // run started.
  end(left) {
    this.info.ended = true;
    this.info.left = left === true;
    this.dirty = true;
    return this.flush();
  }

  // Writes the history and its information, unless nothing changed, the
  // replay is still running, or there are no keys yet. When the storage is
  // full, the least recently played runs make room. Returns false once
  // saving has stopped; failure then says why, and the run stays stored
  // as it was last written.
  flush() {
    if (this.failure !== null) return false;
    if (!this.dirty || this.held || this.info.keys === 0) return true;
    const storage = this.shelf.storage;
    for (;;) {
      try {
        storage.setItem(runPrefix + this.name, this.text);
        storage.setItem(infoPrefix + this.name, JSON.stringify(this.info));
        this.dirty = false;
        return true;
      } catch (error) {
        if (isQuotaError(error) && this.shelf.removeOldest(this.name)) continue;
        // What was written before stays: the game as far as it got then.
        this.failure = isQuotaError(error)
          ? `the browser's storage for this page is full (${describe(error)})`
          : `the browser refused to store it (${describe(error)})`;
        if (this.onFailure) this.onFailure(this.failure);
        return false;
      }
    }
  }
}
