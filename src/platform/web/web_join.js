// SPDX-License-Identifier: GPL-3.0-or-later
// Joining a hosted game from the page that the host serves at /join: the
// join code is typed into the page's form, the game so far is replayed
// unseen, and then the host's stamped keys are played as they come, while
// the keys typed here go to the host instead of the game. Ctrl-X and Alt-O
// leave this page alone. The page hands the joining side to the program as
// Module.tdJoin (its calls are in web_join.cpp) and listens to its events:
// joinrefused (the reason) and joinended (why, in words for the player).
import { GameEvents, host, keyName } from './web_host.js';

export const join = Object.assign(new GameEvents(), {
  active: false,    // this page plays a hosted game
  events: [],       // stamped keys, as key-script tokens, for the game
  woken: false,
  socket: null,
  state: { joined: false, ended: null, sent: 0, received: 0 },
});

function endHere(why) {
  if (join.state.ended !== null) return;
  join.state.ended = why;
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

// The game's WebSocket on the host that served the page at this location:
// under TLS when the page came under TLS.
export function playAddress(location) {
  return (location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host + '/play';
}

// Opens the game's WebSocket on the host that served this page.
join.start = function (code) {
  if (join.socket !== null) return;
  const socket = new WebSocket(playAddress(window.location));
  join.socket = socket;
  let history = null;
  let wanted = 0;
  socket.addEventListener('open', () => socket.send('hello 1 ' + code.trim()));
  socket.addEventListener('message', function (message) {
    const text = String(message.data);
    if (text.startsWith('welcome ')) {
      wanted = Number(text.slice(8));
      history = [];
    } else if (text.startsWith('keys\n')) {
      for (const line of text.slice(5).split('\n')) {
        const token = line.startsWith('*') ? line.slice(1) : line;
        join.state.received += 1;
        if (history !== null && history.length < wanted) history.push(token);
        else join.events.push(token);
      }
      join.wake();
    } else if (text.startsWith('refused ')) {
      join.tell('joinrefused', text.slice(8));
      socket.close();
      join.socket = null;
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
  socket.addEventListener('close', function () {
    if (join.state.joined) endHere('The connection to the host was lost.');
    else if (join.socket === socket) {
      join.socket = null;
      join.tell('joinrefused', 'the host could not be reached');
    }
  });
};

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
  if (join.socket !== null && join.socket.readyState === WebSocket.OPEN) {
    join.socket.send('key ' + name);
    join.state.sent += 1;
  }
}
