// The page's figures, measured in headless Chromium and headless Firefox ESR: the size of the site;
// a keystroke's time to the new preview painted, seen from inside the page (its input event to the
// frame after the picture is in the page) and from outside it (the key sent by the driver, to the
// first moment after the frame that shows the new picture, on the driver's clock); the time from
// the click on "Download zip" to the zip in the page, against the native console program writing
// the same set and `zip -6` packing it; and the page answering keystrokes while it makes a large
// set.  Prints figures and ratios, asserts nothing.
//
//   node bench/web_bench.mjs [--rounds N] [--browsers chromium,firefox] [--parts keystroke,zip,during]
//                            [--no-build]
// Builds the presets web and native first (cmake), unless --no-build (then the web build's own
// reference console is used), and bench/timeit.c and bench/nofsync.c for the console's timing.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import zlib from 'node:zlib';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const option = (name, fallback) => {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? process.argv[i + 1] : fallback;
};
const rounds = Number(option('rounds', 31));
const browsers = option('browsers', 'chromium,firefox').split(',');
const build = !process.argv.includes('--no-build');
const parts = option('parts', 'keystroke,zip,during').split(',');
const run = (cmd, args, opts = {}) => execFileSync(cmd, args, { cwd: root, stdio: ['ignore', 'pipe', 'inherit'], ...opts });

if (build) {
  for (const preset of ['web', 'native']) {
    run('cmake', ['--preset', preset]);
    run('cmake', ['--build', '--preset', preset, '-j', '8']);
  }
}
const site = path.join(root, 'build/web/site');
const console_ = path.join(root, build ? 'build/native/kickpose' : 'build/web/native-console/kickpose');
const benchDir = path.join(root, 'build/web-bench');
const timeit = path.join(benchDir, 'timeit');
const shim = path.join(benchDir, 'libnofsync.so');
fs.mkdirSync(benchDir, { recursive: true });
run('cc', ['-O2', '-o', timeit, path.join(root, 'bench/timeit.c')]);
run('cc', ['-O2', '-shared', '-fPIC', '-o', shim, path.join(root, 'bench/nofsync.c')]);
const require = createRequire(path.join(root, 'build/web/npm/node_modules/noop.js'));
const puppeteer = require('puppeteer-core');

const sorted = (xs) => [...xs].sort((a, b) => a - b);
const median = (xs) => {
  const s = sorted(xs);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const p95 = (xs) => sorted(xs)[Math.min(xs.length - 1, Math.ceil(0.95 * xs.length) - 1)];
const spread = (xs) => `${Math.min(...xs).toFixed(1)}–${Math.max(...xs).toFixed(1)}`;
const wall = () => performance.timeOrigin + performance.now();

// ---- The size of the site.
console.log('## The site (build/web/site)\n');
console.log('| file | bytes | gzipped (level 9) |\n|---|---:|---:|');
let raw = 0, packed = 0;
for (const f of fs.readdirSync(site).sort()) {
  const bytes = fs.readFileSync(path.join(site, f));
  const gz = zlib.gzipSync(bytes, { level: 9 }).length;
  raw += bytes.length;
  packed += gz;
  console.log(`| ${f} | ${bytes.length} | ${gz} |`);
}
console.log(`| all | ${raw} | ${packed} (${(packed / 1024).toFixed(1)} KiB) |\n`);

// ---- The console program: the set written, then packed by Info-ZIP's zip at level 6.
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'kickpose-web-bench-'));
const seconds = (out) => 1000 * Number(out.toString().split(' ')[0]);
function consoleZip(cycles, env) {
  const dir = path.join(scratch, 'Runtime/Libraries/Pose/Frogman');
  fs.mkdirSync(dir, { recursive: true });
  const write = seconds(execFileSync(timeit, [console_, `--cycles=${cycles}`, '--png-thumbnails',
                                              path.join(dir, 'swim.pz2')], { env }));
  const pack = seconds(execFileSync(timeit, ['/bin/sh', '-c', 'cd "$1" && zip -6 -q -r swim.zip Runtime', 'sh', scratch],
                                    { env }));
  fs.rmSync(scratch, { recursive: true, force: true });
  return { write, pack, whole: write + pack };
}

async function launch(name) {
  if (name === 'firefox') {
    return puppeteer.launch({ browser: 'firefox', headless: true,
                              executablePath: execFileSync('sh', ['-c', 'command -v firefox-esr || command -v firefox']).toString().trim() });
  }
  return puppeteer.launch({
    executablePath: execFileSync('sh', ['-c', 'command -v chromium']).toString().trim(),
    headless: true,
    args: ['--disable-background-networking', '--disable-component-update', '--disable-sync',
           '--no-first-run', '--disable-gpu', ...(process.getuid() === 0 ? ['--no-sandbox'] : [])],
  });
}

async function benchBrowser(name) {
  const browser = await launch(name);
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 900 });
  await page.evaluateOnNewDocument(() => {
    // The zips the page hands over are dropped (no download).
    HTMLAnchorElement.prototype.click = function () {};
    // The first moment after the frame that shows a new preview: a task queued from the frame's
    // requestAnimationFrame runs once that frame is drawn.
    window.paintedAt = 0;
    document.addEventListener('DOMContentLoaded', () => {
      new MutationObserver(() => {
        requestAnimationFrame(() => setTimeout(() => {
          window.paintedAt = performance.timeOrigin + performance.now();
        }, 0));
      }).observe(document.getElementById('preview-picture'), { childList: true });
    });
  });
  await page.goto(pathToFileURL(path.join(site, 'index.html')).href);
  await page.waitForSelector('html[data-ready="yes"]');
  const version = await browser.version();
  console.log(`\n# ${name}: ${version}\n`);

  const setFields = (values) => page.evaluate(async (v) => {
    for (const [n, value] of Object.entries(v)) {
      const input = document.querySelector(`[name="${n}"]`);
      input.value = value;
      input.dispatchEvent(new Event('input', { bubbles: true }));
    }
    while (document.documentElement.dataset.checking || document.documentElement.dataset.drawing) await new Promise((r) => setTimeout(r, 5));
  }, values);

  // The offset of the page's clock from the driver's, from round trips (the page's time taken
  // as that of the middle of the shortest).
  async function clockOffset() {
    let best = null;
    for (let i = 0; i < 15; i++) {
      const a = wall();
      const p = await page.evaluate(() => performance.timeOrigin + performance.now());
      const b = wall();
      if (!best || b - a < best.trip) best = { trip: b - a, offset: p - (a + b) / 2 };
    }
    return best;
  }

  // n keystrokes into the fin bend, ArrowUp and ArrowDown in turn (40 and 41), each sent by the
  // driver as a key and waited for: inside, the page's own event; outside, from the driver's clock
  // before the key is sent to the first moment after the frame that shows the new picture.
  async function keystrokes(n) {
    await page.focus('[name="bendfin"]');
    const clock = await clockOffset();
    const inside = [], outside = [];
    for (let i = 0; i < n; i++) {
      const before = await page.evaluate(() => {
        window.shownMs = null;
        document.addEventListener('kickpose-preview', (e) => { window.shownMs = e.detail.ms; }, { once: true });
        return window.paintedAt;
      });
      const sent = wall();
      await page.keyboard.press(i % 2 ? 'ArrowDown' : 'ArrowUp');
      await page.waitForFunction((b) => window.paintedAt > b && window.shownMs !== null, { polling: 1 }, before);
      const { painted, shown } = await page.evaluate(() => ({ painted: window.paintedAt, shown: window.shownMs }));
      outside.push(painted - clock.offset - sent);
      inside.push(shown);
      await new Promise((r) => setTimeout(r, 30));
    }
    return { inside, outside, trip: clock.trip };
  }

  if (parts.includes('keystroke')) await keystrokeTable();
  if (parts.includes('zip')) await zipTable();
  if (parts.includes('during')) await duringTable();
  await browser.close();

  async function keystrokeTable() {
  console.log(`## A keystroke to the new preview painted (ms, ${rounds} keystrokes; goal: median at most 16)\n`);
  console.log('| settings | inside: median | 95th percentile | outside: median | 95th percentile | min–max |');
  console.log('|---|---:|---:|---:|---:|---:|');
  for (const [what, set] of [['defaults (1 cycle of 20 frames)', { ncycles: '1', wavelength: '20' }],
                             ['100,000,000 cycles of 20 frames', { ncycles: '100000000', wavelength: '20' }]]) {
    await setFields({ ...set, bendfin: '40' });
    const k = await keystrokes(rounds);
    console.log(`| ${what} | ${median(k.inside).toFixed(1)} | ${p95(k.inside).toFixed(1)} | ` +
                `${median(k.outside).toFixed(1)} | ${p95(k.outside).toFixed(1)} | ${spread(k.outside)} |`);
  }
  await setFields({ ncycles: '1', wavelength: '20', bendfin: '40' });
  }

  async function zipTable() {
  const makeZip = () => page.evaluate(() => {
    const done = new Promise((resolve) => document.addEventListener(
        'kickpose-made', (e) => resolve(e.detail), { once: true }));
    document.getElementById('download-zip').click();
    return done;
  });
  console.log('\n## The whole set as a zip: the page against the console program and `zip -6` (ms, median; min–max)\n');
  console.log('"made" is the worker making the nine files, "zipped" its time deflating and packing them;');
  console.log('"click to zip" all of it, from the click to the zip in the page. "console + zip" is');
  console.log('the console program writing the set to disk (its flush included), then `zip -6 -r`.\n');
  console.log('| cycles | rounds | page: made | zipped | click to zip | console | zip -6 | console + zip | ' +
              'click to zip / console + zip |');
  console.log('|---:|---:|---:|---:|---:|---:|---:|---:|---:|');
  for (const cycles of ['10000', '180000']) {
    const n = cycles === '180000' ? Math.min(rounds, 7) : rounds;
    await setFields({ ncycles: cycles });
    const made = [], zipped = [], whole = [], write = [], pack = [], both = [];
    for (let i = 0; i < n; i++) {
      const t = await makeZip();
      made.push(t.makeMs);
      zipped.push(t.zipMs);
      whole.push(t.ms);
      const c = consoleZip(cycles, process.env);
      write.push(c.write);
      pack.push(c.pack);
      both.push(c.whole);
    }
    console.log(`| ${cycles} | ${n} | ${median(made).toFixed(1)} | ${median(zipped).toFixed(1)} | ` +
                `${median(whole).toFixed(1)} (${spread(whole)}) | ${median(write).toFixed(1)} | ` +
                `${median(pack).toFixed(1)} | ${median(both).toFixed(1)} (${spread(both)}) | ` +
                `${(median(whole) / median(both)).toFixed(2)} |`);
  }

  }

  // ---- Keystrokes while a large set is made.
  async function duringTable() {
  await setFields({ ncycles: '180000' });
  const during = await page.evaluate(async () => {
    const made = new Promise((resolve) => document.addEventListener(
        'kickpose-made', (e) => resolve(e.detail.ms), { once: true }));
    let finished = false;
    made.then(() => { finished = true; });
    document.getElementById('download-zip').click();
    const input = document.querySelector('[name="bendfin"]');
    const times = [];
    while (!finished) {
      const shown = new Promise((resolve) => document.addEventListener(
          'kickpose-preview', (e) => resolve(e.detail.ms), { once: true }));
      input.value = input.value === '40' ? '41' : '40';
      input.dispatchEvent(new Event('input', { bubbles: true }));
      times.push(await shown);
      await new Promise((r) => setTimeout(r, 50));
    }
    return { times, makeMs: await made };
  });
  console.log(`\nKeystrokes while 180,000 cycles are made (inside the page): the set took ` +
              `${(during.makeMs / 1000).toFixed(2)} s; ${during.times.length} keystrokes meanwhile: median ` +
              `${median(during.times).toFixed(1)}, 95th percentile ${p95(during.times).toFixed(1)}, largest ` +
              `${Math.max(...during.times).toFixed(1)} (goal: under 50)`);
  }
}

for (const name of browsers) await benchBrowser(name);
fs.rmSync(scratch, { recursive: true, force: true });
console.log(`\n${os.cpus()[0].model}, ${os.cpus().length} processors; console: ${console_}`);
