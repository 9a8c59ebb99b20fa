// The web build in a real browser: Debian's headless Chromium (software GL through SwiftShader)
// driven by puppeteer-core, as a phone (touch, 390x844 portrait), against a real gm-server on
// loopback. The page loads with a loading bar; a tap starts the level, holding accelerates (the
// speed label changes) and dragging steers (the car moves sideways); the GM handshake reaches the
// service (its log has the "initialize" line, through CORS for this page's origin); coins and level
// survive a reload (IndexedDB, written back when the page hides); the sound plays through Web
// Audio once the page was touched; in a wide window the page is a 9:16 column that the mouse plays;
// a GM service that never answers times out and the game plays on; no console error.
//
// Environment (set by CTest): GM_SERVER_BIN, GM_CONFIG (the sample config), WEB_DIR (build/web),
// CONSOLE_DIR (puppeteer-core in its node_modules), OUT_DIR (scratch files, web.png and the
// figures in web-figures.json); CHROMIUM to use another browser than the first chromium on PATH.
'use strict';

const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { createRequire } = require('node:module');

const env = (name) => {
  const v = process.env[name];
  if (!v) throw new Error(`${name} is not set`);
  return v;
};
const puppeteer = createRequire(path.join(env('CONSOLE_DIR'), 'package.json'))('puppeteer-core');
const DEADLINE = Date.now() + 200_000; // inside CTest's limit; every wait below is bounded as well
const children = [];

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter))
    for (const name of ['chromium', 'chromium-browser']) {
      const p = path.join(dir, name);
      if (fs.existsSync(p)) return p;
    }
  throw new Error('no chromium on PATH (scripts/setup installs it)');
}

// The build's files, as a static host serves them (wasm with its own type, for streaming compile).
// POSTs to /hang/... are held unanswered (a GM service that never answers) until release().
function serveStatic(dir) {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.data': 'application/octet-stream' };
  const held = [];
  const server = http.createServer((req, res) => {
    if (req.method === 'POST' && req.url.startsWith('/hang/')) { held.push(res); req.resume(); return; }
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname).replace(/^\/+/, '') || 'index.html';
    const file = path.join(dir, path.basename(name));
    if (!fs.existsSync(file)) { res.writeHead(404); res.end(); return; }
    res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream', 'Cache-Control': 'no-store' });
    fs.createReadStream(file).pipe(res);
  });
  server.held = () => held.length;
  server.release = () => { for (const res of held.splice(0)) { res.writeHead(200, { 'Content-Type': 'application/json' }); res.end('{"ServerReturnCode":0}'); } };
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

function startGmServer(config, db) {
  const child = spawn(env('GM_SERVER_BIN'), ['--config', config, '--db', db, '--port', '0', '--console-port', '0'],
    { stdio: ['ignore', 'pipe', 'pipe'] });
  children.push(child);
  let output = '';
  child.stdout.on('data', (d) => { output += d; });
  child.stderr.on('data', (d) => { output += d; });
  const url = new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('gm-server did not start:\n' + output)), 20_000);
    const check = () => {
      const m = output.match(/gm-server: listening on (http:\/\/127\.0\.0\.1:\d+)/);
      if (m) { clearTimeout(timer); resolve(m[1]); }
    };
    child.stdout.on('data', check);
    child.stderr.on('data', check);
    child.on('exit', (code) => reject(new Error(`gm-server exited with ${code}:\n${output}`)));
  });
  return { url, log: () => output };
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const left = () => Math.max(1000, DEADLINE - Date.now());

async function main() {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'gr-web-'));
  const outDir = env('OUT_DIR');
  const web = await serveStatic(env('WEB_DIR'));
  const origin = `http://127.0.0.1:${web.address().port}`;
  // The shipped config, with this page's origin listed as a deployment lists its web build's.
  const config = JSON.parse(fs.readFileSync(env('GM_CONFIG'), 'utf8'));
  assert.ok(Array.isArray(config.allowedOrigins) && config.allowedOrigins.includes('http://127.0.0.1:8080'),
    'the sample config lists the web build origin of scripts/run --web');
  config.allowedOrigins = [origin];
  fs.writeFileSync(path.join(work, 'config.json'), JSON.stringify(config));
  const gm = startGmServer(path.join(work, 'config.json'), path.join(work, 'gm.sqlite'));
  const gmUrl = await gm.url;

  const browser = await puppeteer.launch({
    executablePath: findChromium(),
    headless: true,
    userDataDir: fs.mkdtempSync(path.join(work, 'chromium-')),
    args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--disable-background-timer-throttling', '--disable-renderer-backgrounding',
      ...(process.getuid?.() === 0 ? ['--no-sandbox'] : [])],
  });
  const figures = {};
  try {
    const problems = [];
    const watch = (p) => {
      p.setDefaultTimeout(60_000);
      p.on('console', (m) => {
        if (process.env.GR_TEST_VERBOSE) console.log(`[page ${m.type()}] ${m.text()}`);
        if (m.type() === 'error') problems.push('console error: ' + m.text());
      });
      p.on('pageerror', (e) => problems.push('page error: ' + e.message));
      p.on('requestfailed', (r) => problems.push('request failed: ' + r.url() + ' ' + (r.failure()?.errorText || '')));
      return p;
    };
    let page = watch(await browser.newPage()); // the page the helpers below read
    await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 1, isMobile: true, hasTouch: true });

    const state = async () => JSON.parse(await page.evaluate(() => Module.UTF8ToString(Module._gr_test_state())));
    const waitState = async (what, test, ms = 30_000) => {
      const until = Date.now() + Math.min(ms, left());
      let s;
      while (Date.now() < until) {
        s = await state();
        if (test(s)) return s;
        await sleep(100);
      }
      throw new Error(`${what}: not reached; last state ${JSON.stringify(s)}`);
    };
    const load = async () => {
      await page.goto(`${origin}/index.html?gm-url=${encodeURIComponent(gmUrl)}&seed=7`, { timeout: left() });
      await page.waitForFunction(() => window.Module && Module.firstFrameMs > 0, { timeout: Math.min(90_000, left()) });
      return page.evaluate(() => Module.firstFrameMs);
    };

    // The page: phone-shaped, no zoom, the loading bar shown until the first frame.
    figures.firstFrameMs = Math.round(await load());
    const layout = await page.evaluate(() => {
      const c = document.getElementById('canvas').getBoundingClientRect();
      return { canvasW: c.width, canvasH: c.height, pixelsW: document.getElementById('canvas').width,
        pixelsH: document.getElementById('canvas').height, scrollH: document.documentElement.scrollHeight,
        loadingShown: getComputedStyle(document.getElementById('loading')).display !== 'none',
        touchAction: getComputedStyle(document.getElementById('canvas')).touchAction,
        viewport: document.querySelector('meta[name=viewport]').content };
    });
    assert.ok(layout.canvasH > layout.canvasW, 'portrait canvas ' + JSON.stringify(layout));
    assert.ok(layout.scrollH <= 844, 'nothing to scroll ' + JSON.stringify(layout));
    assert.equal(layout.loadingShown, false, 'the loading bar goes at the first frame');
    assert.equal(layout.touchAction, 'none');
    assert.match(layout.viewport, /user-scalable=no/);
    assert.equal(layout.pixelsW, Math.round(layout.canvasW), 'canvas pixels follow its CSS size (pixel ratio 1)');

    // The GM handshake reaches the service through CORS; the level waits for it.
    await waitState('GM client initialised', (s) => s.gmInitialized === true);
    for (const until = Date.now() + 10_000; !/gm-server: initialize game=1001 result=ok code=0 http=200/.test(gm.log()) && Date.now() < until;)
      await sleep(100);
    assert.match(gm.log(), /gm-server: initialize game=1001 result=ok code=0 http=200/);
    const before = await waitState('stats loaded', (s) => typeof s.coins === 'number' && typeof s.level === 'number');

    // Written back as they change, before any hide: the stores' files are in IndexedDB already.
    const storedFiles = () => page.evaluate(() => new Promise((resolve) => {
      const open = indexedDB.open('/data');
      open.onerror = () => resolve([]);
      open.onsuccess = () => {
        const db = open.result;
        if (!db.objectStoreNames.contains('FILE_DATA')) { resolve([]); return; }
        const keys = db.transaction('FILE_DATA', 'readonly').objectStore('FILE_DATA').getAllKeys();
        keys.onsuccess = () => resolve(keys.result.map(String));
        keys.onerror = () => resolve([]);
      };
    }));
    let files = [];
    for (const until = Date.now() + 10_000; Date.now() < until; await sleep(200)) {
      files = await storedFiles();
      if (['prefs.sqlite', 'protected-prefs.sqlite', 'prefs.key'].every((f) => files.includes('/data/gaterunner/' + f))) break;
    }
    for (const f of ['prefs.sqlite', 'protected-prefs.sqlite', 'prefs.key'])
      assert.ok(files.includes('/data/gaterunner/' + f), `${f} in IndexedDB before the page ever hid: ${files}`);

    // A tap starts the level; holding accelerates; dragging steers.
    const box = await page.evaluate(() => {
      const r = document.getElementById('canvas').getBoundingClientRect();
      return { x: r.left, y: r.top, w: r.width, h: r.height };
    });
    const cx = box.x + box.w / 2, cy = box.y + box.h * 0.7;
    // The level takes the tap once its start hint shows (after the curtain opens): tap until the car sets off.
    let started = null;
    for (let i = 0; i < 20 && !started; ++i) {
      await page.touchscreen.tap(cx, cy);
      started = await waitState('the level started', (s) => s.carZ > 0, 1500).catch(() => null);
    }
    assert.ok(started, 'a tap starts the level');
    // The tap also let the page's audio start (browsers hold it until a gesture): the mixer is pulled.
    const audio = await page.waitForFunction(() => Module.grAudio && Module.grAudio.ctx.state === 'running' &&
      Module.grAudio.pulls > 2 && { rate: Module.grAudio.ctx.sampleRate, pulls: Module.grAudio.pulls }, { timeout: 10_000 });
    figures.audio = await audio.jsonValue();
    await page.touchscreen.touchStart(cx, cy);
    const t0 = Date.now(), f0 = (await state()).frames;
    const moving = await waitState('holding accelerates', (s) => s.speed > 0 && s.speedLabel !== started.speedLabel);
    assert.notEqual(moving.speedLabel, '', 'the speed label shows a figure');
    // Drag to the right in small steps, as a finger moves.
    for (let i = 1; i <= 10; ++i) {
      await page.touchscreen.touchMove(cx + i * box.w * 0.03, cy);
      await sleep(50);
    }
    const steered = await waitState('dragging steers', (s) => Math.abs(s.carX - moving.carX) > 0.2);
    // Back to the middle of the road and on: the first coins lie ahead.
    for (let i = 9; i >= 0; --i) {
      await page.touchscreen.touchMove(cx + i * box.w * 0.03, cy);
      await sleep(50);
    }
    const collected = await waitState('coins collected on the way', (s) => s.coins > before.coins, 40_000);
    const f1 = (await state()).frames;
    figures.frameMs = Math.round(((Date.now() - t0) / Math.max(1, f1 - f0)) * 10) / 10;
    await page.screenshot({ path: path.join(outDir, 'web.png') });
    await page.touchscreen.touchEnd();
    const driven = await state();
    assert.ok(driven.carZ > started.carZ, `the car moved along the track (${started.carZ} -> ${driven.carZ})`);
    figures.steer = { from: moving.carX, to: steered.carX };

    // The page hides (the player switches to another tab or app): the browser stops its frames, the
    // game pauses and saves, and the data folder is written back to IndexedDB; a reload then starts
    // from it.
    await page.evaluate(() => { window.grPersisted = null; Module.onPersisted = (err) => { window.grPersisted = err ? String(err) : 'ok'; }; });
    const other = await browser.newPage();
    await other.bringToFront();
    assert.equal(await page.evaluate(() => document.visibilityState), 'hidden');
    // Polled by a timer: a hidden page gets no animation frames, so the default polling (one check
    // per frame) would look only once, and miss a write-back that ends after that look.
    await page.waitForFunction(() => window.grPersisted !== null, { timeout: 20_000, polling: 200 });
    assert.equal(await page.evaluate(() => window.grPersisted), 'ok');
    const atHide = await state();
    assert.ok(atHide.coins >= collected.coins, `coins ${before.coins} -> ${collected.coins} -> ${atHide.coins}`);
    await page.bringToFront();
    await other.close();
    figures.reloadMs = Math.round(await load());
    const after = await waitState('stats after the reload', (s) => typeof s.coins === 'number');
    assert.equal(after.coins, atHide.coins, 'coins kept across the reload');
    assert.equal(after.level, atHide.level, 'level kept across the reload');

    // A desktop browser, a new player (a fresh profile): the page is a 9:16 column in the middle of
    // a wide window, and the mouse drives through the same pointer path as a finger.
    page = watch(await (await browser.createBrowserContext()).newPage());
    // A 3x screen: the canvas renders at twice its CSS size, not three times.
    await page.setViewport({ width: 1000, height: 700, deviceScaleFactor: 3 });
    await page.bringToFront();
    await load();
    const column = await page.evaluate(() => {
      const r = document.getElementById('canvas').getBoundingClientRect();
      return { x: r.left, y: r.top, w: r.width, h: r.height, pixelsW: document.getElementById('canvas').width };
    });
    assert.ok(column.x > 100 && Math.abs(column.w / column.h - 9 / 16) < 0.01, 'a centred 9:16 column ' + JSON.stringify(column));
    assert.equal(column.pixelsW, Math.round(column.w * 2), 'pixel ratio 3 is rendered at 2 ' + JSON.stringify(column));
    const mx = column.x + column.w / 2, my = column.y + column.h * 0.7;
    const parked = await state();
    await page.mouse.move(mx, my);
    // Pressing starts the level once it shows its start hint, and holding accelerates.
    let held = null;
    for (let i = 0; i < 20 && !held; ++i) {
      await page.mouse.down();
      held = await waitState('pressing starts and accelerates', (s) => s.carZ > (parked.carZ ?? 0) && s.speed > 0, 1500).catch(() => null);
      if (!held) await page.mouse.up();
    }
    assert.ok(held, 'pressing the mouse button starts the level and accelerates');
    for (let i = 1; i <= 10; ++i) {
      await page.mouse.move(mx - i * column.w * 0.03, my);
      await sleep(50);
    }
    await waitState('dragging the mouse steers', (s) => Math.abs(s.carX - held.carX) > 0.2);
    await page.mouse.up();

    // A GM service that never answers: the handshake times out on the engine's clock (5 s) and the
    // game plays on; the browser's request, left running, finishes later with nobody waiting.
    page = watch(await (await browser.createBrowserContext()).newPage());
    await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 1, isMobile: true, hasTouch: true });
    const timeouts = [];
    page.on('console', (m) => { if (/Request timeout/.test(m.text())) timeouts.push(m.text()); });
    await page.goto(`${origin}/index.html?gm-url=${encodeURIComponent(origin + '/hang')}&debug-log`, { timeout: left() });
    await page.waitForFunction(() => window.Module && Module.firstFrameMs > 0, { timeout: Math.min(90_000, left()) });
    for (const until = Date.now() + Math.min(20_000, left()); !timeouts.length && Date.now() < until;) await sleep(200);
    assert.ok(timeouts.length > 0, 'the unanswered handshake ends as a timeout');
    assert.ok(web.held() > 0, 'the request reached the silent service');
    const beforeRelease = await state();
    web.release();
    await waitState('frames go on after the late answers', (s) => s.frames > beforeRelease.frames + 20, 20_000);

    assert.deepEqual(problems, [], 'no console errors');
    fs.writeFileSync(path.join(outDir, 'web-figures.json'), JSON.stringify(figures, null, 2));
    console.log('web figures: ' + JSON.stringify(figures));
  } finally {
    await browser.close();
    web.close();
  }
}

main().then(() => {
  for (const c of children) c.kill('SIGTERM');
  process.exit(0);
}, (e) => {
  console.error(e.stack || String(e));
  for (const c of children) c.kill('SIGKILL');
  process.exit(1);
});
