// The console in a real browser: headless Chromium driven by puppeteer-core, against a real
// gm-server filled by three real autoplay installs of the game.
//
// Environment (set by CTest): GM_SERVER_BIN, GATERUNNER_BIN, GM_CONFIG, CONSOLE_DIR (for
// node_modules), OUT_DIR (scratch files and the overview screenshot console.png); CHROMIUM to use
// another browser than the first chromium on PATH.
'use strict';

const assert = require('node:assert/strict');
const { spawn, execFileSync } = require('node:child_process');
const crypto = require('node:crypto');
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
const consoleRequire = createRequire(path.join(env('CONSOLE_DIR'), 'package.json'));
const puppeteer = consoleRequire('puppeteer-core');

const GAME_ID = 1001;
const DEADLINE = Date.now() + 170_000;   // inside CTest's limit; every wait below is bounded too
const children = [];

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const p = path.join(dir, name);
      if (fs.existsSync(p)) return p;
    }
  }
  throw new Error('no chromium on PATH (scripts/setup installs it)');
}

// Starts a program and resolves with the first match of `pattern` in its output.
function startServer(bin, args, extraEnv, patterns) {
  const child = spawn(bin, args, { env: { ...process.env, ...extraEnv }, stdio: ['ignore', 'pipe', 'pipe'] });
  children.push(child);
  let output = '';
  child.stdout.on('data', (d) => { output += d; });
  child.stderr.on('data', (d) => { output += d; });
  const found = new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('gm-server did not start:\n' + output)), 20_000);
    const check = () => {
      const m = patterns.map((p) => output.match(p));
      if (m.every(Boolean)) { clearTimeout(timer); resolve(m.map((x) => x[1])); }
    };
    child.stdout.on('data', check);
    child.stderr.on('data', check);
    child.on('exit', (code) => reject(new Error(`gm-server exited with ${code}:\n${output}`)));
  });
  return { child, found, output: () => output };
}

// Each play is 150 s of game time at a fixed step; under the sanitizers on a machine busy with the
// rest of the suite that can take minutes of wall time.
function run(bin, args, timeoutMs = 240_000) {
  return new Promise((resolve, reject) => {
    const child = spawn(bin, args, { stdio: ['ignore', 'pipe', 'pipe'] });
    children.push(child);
    let out = '', err = '';
    child.stdout.on('data', (d) => { out += d; });
    child.stderr.on('data', (d) => { err += d; });
    const timer = setTimeout(() => { child.kill('SIGKILL'); reject(new Error(`${bin} ${args.join(' ')} timed out`)); }, timeoutMs);
    child.on('exit', (code) => {
      clearTimeout(timer);
      if (code === 0) resolve(out);
      else reject(new Error(`${path.basename(bin)} ${args.join(' ')} exited with ${code}\n${err}`));
    });
  });
}

function request(url, method = 'GET', body = '') {
  return new Promise((resolve, reject) => {
    const req = http.request(url, { method, headers: body ? { 'Content-Type': 'application/x-www-form-urlencoded' } : {} },
      (res) => { let data = ''; res.on('data', (d) => { data += d; }); res.on('end', () => resolve({ status: res.statusCode, body: data })); });
    req.on('error', reject);
    req.setTimeout(10_000, () => req.destroy(new Error('timeout ' + url)));
    req.end(body);
  });
}

function sql(db, query) {
  return execFileSync('sqlite3', ['-readonly', db, query], { encoding: 'utf8' }).trim();
}

async function main() {
  const out = env('OUT_DIR');
  fs.mkdirSync(out, { recursive: true });
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'console-browser-'));
  const db = path.join(work, 'gm.sqlite');
  const adminToken = crypto.randomBytes(18).toString('hex');
  const viewerToken = crypto.randomBytes(18).toString('hex');

  const server = startServer(env('GM_SERVER_BIN'),
    ['--config', env('GM_CONFIG'), '--db', db, '--port', '0', '--console-port', '0'],
    { GM_CONSOLE_ADMIN_TOKEN: adminToken, GM_CONSOLE_VIEWER_TOKEN: viewerToken },
    [/gm-server: listening on (http:\/\/127\.0\.0\.1:\d+)/, /console: listening on (http:\/\/127\.0\.0\.1:\d+)/]);
  const [gameUrl, consoleUrl] = await server.found;

  // Three installs play, each with its own device id and data directory.
  const play = (n, seconds) => run(env('GATERUNNER_BIN'), ['--headless', '--autoplay', '--fixed-dt', '0.0166',
    '--seconds', String(seconds), '--seed', String(n), '--device-id', `console-device-${n}`,
    '--data-dir', path.join(work, `install-${n}`), '--gm-url', gameUrl]);
  await Promise.all([1, 2, 3].map((n) => play(n, 150)));

  // Nothing of the console on the game's port, nothing of the game on the console's.
  for (const p of ['/', '/login', '/api/session', '/app.js', `/api/overview?gameId=${GAME_ID}`])
    assert.equal((await request(gameUrl + p)).status, 404, 'game port serves ' + p);
  assert.equal((await request(gameUrl + '/login', 'POST', 'token=' + adminToken)).status, 404);
  assert.equal((await request(consoleUrl + '/initialize', 'POST', `gameId=${GAME_ID}`)).status, 404);

  const browser = await puppeteer.launch({
    executablePath: findChromium(),
    headless: true,
    userDataDir: fs.mkdtempSync(path.join(work, 'chromium-')),
    args: ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', ...(process.getuid?.() === 0 ? ['--no-sandbox'] : [])],
  });
  try {
    const page = await browser.newPage();
    page.setDefaultTimeout(20_000);
    await page.setViewport({ width: 1280, height: 900 });
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    page.on('dialog', (d) => d.accept());
    const ready = (name) => page.waitForSelector(`body[data-ready="${name}"]`);
    const go = async (name) => {
      await page.evaluate(() => { delete document.body.dataset.ready; });
      await page.click(`nav a[data-page="${name}"]`);
      await ready(name);
    };

    // Log in: a wrong token is refused, the admin token opens the overview.
    await page.goto(consoleUrl + '/');
    await ready('login');
    await page.type('#login-token', 'not-the-token');
    await page.click('#login-form button');
    await ready('login-failed');
    assert.match(await page.$eval('#login-message', (e) => e.textContent), /wrong token/);
    assert.equal(await page.$eval('#app', (e) => e.hidden), true);
    await page.evaluate(() => { delete document.body.dataset.ready; document.querySelector('#login-token').value = ''; });
    await page.type('#login-token', adminToken);
    await page.click('#login-form button');
    await ready('overview');
    assert.equal(await page.$eval('#login', (e) => getComputedStyle(e).display), 'none');
    const cookies = await page.cookies();
    const session = cookies.find((c) => c.name === 'gm_console');
    assert.ok(session && session.httpOnly && session.sameSite === 'Strict', JSON.stringify(cookies));
    assert.equal(await page.evaluate(() => document.cookie), '', 'the session cookie is hidden from scripts');

    // Overview: three installs, a chart per figure.
    assert.equal(await page.$eval('#kpi-installs', (e) => e.textContent), '3');
    const charts = await page.$$eval('#page-overview canvas', (cs) => cs.map((c) => c.id));
    assert.deepEqual(charts, ['chart-installs', 'chart-dau', 'chart-sessions', 'chart-length', 'chart-impressions', 'chart-payments']);
    const installBars = await page.evaluate(() => Chart.getChart('chart-installs').data.datasets[0].data);
    assert.equal(installBars.reduce((a, b) => a + b, 0), 3);
    assert.ok(Number((await page.$eval('#kpi-sessions', (e) => e.textContent)).replace(/,/g, '')) >= 3);
    await page.screenshot({ path: path.join(out, 'console.png') });

    // Levels: a funnel bar for every level played, as many players as the records say.
    await go('levels');
    const funnel = await page.evaluate(() => {
      const c = Chart.getChart('chart-funnel');
      return { labels: c.data.labels, data: c.data.datasets[0].data };
    });
    const played = sql(db, `SELECT step_name, COUNT(DISTINCT player_id) FROM progress WHERE game_id = ${GAME_ID} GROUP BY step_name`)
      .split('\n').map((l) => l.split('|'));
    assert.ok(funnel.labels.includes('L001'), JSON.stringify(funnel));
    assert.equal(funnel.labels.length, played.length);
    for (const [step, players] of played) assert.equal(funnel.data[funnel.labels.indexOf(step)], Number(players), step);
    assert.equal(funnel.data[funnel.labels.indexOf('L001')], 3);

    // Settings: a changed remote setting reaches the next run of the game.
    await go('settings');
    const current = JSON.parse(await page.$eval('#set-settings', (e) => e.value));
    current.consoleBrowserTest = 42;
    await page.$eval('#set-settings', (e, v) => { e.value = v; }, JSON.stringify(current, null, 2));
    await page.$eval('#set-minClientVersion', (e) => { e.value = 'one'; });
    await page.click('#settings-save');
    await page.waitForFunction(() => document.querySelector('#settings-message').textContent !== '');
    assert.match(await page.$eval('#settings-message', (e) => e.textContent), /minClientVersion must be a number/);
    await page.$eval('#set-minClientVersion', (e) => { e.value = '1'; });
    await page.click('#settings-save');
    await page.waitForFunction(() => /Saved/.test(document.querySelector('#settings-message').textContent));
    await play(1, 5);
    const prefs = JSON.parse(await run(env('GATERUNNER_BIN'), ['--dump-prefs', '--data-dir', path.join(work, 'install-1')]));
    assert.equal(JSON.parse(prefs.settings).consoleBrowserTest, 42, JSON.stringify(prefs.settings));

    // Refused writes: no CSRF token, and the viewer role with its own token.
    const put = (csrf) => fetch(`/api/games/${1001}/settings`, {
      method: 'PUT', credentials: 'same-origin', body: JSON.stringify({ settings: { refused: true } }),
      headers: Object.assign({ 'Content-Type': 'application/json' }, csrf ? { 'X-CSRF-Token': csrf } : {}) }).then((r) => r.status);
    assert.equal(await page.evaluate(put, null), 403);
    const viewerContext = await browser.createBrowserContext();
    const viewerPage = await viewerContext.newPage();
    await viewerPage.goto(consoleUrl + '/');
    await viewerPage.waitForSelector('body[data-ready="login"]');
    await viewerPage.type('#login-token', viewerToken);
    await viewerPage.click('#login-form button');
    await viewerPage.waitForSelector('body[data-ready="overview"]');
    assert.equal(await viewerPage.$eval('#role', (e) => e.textContent), 'viewer');
    const viewerCsrf = await viewerPage.evaluate(() => fetch('/api/session').then((r) => r.json()).then((s) => s.csrf));
    assert.equal(await viewerPage.evaluate(put, viewerCsrf), 403);
    await viewerContext.close();
    assert.equal(sql(db, "SELECT COUNT(*) FROM console_game_settings WHERE body LIKE '%refused%'"), '0');

    // A player: found by device id, exported, deleted; rows gone, both in the audit log.
    await go('players');
    await page.type('#player-search', 'console-device-3');
    await page.click('#page-players form button');
    await page.waitForFunction(() => document.querySelectorAll('#player-results tbody tr').length === 1);
    const playerId = await page.$eval('#player-results tbody a', (a) => a.textContent);
    await page.evaluate(() => { delete document.body.dataset.ready; });
    await page.click('#player-results tbody a');
    await ready('players');
    const exported = await page.evaluate(async (id) => {
      const s = await fetch('/api/session').then((r) => r.json());
      return fetch(`/api/players/${id}/export?gameId=1001`, { method: 'POST', headers: { 'X-CSRF-Token': s.csrf } }).then((r) => r.json());
    }, playerId);
    assert.ok(exported.tables && exported.tables.players.length === 1 && exported.tables.progress.length > 0,
      JSON.stringify(exported).slice(0, 300));
    await page.click('#player-export');
    await page.waitForFunction(() => /Exported/.test(document.querySelector('#player-message').textContent));
    await page.click('#player-delete');
    await page.waitForFunction(() => /Deleted \d+ rows/.test(document.querySelector('#player-message').textContent));
    for (const table of ['players', 'devices', 'progress', 'session_entries', 'ab_assignments'])
      assert.equal(sql(db, `SELECT COUNT(*) FROM ${table} WHERE player_id = ${playerId}`), '0', table);
    assert.equal(sql(db, 'SELECT COUNT(*) FROM players'), '2');
    await go('audit');
    const audit = await page.$$eval('#page-audit tbody tr', (rows) => rows.map((r) => [...r.cells].map((c) => c.textContent)));
    const actions = audit.filter((r) => r[3] === `player ${playerId}`).map((r) => r[2]);
    assert.deepEqual(actions, ['delete', 'export', 'export']);
    assert.ok(audit.some((r) => r[2] === 'settings'));
    assert.ok(audit.every((r) => !r.join(' ').includes(adminToken)));

    assert.deepEqual(errors, [], 'no script errors on the pages');
  } finally {
    await browser.close();
  }
  const log = server.output();
  assert.ok(!log.includes(adminToken) && !log.includes(viewerToken), 'a token reached the log');
  fs.rmSync(work, { recursive: true, force: true });
}

const watchdog = setTimeout(() => { console.error('console browser test: out of time'); process.exit(1); }, DEADLINE - Date.now());
main().then(() => {
  console.log('console browser test: passed');
  process.exitCode = 0;
}, (e) => {
  console.error('console browser test FAILED:', e && e.stack || e);
  process.exitCode = 1;
}).finally(() => {
  clearTimeout(watchdog);
  for (const c of children) if (c.exitCode === null) c.kill('SIGTERM');
});
