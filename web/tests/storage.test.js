// The page's storage in the machine's headless Chromium: one tab writes it, a failed write is the
// player's to see, a record that cannot be read is kept. node --test web/tests/ with
// BROADSIDE_SITE=build/web.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert');
const harness = require('./harness');
const { state, sleep, query } = harness;

let browser;
let server;

async function newPage(context, before) {
  const page = await context.newPage();
  await page.setViewport({ width: 540, height: 960 });
  if (before) await page.evaluateOnNewDocument(before);
  return page;
}

async function openGame(context, url, before) {
  const page = await newPage(context, before);
  await page.goto(url);
  await page.waitForFunction('window.broadside !== undefined', { timeout: 60000 });
  await page.evaluate(() => broadside.ready);
  return page;
}

async function winLevel1(page) {
  await page.waitForFunction(() => JSON.parse(broadside.state()).level >= 2,
                             { timeout: 120000, polling: 500 });
  await page.evaluate(() => broadside.stored());
}

// Everything the origin's storage holds for the game: key -> the record as plain data (its
// contents as text), or 'null'.
function records(page) {
  return page.evaluate(() => new Promise((resolve, reject) => {
    const open = indexedDB.open('/broadside');
    open.onerror = () => reject(open.error);
    open.onsuccess = () => {
      const db = open.result;
      const out = {};
      if (!db.objectStoreNames.contains('FILE_DATA')) {
        db.close();
        return resolve(out);
      }
      const tx = db.transaction('FILE_DATA');
      const cursor = tx.objectStore('FILE_DATA').openCursor();
      cursor.onsuccess = () => {
        const c = cursor.result;
        if (!c) return;
        const v = c.value;
        if (v === null || typeof v !== 'object') {
          out[c.key] = v === null ? 'null' : typeof v;
        } else {
          out[c.key] = {
            fields: Object.keys(v).sort().join(','),
            mode: v.mode,
            text: ArrayBuffer.isView(v.contents) ?
                new TextDecoder().decode(new Uint8Array(v.contents.buffer, v.contents.byteOffset,
                                                        v.contents.byteLength)) : null,
          };
        }
        c.continue();
      };
      tx.oncomplete = () => { db.close(); resolve(out); };
    };
  }));
}

// Writes records as an earlier page would have (harness.seedStorage).
function seed(page, entries) {
  return harness.seedStorage(page, server.url, entries);
}

// Hides the page behind a fresh one and shows it again: two visibility changes.
async function hideAndShow(context, page) {
  const other = await context.newPage();
  await other.bringToFront();
  await page.waitForFunction(() => document.visibilityState === 'hidden');
  await page.bringToFront();
  await page.waitForFunction(() => document.visibilityState === 'visible');
  await other.close();
}

async function elsewhereShown(page) {
  await page.waitForFunction(() => {
    const p = document.getElementById('elsewhere');
    return p && getComputedStyle(p).display !== 'none';
  }, { timeout: 60000 });
  return page.$eval('#elsewhere p', (p) => p.textContent);
}

const noLocks = () => {
  Object.defineProperty(Navigator.prototype, 'locks', { get: () => undefined });
};
const noLocksNorChannel = () => {
  Object.defineProperty(Navigator.prototype, 'locks', { get: () => undefined });
  window.BroadcastChannel = undefined;
};

before(async () => {
  ({ server, browser } = await harness.start());
});

after(async () => {
  await harness.stop({ server, browser });
});

for (const [how, without] of [['Web Locks', null], ['a BroadcastChannel', noLocks]]) {
  test(`a second tab says the game is open elsewhere; taking over stops the first (${how})`,
       async () => {
    const context = await browser.createBrowserContext();
    const first = await openGame(context, server.url + query, without);
    const second = await newPage(context, without);
    await second.goto(server.url + query);
    assert.match(await elsewhereShown(second), /open in another tab/);
    await sleep(1000);
    assert.strictEqual(await second.evaluate(() => broadside.state()), 'null',
                       'the second tab\'s game does not start by itself');
    await second.click('#elsewhere button');
    await second.evaluate(() => broadside.ready);
    assert.strictEqual((await state(second)).level, 1);
    assert.match(await elsewhereShown(first), /played in another tab/);
    assert.strictEqual(await first.evaluate(() => broadside.paused()), true, 'the first pauses');
    // The first tab's game writes on: none of it reaches the storage.
    await first.evaluate(async () => {
      Module.FS.writeFile('/broadside/saveData', '{"currentLevel":9}');
      Module.broadsideSync(true);
      await broadside.stored();
    });
    await sleep(300);
    assert.strictEqual((await records(second))['/broadside/saveData'], undefined);
    await context.close();
  });
}

test('a tab waiting on another starts by itself once that one closes', async () => {
  const context = await browser.createBrowserContext();
  const first = await openGame(context, server.url + query);
  const second = await newPage(context);
  await second.goto(server.url + query);
  await elsewhereShown(second);
  await first.close();
  await second.evaluate(() => broadside.ready);
  assert.strictEqual(await second.$eval('#elsewhere', (p) => getComputedStyle(p).display), 'none');
  assert.strictEqual((await state(second)).level, 1);
  await context.close();
});

test('a stale tab shown and hidden after another tab stored progress leaves that progress',
     async () => {
  const context = await browser.createBrowserContext();
  const stale = await openGame(context, server.url + query);
  const player = await newPage(context);
  await player.goto(server.url + query + '&autoplay');
  await elsewhereShown(player);
  await player.click('#elsewhere button');
  await player.evaluate(() => broadside.ready);
  await winLevel1(player);
  // Held still, so that what it stored stays what it stored.
  await player.evaluate(() => broadside.setPaused(true));
  await sleep(300);
  await player.evaluate(() => broadside.stored());
  const won = await records(player);
  for (const f of ['saveData', '.savestore-keys', 'analytics.jsonl'])
    assert.ok(won['/broadside/' + f], f + ' stored');
  await hideAndShow(context, stale);
  await hideAndShow(context, player);
  await sleep(500);
  assert.deepStrictEqual(await records(player), won);
  await context.close();
});

test('with no way to tell tabs apart, a stale tab still deletes nothing it did not delete',
     async () => {
  const context = await browser.createBrowserContext();
  const stale = await openGame(context, server.url + query, noLocksNorChannel);
  const player = await openGame(context, server.url + query + '&autoplay', noLocksNorChannel);
  await winLevel1(player);
  const won = await records(player);
  await stale.bringToFront();
  await stale.waitForFunction(() => document.visibilityState === 'visible');
  await player.bringToFront();
  await stale.waitForFunction(() => document.visibilityState === 'hidden');
  await stale.evaluate(() => broadside.stored());
  const after = await records(player);
  for (const f of ['saveData', '.savestore-keys'])
    assert.deepStrictEqual(after['/broadside/' + f], won['/broadside/' + f], f);
  assert.ok(after['/broadside/analytics.jsonl'], 'analytics.jsonl stays');
  await context.close();
});

test('a storage write that fails shows the notice until a later one goes through', async () => {
  const context = await browser.createBrowserContext();
  const page = await openGame(context, server.url + query + '&autoplay');
  assert.strictEqual(await page.evaluate(() => broadside.notice()), '');
  await page.evaluate(() => {
    window.realPut = IDBObjectStore.prototype.put;
    IDBObjectStore.prototype.put = function () {
      throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
    };
  });
  await winLevel1(page);
  await page.waitForFunction(() => broadside.notice() !== '', { timeout: 5000 });
  assert.strictEqual(await page.evaluate(() => broadside.notice()),
                     'Progress could not be saved: the browser\'s storage for this site is full');
  assert.strictEqual((await records(page))['/broadside/saveData'], undefined);
  // Still failing: showing the tab again tries again, and the notice stays.
  await hideAndShow(context, page);
  await sleep(300);
  assert.match(await page.evaluate(() => broadside.notice()), /could not be saved/);
  await page.evaluate(() => { IDBObjectStore.prototype.put = window.realPut; });
  await hideAndShow(context, page);
  await page.waitForFunction(() => broadside.notice() === '', { timeout: 5000 });
  const saved = (await records(page))['/broadside/saveData'];
  assert.ok(saved, 'the progress is stored once the storage takes it');
  assert.strictEqual(JSON.parse(saved.text).currentLevel, (await state(page)).level);
  await context.close();
});

const intact = '{"currentLevel":3,"currentShipInd":0,"totalMoney":500,"maxHp":10,' +
               '"swordCrewCount":0,"cannonCrewCount":0,"cannonCrewPos":[],"shopClicked":false,' +
               '"noAdsEnabled":false,"showRateUs":false}';
for (const [what, record] of [['with no mode', { text: intact }],
                              ['that is null', null],
                              ['with contents of no kind', { mode: 33152, raw: 42 }]]) {
  test(`a saved record ${what} is left where it is, and the player is told`, async () => {
    const context = await browser.createBrowserContext();
    const page = await newPage(context);
    // Beside it, a record in the layout earlier pages wrote, which still reads.
    await seed(page, [['/broadside/saveData', record],
                      ['/broadside/keep.txt', { mode: 33152, text: 'kept' }]]);
    const seeded = await records(page);
    for (let run = 0; run < 2; run++) {
      await page.goto(server.url + query);
      await page.waitForFunction('window.broadside !== undefined', { timeout: 60000 });
      await page.evaluate(() => broadside.ready);
      await page.waitForFunction(() => broadside.notice() !== '', { timeout: 5000 });
      const told = /^Saved progress could not be read \(the browser's record: .+\);\nit is left as it is/;
      assert.match(await page.evaluate(() => broadside.notice()), told);
      assert.strictEqual((await state(page)).level, 1);
      assert.strictEqual(await page.evaluate(() => Module.FS.readFile('/broadside/keep.txt',
                                                                      { encoding: 'utf8' })),
                         'kept');
      await hideAndShow(context, page);
      await page.evaluate(() => broadside.stored());
      await sleep(500);
      const now = await records(page);
      assert.deepStrictEqual(now['/broadside/saveData'], seeded['/broadside/saveData']);
      assert.deepStrictEqual(now['/broadside/keep.txt'], seeded['/broadside/keep.txt']);
    }
    await context.close();
  });
}

test('a record that reads but is not a save is set aside in the storage at once', async () => {
  const context = await browser.createBrowserContext();
  const page = await newPage(context);
  await seed(page, [['/broadside/saveData', { mode: 33152, text: 'garbage{' }]]);
  await page.goto(server.url + query);
  await page.waitForFunction('window.broadside !== undefined', { timeout: 60000 });
  await page.evaluate(() => broadside.ready);
  await page.waitForFunction(() => broadside.notice() !== '', { timeout: 5000 });
  assert.match(await page.evaluate(() => broadside.notice()), /kept as\nsaveData\.damaged/);
  await page.waitForFunction(() => broadside.stored().then(() => true));
  await sleep(500);
  const now = await records(page);
  assert.strictEqual(now['/broadside/saveData'], undefined, 'the damaged record is gone');
  assert.strictEqual(now['/broadside/saveData.damaged'].text, 'garbage{', 'and kept aside');
  await context.close();
});

test('after the first battle won the page asks to keep the storage, and says when refused',
     async () => {
  const context = await browser.createBrowserContext();
  const page = await openGame(context, server.url + query + '&autoplay', () => {
    window.asked = 0;
    StorageManager.prototype.persisted = async () => false;
    StorageManager.prototype.persist = async () => { window.asked++; return false; };
    StorageManager.prototype.estimate = async () => ({ quota: 40e6, usage: 39e6 });
  });
  await sleep(1000);
  assert.strictEqual(await page.evaluate(() => window.asked), 0, 'not before a battle is won');
  await winLevel1(page);
  await page.waitForFunction(() => getComputedStyle(document.getElementById('storage-note'))
                                       .display !== 'none', { timeout: 5000 });
  assert.match(await page.$eval('#storage-note', (n) => n.textContent), /did not agree to keep/);
  assert.strictEqual(await page.evaluate(() => window.asked), 1);
  await context.close();
});
