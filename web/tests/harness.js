// What every page test needs: the built site served from 127.0.0.1 by web/serve.js, the
// machine's headless Chromium (software WebGL 2 through SwiftShader), the game's state line and
// the page's pixels. Not a test file itself (node --test runs *.test.js).
'use strict';
const { spawn } = require('node:child_process');
const path = require('node:path');
const puppeteer = require('puppeteer-core');

const site = path.resolve(process.env.BROADSIDE_SITE || 'build/web');
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';
// A fixed seed and clock, so that a page plays the same battle every time.
const query = '?seed=3&now=2024-05-02T18:30:00';

// The site on a free port; resolves to { child, url } once the server says where it listens.
function serve() {
  return new Promise((resolve, reject) => {
    const child = spawn(process.execPath, [path.join(__dirname, '..', 'serve.js'), site, '0'],
                        { stdio: ['ignore', 'pipe', 'inherit'] });
    child.stdout.on('data', (d) => {
      const m = /http:\/\/127\.0\.0\.1:(\d+)\//.exec(String(d));
      if (m) resolve({ child, url: m[0] });
    });
    child.on('exit', (code) => reject(new Error('server exited with ' + code)));
  });
}

// Sound waits for a gesture, as on a phone, so that tests see what players see.
function launch() {
  return puppeteer.launch({
    executablePath: chromium,
    headless: true,
    args: ['--use-gl=angle', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
           '--no-sandbox', '--autoplay-policy=user-gesture-required'],
  });
}

// The server and the browser for one test file: call from its before() and after().
async function start() {
  const server = await serve();
  const browser = await launch();
  return { server, browser };
}
async function stop({ server, browser } = {}) {
  if (browser) await browser.close();
  if (server) server.child.kill();
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The game's headless state line, parsed.
async function state(page) {
  return JSON.parse(await page.evaluate(() => broadside.state()));
}

// A screenshot of the page as RGBA: { width, height, rgba }.
async function pixels(page) {
  const png = await page.screenshot({ encoding: 'base64' });
  return page.evaluate(async (data) => {
    const img = new Image();
    img.src = 'data:image/png;base64,' + data;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.width;
    c.height = img.height;
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    return { width: c.width, height: c.height, rgba: Array.from(g.getImageData(0, 0, c.width, c.height).data) };
  }, png);
}

// The pixel at (x, y) of such a screenshot, as [r, g, b].
function at(shot, x, y) {
  const i = (y * shot.width + x) * 4;
  return shot.rgba.slice(i, i + 3);
}

// The first level as a 540 x 960 page draws it: a pale sky at the top, blue sea below the
// horizon, and the level label's "LEVEL" in yellow.
function assertFirstLevelDrawn(shot) {
  const assert = require('node:assert');
  const [sr, sg, sb] = at(shot, 270, 190);
  assert.ok(sb > sr && sr + sg + sb > 450, `a pale sky at the top, got ${[sr, sg, sb]}`);
  const [wr, wg, wb] = at(shot, 40, 500);
  assert.ok(wb > wr + 60 && wb > wg, `blue sea below the horizon, got ${[wr, wg, wb]}`);
  let yellow = 0;
  for (let y = 40; y < 58; y++) {
    for (let x = 60; x < 130; x++) {
      const [r, g, b] = at(shot, x, y);
      if (r > 180 && g > 150 && b < 110) yellow++;
    }
  }
  assert.ok(yellow > 20, `yellow letters in the label, got ${yellow} pixels`);
}

// Writes records into the origin's storage as an earlier page would have (IndexedDB as
// emscripten's IDBFS laid it out), from a page of the site that does not run the game. Each entry
// is [key, value]: a value with mode/text/raw becomes a file record, anything else is stored as
// it is.
async function seedStorage(page, siteUrl, entries) {
  await page.goto(siteUrl + 'site.js');
  await page.evaluate((entries) => new Promise((resolve, reject) => {
    const open = indexedDB.open('/broadside', 21);
    open.onupgradeneeded = () => {
      open.result.createObjectStore('FILE_DATA').createIndex('timestamp', 'timestamp',
                                                             { unique: false });
    };
    open.onerror = () => reject(open.error);
    open.onsuccess = () => {
      const db = open.result;
      const tx = db.transaction('FILE_DATA', 'readwrite');
      for (const [key, v] of entries) {
        let value = v;
        if (v && typeof v === 'object') {
          value = { timestamp: new Date(2024, 4, 2) };
          if ('mode' in v) value.mode = v.mode;
          if ('text' in v) value.contents = new Int8Array(new TextEncoder().encode(v.text));
          if ('raw' in v) value.contents = v.raw;
        }
        tx.objectStore('FILE_DATA').put(value, key);
      }
      tx.oncomplete = () => { db.close(); resolve(); };
      tx.onerror = () => reject(tx.error);
    };
  }), entries);
}

module.exports = { assertFirstLevelDrawn, site, chromium, query, serve, launch, start, stop, sleep, state, pixels, at,
                   seedStorage };
