// SPDX-License-Identifier: GPL-3.0-or-later
// A browser player joins a game that the native program hosts headless:
// the host serves the page at its own address, the player types the join
// code, catches up with the game so far, and plays on with the keyboard.
// Its canvas must show, pixel for pixel, the screens of the host's merged
// history replayed by the headless runner.
//
//   node join_test.mjs --site DIR --game PATH-TO-tickertape-duel
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { chromiumOrSkip, headlessScreenFiles, launchChromium, openPage, option, startLink } from './browser_support.mjs';
import { assertSamePicture, canvasPixels, decodePng } from './png_pixels.mjs';

const site = option('--site');
const game = option('--game');

const chromium = await chromiumOrSkip(site,
  ['index.html', 'tickertape-duel.js', 'tickertape-duel.wasm']);
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'td-join-test-'));
let browser;

// A self-signed certificate for this machine's own names, made by openssl,
// which the browser trusts as a certificate authority's (its key's hash), so
// that a page under TLS is as any other, its service worker and all.
function makeCertificate(dir) {
  const files = { certificate: path.join(dir, 'host.crt'), key: path.join(dir, 'host.key') };
  const made = spawnSync('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt',
                                     'ec_paramgen_curve:prime256v1', '-nodes', '-days', '2',
                                     '-subj', '/CN=localhost',
                                     '-addext', 'subjectAltName=DNS:localhost,IP:127.0.0.1',
                                     '-keyout', files.key, '-out', files.certificate]);
  if (made.status !== 0) return null;
  const der = spawnSync('sh', ['-c', `openssl x509 -in '${files.certificate}' -pubkey -noout | ` +
                               'openssl pkey -pubin -outform der'], { encoding: 'buffer' });
  files.keyHash = crypto.createHash('sha256').update(der.stdout).digest('base64');
  return files;
}
const certificate = makeCertificate(work);

before(async () => {
  browser = await launchChromium(chromium, certificate === null ? []
    : [`--ignore-certificate-errors-spki-list=${certificate.keyHash}`]);
});

after(async () => {
  if (browser) await browser.close();
  fs.rmSync(work, { recursive: true, force: true });
});

// A headless host on a free port; resolves once it shows its address and code.
async function startHost(name, keys, players, more = [], listen = '127.0.0.1:0') {
  const dir = path.join(work, name);
  fs.mkdirSync(dir);
  fs.writeFileSync(path.join(dir, 'host.keys'), keys);
  const files = { record: path.join(dir, 'host.record'), trace: path.join(dir, 'host.trace') };
  const child = spawn(game, ['--headless', '--host', listen, '--players', String(players),
                             '--keys', path.join(dir, 'host.keys'), '--record', files.record,
                             '--trace', files.trace, '--site', site, ...more],
                      { stdio: ['ignore', 'ignore', 'pipe'] });
  const said = [];
  const exited = new Promise((resolve) => child.on('exit', (status) => resolve(status)));
  const lines = readline.createInterface({ input: child.stderr });
  const shown = await new Promise((resolve, reject) => {
    lines.on('line', (line) => {
      said.push(line);
      // Behind a proxy: "hosting at URL (listening on ADDRESS), ...".
      const match =
        /hosting at (?:\S+ \(listening on )?(127\.0\.0\.[0-9]+:[0-9]+)\)?, join code ([A-Z0-9-]+)/
          .exec(line);
      if (match) resolve({ address: match[1], code: match[2] });
    });
    child.on('exit', () => reject(new Error(`the host ended: ${said.join('\n')}`)));
  });
  return { ...shown, ...files, dir, said, exited, child };
}

// The screens of the host's keys so far, replayed by the headless runner.
function replayedScreens(host, name) {
  const keys = path.join(host.dir, `${name}.keys`);
  fs.copyFileSync(host.record, keys);
  return headlessScreenFiles(game, ['--keys', keys], path.join(host.dir, `${name}.screens`));
}

async function openJoinPage(t, host, address = `http://${host.address}/`) {
  const page = await openPage(t, browser);
  await page.goto(address);
  assert.equal(new URL(page.url()).pathname, '/join', 'the host sends the browser to /join');
  return page;
}

// Waits until the page has had this many stamped keys and shows key wait n.
async function settleAt(page, keys, n) {
  await page.waitForFunction(([count, wait]) => {
    const host = window.td && td.host;
    return host && td.join.state.received === count && host.state.keyboard &&
      host.state.upToDate && host.state.wait === wait;
  }, [keys, n], { timeout: 60000 });
}

async function assertReplayedScreen(page, host, name) {
  const screens = replayedScreens(host, name);
  assertSamePicture(await canvasPixels(page), decodePng(screens[screens.length - 1]), name);
  return screens.length - 1;
}

test('a browser joins with the code, catches up and plays the same game', async (t) => {
  const host = await startHost('plays', '5:x 5:y 3:2', 1);
  const page = await openJoinPage(t, host);
  await page.fill('#join-code', host.code.toLowerCase().replace('-', ''));
  await page.click('#join button');
  await t.test('the game so far, replayed unseen', async () => {
    await settleAt(page, 3, 3);
    assert.equal(await assertReplayedScreen(page, host, 'caught-up'), 3);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
  });
  await t.test('keys typed in the browser are the host\'s to stamp', async () => {
    for (const key of ['A', 'n', 'n', 'Enter']) await page.keyboard.press(key);
    await settleAt(page, 7, 7);
    assert.equal(await assertReplayedScreen(page, host, 'typed'), 7);
    const keys = fs.readFileSync(host.record, 'utf8').trim().split('\n')
      .map((line) => line.slice(line.indexOf(':') + 1));
    assert.deepEqual(keys, ['x', 'y', '2', 'A', 'n', 'n', 'Enter']);
  });
  await t.test('Ctrl-X leaves the browser alone, and the host ends without players', async () => {
    await page.keyboard.press('Control+x');
    await page.waitForFunction(() => td.host.state.ended === 3, null, { timeout: 60000 });
    assert.equal(await page.textContent('#notice'), 'You have left the game.');
    assert.equal(await host.exited, 0, host.said.join('\n'));
    assert.match(host.said.join('\n'), /1 player joined; messages dropped: 0 malformed/);
  });
});

test('a wrong code is refused, and the host serves nothing but its page', async (t) => {
  const host = await startHost('refused', '5:x', 1);
  const page = await openJoinPage(t, host);
  await page.fill('#join-code', 'AAAA-AAAA');
  await page.click('#join button');
  await page.waitForFunction(() => document.getElementById('notice').textContent.startsWith('Not'),
                             null, { timeout: 60000 });
  assert.equal(await page.textContent('#notice'), 'Not joined: no game here takes that code.');
  const cases = [
    { path: '/index.html', status: 200 },
    { path: '/tickertape-duel.wasm', status: 200 },
    { path: '/play', status: 426 },
    { path: '/host.keys', status: 404 },
    { path: '/..%2fhost.keys', status: 404 },
    { path: '/%2e%2e/%2e%2e/etc/passwd', status: 404 },
    { path: '//etc/passwd', status: 404 },
  ];
  for (const c of cases) {
    const response = await fetch(`http://${host.address}${c.path}`, { redirect: 'manual' });
    assert.equal(response.status, c.status, c.path);
  }
  host.child.kill('SIGTERM');
  await host.exited;
});

// A browser joins through the page's own WebSocket, typed keys and all.
async function joinAndPlay(page, host, socketAddress) {
  await page.fill('#join-code', host.code);
  await page.click('#join button');
  await settleAt(page, 3, 3);
  assert.equal(await page.evaluate(() => td.join.socket.url), socketAddress);
  for (const key of ['A', 'n', 'n', 'Enter']) await page.keyboard.press(key);
  await settleAt(page, 7, 7);
  assert.equal(await assertReplayedScreen(page, host, 'typed'), 7);
  await page.keyboard.press('Control+x');
  await page.waitForFunction(() => td.host.state.ended === 3, null, { timeout: 60000 });
  assert.equal(await host.exited, 0, host.said.join('\n'));
}

test('a page loaded over https joins the host over wss', async (t) => {
  if (certificate === null) return t.skip('no openssl to make a certificate with');
  const host = await startHost('tls', '5:x 5:y 3:2', 1,
                               ['--tls-cert', certificate.certificate, '--tls-key', certificate.key]);
  const page = await openJoinPage(t, host, `https://${host.address}/`);
  await joinAndPlay(page, host, `wss://${host.address}/play`);
});

// nginx in front of the host as the README has it: TLS, the WebSocket passed
// on, the player's Host kept. Run as nobody when the test runs as root.
function nginxConfiguration(prefix, port, certificate, hostAddress) {
  const temp = ['client_body', 'proxy', 'fastcgi', 'uwsgi', 'scgi']
    .map((kind) => `  ${kind}_temp_path ${prefix}/${kind};`).join('\n');
  return `daemon off;
worker_processes 1;
pid ${prefix}/nginx.pid;
error_log ${prefix}/error.log;
events { worker_connections 64; }
http {
  access_log off;
${temp}
  map $http_upgrade $connection_upgrade { default upgrade; '' close; }
  server {
    listen 127.0.0.1:${port} ssl;
    ssl_certificate ${certificate.certificate};
    ssl_certificate_key ${certificate.key};
    location / {
      proxy_pass http://${hostAddress};
      proxy_http_version 1.1;
      proxy_set_header Upgrade $http_upgrade;
      proxy_set_header Connection $connection_upgrade;
      proxy_set_header Host $http_host;
      proxy_set_header X-Forwarded-For $remote_addr;
      proxy_read_timeout 1h;
    }
  }
}
`;
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

function accepts(port) {
  return new Promise((resolve) => {
    const socket = net.connect(port, '127.0.0.1');
    socket.on('connect', () => { socket.destroy(); resolve(true); });
    socket.on('error', () => resolve(false));
  });
}

test('a browser joins through nginx in front of the host', async (t) => {
  const nginx = ['/usr/sbin/nginx', '/usr/bin/nginx'].find((place) => fs.existsSync(place));
  if (!nginx) return t.skip('nginx is not installed (Debian: nginx-light)');
  if (certificate === null) return t.skip('no openssl to make a certificate with');
  const prefix = path.join(work, 'nginx');
  fs.mkdirSync(prefix);
  for (const [file, mode] of [[work, 0o711], [prefix, 0o777], [certificate.key, 0o644]]) {
    fs.chmodSync(file, mode);
  }
  const port = await freePort();
  const host = await startHost('proxied', '5:x 5:y 3:2', 1,
                               ['--public-url', `https://localhost:${port}`]);
  fs.writeFileSync(path.join(prefix, 'nginx.conf'),
                   nginxConfiguration(prefix, port, certificate, host.address));
  const asRoot = process.getuid() === 0;
  const command = asRoot ? 'setpriv' : nginx;
  const args = [...(asRoot ? ['--reuid=nobody', '--regid=nogroup', '--clear-groups', nginx] : []),
                '-p', prefix, '-c', path.join(prefix, 'nginx.conf'), '-e', path.join(prefix, 'error.log')];
  const proxy = spawn(command, args, { stdio: 'ignore' });
  const proxyEnded = new Promise((resolve) => proxy.on('exit', resolve));
  t.after(async () => {
    proxy.kill('SIGQUIT');
    await proxyEnded;
  });
  const until = Date.now() + 30000;
  while (!(await accepts(port)) && Date.now() < until) {
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  assert.ok(await accepts(port), 'nginx listens');
  const page = await openJoinPage(t, host, `https://localhost:${port}/`);
  await joinAndPlay(page, host, `wss://localhost:${port}/play`);
});

test('a browser whose connection is cut comes back by itself and plays on', async (t) => {
  const host = await startHost('cut', '5:x 5:y 3:2', 1, [], '127.0.0.2:0');
  const port = Number(host.address.split(':')[1]);
  const link = startLink(port);
  await link.listen();
  const page = await openJoinPage(t, { ...host, address: `127.0.0.1:${port}` });
  await page.fill('#join-code', host.code);
  await page.click('#join button');
  await settleAt(page, 3, 3);
  for (const key of ['A', 'n']) await page.keyboard.press(key);
  await settleAt(page, 5, 5);
  await link.cut();
  await page.waitForFunction(
    () => document.getElementById('notice').textContent.startsWith('The connection to the host is lost'),
    null, { timeout: 60000 });
  // Typed while the connection is lost: played once it is back, once each.
  for (const key of ['n', 'Enter']) await page.keyboard.press(key);
  await link.listen();
  await settleAt(page, 7, 7);
  assert.equal(await page.textContent('#notice'),
               'Back in the game: every key typed here is played for everyone.');
  assert.equal(await assertReplayedScreen(page, host, 'after-cut'), 7);
  const keys = fs.readFileSync(host.record, 'utf8').trim().split('\n')
    .map((line) => line.slice(line.indexOf(':') + 1));
  assert.deepEqual(keys, ['x', 'y', '2', 'A', 'n', 'n', 'Enter']);
  await page.keyboard.press('Control+x');
  assert.equal(await host.exited, 0, host.said.join('\n'));
  assert.match(host.said.join('\n'), /player 1 is back/);
  await link.cut();
});
