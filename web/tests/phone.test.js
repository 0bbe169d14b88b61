// The game on a phone: Chromium emulating a 412 x 915 touch screen held upright, and the same
// phone turned on its side (915 x 412). The canvas fills the upright screen; the paused texts,
// the game's panels and the page's buttons never lie over one another; a tap on the paused game
// only resumes it; the reduce-motion button keeps its setting; a hit on the captain buzzes.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert');
const harness = require('./harness');
const { pixels, at, state, sleep, query } = harness;

const upright = { width: 412, height: 915, isMobile: true, hasTouch: true, deviceScaleFactor: 1 };
const sideways = { width: 915, height: 412, isMobile: true, hasTouch: true, deviceScaleFactor: 1 };
// A raft at level 36: the enemy's guns hit the captain within seconds of the first tap, and an
// idle player loses within half a minute.
const losingLevel = save({ currentLevel: 36, currentShipInd: 0 });
// The ship at level 1: the built-in player wins it in a quarter of a minute.
const winningLevel = save({ currentLevel: 1, currentShipInd: 1 });

let browser;
let server;
const consoleErrors = [];

function save(fields) {
  return JSON.stringify(Object.assign({ currentLevel: 1, currentShipInd: 0, totalMoney: 0,
                                        maxHp: 10, swordCrewCount: 0, cannonCrewCount: 0,
                                        cannonCrewPos: [], shopClicked: true,
                                        noAdsEnabled: false, showRateUs: true }, fields));
}

// A phone's page, its first level laid out. `saveData` seeds the storage first; `extra` is added
// to the page's query.
async function openPhone(context, { saveData, extra = '', viewport = upright } = {}) {
  const page = await context.newPage();
  // A failed load is told by its response, with its address (the console's line has none); the
  // browser's own look for a favicon on the storage-seeding page is no fault of the page.
  page.on('console', (m) => {
    if (m.type() === 'error' && !m.text().startsWith('Failed to load resource')) {
      consoleErrors.push(m.text());
    }
  });
  page.on('response', (r) => {
    if (r.status() >= 400 && !r.url().endsWith('/favicon.ico')) {
      consoleErrors.push(r.status() + ' ' + r.url());
    }
  });
  page.on('pageerror', (e) => consoleErrors.push(String(e)));
  await page.emulate({ viewport, userAgent: await browser.userAgent() });
  // Every buzz the page asks for, kept for the test.
  await page.evaluateOnNewDocument(() => {
    window.buzzes = [];
    Object.defineProperty(navigator, 'vibrate', {
      configurable: true,
      value: (pattern) => { window.buzzes.push(pattern); return true; },
    });
  });
  if (saveData) {
    await harness.seedStorage(page, server.url,
                              [['/broadside/saveData', { mode: 33188, text: saveData }]]);
  }
  await page.goto(server.url + query + extra);
  await page.waitForFunction('window.broadside !== undefined', { timeout: 60000 });
  await page.evaluate(() => broadside.ready);
  await page.evaluate(() => broadside.fitted());
  // The game takes presses once the level is laid out, a fifth of a second after the start.
  await sleep(600);
  return page;
}

// A tap on the play area that starts the battle.
async function startBattle(page) {
  await page.touchscreen.tap(206, 600);
  await page.waitForFunction(() => JSON.parse(broadside.state()).startGame, { timeout: 5000 });
}

const overlaps = (a, b) => a[0] < b[0] + b[2] && b[0] < a[0] + a[2] &&
                           a[1] < b[1] + b[3] && b[1] < a[1] + a[3];
const contains = (a, b) => a[0] <= b[0] + 0.5 && a[1] <= b[1] + 0.5 &&
                           a[0] + a[2] >= b[0] + b[2] - 0.5 && a[1] + a[3] >= b[1] + b[3] - 0.5;

// What lies over what: the paused texts over any piece of the game's canvas, the page's buttons
// over any piece, and the game's texts and buttons over each other (a piece inside another, as a
// caption in its button, belongs to it).
async function collisions(page) {
  const layout = await page.evaluate(() => broadside.layout());
  const controls = await page.evaluate(() => Array.from(
      document.querySelectorAll('#controls button'), (b) => {
        const r = b.getBoundingClientRect();
        return { name: '#' + b.id, rect: [r.left, r.top, r.width, r.height] };
      }));
  const found = [];
  const pause = layout.pause ? [{ name: 'pause title', rect: layout.pause.titleRect },
                                { name: 'pause hint', rect: layout.pause.hintRect }] : [];
  for (const mine of pause.concat(controls)) {
    for (const p of layout.pieces) {
      if (overlaps(mine.rect, p.rect)) found.push(mine.name + ' over ' + p.name);
    }
  }
  const marks = layout.pieces.filter((p) => p.kind !== 'image');
  for (let i = 0; i < marks.length; i++) {
    for (let j = i + 1; j < marks.length; j++) {
      const a = marks[i], b = marks[j];
      if (overlaps(a.rect, b.rect) && !contains(a.rect, b.rect) && !contains(b.rect, a.rect)) {
        found.push(a.name + ' over ' + b.name);
      }
    }
  }
  return { layout, found };
}

// The paused picture on the phone, upright and then sideways: nothing over anything, the hint a
// touch screen's.
async function checkPausedBothWays(page, what) {
  for (const viewport of [upright, sideways]) {
    await page.setViewport(viewport);
    await page.evaluate(() => broadside.fitted());
    const { layout, found } = await collisions(page);
    const way = what + ' (' + viewport.width + 'x' + viewport.height + ')';
    assert.ok(layout.pause, way + ': the paused overlay is drawn');
    assert.strictEqual(layout.pause.hint, 'Tap to resume', way);
    assert.deepStrictEqual(found, [], way + ': nothing lies over anything');
    if (process.env.BROADSIDE_TEST_PICTURES) {
      await page.screenshot({ path: process.env.BROADSIDE_TEST_PICTURES + '/phone-' +
                              what.replace(/\W+/g, '-') + '-' + viewport.width + 'x' +
                              viewport.height + '.png' });
    }
  }
  await page.setViewport(upright);
}

async function tapPageButton(page, id) {
  await page.tap(id);
  await sleep(100);
}

before(async () => {
  ({ server, browser } = await harness.start());
});

after(async () => {
  await harness.stop({ server, browser });
  assert.deepStrictEqual(consoleErrors, [], 'no errors on the console');
});

test('upright, the play area fills the phone: no black bars, the canvas taller than 9:16', async () => {
  const context = await browser.createBrowserContext();
  const page = await openPhone(context);
  await sleep(800);
  const layout = await page.evaluate(() => broadside.layout());
  assert.deepStrictEqual(layout.area.map(Math.round), [0, 0, 412, 915]);
  assert.ok(layout.canvas[1] > 2390, `a canvas taller than 1920, got ${layout.canvas}`);
  const shot = await pixels(page);
  // Sky along the top row and sea along the bottom one, edge to edge.
  for (let x = 2; x < 412; x += 40) {
    const [sr, sg, sb] = at(shot, x, 2);
    assert.ok(sb > 100 && sr + sg + sb > 300, `sky at the top, (${x}, 2) is ${[sr, sg, sb]}`);
    const [wr, wg, wb] = at(shot, x, 912);
    assert.ok(wb > 60 && wb > wr, `sea at the bottom, (${x}, 912) is ${[wr, wg, wb]}`);
  }
  // The level and money panels stay at the top corners.
  const level = layout.pieces.find((p) => p.name === 'levelPanel').rect;
  const money = layout.pieces.find((p) => p.name === 'moneyPanel').rect;
  assert.ok(level[1] < 40 && money[1] < 40 && money[0] + money[2] > 380, JSON.stringify([level, money]));

  // A notch and a home bar (the safe area the browser reports, 44 and 30 CSS pixels here): the
  // panels move down out of the notch, the bar at the bottom is kept clear.
  await page.addStyleTag({ content: '#safe-area { padding: 44px 0 30px 0 !important; }' });
  await page.evaluate(() => broadside.fitted());
  const notched = await page.evaluate(() => broadside.layout());
  assert.ok(Math.abs(notched.insets[2] - 44 * 1080 / 412) < 0.5, `top inset ${notched.insets}`);
  assert.ok(Math.abs(notched.insets[3] - 30 * 1080 / 412) < 0.5, `bottom inset ${notched.insets}`);
  const lowered = notched.pieces.find((p) => p.name === 'levelPanel').rect;
  assert.ok(Math.abs(lowered[1] - (level[1] + 44)) < 0.5, `level panel at ${lowered}, was ${level}`);
  const controls = await page.evaluate(
      () => document.getElementById('controls').getBoundingClientRect().top);
  const moneyNow = notched.pieces.find((p) => p.name === 'moneyPanel').rect;
  assert.ok(controls >= moneyNow[1] + moneyNow[3], 'the buttons stay under the money panel');

  // Sideways the 9:16 play area stands between bars and the page's buttons sit in a bar.
  await page.setViewport(sideways);
  await page.evaluate(() => broadside.fitted());
  const wide = await page.evaluate(() => broadside.layout());
  assert.deepStrictEqual(wide.canvas, [1080, 1920]);
  const bar = await page.evaluate(() => document.getElementById('controls').getBoundingClientRect().left);
  assert.ok(bar >= wide.area[0] + wide.area[2], `the buttons at ${bar} are in the bar`);
  await context.close();
});

test('paused over the battle, upright and sideways: nothing lies over anything; a tap only resumes', async () => {
  const context = await browser.createBrowserContext();
  const page = await openPhone(context);
  await sleep(800);
  await tapPageButton(page, '#pause');
  assert.strictEqual(await page.evaluate(() => broadside.paused()), true);
  await page.evaluate(() => broadside.fitted());
  await checkPausedBothWays(page, 'paused over the battle');

  // The tap resumes and is the game's no further: no battle starts, nothing fires.
  await page.touchscreen.tap(206, 600);
  await page.waitForFunction(() => !broadside.paused(), { timeout: 5000 });
  await sleep(500);
  const after = await state(page);
  assert.strictEqual(after.startGame, false, 'the resuming tap started the battle');
  assert.strictEqual(after.cannon.isFired, false, 'the resuming tap fired');
  // Going on, the next tap is the game's.
  await startBattle(page);
  await context.close();
});

test('the reduce-motion button turns motion down and up, and the setting is kept', async () => {
  const context = await browser.createBrowserContext();
  const page = await openPhone(context);
  const settings = () => page.evaluate(() => {
    try {
      return JSON.parse(Module.FS.readFile('/broadside/settings.json', { encoding: 'utf8' }));
    } catch (e) {
      return null;
    }
  });
  assert.strictEqual(await page.evaluate(() => broadside.reduceMotion()), false);
  await tapPageButton(page, '#motion');
  assert.strictEqual(await page.evaluate(() => broadside.reduceMotion()), true);
  assert.strictEqual(await page.$eval('#motion', (b) => b.getAttribute('aria-pressed')), 'true');
  await page.waitForFunction(() => {
    try {
      return JSON.parse(Module.FS.readFile('/broadside/settings.json',
                                           { encoding: 'utf8' })).reduceMotion === true;
    } catch (e) {
      return false;
    }
  }, { timeout: 5000 });
  await page.evaluate(() => broadside.stored());
  // A new start reads it back.
  await page.reload();
  await page.waitForFunction('window.broadside !== undefined', { timeout: 60000 });
  await page.evaluate(() => broadside.ready);
  assert.strictEqual(await page.evaluate(() => broadside.reduceMotion()), true);
  await tapPageButton(page, '#motion');
  assert.strictEqual(await page.evaluate(() => broadside.reduceMotion()), false);
  await page.waitForFunction(() => !JSON.parse(Module.FS.readFile('/broadside/settings.json',
                                                                  { encoding: 'utf8' })).reduceMotion,
                             { timeout: 5000 });
  assert.strictEqual((await settings()).reduceMotion, false);
  await context.close();
});

test('a hit on the captain buzzes, not with motion turned down; paused over the lost battle nothing lies over anything', async () => {
  const context = await browser.createBrowserContext();
  const page = await openPhone(context, { saveData: losingLevel });
  assert.strictEqual((await state(page)).level, 36);
  await startBattle(page);
  await page.waitForFunction(() => JSON.parse(broadside.state()).remainingHp < 10,
                             { timeout: 30000, polling: 50 });
  await sleep(100);
  const buzzes = await page.evaluate(() => window.buzzes);
  const lost = 10 - (await state(page)).remainingHp;
  // A buzz a hit: at least one, never more than the hit points lost (a hit takes one or more).
  assert.ok(buzzes.length >= 1 && buzzes.length <= lost,
            `${buzzes.length} buzzes for ${lost} hit points lost`);
  for (const b of buzzes) assert.ok(b > 0 && b <= 200, `a short buzz, got ${b}`);

  await tapPageButton(page, '#motion');
  const hp = (await state(page)).remainingHp;
  const before = (await page.evaluate(() => window.buzzes)).length;
  await page.waitForFunction((hp) => JSON.parse(broadside.state()).remainingHp < hp,
                             { timeout: 30000, polling: 100 }, hp);
  await sleep(100);
  assert.strictEqual((await page.evaluate(() => window.buzzes)).length, before,
                     'no buzz with motion turned down');

  await page.waitForFunction(() => JSON.parse(broadside.state()).panels.includes('playContinue'),
                             { timeout: 40000, polling: 200 });
  await tapPageButton(page, '#pause');
  await page.evaluate(() => broadside.fitted());
  await checkPausedBothWays(page, 'paused over the lost battle');
  await context.close();
});

test('paused over the won battle, upright and sideways: nothing lies over anything', async () => {
  const context = await browser.createBrowserContext();
  const page = await openPhone(context, { saveData: winningLevel, extra: '&autoplay&skill=1' });
  // Paused in the frame after the panel shows, before the built-in player can press CONTINUE.
  await page.evaluate(() => new Promise((resolve, reject) => {
    const give = setTimeout(() => reject(new Error('no win within 90 s')), 90000);
    (function look() {
      if (JSON.parse(broadside.state()).panels.includes('playResult')) {
        broadside.setPaused(true);
        clearTimeout(give);
        resolve();
        return;
      }
      requestAnimationFrame(look);
    })();
  }));
  await page.evaluate(() => broadside.fitted());
  assert.ok((await state(page)).panels.includes('playResult'));
  await checkPausedBothWays(page, 'paused over the won battle');
  await context.close();
});
