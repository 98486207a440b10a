// SPDX-License-Identifier: GPL-3.0-or-later
// What the tests that play the browser version in headless Chromium share:
// their command line, the skip when there is nothing to play, Debian's
// Chromium (`which chromium`, or CHROMIUM; none is downloaded), the
// site's Content-Security-Policy and the site served with it, the watch on
// a page's console and on the policy, a page of its own with the page's
// game within reach of the tests and the wait for it to settle, and the
// headless runner's screens to hold the page to.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import path from 'node:path';

// The path that follows the option name on the test's command line.
export function option(name) {
  const at = process.argv.indexOf(name);
  if (at < 0 || at + 1 >= process.argv.length) throw new Error(`missing ${name}`);
  return path.resolve(process.argv[at + 1]);
}

// Playwright's Chromium, once the site holds these files. Without them or
// the test's own packages there is nothing to play: skipped, as ctest is
// told (77).
export async function chromiumOrSkip(site, files) {
  const missing = files.map((file) => path.join(site, file)).filter((file) => !fs.existsSync(file));
  let chromium;
  try {
    ({ chromium } = await import('playwright-core'));
  } catch {
    missing.push('playwright-core (npm ci in tests/web)');
  }
  if (missing.length > 0) {
    console.log(`skipped: missing ${missing.join(', ')}`);
    process.exit(77);
  }
  return chromium;
}

// A headless browser of Debian's Chromium, left quiet: no updates, no sync;
// more: further switches of Chromium's command line.
export function launchChromium(chromium, more = []) {
  return chromium.launch({
    executablePath: process.env.CHROMIUM ||
      execFileSync('which', ['chromium'], { encoding: 'utf8' }).trim(),
    headless: true,
    args: ['--disable-gpu', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', ...more],
  });
}

// The Content-Security-Policy that the site's servers send (one line).
export function sitePolicy(site) {
  const policy = fs.readFileSync(path.join(site, 'content-security-policy'), 'utf8').trim();
  assert.match(policy, /^default-src [^\n]+$/, 'the policy is one line');
  return policy;
}

// Records whatever a page's console reports as an error and every breach
// of its Content-Security-Policy (the securitypolicyviolation events of
// each document it opens); the function it returns fails with them.
export async function watchErrors(page) {
  const errors = [];
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(message.text());
  });
  page.on('pageerror', (error) => errors.push(error.message));
  await page.exposeFunction('tdPolicyBreached', (what) => errors.push(`policy breached: ${what}`));
  await page.addInitScript(() => {
    document.addEventListener('securitypolicyviolation', (event) => {
      window.tdPolicyBreached(`${event.effectiveDirective} refused ${event.blockedURI || 'inline code'}` +
                              ` (${event.sourceFile || 'the page'}:${event.lineNumber})`);
    });
  });
  return () => assert.deepEqual(errors, [], 'errors in the page console');
}

// Puts the page's host and joining side, as its modules export them, in
// reach of the tests' waits as window.td, once the page's modules have run
// (at every load of the page): td.host.state, td.join.state.
export async function reachGame(page) {
  await page.addInitScript(() => {
    if (!/^https?:$/.test(window.location.protocol)) return;
    const reach = () => Promise.all([import('/web_host.js'), import('/web_join.js')])
      .then(([{ host }, { join }]) => { window.td = { host, join }; });
    // After the page's own modules, which run before the document is loaded.
    if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', reach);
    else reach();
  });
}

const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css',
                '.wasm': 'application/wasm', '.png': 'image/png',
                '.webmanifest': 'application/manifest+json' };

// Serves the site on loopback as its servers do, every answer with the
// policy. serving, which the test may change as it goes: while offline it
// answers nothing at all; with a newVersion the site is a new build, its
// service worker of that version. Resolves once it listens, to its origin,
// the page's address (with a key script when given), and close.
export async function serveSite(site, policy, serving = {}) {
  const server = http.createServer((request, response) => {
    if (serving.offline) {
      request.socket.destroy();
      return;
    }
    const name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    const file = path.join(site, name === '/' ? 'index.html' : name);
    if (!file.startsWith(site + path.sep) || !fs.existsSync(file)) {
      response.writeHead(404, { 'Content-Security-Policy': policy }).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream',
                              'Content-Security-Policy': policy });
    if (name === '/service-worker.js' && serving.newVersion != null) {
      response.end(fs.readFileSync(file, 'utf8')
        .replace(/const version = '[^']*'/, `const version = '${serving.newVersion}'`));
      return;
    }
    fs.createReadStream(file).pipe(response);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;
  return {
    origin,
    addressOf: (keys) =>
      (keys === undefined ? `${origin}/` : `${origin}/?keys=${encodeURIComponent(keys)}`),
    close: () => server.close(),
  };
}

// A page in a browser context of its own (context options as Playwright
// takes them), its console free of errors by the test's end, closed after
// the test, and its game within reach (reachGame).
export async function openPage(t, browser, contextOptions = {}) {
  const context = await browser.newContext(contextOptions);
  const page = await context.newPage();
  t.after(await watchErrors(page));
  t.after(() => context.close());
  await reachGame(page);
  return page;
}

// Waits until the game takes its keys from the keyboard at a key wait with
// the canvas showing the page the game displays, at key wait n when given;
// the key wait it is at.
export async function settled(page, n) {
  await page.waitForFunction((wait) => {
    const host = window.td && td.host;
    return host && host.state.keyboard && host.state.upToDate && host.state.wait >= 0 &&
           (wait === null || host.state.wait === wait);
  }, n === undefined ? null : n, { timeout: 60000 });
  return page.evaluate(() => td.host.state.wait);
}

// Runs the native game headless with the arguments, its screens into the
// folder; the PNG files of its key waits in order (the last is the wait at
// which the keys ran out). what: the run, named when it fails.
export function headlessScreenFiles(game, args, screens, what = 'headless run') {
  const result = spawnSync(game, ['--headless', ...args, '--screens', screens], { encoding: 'utf8' });
  assert.equal(result.status, 0, `${what}: ${result.stderr}`);
  return fs.readdirSync(screens).filter((f) => f.endsWith('.png')).sort()
    .map((f) => path.join(screens, f));
}

// A link to a host (or a table server) that the test cuts: on 127.0.0.1 at
// the host's port, to the host on 127.0.0.2, so that the page names the
// host as it answers.
export function startLink(port) {
  const sockets = new Set();
  const server = net.createServer(function (client) {
    const target = net.connect(port, '127.0.0.2');
    for (const [from, to] of [[client, target], [target, client]]) {
      sockets.add(from);
      from.on('error', () => to.destroy());
      from.on('close', () => { sockets.delete(from); to.destroy(); });
      from.pipe(to);
    }
  });
  const listen = () => new Promise((resolve) => server.listen(port, '127.0.0.1', resolve));
  return {
    listen,
    // Closes every connection, and lets none in until listen again.
    cut: () => new Promise(function (resolve) {
      server.close(() => resolve());
      for (const socket of sockets) socket.destroy();
    }),
  };
}
