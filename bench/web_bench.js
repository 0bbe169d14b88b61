// Figures for the browser build in headless Chromium (software WebGL 2), not a test:
//   node bench/web_bench.js [build/web [SCALE]]   (after make web or make test-web)
// SCALE is the battle's --render-scale (auto, 1, 0.85, 0.7; the game's default when left out).
// Prints the bytes the first visit downloads before the first frame (as sent, gzip), the time to
// that frame, and frames a second at 540 x 960 in a level-62 battle the built-in player fights.
'use strict';
const path = require('node:path');
const { spawn } = require('node:child_process');
const puppeteer = require(path.join(__dirname, '..', 'web', 'node_modules', 'puppeteer-core'));

const site = path.resolve(process.argv[2] || 'build/web');
const scale = process.argv[3];
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function serve() {
  return new Promise((resolve, reject) => {
    const child = spawn(process.execPath, [path.join(__dirname, '..', 'web', 'serve.js'), site, '0'],
                        { stdio: ['ignore', 'pipe', 'inherit'] });
    child.stdout.on('data', (d) => {
      const m = /http:\/\/127\.0\.0\.1:(\d+)\//.exec(String(d));
      if (m) resolve({ child, url: m[0] });
    });
    child.on('exit', (code) => reject(new Error('server exited with ' + code)));
  });
}

let server;
(async () => {
  server = await serve();
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true,
    args: ['--use-gl=angle', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--no-sandbox'],
  });
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setViewport({ width: 540, height: 960 });
  const cdp = await page.createCDPSession();
  await cdp.send('Network.enable');
  await cdp.send('Network.setCacheDisabled', { cacheDisabled: true });
  let bytes = 0;
  let counting = true;
  cdp.on('Network.loadingFinished', (e) => { if (counting) bytes += e.encodedDataLength; });
  const started = Date.now();
  page.on('pageerror', (e) => console.error('page error:', String(e)));
  await page.goto(server.url + '?seed=1&now=2024-05-02T18:30:00');
  await page.waitForFunction('window.broadside !== undefined', { timeout: 60000 });
  await page.evaluate(() => broadside.ready);
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  const firstFrame = Date.now() - started;
  counting = false;
  console.log(`downloaded before the first frame: ${(bytes / 1024).toFixed(0)} KiB (as sent)`);
  console.log(`time to the first frame: ${firstFrame} ms`);

  // A player at level 62 on the ship with a full crew, the battle fought by the built-in player.
  await page.evaluate(async () => {
    Module.FS.writeFile('/broadside/saveData', JSON.stringify({
      currentLevel: 62, currentShipInd: 1, totalMoney: 5000, maxHp: 10, swordCrewCount: 6,
      cannonCrewCount: 3, cannonCrewPos: [{ x: -1.02, y: 2.48, z: 3.79 }, { x: -1.02, y: 2.48, z: -0.59 }],
      shopClicked: true, noAdsEnabled: false, showRateUs: false,
    }));
    Module.broadsideSync(true);
    await broadside.stored();
  });
  // The game says what it picks (--frame-stats) on the page's console.
  page.on('console', (m) => { if (/^(render scale|anti-aliasing):/.test(m.text())) console.log(m.text()); });
  await page.goto(server.url + '?seed=1&now=2024-05-02T18:30:00&autoplay&frame-stats' +
                  (scale ? '&render-scale=' + encodeURIComponent(scale) : ''));
  await page.waitForFunction('window.broadside !== undefined', { timeout: 60000 });
  await page.evaluate(() => broadside.ready);
  await sleep(4000);
  const level = JSON.parse(await page.evaluate(() => broadside.state())).level;
  const fps = await page.evaluate(() => new Promise((resolve) => {
    let frames = 0;
    const t0 = performance.now();
    function tick() {
      frames++;
      if (performance.now() - t0 < 8000) requestAnimationFrame(tick);
      else resolve(frames / ((performance.now() - t0) / 1000));
    }
    requestAnimationFrame(tick);
  }));
  console.log(`frames a second at 540 x 960, level ${level} battle: ${fps.toFixed(1)}`);
  await browser.close();
  server.child.kill();
})().catch((e) => {
  console.error(e);
  if (server) server.child.kill();
  process.exit(1);
});
