// The browser build in the machine's headless Chromium (software WebGL 2 through SwiftShader),
// served from 127.0.0.1: node --test web/tests/ with BROADSIDE_SITE=build/web.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert');
const harness = require('./harness');
const { assertFirstLevelDrawn, pixels, at, serve, state, sleep, query } = harness;

const consoleErrors = [];
const failedRequests = [];
let browser;
let server;

async function openGame(context, url, viewport = { width: 540, height: 960 }) {
  const page = await context.newPage();
  page.on('console', (m) => { if (m.type() === 'error') consoleErrors.push(m.text()); });
  page.on('pageerror', (e) => consoleErrors.push(String(e)));
  // A failed load's console line does not say what failed; these say it beside the errors.
  page.on('requestfailed', (r) => failedRequests.push(
      r.url() + ' (' + (r.failure() ? r.failure().errorText : '?') + ')'));
  await page.setViewport(viewport);
  await page.goto(url);
  await page.waitForFunction('window.broadside !== undefined', { timeout: 60000 });
  await page.evaluate(() => broadside.ready);
  return page;
}

// One finger, as the browser's touch events (one protocol session holds the touch).
async function finger(page) {
  const cdp = await page.createCDPSession();
  return (type, x, y) => cdp.send('Input.dispatchTouchEvent',
                                  { type, touchPoints: type === 'touchEnd' ? [] : [{ x, y }] });
}

before(async () => {
  ({ server, browser } = await harness.start());
});

after(async () => {
  await harness.stop({ server, browser });
});

test('the page loads and draws level 1: sky above, sea below, the level label', async () => {
  const context = await browser.createBrowserContext();
  const page = await openGame(context, server.url + query);
  await sleep(1000);
  assert.strictEqual((await state(page)).level, 1);
  const shot = await pixels(page);
  const [pr, pg, pb] = at(shot, 30, 80);
  assert.ok(pr + pg + pb < 240, `the level label's dark panel, got ${[pr, pg, pb]}`);
  assertFirstLevelDrawn(shot);
  await context.close();
});

test('a touch drag aims the cannon, its release fires, the sound runs after it', async () => {
  const context = await browser.createBrowserContext();
  const page = await openGame(context, server.url + query);
  await sleep(1000);
  const before = (await state(page)).cannon;
  assert.strictEqual(before.isFired, false);
  const touch = await finger(page);
  await touch('touchStart', 270, 700);
  for (let i = 1; i <= 8; i++) {
    await touch('touchMove', 270 - i * 8, 700 - i * 10);
    await sleep(40);
  }
  await sleep(200);
  const aimed = (await state(page)).cannon;
  assert.ok(aimed.pitch !== before.pitch || aimed.yaw !== before.yaw, 'the drag moves the aim');
  assert.strictEqual(aimed.isFired, false, 'nothing fires while the finger is down');
  await touch('touchEnd');
  await page.waitForFunction(() => JSON.parse(broadside.state()).cannon.isFired, { timeout: 5000 });
  await page.waitForFunction(() => broadside.audioState() === 'running', { timeout: 5000 });
  await context.close();
});

test('a hidden tab stops game time; showing it again goes on from there', async () => {
  const context = await browser.createBrowserContext();
  const page = await openGame(context, server.url + query);
  await sleep(500);
  const other = await context.newPage();
  await other.bringToFront();
  await page.waitForFunction(() => document.visibilityState === 'hidden');
  const hidden = (await state(page)).gameTime;
  await sleep(1500);
  assert.strictEqual((await state(page)).gameTime, hidden, 'no game time while hidden');
  await page.bringToFront();
  await page.waitForFunction(() => document.visibilityState === 'visible');
  await sleep(500);
  const shown = (await state(page)).gameTime;
  assert.ok(shown > hidden && shown < hidden + 1.0,
            `time goes on from where it stopped, not by the hidden time: ${hidden} -> ${shown}`);
  await context.close();
});

test('the pause and mute buttons act once a click and show their state', async () => {
  const context = await browser.createBrowserContext();
  const page = await openGame(context, server.url + query);
  await page.click('#pause');
  assert.strictEqual(await page.evaluate(() => broadside.paused()), true);
  const t = (await state(page)).gameTime;
  await sleep(500);
  assert.strictEqual((await state(page)).gameTime, t, 'paused: no game time');
  assert.strictEqual(await page.$eval('#pause', (b) => b.getAttribute('aria-pressed')), 'true');
  await page.click('#pause');
  assert.strictEqual(await page.evaluate(() => broadside.paused()), false);
  await page.click('#mute');
  assert.strictEqual(await page.evaluate(() => broadside.muted()), true);
  await page.keyboard.press('m');  // the key still works beside the button
  await sleep(200);
  assert.strictEqual(await page.evaluate(() => broadside.muted()), false);
  await context.close();
});

test('a resize to landscape keeps the 9:16 play area, letter-boxed', async () => {
  const context = await browser.createBrowserContext();
  const page = await openGame(context, server.url + query);
  await page.setViewport({ width: 960, height: 540 });
  await sleep(800);
  const shot = await pixels(page);
  const playWidth = Math.round(540 * 9 / 16);  // 304
  const left = Math.floor((960 - playWidth) / 2);
  assert.deepStrictEqual(at(shot, left - 20, 270), [0, 0, 0], 'the bar left of the play area');
  assert.deepStrictEqual(at(shot, left + playWidth + 20, 270), [0, 0, 0], 'and right of it');
  const [r, g, b] = at(shot, 480, 300);
  assert.ok(b > r && r + g + b > 150, `the game in the middle, got ${[r, g, b]}`);
  await context.close();
});

test('progress survives a reload (IndexedDB)', async () => {
  const context = await browser.createBrowserContext();
  // The built-in player wins level 1; the game saves level 2 and the money won.
  const page = await openGame(context, server.url + query + '&autoplay');
  await page.waitForFunction(() => JSON.parse(broadside.state()).level >= 2,
                             { timeout: 120000, polling: 500 });
  const won = await state(page);
  await page.evaluate(() => broadside.stored());
  await page.goto(server.url + query);
  await page.waitForFunction('window.broadside !== undefined');
  await page.evaluate(() => broadside.ready);
  const back = await state(page);
  assert.strictEqual(back.level, won.level);
  assert.strictEqual(back.totalMoney, won.totalMoney);
  assert.ok(back.totalMoney > 0);
  await context.close();
});

test('after one visit the game starts with the network gone', async () => {
  const own = await serve();  // stopped below: nothing can come from it any more
  const context = await browser.createBrowserContext();
  const page = await openGame(context, own.url + query);
  await page.evaluate(async () => {
    const reg = await navigator.serviceWorker.ready;
    return reg.active.state;
  });
  // The first visit is over once the browser has fetched everything it asked for (the manifest
  // and its icon come late on a busy machine); only then is the network taken away.
  await page.waitForNetworkIdle({ idleTime: 500, timeout: 60000 });
  own.child.kill();
  await page.setOfflineMode(true);
  await page.reload();
  await page.waitForFunction('window.broadside !== undefined', { timeout: 60000 });
  await page.evaluate(() => broadside.ready);
  assert.strictEqual((await state(page)).level, 1);
  await context.close();
});

test('the console holds no error', () => {
  assert.deepStrictEqual(consoleErrors, [], 'failed requests: ' + failedRequests.join(', '));
});
