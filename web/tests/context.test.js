// The picture's WebGL context taken away and given back, as a phone does to a backgrounded page:
// WEBGL_lose_context on the game's own canvas, in the machine's headless Chromium (SwiftShader).
// node --test web/tests/ with BROADSIDE_SITE=build/web.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert');
const harness = require('./harness');
const { assertFirstLevelDrawn, pixels, at, state, sleep, query } = harness;

const consoleErrors = [];
let browser;
let server;

async function openGame(context) {
  const page = await context.newPage();
  page.on('console', (m) => { if (m.type() === 'error') consoleErrors.push(m.text()); });
  page.on('pageerror', (e) => consoleErrors.push(String(e)));
  await page.setViewport({ width: 540, height: 960 });
  await page.goto(server.url + query);
  await page.waitForFunction('window.broadside !== undefined', { timeout: 60000 });
  await page.evaluate(() => broadside.ready);
  return page;
}

// The canvas's own context's extension, kept on the page for the restore.
async function loseContext(page) {
  await page.evaluate(() => {
    const gl = document.getElementById('canvas').getContext('webgl2');
    window.loseForTest = gl.getExtension('WEBGL_lose_context');
    window.loseForTest.loseContext();
  });
}
async function restoreContext(page) {
  await page.evaluate(() => window.loseForTest.restoreContext());
}

async function notice(page) {
  return page.evaluate(() => {
    const m = document.getElementById('message');
    return getComputedStyle(m).display === 'none' ? '' : document.getElementById('why').textContent;
  });
}

before(async () => {
  ({ server, browser } = await harness.start());
});

after(async () => {
  await harness.stop({ server, browser });
});

test('a lost picture pauses the battle and says so; when it is back the battle goes on', async () => {
  const context = await browser.createBrowserContext();
  const page = await openGame(context);
  await sleep(1500);
  const playing = await state(page);
  assert.strictEqual(playing.level, 1);
  assert.strictEqual(await page.evaluate(() => broadside.paused()), false);

  await loseContext(page);
  await page.waitForFunction(() => broadside.paused(), { timeout: 5000 });
  assert.match(await notice(page), /picture was lost/i);
  const lost = await state(page);
  await sleep(600);
  assert.strictEqual((await state(page)).gameTime, lost.gameTime, 'no game time unseen');

  await restoreContext(page);
  await page.waitForFunction(() => !broadside.paused(), { timeout: 10000 });
  assert.strictEqual(await notice(page), '');
  await sleep(800);
  const back = await state(page);
  assert.strictEqual(back.level, playing.level);
  assert.strictEqual(back.levelInd, playing.levelInd);
  assert.ok(back.gameTime > lost.gameTime && lost.gameTime >= playing.gameTime,
            `the same battle goes on, not a new one: ${playing.gameTime} -> ${lost.gameTime} -> ` +
            `${back.gameTime}`);

  // The picture is drawn again: sky, sea, and the level label's yellow letters from the font.
  const shot = await pixels(page);
  assertFirstLevelDrawn(shot);
  await context.close();
});

test('a battle the player paused stays paused when the picture comes back', async () => {
  const context = await browser.createBrowserContext();
  const page = await openGame(context);
  await sleep(800);
  await page.click('#pause');
  assert.strictEqual(await page.evaluate(() => broadside.paused()), true);
  await loseContext(page);
  await page.waitForFunction(() => broadside.pictureLost(), { timeout: 5000 });
  await restoreContext(page);
  await page.waitForFunction(() => !broadside.pictureLost(), { timeout: 10000 });
  await sleep(500);
  assert.strictEqual(await notice(page), '');
  assert.strictEqual(await page.evaluate(() => broadside.paused()), true);
  assert.strictEqual(await page.$eval('#pause', (b) => b.getAttribute('aria-pressed')), 'true');
  // The still picture under "Paused": dimmed, but there.
  const shot = await pixels(page);
  const [r, g, b] = at(shot, 270, 190);
  assert.ok(b > r && r + g + b > 120, `the dimmed sky, got ${[r, g, b]}`);
  let white = 0;  // "Paused" in white letters across the middle
  for (let y = 380; y < 520; y += 2) {
    for (let x = 60; x < 480; x += 2) {
      const [pr, pg, pb] = at(shot, x, y);
      if (pr > 220 && pg > 220 && pb > 220) white++;
    }
  }
  assert.ok(white > 50, `the word "Paused", got ${white} white pixels`);
  await context.close();
});

test('the console holds no error after the picture was lost and restored', () => {
  assert.deepStrictEqual(consoleErrors, []);
});
