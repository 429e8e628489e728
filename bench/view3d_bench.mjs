// The 3D view's figures, in headless Chromium with software WebGL (SwiftShader, as the page test
// draws): what the page's first load fetches with and without the 3D part (raw and gzipped), the
// time to take a new motion (settings typed), the time to draw a frame and the frames drawn a
// second while it plays, at the defaults and at 10 cycles, and the CPU the browser's processes use
// while it plays, against paused and against the view closed.  Prints figures, asserts nothing.
//
//   node bench/view3d_bench.mjs [--seconds S]
// Builds the web preset first (cmake).
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const at = process.argv.indexOf('--seconds');
const seconds = at > 0 ? Number(process.argv[at + 1]) : 5;
const run = (cmd, args) => execFileSync(cmd, args, { cwd: root, stdio: ['ignore', 'pipe', 'inherit'] });
run('cmake', ['--preset', 'web']);
run('cmake', ['--build', '--preset', 'web', '-j', '8']);
const site = path.join(root, 'build/web/site');
const require = createRequire(path.join(root, 'build/web/npm/node_modules/noop.js'));
const puppeteer = require('puppeteer-core');

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

// The site from a server on 127.0.0.1, so that every file the page fetches is a request seen.
const server = http.createServer((req, res) => {
  const name = new URL(req.url, 'http://x').pathname.replace(/^\/$/, '/index.html');
  const file = path.join(site, path.normalize(name));
  if (!file.startsWith(site) || !fs.existsSync(file)) {
    res.writeHead(404);
    res.end();
    return;
  }
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };
  res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
  res.end(fs.readFileSync(file));
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const url = `http://127.0.0.1:${server.address().port}/`;

const browser = await puppeteer.launch({
  executablePath: execFileSync('sh', ['-c', 'command -v chromium']).toString().trim(),
  headless: true,
  args: ['--disable-background-networking', '--disable-component-update', '--disable-sync',
         '--no-first-run', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
         ...(process.getuid() === 0 ? ['--no-sandbox'] : [])],
});
const page = await browser.newPage();
await page.setViewport({ width: 1280, height: 900 });
const fetched = [];
page.on('request', (r) => fetched.push(r.url()));
await page.goto(url, { waitUntil: 'networkidle0' });
await page.waitForSelector('html[data-ready="yes"]');
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const fill = (sel, value) => page.$eval(sel, (e, v) => {
  e.value = v;
  e.dispatchEvent(new Event('input', { bubbles: true }));
}, value);
const firstLoad = [...fetched];
await page.click('#open-3d');
await page.waitForFunction(() => window.KickposeView3D?.opened[0]?.state().frames > 0);
const withView = fetched.filter((u) => !firstLoad.includes(u));

// ---- What the page fetches.
const sizes = (urls) => urls.filter((u) => u.startsWith(url)).map((u) => {
  const name = new URL(u).pathname.slice(1) || 'index.html';
  const bytes = fs.readFileSync(path.join(site, name));
  return { name, raw: bytes.length, gz: zlib.gzipSync(bytes, { level: 9 }).length };
});
const sum = (files, k) => files.reduce((n, f) => n + f[k], 0);
const first = sizes(firstLoad), view = sizes(withView);
console.log('## What the page fetches (bytes; gzipped at level 9)\n');
console.log('| | files | raw | gzipped |\n|---|---|---:|---:|');
console.log(`| first load | ${first.map((f) => f.name).join(', ')} | ${sum(first, 'raw')} | ${sum(first, 'gz')} |`);
console.log(`| the 3D view, when opened | ${view.map((f) => f.name).join(', ')} | ${sum(view, 'raw')} | ${sum(view, 'gz')} |`);
console.log(`| both | | ${sum(first, 'raw') + sum(view, 'raw')} | ${sum(first, 'gz') + sum(view, 'gz')} |`);
console.log(`\nThe 3D part is ${(sum(view, 'gz') / sum(first, 'gz')).toFixed(2)} x the first load, gzipped.\n`);

// ---- Frames: a new motion taken, frames drawn while playing.
const state = () => page.evaluate(() => KickposeView3D.opened[0].state());
// The fin bend typed, 40 and 41 in turn (each a new motion of the same length): the time the view
// takes to read and show it (three.js's GLTFLoader reading the .glb), and the time from the input
// to the view's show (the page's worker checking the settings and making the side view and the
// glTF file included).
async function takeMs() {
  const show = [], input = [];
  await page.evaluate(() => {
    const view = KickposeView3D.opened[0];
    const original = view.show;
    window.benchShow = original;
    window.benchShows = [];
    // The file read and shown: show's promise settled.
    view.show = (...a) => {
      const begun = performance.now();
      return Promise.resolve(original(...a)).then(() => {
        window.benchShows.push({ at: begun, ms: performance.now() - begun });
      });
    };
  });
  for (let i = 0; i < 31; i++) {
    const begun = await page.evaluate(() => {
      const field = document.querySelector('[name="bendfin"]');
      field.value = field.value === '40' ? '41' : '40';
      const t = performance.now();
      field.dispatchEvent(new Event('input', { bubbles: true }));
      return t;
    });
    await page.waitForFunction((t) => window.benchShows.some((x) => x.at >= t), {}, begun);
    await page.waitForSelector('html[data-ready="yes"]:not([data-checking]):not([data-drawing])');
    const shown = await page.evaluate((t) => window.benchShows.find((x) => x.at >= t), begun);
    show.push(shown.ms);
    input.push(shown.at + shown.ms - begun);
  }
  await page.evaluate(() => {
    KickposeView3D.opened[0].show = window.benchShow;  // the view's own show again
  });
  return { show: median(show), input: median(input) };
}

function cpuTicks() {
  // user + system time of the browser and all its processes (clock ticks): every process under
  // this one (the bench's own time left out)
  const stat = (p) => {
    try {
      const fields = fs.readFileSync(`/proc/${p}/stat`, 'utf8').replace(/^.*\) /, '').split(' ');
      return { ppid: Number(fields[1]), ticks: Number(fields[11]) + Number(fields[12]) };
    } catch {
      return null;
    }
  };
  const all = fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d)).map((d) => [Number(d), stat(d)])
      .filter(([, s]) => s);
  const kids = new Map();
  for (const [p, s] of all) kids.set(s.ppid, [...(kids.get(s.ppid) || []), p]);
  const byPid = new Map(all);
  let ticks = 0;
  const walk = (p) => {
    ticks += byPid.get(p)?.ticks || 0;
    for (const k of kids.get(p) || []) walk(k);
  };
  for (const k of kids.get(process.pid) || []) walk(k);
  return ticks;
}
const hz = Number(execFileSync('getconf', ['CLK_TCK']).toString()) || 100;
const cdp = await page.createCDPSession();
await cdp.send('Performance.enable');
const taskSeconds = async () => (await cdp.send('Performance.getMetrics')).metrics
    .find((m) => m.name === 'TaskDuration').value;
// Over `seconds`: the CPU of the browser's processes and of the page's main thread (cores), the
// frames drawn a second and the mean time to draw one.
async function cpuOver() {
  const a = cpuTicks(), task = await taskSeconds(), t = performance.now();
  const s0 = await state();
  await sleep(seconds * 1000);
  const s1 = await state();
  const wall = (performance.now() - t) / 1000;
  return { cpu: (cpuTicks() - a) / hz / wall, main: (await taskSeconds() - task) / wall,
           drawn: (s1.renders - s0.renders) / wall,
           frameMs: s1.renders > s0.renders ? (s1.renderMs - s0.renderMs) / (s1.renders - s0.renders) : 0 };
}

console.log('## Playing (software WebGL)\n');
console.log(`| settings | frames | new motion: view.show (ms) | from the input to it shown (ms) | ` +
            'frame drawn (ms, mean) | frames drawn a second |');
console.log('|---|---:|---:|---:|---:|---:|');
for (const cycles of ['1', '10']) {
  await fill('[name="ncycles"]', cycles);
  await page.waitForFunction((n) => KickposeView3D.opened[0].state().frames === n, {},
                             cycles === '1' ? 21 : 201);
  const t = await takeMs();
  const p = await cpuOver();
  console.log(`| ${cycles === '1' ? 'defaults (1 cycle)' : '10 cycles'} | ${(await state()).frames} | ` +
              `${t.show.toFixed(2)} | ${t.input.toFixed(2)} | ${p.frameMs.toFixed(2)} | ` +
              `${p.drawn.toFixed(1)} |`);
}
await fill('[name="ncycles"]', '1');

// CPU: the view playing, paused and closed in turn, three rounds, the medians (the side view's
// animation plays throughout).
const cpu = { playing: [], paused: [], closed: [] };
const setView = async (want) => {
  const open = await page.$eval('#open-3d', (e) => e.getAttribute('aria-expanded')) === 'true';
  if (open !== (want !== 'closed')) await page.click('#open-3d');
  if (want !== 'closed' && (await state()).playing !== (want === 'playing')) await page.click('#view-3d-play');
};
for (let round = 0; round < 3; round++) {
  for (const what of Object.keys(cpu)) {
    await setView(what);
    cpu[what].push(await cpuOver());
  }
}
console.log(`\n## CPU (cores; each ${seconds} s, median of 3)\n`);
console.log('| the 3D view | all the browser\'s processes | the page\'s main thread | frames drawn a second |');
console.log('|---|---:|---:|---:|');
const m = {};
for (const [what, rs] of Object.entries(cpu)) {
  m[what] = { cpu: median(rs.map((r) => r.cpu)), main: median(rs.map((r) => r.main)) };
  console.log(`| ${what} | ${m[what].cpu.toFixed(2)} | ${m[what].main.toFixed(3)} | ` +
              `${median(rs.map((r) => r.drawn)).toFixed(1)} |`);
}
console.log(`\nPlaying against closed: ${(m.playing.cpu - m.closed.cpu).toFixed(2)} cores more over ` +
            `all processes (${(m.playing.cpu / m.closed.cpu).toFixed(2)} x), the main thread ` +
            `${(m.playing.main / Math.max(m.closed.main, 1e-3)).toFixed(2)} x.`);
console.log(`\nChromium ${await browser.version()}, ${os.cpus()[0].model}, ${os.cpus().length} processors`);
await browser.close();
server.close();
