// SPDX-License-Identifier: GPL-3.0-or-later
// Joining a hosted game from the page that the host serves at /join: the
// join code is typed into the page's form, the game so far is replayed
// unseen, and then the host's stamped keys are played as they come, while
// the keys typed here go to the host instead of the game. Ctrl-X and Alt-O
// leave this page alone. The page hands the joining side to the program as
// Module.tdJoin (its calls are in web_join.cpp) and listens to its events:
// joinrefused (the reason), joinended (why, in words for the player), and
// joinaway and joinback (the connection lost and tried again, and back).
//
// A table server's page joins its tables the same way, each at its own
// WebSocket (/t/CODE/play, or /t/CODE/watch to watch without typing), and
// opens new ones: the page picks a random code, as the program does, and
// asks for it with ?open=N; a code taken already is picked again. The
// server tells a page why it refused it in the WebSocket's close (its code
// 4000 and the HTTP status, its reason the server's words), heard as
// tableopened (the code) and tablerefused (the words).
import { GameEvents, host, keyName } from './web_host.js';

export const join = Object.assign(new GameEvents(), {
  active: false,    // this page plays a hosted game
  events: [],       // stamped keys, as key-script tokens, for the game
  woken: false,
  socket: null,
  state: { joined: false, ended: null, sent: 0, received: 0, away: false, tries: 0,
           watching: false },
  // A lost connection is tried again after these waits (the last one
  // again and again) while the host keeps the seat: for the seat time its
  // welcome says, or this one from a host that does not say.
  retryWaits: [1000, 2000, 4000, 8000, 15000],
  seatTime: 10 * 60 * 1000,
});

// The seat this page plays from, and what it needs to claim it again: the
// keys of the game it has (their count and digest) and its keys the host
// may not have taken (the last 32 sent).
const seat = { code: '', number: 0, token: '', digest: 0xcbf29ce484222325n, numbered: 0,
               sent: [], lostAt: 0, timer: null, path: '/play', opening: null };
const keyWindow = 32;
// The longest a page tries to come back, whatever the host's welcome says.
const longestSeatTime = 24 * 60 * 60 * 1000;

// The digest the host keeps of its keys: 64-bit FNV-1a over each token and
// a line break.
function addToDigest(token) {
  const mask = (1n << 64n) - 1n;
  for (const byte of new TextEncoder().encode(token + '\n')) {
    seat.digest = ((seat.digest ^ BigInt(byte)) * 0x100000001b3n) & mask;
  }
}

function digestText() {
  return seat.digest.toString(16).padStart(16, '0');
}

function endHere(why) {
  if (join.state.ended !== null) return;
  join.state.ended = why;
  if (seat.timer !== null) clearTimeout(seat.timer);
  // The game leaves through its own Ctrl-X, after the keys it has.
  join.events.push('0:Ctrl-X');
  if (join.socket !== null) join.socket.close();
  join.tell('joinended', why);
  join.wake();
}

join.wake = function () {
  join.woken = true;
  host.wakeUp();
};

join.takeWoken = function () {
  const woken = join.woken;
  join.woken = false;
  return woken;
};

// The oldest stamped key not yet played, or null.
join.takeEvent = function () {
  return join.events.length === 0 ? null : join.events.shift();
};

// The game's WebSocket on the host that served the page at this location
// (at path, a table's on a table server): under TLS when the page came
// under TLS.
export function playAddress(location, path = '/play') {
  return (location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host + path;
}

// A table's code as the program has it: eight characters of an alphabet
// without look-alikes (no 0/O, 1/I/L), about 40 bits.
export const tableCodeAlphabet = '23456789ABCDEFGHJKMNPQRSTUVWXYZ';
export const tableCodeLength = 8;
// A new table's code is picked again this many times at most when taken:
// a code in use is one in 2^40.
const openingTries = 8;
// The close codes a table server refuses a page with: this and the status.
const refusedCloseBase = 4000;
const takenStatus = 409;

// A fresh code from the browser's random source; bytes at or past the
// largest multiple of the alphabet's size are drawn again, so that every
// character is equally likely.
export function makeTableCode(randomBytes = (bytes) => crypto.getRandomValues(bytes)) {
  const symbols = tableCodeAlphabet.length;
  const limit = Math.floor(256 / symbols) * symbols;
  let code = '';
  while (code.length < tableCodeLength) {
    for (const byte of randomBytes(new Uint8Array(tableCodeLength))) {
      if (byte < limit && code.length < tableCodeLength) code += tableCodeAlphabet[byte % symbols];
    }
  }
  return code;
}

// A code as typed (any case, with or without its dash and spaces) as the
// server's paths have it, or null when it is no table's code.
export function tableCode(typed) {
  const code = String(typed).toUpperCase().replace(/[\s-]/g, '');
  if (code.length !== tableCodeLength) return null;
  return [...code].every((c) => tableCodeAlphabet.includes(c)) ? code : null;
}

// A code as people read it: two groups of four.
export function shownTableCode(code) {
  return `${code.slice(0, 4)}-${code.slice(4)}`;
}

function welcomed() {
  return join.socket !== null && join.socket.readyState === WebSocket.OPEN && seat.welcomed;
}

function send(message) {
  if (welcomed()) join.socket.send(message);
}

// Opens the game's WebSocket on the host that served this page; on a
// table server, at the table's path, to watch when watching.
join.start = function (code, { path = '/play', watching = false } = {}) {
  if (join.socket !== null || join.state.joined) return;
  seat.code = code.trim();
  seat.path = path;
  join.state.watching = watching;
  connect();
};

// Opens a new table on the table server that served this page, for this
// many players, and takes its first seat.
join.openTable = function (players) {
  if (join.socket !== null || join.state.joined) return;
  seat.opening = { players, tries: 0 };
  openNextCode();
};

function openNextCode() {
  seat.opening.tries += 1;
  seat.code = makeTableCode();
  seat.path = `/t/${seat.code}/play?open=${seat.opening.players}`;
  join.state.watching = false;
  connect();
}

function connect() {
  const socket = new WebSocket(playAddress(window.location, seat.path));
  join.socket = socket;
  seat.welcomed = false;
  let history = null;
  let wanted = 0;
  // A watcher that comes back is sent the whole game again: the keys it
  // has come first, and are passed over.
  let passingOver = 0;
  socket.addEventListener('open', function () {
    if (seat.number === 0) socket.send('hello 1 ' + seat.code);
    else {
      socket.send(`back 1 ${seat.code} ${seat.number} ${seat.token} ${join.state.received} ` +
                  digestText());
    }
  });
  socket.addEventListener('message', function (message) {
    if (join.socket !== socket) return;
    const text = String(message.data);
    if (text.startsWith('welcome ')) {
      const words = text.split(' ');
      seat.welcomed = true;
      const kept = Number(words[6]);
      if (words.length === 7 && Number.isSafeInteger(kept) && kept >= 0) {
        join.seatTime = Math.min(kept, longestSeatTime);
      }
      if (join.state.watching && join.state.joined) {
        passingOver = join.state.received;
        join.state.away = false;
        join.tell('joinback', 'Back at the table: watching on.');
      } else if (seat.number === 0) {
        wanted = Number(words[1]);
        history = [];
        seat.number = Number(words[2] || 0);
        seat.token = words[3] || '';
        // A table opened is come back to as any other.
        seat.path = seat.path.split('?')[0];
        if (seat.opening !== null) {
          seat.opening = null;
          join.tell('tableopened', seat.code);
        }
      } else {
        // Back in the game: the keys the host has not taken go again.
        const next = Number(words[4]);
        seat.sent = seat.sent.filter((key) => key.number >= next);
        for (const key of seat.sent) socket.send(key.message);
        join.state.away = false;
        join.tell('joinback', 'Back in the game: every key typed here is played for everyone.');
      }
    } else if (text.startsWith('keys\n')) {
      for (const line of text.slice(5).split('\n')) {
        if (passingOver > 0) {
          passingOver -= 1;
          continue;
        }
        const token = line.startsWith('*') ? line.slice(1) : line;
        join.state.received += 1;
        addToDigest(token);
        if (history !== null && history.length < wanted) history.push(token);
        else join.events.push(token);
      }
      join.wake();
    } else if (text.startsWith('refused ')) {
      socket.close();
      join.socket = null;
      if (join.state.joined) {
        return endHere(`The host would not give this page its seat back: ${text.slice(8)}.`);
      }
      join.tell('joinrefused', text.slice(8));
      return;
    } else if (text === 'end') {
      endHere('The host\u2019s keys have run out: the game ends here.');
    } else if (text.startsWith('bye')) {
      endHere('The host has left the game.');
    }
    if (history !== null && history.length === wanted && !join.state.joined) {
      join.state.joined = true;
      join.active = true;
      host.requestNewRun({ name: 'the host', text: history.join('\n') });
    }
  });
  socket.addEventListener('close', function (event) {
    if (join.socket !== socket) return;
    join.socket = null;
    if (join.state.ended !== null) return;
    const refused = event.code >= refusedCloseBase && event.code < refusedCloseBase + 1000;
    if (join.state.joined && !refused) return tryAgain();
    if (refused && join.state.joined) {
      return endHere(`The server would not give this page its seat back: ${event.reason}`);
    }
    if (refused && seat.opening !== null && event.code === refusedCloseBase + takenStatus &&
        seat.opening.tries < openingTries) {
      return openNextCode();
    }
    seat.opening = null;
    if (refused) return join.tell('tablerefused', event.reason);
    join.tell('joinrefused', 'the host could not be reached');
  });
}

// The connection is lost: tried again with growing waits, while the host
// keeps the seat.
function tryAgain() {
  if (!join.state.away) {
    join.state.away = true;
    join.state.tries = 0;
    seat.lostAt = Date.now();
  }
  const waited = Date.now() - seat.lostAt;
  if (waited >= join.seatTime) {
    return endHere('The host did not come back in time: this page gives up.');
  }
  const waits = join.retryWaits;
  const wait = Math.min(waits[Math.min(join.state.tries, waits.length - 1)], join.seatTime - waited);
  join.state.tries += 1;
  join.tell('joinaway', `The connection to the host is lost: trying again in ` +
            `${Math.ceil(wait / 1000)} s (try ${join.state.tries}).`);
  seat.timer = setTimeout(function () {
    seat.timer = null;
    if (join.state.ended === null) connect();
  }, wait);
}

// While joined, the keys typed here are the host's to play: the page
// installs this before the game starts.
join.install = function () {
  window.addEventListener('keydown', takeTypedKey, true);
};
function takeTypedKey(event) {
  if (!join.active || join.state.ended !== null) return;
  const target = event.target;
  if (target instanceof HTMLElement && target !== host.canvas && target !== document.body) return;
  const name = keyName(event);
  if (name === null) return;
  event.preventDefault();
  event.stopImmediatePropagation();
  if (name === 'Ctrl-X' || name === 'Alt-O') return endHere('You have left the game.');
  // A watcher types nothing.
  if (join.state.watching) return;
  // Numbered, and kept until the host has surely taken it: a key typed
  // while the connection is lost goes once it is back.
  seat.numbered += 1;
  const message = `key ${seat.numbered} ${name}`;
  seat.sent.push({ number: seat.numbered, message });
  // No more than a window of keys is ever waiting for the host; while the
  // connection is lost, every key typed waits.
  if (welcomed() && seat.sent.length > keyWindow) seat.sent.shift();
  send(message);
  join.state.sent += 1;
}
