// The page's figures, measured in headless Chromium: the size of the site; a keystroke's time from
// its input event to the new preview painted (the frame after the picture is in the page); the time
// to make a whole set in the page against the native console program's for the same set; and the
// page answering keystrokes while it makes a large set.  Prints figures and ratios, asserts nothing.
//
//   node bench/web_bench.mjs [--rounds N]
// Builds the presets web and native first (cmake), and bench/timeit.c and bench/nofsync.c for the
// console's timing without its flush to disk.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import zlib from 'node:zlib';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const rounds = Number(process.argv[process.argv.indexOf('--rounds') + 1]) || 31;
const run = (cmd, args) => execFileSync(cmd, args, { cwd: root, stdio: ['ignore', 'pipe', 'inherit'] });

for (const preset of ['web', 'native']) {
  run('cmake', ['--preset', preset]);
  run('cmake', ['--build', '--preset', preset, '-j', '8']);
}
const site = path.join(root, 'build/web/site');
const console_ = path.join(root, 'build/native/kickpose');
const timeit = path.join(root, 'build/native/bench/timeit');
const shim = path.join(root, 'build/native/bench/libnofsync.so');
fs.mkdirSync(path.dirname(timeit), { recursive: true });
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
const spread = (xs) => `${Math.min(...xs).toFixed(2)}–${Math.max(...xs).toFixed(2)}`;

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

const browser = await puppeteer.launch({
  executablePath: execFileSync('sh', ['-c', 'command -v chromium']).toString().trim(),
  headless: true,
  args: ['--disable-background-networking', '--disable-component-update', '--disable-sync',
         '--no-first-run', '--disable-gpu', ...(process.getuid() === 0 ? ['--no-sandbox'] : [])],
});
const page = await browser.newPage();
await page.setViewport({ width: 1280, height: 900 });
// The zips the page hands over are dropped (no download).
await page.evaluateOnNewDocument(() => {
  HTMLAnchorElement.prototype.click = function () {};
});
await page.goto(pathToFileURL(path.join(site, 'index.html')).href);
await page.waitForSelector('html[data-ready="yes"]');

const setFields = (values) => page.evaluate(async (v) => {
  for (const [name, value] of Object.entries(v)) {
    const input = document.querySelector(`[name="${name}"]`);
    input.value = value;
    input.dispatchEvent(new Event('input', { bubbles: true }));
  }
  while (document.documentElement.dataset.checking) await new Promise((r) => setTimeout(r, 5));
}, values);

// n keystrokes into the fin bend (40 and 41 in turn, so that each changes the settings), each timed
// from its input event to the frame after its preview is in the page; one at a time, waiting for
// each preview and a pause of `gap` ms.
const keystrokes = (n, gap) => page.evaluate(async (count, pause) => {
  const input = document.querySelector('[name="bendfin"]');
  const out = [];
  for (let i = 0; i < count; i++) {
    const shown = new Promise((resolve) => document.addEventListener(
        'kickpose-preview', (e) => resolve(e.detail.ms), { once: true }));
    input.value = input.value === '40' ? '41' : '40';
    input.dispatchEvent(new Event('input', { bubbles: true }));
    out.push(await shown);
    await new Promise((r) => setTimeout(r, pause));
  }
  return out;
}, n, gap);

// ---- A keystroke.
console.log(`## A keystroke: input event to the new preview painted (ms, ${rounds} keystrokes)\n`);
console.log('| settings | median | 95th percentile | min–max | goal |\n|---|---:|---:|---:|---|');
for (const [what, set] of [['defaults (1 cycle of 20 frames)', { ncycles: '1', wavelength: '20' }],
                           ['100,000,000 cycles of 20 frames', { ncycles: '100000000', wavelength: '20' }]]) {
  await setFields(set);
  const ms = await keystrokes(rounds, 20);
  console.log(`| ${what} | ${median(ms).toFixed(2)} | ${p95(ms).toFixed(2)} | ${spread(ms)} | ` +
              'median < 16, 95th < 33 |');
}
await setFields({ ncycles: '1', wavelength: '20', bendfin: '40' });

// ---- The whole set: made in the page (the worker's core filling the zip, streamed) against the
// console program writing the same nine files (with --png-thumbnails) to disk without its flush.
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'kickpose-web-bench-'));
const consoleMs = (cycles, env) => {
  const out = execFileSync(timeit, [console_, `--cycles=${cycles}`, '--png-thumbnails',
                                    path.join(scratch, 'swim.pz2')], { env });
  for (const f of fs.readdirSync(scratch)) fs.rmSync(path.join(scratch, f));
  return 1000 * Number(out.toString().split(' ')[0]);
};
const makeZip = () => page.evaluate(() => {
  const done = new Promise((resolve) => document.addEventListener(
      'kickpose-made', (e) => resolve(e.detail), { once: true }));
  document.getElementById('download-zip').click();
  return done;
});
console.log(`\n## Making the whole set as a zip (ms, median of ${rounds}; min–max)\n`);
console.log('"made" is the worker making the nine files (the core filling them, the PNG, handing the');
console.log('pieces on), "deflated" its time in the zip writer; "click to zip" all of it, from the click');
console.log('to the zip in the page.\n');
console.log('| cycles | page: made | deflated | click to zip | console | console, no flush to disk | ' +
            'made / console without flush | click to zip / console without flush |');
console.log('|---:|---:|---:|---:|---:|---:|---:|---:|');
for (const cycles of ['1', '1000', '10000']) {
  await setFields({ ncycles: cycles });
  const made = [], zipped = [], whole = [], native = [], noflush = [];
  for (let i = 0; i < rounds; i++) {
    const t = await makeZip();
    made.push(t.makeMs);
    zipped.push(t.zipMs);
    whole.push(t.ms);
    native.push(consoleMs(cycles, process.env));
    noflush.push(consoleMs(cycles, { ...process.env, LD_PRELOAD: shim }));
  }
  const m = median(made), w = median(whole), n = median(noflush);
  console.log(`| ${cycles} | ${m.toFixed(2)} (${spread(made)}) | ${median(zipped).toFixed(2)} | ` +
              `${w.toFixed(2)} (${spread(whole)}) | ${median(native).toFixed(2)} (${spread(native)}) | ` +
              `${n.toFixed(2)} (${spread(noflush)}) | ${(m / n).toFixed(2)} | ${(w / n).toFixed(2)} |`);
}
fs.rmSync(scratch, { recursive: true, force: true });

// ---- Keystrokes while a large set is made.
console.log('\n## Keystrokes while 180,000 cycles are made (ms)\n');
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
console.log(`The set took ${(during.makeMs / 1000).toFixed(2)} s; ${during.times.length} keystrokes ` +
            `meanwhile: median ${median(during.times).toFixed(2)}, 95th percentile ` +
            `${p95(during.times).toFixed(2)}, largest ${Math.max(...during.times).toFixed(2)} (goal: under 50)`);
console.log(`\nChromium ${await browser.version()}, ${os.cpus()[0].model}, ${os.cpus().length} processors`);
await browser.close();
