// Joining a hosted game from the page that the host serves at /join: the
// join code is typed into the page's form, the game so far is replayed
// unseen, and then the host's stamped keys are played as they come, while
// the keys typed here go to the host instead of the game. Ctrl-X and Alt-O
// leave this page alone. Included after web_host.js, in the same scope.
var TDJoin = (function () {
  'use strict';
  const join = {
    active: false,    // this page plays a hosted game
    events: [],       // stamped keys, as key-script tokens, for the game
    woken: false,
    socket: null,
    state: { joined: false, ended: null, sent: 0, received: 0 },
  };

  function endHere(why) {
    if (join.state.ended !== null) return;
    join.state.ended = why;
    // The game leaves through its own Ctrl-X, after the keys it has.
    join.events.push('0:Ctrl-X');
    if (join.socket !== null) join.socket.close();
    if (Module.onJoinEnded) Module.onJoinEnded(why);
    join.wake();
  }

  join.wake = function () {
    join.woken = true;
    TDHost.wakeUp();
  };

  join.takeWoken = function () {
    const woken = join.woken;
    join.woken = false;
    return woken;
  };

  join.takeEvent = function (buffer, size) {
    if (join.events.length === 0) return 0;
    return stringToUTF8(join.events.shift(), buffer, size);
  };

  // Opens the game's WebSocket on the host that served this page.
  join.start = function (code) {
    if (join.socket !== null) return;
    const socket = new WebSocket('ws://' + window.location.host + '/play');
    join.socket = socket;
    let history = null;
    let wanted = 0;
    socket.onopen = function () { socket.send('hello 1 ' + code.trim()); };
    socket.onmessage = function (message) {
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
        if (Module.onJoinRefused) Module.onJoinRefused(text.slice(8));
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
        TDHost.requestNewRun({ name: 'the host', text: history.join('\n') });
      }
    };
    socket.onclose = function () {
      if (join.state.joined) endHere('The connection to the host was lost.');
      else if (join.socket === socket) {
        join.socket = null;
        if (Module.onJoinRefused) Module.onJoinRefused('the host could not be reached');
      }
    };
  };

  // While joined, the keys typed here are the host's to play.
  window.addEventListener('keydown', function (event) {
    if (!join.active || join.state.ended !== null) return;
    const target = event.target;
    if (target instanceof HTMLElement && target !== Module.canvas && target !== document.body) return;
    const name = TDHost.keyName(event);
    if (name === null) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    if (name === 'Ctrl-X' || name === 'Alt-O') return endHere('You have left the game.');
    if (join.socket !== null && join.socket.readyState === WebSocket.OPEN) {
      join.socket.send('key ' + name);
      join.state.sent += 1;
    }
  }, true);

  Module.tdJoin = join;
  return join;
})();
