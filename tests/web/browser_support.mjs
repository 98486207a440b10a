// SPDX-License-Identifier: GPL-3.0-or-later
// What the tests that play the browser version in headless Chromium share:
// their command line, the skip when there is nothing to play, Debian's
// Chromium (`which chromium`, or CHROMIUM; none is downloaded), the
// site's Content-Security-Policy, the watch on a page's console and on the
// policy, and the page's game within reach of the tests.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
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

// A headless browser of Debian's Chromium, left quiet: no updates, no sync.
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
