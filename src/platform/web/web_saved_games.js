// SPDX-License-Identifier: GPL-3.0-or-later
// What the list of saved games shows of each game besides when it was
// played: how far it got, what every player is worth, and its chart, as the
// desktop's --saves and --report have them, from the same code:
// tickertape-duel-saves.js, the browser build of the saves layer
// (saves/web_saved_games.cpp), loaded when first asked. Each game is named
// by the key script that brings it to where it was left.
const programFile = './tickertape-duel-saves.js';
let loading = null;

function program() {
  if (loading === null) {
    loading = import(programFile).then(({ default: start }) => start());
    loading.catch(() => { loading = null; });  // asked again, tried again
  }
  return loading;
}

// Calls a function of the program that takes texts and returns one.
function call(module, name, texts) {
  const pointers = texts.map(function (text) {
    const size = module.lengthBytesUTF8(text) + 1;
    const pointer = module._malloc(size);
    module.stringToUTF8(text, pointer, size);
    return pointer;
  });
  try {
    const answer = module[`_${name}`](...pointers);
    const text = module.UTF8ToString(answer);
    module._free(answer);
    return text;
  } finally {
    for (const pointer of pointers) module._free(pointer);
  }
}

// { number, rounds, players: [{ name, cents }] } of the script's last game;
// null when no game got as far as counting its players; { error } when
// the script is not one.
export async function figuresOf(script) {
  return JSON.parse(call(await program(), 'td_saved_game', [script]));
}

// The chart of the script's last game as SVG, with these titles; empty
// when there is none.
export async function chartOf(script, title, subtitle) {
  return call(await program(), 'td_saved_game_chart', [script, title, subtitle]);
}
