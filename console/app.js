// The console's pages: one script, no framework. Every value from the server is put into the page
// as text (textContent), never as markup.
'use strict';

const state = { session: null, charts: [], pending: [] };
const $ = (sel) => document.querySelector(sel);

function el(tag, attrs, ...children) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs || {})) {
    if (k === 'class') e.className = v;
    else if (k.startsWith('on')) e.addEventListener(k.slice(2), v);
    else if (v !== undefined && v !== null) e.setAttribute(k, v);
  }
  for (const c of children.flat()) {
    if (c === null || c === undefined) continue;
    e.append(c instanceof Node ? c : document.createTextNode(String(c)));
  }
  return e;
}

// Appends the children that are there (a page leaves out optional parts as null).
function put(parent, ...children) {
  parent.append(...children.flat().filter((c) => c !== null && c !== undefined));
}

function fmt(n, digits = 0) {
  if (n === null || n === undefined) return '–';
  return Number(n).toLocaleString('en-GB', { maximumFractionDigits: digits, minimumFractionDigits: digits });
}
function pct(r) { return r === null || r === undefined ? '–' : (100 * r).toFixed(1) + ' %'; }
function seconds(s) {
  if (!s) return '0 s';
  if (s < 90) return s.toFixed(0) + ' s';
  return (s / 60).toFixed(1) + ' min';
}
function when(ms) { return ms ? new Date(Number(ms)).toISOString().replace('T', ' ').slice(0, 19) : ''; }

async function api(method, path, body) {
  const headers = { 'Accept': 'application/json' };
  if (method !== 'GET' && state.session) headers['X-CSRF-Token'] = state.session.csrf;
  if (body !== undefined) headers['Content-Type'] = 'application/json';
  const res = await fetch(path, { method, headers, credentials: 'same-origin',
    body: body === undefined ? undefined : JSON.stringify(body) });
  let data = null;
  try { data = await res.json(); } catch (_) { data = null; }
  if (res.status === 401 && path !== '/login') { showLogin(); }
  if (!res.ok) throw Object.assign(new Error((data && data.error) || ('HTTP ' + res.status)), { status: res.status });
  return data;
}

function gameId() { return $('#game').value; }
function rangeQuery() {
  const q = new URLSearchParams({ gameId: gameId() });
  if ($('#from').value) q.set('from', $('#from').value);
  if ($('#to').value) q.set('to', $('#to').value);
  return q.toString();
}

// The range the server used (its defaults when the inputs are empty) is shown in the inputs.
function showRange(r) {
  if (!$('#from').value) $('#from').value = r.from;
  if (!$('#to').value) $('#to').value = r.to;
}

function clearCharts() { for (const c of state.charts) c.destroy(); state.charts = []; state.pending = []; }
function chart(id, type, labels, datasets, options = {}) {
  const canvas = el('canvas', { id });
  const box = el('div', { class: 'chart' }, canvas);
  const colors = ['#2364c7', '#e07b00', '#1b7f3b', '#8e44ad', '#b3261e', '#00838f'];
  datasets.forEach((d, i) => {
    d.backgroundColor = d.backgroundColor || colors[i % colors.length];
    d.borderColor = d.borderColor || colors[i % colors.length];
  });
  // Made once the page is in the document, so the chart measures its real box.
  state.pending.push(() => {
    state.charts.push(new Chart(canvas, {
      type, data: { labels, datasets },
      options: Object.assign({ animation: false, responsive: true, maintainAspectRatio: false,
        plugins: { legend: { display: datasets.length > 1 } },
        scales: { y: { beginAtZero: true } } }, options),
    }));
  });
  return box;
}
function card(title, ...content) { return el('div', { class: 'card' }, el('h3', {}, title), ...content); }
function kpi(id, name, value) {
  return el('div', { class: 'kpi' }, el('div', { class: 'value', id }, value), el('div', { class: 'name' }, name));
}
function table(headers, rows, numeric = []) {
  return el('table', {},
    el('thead', {}, el('tr', {}, headers.map((h, i) => el('th', { class: numeric.includes(i) ? 'num' : '' }, h)))),
    el('tbody', {}, rows.map((r) => el('tr', {}, r.map((c, i) =>
      el('td', { class: numeric.includes(i) ? 'num' : '' }, c))))));
}

// --- pages ---

const pages = {
  async overview(main) {
    const o = await api('GET', '/api/overview?' + rangeQuery());
    showRange(o);
    const impressions = o.adImpressions.reduce((a, f) => a + f.impressions, 0);
    const payments = o.payments.reduce((a, p) => a + p.count, 0);
    put(main, 
      el('h1', {}, 'Overview ', el('span', { class: 'muted' }, `${o.from} – ${o.to}`)),
      el('div', { class: 'kpis' },
        kpi('kpi-installs', 'Installs', fmt(o.installs.total)),
        kpi('kpi-dau', 'Daily active players (mean)', fmt(o.dailyActive.average, 1)),
        kpi('kpi-active', 'Active players', fmt(o.dailyActive.distinct)),
        kpi('kpi-sessions', 'Sessions', fmt(o.sessions.total)),
        kpi('kpi-median', 'Median session', seconds(o.sessionLength.medianSeconds)),
        kpi('kpi-mean', 'Mean session', seconds(o.sessionLength.meanSeconds)),
        kpi('kpi-impressions', 'Ad impressions', fmt(impressions)),
        kpi('kpi-payments', 'Payments', fmt(payments))),
      el('div', { class: 'charts' },
        card('Installs per day', chart('chart-installs', 'bar', o.days, [{ label: 'installs', data: o.installs.byDay }])),
        card('Daily active players', chart('chart-dau', 'line', o.days, [{ label: 'players', data: o.dailyActive.byDay }])),
        card('Sessions per day', chart('chart-sessions', 'bar', o.days, [{ label: 'sessions', data: o.sessions.byDay }])),
        card('Session length (seconds)', chart('chart-length', 'line', o.days, [
          { label: 'median', data: o.sessionLength.medianByDay },
          { label: 'mean', data: o.sessionLength.meanByDay }])),
        card('Ad impressions by format', chart('chart-impressions', 'bar', o.adImpressions.map((f) => f.format),
          [{ label: 'impressions', data: o.adImpressions.map((f) => f.impressions) }])),
        card('Payments by currency', chart('chart-payments', 'bar', o.payments.map((p) => p.currency), [
          { label: 'payments', data: o.payments.map((p) => p.count) },
          { label: 'amount', data: o.payments.map((p) => p.amount) }]))));
  },

  async levels(main) {
    const l = await api('GET', '/api/levels?' + rangeQuery());
    showRange(l);
    const names = l.levels.map((s) => s.step);
    put(main, el('h1', {}, 'Levels ', el('span', { class: 'muted' }, `${l.from} – ${l.to}`)),
      l.levels.length ? null : el('p', { class: 'muted' }, 'No progress records in this range.'),
      el('div', { class: 'grid2' },
        card('Funnel: players who reached each step', chart('chart-funnel', 'bar', names,
          [{ label: 'players', data: l.levels.map((s) => s.players) }])),
        card('Win rate and median duration', chart('chart-winrate', 'bar', names, [
          { label: 'win rate %', data: l.levels.map((s) => +(100 * s.winRate).toFixed(1)), yAxisID: 'y' },
          { label: 'median seconds', data: l.levels.map((s) => s.medianSeconds), yAxisID: 'y1', type: 'line' }],
        { scales: { y: { beginAtZero: true, max: 100 }, y1: { beginAtZero: true, position: 'right' } } }))),
      el('h2', {}, 'Per step'),
      table(['Step', 'Players', 'Attempts', 'Wins', 'Win rate', 'Median duration'],
        l.levels.map((s) => [s.step, fmt(s.players), fmt(s.attempts), fmt(s.wins), pct(s.winRate), seconds(s.medianSeconds)]),
        [1, 2, 3, 4, 5]));
  },

  async retention(main) {
    const r = await api('GET', '/api/retention?' + rangeQuery());
    showRange(r);
    const cell = (d) => d === null ? '–' : `${pct(d.rate)} (${fmt(d.players)})`;
    put(main, el('h1', {}, 'Retention by install day'),
      el('p', { class: 'muted' }, 'Share of a day\'s installs active again exactly 1, 3 and 7 days later; – where that day has not come yet.'),
      table(['Install day', 'Players', 'Day 1', 'Day 3', 'Day 7'],
        r.cohorts.map((c) => [c.day, fmt(c.players), cell(c.d1), cell(c.d3), cell(c.d7)]), [1, 2, 3, 4]));
  },

  async abtests(main) {
    const a = await api('GET', '/api/abtests?' + rangeQuery());
    showRange(a);
    const labels = a.groups.map((g) => `test ${g.abTestId} / group ${g.group}`);
    put(main, el('h1', {}, 'A/B tests'),
      a.groups.length ? el('div', { class: 'grid2' },
        card('Players per group', chart('chart-ab-players', 'bar', labels, [{ label: 'players', data: a.groups.map((g) => g.players) }])),
        card('Win rate per group (%)', chart('chart-ab-winrate', 'bar', labels,
          [{ label: 'win rate %', data: a.groups.map((g) => +(100 * g.winRate).toFixed(1)) }]))) :
        el('p', { class: 'muted' }, 'No player has an A/B group yet.'),
      el('h2', {}, 'Figures by group'),
      table(['Test', 'Group', 'Players', 'Installs', 'Active', 'Sessions', 'Mean session', 'Attempts', 'Win rate', 'Payments'],
        a.groups.map((g) => [g.abTestId, g.group, fmt(g.players), fmt(g.installs), fmt(g.activePlayers), fmt(g.sessions),
          seconds(g.meanSessionSeconds), fmt(g.attempts), pct(g.winRate), fmt(g.payments)]), [2, 3, 4, 5, 6, 7, 8, 9]));
  },

  async devices(main) {
    const d = await api('GET', '/api/devices?' + rangeQuery());
    showRange(d);
    const top = d.devices.slice(0, 15);
    put(main, el('h1', {}, 'Devices'),
      top.length ? card('Frames per second before and after tuning (top models)', chart('chart-fps', 'bar', top.map((x) => x.model), [
        { label: 'fps before', data: top.map((x) => +x.fpsBefore.toFixed(1)) },
        { label: 'fps after', data: top.map((x) => +x.fpsAfter.toFixed(1)) }])) :
        el('p', { class: 'muted' }, 'No performance reports in this range.'),
      el('h2', {}, 'Per device model'),
      table(['Model', 'Reports', 'Quality (mean)', 'Quality range', 'fps before', 'fps after'],
        d.devices.map((x) => [x.model, fmt(x.reports), fmt(x.quality, 1), `${x.qualityMin}–${x.qualityMax}`,
          fmt(x.fpsBefore, 1), fmt(x.fpsAfter, 1)]), [1, 2, 4, 5]));
  },

  async players(main, arg) {
    if (arg) return playerPage(main, arg);
    const input = el('input', { id: 'player-search', type: 'search', placeholder: 'player id or device id', size: 40 });
    const results = el('div', { id: 'player-results' });
    const search = async () => {
      const q = new URLSearchParams({ gameId: gameId(), q: input.value.trim() });
      const r = await api('GET', '/api/players?' + q);
      results.replaceChildren(r.players.length ? table(['Player', 'Device', 'First seen', 'Last seen', 'Model', 'Version'],
        r.players.map((p) => [el('a', { href: `#players/${p.player_id}` }, String(p.player_id)), p.device_id,
          when(p.created_ms), when(p.last_seen_ms), p.device_model || '', p.client_version || ''])) :
        el('p', { class: 'muted' }, 'No player found.'));
    };
    put(main, el('h1', {}, 'Players'),
      el('form', { class: 'row', onsubmit: (e) => { e.preventDefault(); search().catch(showError); } },
        input, el('button', { type: 'submit' }, 'Search')),
      el('p', { class: 'muted' }, 'Empty search: the players seen last.'), results);
    await search();
  },

  async settings(main) {
    const s = await api('GET', `/api/games/${gameId()}/settings`);
    const v = s.settings;
    let version = s.version;   // a change saved elsewhere since is refused, not overwritten
    const gs = el('textarea', { id: 'set-gameSettings', rows: 12 }); gs.value = JSON.stringify(v.gameSettings, null, 2);
    const rs = el('textarea', { id: 'set-settings', rows: 8 }); rs.value = JSON.stringify(v.settings, null, 2);
    const ab = el('textarea', { id: 'set-abTests', rows: 6 }); ab.value = JSON.stringify(v.abTests, null, 2);
    const mv = el('input', { id: 'set-minClientVersion', type: 'text', size: 8 });
    mv.value = v.minClientVersion === null ? '' : String(v.minClientVersion);
    const msg = el('p', { id: 'settings-message', class: 'message', role: 'status' });
    const admin = state.session.role === 'admin';
    const save = async () => {
      msg.className = 'message';
      msg.textContent = '';
      const body = {};
      for (const [key, area] of [['gameSettings', gs], ['abTests', ab]]) {
        try { body[key] = JSON.parse(area.value); } catch (e) {
          msg.className = 'message error'; msg.textContent = `${key} is not valid JSON: ${e.message}`; return;
        }
      }
      body.settings = rs.value;   // the text as the client receives it; the server checks it
      const t = mv.value.trim();
      body.minClientVersion = t === '' ? null : (isNaN(Number(t)) ? t : Number(t));
      body.version = version;
      try {
        const saved = await api('PUT', `/api/games/${gameId()}/settings`, body);
        version = saved.version;
        msg.className = 'message ok'; msg.textContent = 'Saved. Clients get the new values at their next initialize.';
      } catch (e) { msg.className = 'message error'; msg.textContent = e.message; }
    };
    put(main, el('h1', {}, 'Settings of game ' + gameId()),
      admin ? null : el('p', { class: 'muted' }, 'Viewer role: read only.'),
      el('div', { class: 'grid2' },
        el('div', {}, el('h3', {}, 'gameSettings'), gs),
        el('div', {}, el('h3', {}, 'Remote settings (JSON text sent to the client)'), rs,
          el('h3', {}, 'A/B tests: groups and weights'), ab,
          el('div', { class: 'row' }, el('label', { for: 'set-minClientVersion' }, 'minClientVersion'), mv))),
      el('div', { class: 'row' }, el('button', { id: 'settings-save', type: 'button', onclick: save, disabled: admin ? null : '' }, 'Save')),
      msg);
  },

  async audit(main) {
    const a = await api('GET', '/api/audit?gameId=' + gameId());
    const pre = (x) => el('pre', {}, x === null ? '' : JSON.stringify(x));
    put(main, el('h1', {}, 'Audit log'),
      a.entries.length ? table(['When (UTC)', 'Who', 'Action', 'On', 'Before', 'After'],
        a.entries.map((e) => [when(e.atMs), e.actor, e.action, e.target, pre(e.before), pre(e.after)])) :
        el('p', { class: 'muted' }, 'Nothing recorded yet.'));
  },
};

async function playerPage(main, id) {
  const p = await api('GET', `/api/players/${encodeURIComponent(id)}?gameId=${gameId()}`);
  const msg = el('p', { id: 'player-message', class: 'message', role: 'status' });
  const admin = state.session.role === 'admin';
  const doExport = async () => {
    try {
      const data = await api('POST', `/api/players/${id}/export?gameId=${gameId()}`);
      const url = URL.createObjectURL(new Blob([JSON.stringify(data, null, 2)], { type: 'application/json' }));
      const a = el('a', { href: url, download: `player-${id}.json` });
      document.body.append(a); a.click(); a.remove();
      setTimeout(() => URL.revokeObjectURL(url), 10000);
      msg.className = 'message ok'; msg.textContent = 'Exported (recorded in the audit log).';
    } catch (e) { msg.className = 'message error'; msg.textContent = e.message; }
  };
  const doDelete = async () => {
    if (!confirm(`Delete every record of player ${id}? This cannot be undone.`)) return;
    try {
      const r = await api('DELETE', `/api/players/${id}?gameId=${gameId()}`);
      const n = Object.values(r.deletedRows).reduce((a, b) => a + b, 0);
      main.replaceChildren(el('h1', {}, `Player ${id}`),
        el('p', { id: 'player-message', class: 'message ok' }, `Deleted ${n} rows (recorded in the audit log).`));
    } catch (e) { msg.className = 'message error'; msg.textContent = e.message; }
  };
  put(main, el('h1', {}, `Player ${id}`),
    el('p', {}, `Device ${p.player.device_id}, first seen ${when(p.player.created_ms)}, last seen ${when(p.player.last_seen_ms)}`),
    el('div', { class: 'row' },
      el('button', { id: 'player-export', type: 'button', class: 'secondary', onclick: doExport, disabled: admin ? null : '' }, 'Export JSON'),
      el('button', { id: 'player-delete', type: 'button', class: 'danger', onclick: doDelete, disabled: admin ? null : '' }, 'Delete all data')),
    msg,
    el('h2', {}, `Records (${p.records.length}), oldest first`),
    table(['When (UTC)', 'Table', 'Row'], p.records.map((r) => [when(r.atMs), r.table, el('pre', {}, JSON.stringify(r.row))])));
}

function showError(e) {
  const main = $('#page');
  main.replaceChildren(el('p', { class: 'message error' }, e.message));
}

async function render() {
  clearCharts();
  const [page, arg] = (location.hash.slice(1) || 'overview').split('/');
  const name = pages[page] ? page : 'overview';
  for (const a of document.querySelectorAll('nav a')) a.classList.toggle('active', a.dataset.page === name);
  const main = $('#page');
  const fresh = el('div', { id: 'page-' + name });
  try {
    await pages[name](fresh, arg);
    main.replaceChildren(fresh);
    for (const make of state.pending.splice(0)) make();
  } catch (e) { if (e.status !== 401) showError(e); }
  document.body.dataset.ready = name;
}

function showLogin(message) {
  state.session = null;
  $('#app').hidden = true;
  $('#login').hidden = false;
  $('#login-message').textContent = message || '';
  $('#login-message').className = message ? 'message error' : 'message';
}

async function start() {
  try {
    state.session = await api('GET', '/api/session');
  } catch (e) { if (e.status !== 401) showLogin(e.message); document.body.dataset.ready = 'login'; return; }
  $('#login').hidden = true;
  $('#app').hidden = false;
  $('#role').textContent = state.session.role;
  const select = $('#game');
  select.replaceChildren(...state.session.games.map((g) => el('option', { value: g.gameId }, `${g.name || 'game'} (${g.gameId})`)));
  await render();
}

window.addEventListener('DOMContentLoaded', () => {
  $('#login-form').addEventListener('submit', async (e) => {
    e.preventDefault();
    const body = new URLSearchParams({ token: $('#login-token').value });
    const res = await fetch('/login', { method: 'POST', body, credentials: 'same-origin', headers: { 'Accept': 'application/json' } });
    if (res.ok) { $('#login-token').value = ''; await start(); return; }
    let data = {};
    try { data = await res.json(); } catch (_) { /* keep the status */ }
    showLogin(data.error || ('HTTP ' + res.status));
    document.body.dataset.ready = 'login-failed';
  });
  $('#logout').addEventListener('click', async () => {
    try { await api('POST', '/logout'); } catch (_) { /* already gone */ }
    showLogin();
  });
  for (const id of ['#game', '#from', '#to']) $(id).addEventListener('change', () => render());
  window.addEventListener('hashchange', () => render());
  start();
});
