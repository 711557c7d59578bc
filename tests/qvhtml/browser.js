#!/usr/bin/env node
// Drives Debian's Chromium, headless, over its DevTools pipe (no package
// beyond Node itself) for the tests of the exported help site.  Chromium is
// the one on PATH; a new empty profile per run; --no-sandbox only as root.
//
//   node browser.js crawl SITE            follows every link from index.html
//   node browser.js cells SITE CELLS      a screenshot of index.html, checked
//                                         at the cells listed in CELLS
//   node browser.js search SITE WORD      search.html?q=WORD (from file://)
//   node browser.js text SITE PAGE        the text a page shows
//   node browser.js phone SITE            index.html 390 pixels wide: the
//                                         page's width, the grid's font size
//   node browser.js keys SITE N           Tab N times on index.html, then
//                                         Enter: the link focused, the page
//                                         reached
//
// Each prints lines "WORD rest" that the test reads; exit status 0 unless
// the browser could not be driven.
'use strict';
const { spawn } = require('child_process');
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const zlib = require('zlib');

function findChromium() {
  for (const dir of (process.env.PATH || '').split(':')) {
    const file = path.join(dir || '.', 'chromium');
    try { fs.accessSync(file, fs.constants.X_OK); return file; } catch (e) { /* next */ }
  }
  throw new Error('chromium is not on PATH');
}

// ---------------------------------------------------------------- the browser

function launch() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'qvhtml-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--user-data-dir=' + profile, '--remote-debugging-pipe', '--hide-scrollbars',
    '--force-device-scale-factor=1', '--font-render-hinting=none'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  args.push('about:blank');
  const proc = spawn(findChromium(), args, { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] });
  let stderr = '';
  proc.stderr.on('data', (d) => { stderr += d; });
  const pending = new Map(), waiters = [];
  let nextId = 1, buffer = Buffer.alloc(0);
  proc.stdio[4].on('data', (chunk) => {
    buffer = Buffer.concat([buffer, chunk]);
    for (let end; (end = buffer.indexOf(0)) >= 0; buffer = buffer.subarray(end + 1)) {
      const msg = JSON.parse(buffer.subarray(0, end).toString());
      if (msg.id && pending.has(msg.id)) {
        const { resolve, reject } = pending.get(msg.id);
        pending.delete(msg.id);
        if (msg.error) reject(new Error(JSON.stringify(msg.error))); else resolve(msg.result);
      } else if (msg.method) {
        for (const w of waiters.slice())
          if (w.method === msg.method && w.session === msg.sessionId) {
            waiters.splice(waiters.indexOf(w), 1);
            w.resolve(msg.params);
          }
      }
    }
  });
  const browser = {
    send(method, params = {}, sessionId) {
      const id = nextId++;
      const msg = { id, method, params };
      if (sessionId) msg.sessionId = sessionId;
      proc.stdio[3].write(JSON.stringify(msg) + '\0');
      return new Promise((resolve, reject) => pending.set(id, { resolve, reject }));
    },
    event(method, session) {
      return new Promise((resolve) => waiters.push({ method, session, resolve }));
    },
    async close() {
      try { await browser.send('Browser.close'); } catch (e) { /* gone already */ }
      await new Promise((resolve) => { if (proc.exitCode !== null) resolve(); else proc.on('exit', resolve); });
      fs.rmSync(profile, { recursive: true, force: true });
    },
    stderr: () => stderr,
  };
  return browser;
}

async function newPage(browser, width = 1000, height = 1200) {
  const { targetId } = await browser.send('Target.createTarget', { url: 'about:blank' });
  const { sessionId } = await browser.send('Target.attachToTarget', { targetId, flatten: true });
  const page = {
    send: (method, params) => browser.send(method, params, sessionId),
    async goto(url) {
      const loaded = browser.event('Page.loadEventFired', sessionId);
      const r = await page.send('Page.navigate', { url });
      if (r.errorText) throw new Error(url + ': ' + r.errorText);
      await loaded;
    },
    async eval(fn, ...args) {
      const expression = '(' + fn.toString() + ')(...' + JSON.stringify(args) + ')';
      const r = await page.send('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true });
      if (r.exceptionDetails) throw new Error(JSON.stringify(r.exceptionDetails));
      return r.result.value;
    },
  };
  await page.send('Page.enable');
  await page.send('Runtime.enable');
  await page.send('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor: 1, mobile: false });
  return page;
}

// A static server of the site on a free port of 127.0.0.1.
function serve(root) {
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const file = path.join(root, name.endsWith('/') ? name + 'index.html' : name);
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404); res.end('not found'); return;
    }
    const type = file.endsWith('.html') ? 'text/html; charset=utf-8'
      : file.endsWith('.css') ? 'text/css' : file.endsWith('.js') ? 'text/javascript' : 'text/plain';
    res.writeHead(200, { 'Content-Type': type });
    res.end(fs.readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// ---------------------------------------------------------------- the tasks

// Runs inside the page: every page reached from this one by links (and by
// the redirects of aliases), fetched and parsed, as the pages, the links
// that lead nowhere and the marks of phrases that lead nowhere.
async function crawlInPage() {
  const start = location.href, seen = new Set([start]), queue = [start];
  const missing = [], dangling = [];
  let pages = 0;
  const visit = (href, from) => {
    const u = new URL(href, from);
    u.hash = '';
    if (u.origin !== location.origin || seen.has(u.href)) return;
    seen.add(u.href);
    queue.push(u.href);
  };
  while (queue.length > 0) {
    const url = queue.shift();
    const r = await fetch(url);
    if (!r.ok) { missing.push(url); continue; }
    pages++;
    if (!url.endsWith('.html')) continue;
    const doc = new DOMParser().parseFromString(await r.text(), 'text/html');
    doc.querySelectorAll('a[href]').forEach((a) => visit(a.getAttribute('href'), url));
    doc.querySelectorAll('script[src],link[href]').forEach((e) => visit(e.getAttribute('src') || e.getAttribute('href'), url));
    const meta = doc.querySelector('meta[http-equiv="refresh"]');
    if (meta) visit(meta.getAttribute('content').replace(/^.*url=/, ''), url);
    doc.querySelectorAll('.dangling').forEach((d) => dangling.push(new URL(url).pathname + '\t' + d.title));
  }
  return { pages, missing, dangling };
}

async function crawl(browser, site) {
  const server = await serve(path.resolve(site));
  try {
    const page = await newPage(browser);
    await page.goto('http://127.0.0.1:' + server.address().port + '/index.html');
    const r = await page.eval(crawlInPage);
    console.log('PAGES ' + r.pages);
    r.missing.forEach((m) => console.log('MISSING ' + m));
    r.dangling.forEach((d) => console.log('DANGLING ' + d));
  } finally {
    server.close();
  }
}

// The RGB pixels of a PNG of 8-bit RGB or RGBA, not interlaced.
function decodePng(png) {
  let at = 8, width = 0, height = 0, channels = 0;
  const idat = [];
  while (at < png.length) {
    const len = png.readUInt32BE(at), type = png.toString('ascii', at + 4, at + 8);
    const data = png.subarray(at + 8, at + 8 + len);
    if (type === 'IHDR') {
      width = data.readUInt32BE(0); height = data.readUInt32BE(4);
      if (data[8] !== 8 || data[12] !== 0) throw new Error('unexpected PNG form');
      channels = data[9] === 6 ? 4 : data[9] === 2 ? 3 : 0;
      if (!channels) throw new Error('unexpected PNG colour type');
    } else if (type === 'IDAT') {
      idat.push(data);
    }
    at += 12 + len;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat)), stride = width * channels;
  const out = Buffer.alloc(height * stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)], line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const a = x >= channels ? out[y * stride + x - channels] : 0;
      const b = y > 0 ? out[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? out[(y - 1) * stride + x - channels] : 0;
      let v = line[x];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      out[y * stride + x] = v & 0xff;
    }
  }
  return { width, height, pixel: (x, y) => [0, 1, 2].map((k) => out[y * stride + x * channels + k]) };
}

const hex = (rgb) => '#' + rgb.map((v) => v.toString(16).padStart(2, '0')).join('');
const distance = (p, q) => Math.max(...p.map((v, k) => Math.abs(v - q[k])));
const rgbOf = (h) => [1, 3, 5].map((k) => parseInt(h.substr(k, 2), 16));

// The background of a cell (its most common colour) and its foreground
// (the pixel farthest from the background; the background for a blank).
function cellColours(img, x0, y0, w, h) {
  const counts = new Map();
  const pixels = [];
  for (let y = Math.ceil(y0); y < Math.floor(y0 + h); y++)
    for (let x = Math.ceil(x0); x < Math.floor(x0 + w); x++) {
      const p = img.pixel(x, y), k = hex(p);
      pixels.push(p);
      counts.set(k, (counts.get(k) || 0) + 1);
    }
  const bg = [...counts.entries()].sort((a, b) => b[1] - a[1])[0][0];
  let fg = rgbOf(bg), far = 0;
  for (const p of pixels) if (distance(p, rgbOf(bg)) > far) { far = distance(p, rgbOf(bg)); fg = p; }
  return { bg, fg: hex(fg) };
}

// Lines "ROW COL FG BG" (colours #rrggbb); '//' starts a comment line.
async function cells(browser, site, cellsFile) {
  const page = await newPage(browser);
  await page.goto('file://' + path.resolve(site, 'index.html'));
  const grid = await page.eval(() => {
    const pre = document.querySelector('pre.topic'), cs = getComputedStyle(pre), r = pre.getBoundingClientRect();
    const probe = document.createElement('span');
    probe.textContent = 'M'.repeat(40);
    pre.appendChild(probe);
    const w = probe.getBoundingClientRect().width / 40;
    probe.remove();
    return { x: r.left + parseFloat(cs.paddingLeft), y: r.top + parseFloat(cs.paddingTop), w, h: parseFloat(cs.lineHeight) };
  });
  const shot = await page.send('Page.captureScreenshot', { format: 'png', captureBeyondViewport: false });
  if (process.env.QVHTML_SHOT) fs.writeFileSync(process.env.QVHTML_SHOT, Buffer.from(shot.data, 'base64'));
  const img = decodePng(Buffer.from(shot.data, 'base64'));
  for (const line of fs.readFileSync(cellsFile, 'utf8').split('\n')) {
    const f = line.trim().startsWith('//') ? [] : line.trim().split(/\s+/);
    if (f.length < 4) continue;
    const [row, col] = [Number(f[0]), Number(f[1])];
    const got = cellColours(img, grid.x + col * grid.w, grid.y + row * grid.h, grid.w, grid.h);
    const ok = distance(rgbOf(got.bg), rgbOf(f[3])) <= 8 && distance(rgbOf(got.fg), rgbOf(f[2])) <= 48;
    console.log((ok ? 'CELL ' : 'WRONG ') + row + ' ' + col + ' fg ' + got.fg + ' bg ' + got.bg +
      (ok ? '' : ' (expected ' + f[2] + ' on ' + f[3] + ')'));
  }
}

async function search(browser, site, word) {
  const page = await newPage(browser);
  await page.goto('file://' + path.resolve(site, 'search.html') + '?q=' + encodeURIComponent(word));
  const r = await page.eval(() => [...document.querySelectorAll('#results a')].map((a) => [a.textContent, a.href]));
  r.forEach(([title, href]) => console.log('RESULT ' + title + '\t' + href));
}

async function text(browser, site, name) {
  const page = await newPage(browser);
  await page.goto('file://' + path.resolve(site, name));
  const r = await page.eval(() => ({
    text: document.querySelector('pre.topic').textContent,
    scripts: document.scripts.length,
    elements: document.querySelectorAll('pre.topic *').length,
    tampered: window.qvTampered === undefined ? 'no' : 'yes',
  }));
  console.log('SCRIPTS ' + r.scripts);
  console.log('ELEMENTS ' + r.elements);
  console.log('TAMPERED ' + r.tampered);
  r.text.split('\n').forEach((l) => console.log('LINE ' + l));
}

async function phone(browser, site) {
  const page = await newPage(browser, 390, 800);
  await page.goto('file://' + path.resolve(site, 'index.html'));
  const r = await page.eval(() => ({
    width: document.documentElement.scrollWidth,
    font: parseFloat(getComputedStyle(document.querySelector('pre.topic')).fontSize),
    scrolls: document.querySelector('pre.topic').scrollWidth > document.querySelector('pre.topic').clientWidth,
  }));
  console.log('WIDTH ' + r.width);
  console.log('FONT ' + r.font);
  console.log('SCROLLS ' + (r.scrolls ? 'yes' : 'no'));
}

async function keys(browser, site, count) {
  const page = await newPage(browser);
  await page.goto('file://' + path.resolve(site, 'index.html'));
  const press = async (key, code, keyCode) => {
    for (const type of ['rawKeyDown', 'keyUp'])
      await page.send('Input.dispatchKeyEvent', { type, key, code, windowsVirtualKeyCode: keyCode, nativeVirtualKeyCode: keyCode });
  };
  for (let i = 0; i < Number(count); i++) await press('Tab', 'Tab', 9);
  const focused = await page.eval(() => [document.activeElement.textContent, getComputedStyle(document.activeElement).backgroundColor]);
  console.log('FOCUSED ' + focused[0] + '\t' + focused[1]);
  await page.send('Input.dispatchKeyEvent', { type: 'rawKeyDown', key: 'Enter', code: 'Enter', windowsVirtualKeyCode: 13 });
  await page.send('Input.dispatchKeyEvent', { type: 'char', text: '\r', key: 'Enter', windowsVirtualKeyCode: 13 });
  await page.send('Input.dispatchKeyEvent', { type: 'keyUp', key: 'Enter', code: 'Enter', windowsVirtualKeyCode: 13 });
  // The new page: polled, as the navigation replaces the document.
  for (let i = 0; i < 50; i++) {
    await new Promise((resolve) => setTimeout(resolve, 100));
    try {
      const url = await page.eval(() => document.readyState === 'complete' ? location.href : '');
      if (url && !url.endsWith('/index.html')) { console.log('REACHED ' + url); return; }
    } catch (e) { /* between pages */ }
  }
  console.log('REACHED nothing');
}

async function main() {
  const [task, site, arg] = process.argv.slice(2);
  const tasks = { crawl, cells, search, text, keys, phone };
  if (!tasks[task] || !site) {
    console.error('usage: browser.js crawl|cells|search|text SITE [ARG]');
    process.exit(2);
  }
  const browser = launch();
  const timer = setTimeout(() => { console.error('browser.js: timed out\n' + browser.stderr()); process.exit(3); }, 240000);
  try {
    await tasks[task](browser, site, arg);
  } catch (e) {
    console.error('browser.js: ' + e.message + '\n' + browser.stderr());
    process.exitCode = 1;
  } finally {
    await browser.close();
    clearTimeout(timer);
  }
}
main();
