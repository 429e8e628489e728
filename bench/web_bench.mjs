// The page's figures, measured in headless Chromium: the size of the site, the time from a changed
// setting to its new preview on the page, and the time to make the whole set in the page against
// the native console program's for the same settings.  Prints figures, asserts nothing.
//
//   node bench/web_bench.mjs [--rounds N]
// Builds the presets web and native first (cmake), and bench/timeit.c for the console's timing.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import zlib from 'node:zlib';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const rounds = Number(process.argv[process.argv.indexOf('--rounds') + 1]) || 30;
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
const { chromium } = require('playwright-core');

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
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
console.log(`| all | ${raw} | ${packed} (${(packed / 1024).toFixed(1)} KiB; goal under 300 KB) |\n`);

const browser = await chromium.launch({
  executablePath: execFileSync('sh', ['-c', 'command -v chromium']).toString().trim(),
  args: ['--disable-background-networking', '--disable-component-update', '--disable-sync',
         '--no-first-run', '--disable-gpu'],
});
const page = await browser.newPage();
await page.goto(pathToFileURL(path.join(site, 'index.html')).href);
await page.waitForSelector('html[data-ready="yes"]');

// ---- From a changed setting to its preview loaded in the page: the fin bend typed, 40 and 41 in
// turn so that every input changes the settings, at the defaults and at 10 and 100 cycles.
console.log('## From a changed setting to the new preview in the page (ms, median of ' +
            `${rounds}; min–max)\n`);
console.log('| settings | median | spread | of which the core (median) | goal |\n|---|---:|---:|---:|---:|');
for (const [what, cycles, goal] of [['defaults (1 cycle)', '1', 16], ['10 cycles', '10', 50],
                                    ['100 cycles (previewed: 10)', '100', null]]) {
  await page.fill('[name="ncycles"]', cycles);
  const times = await page.evaluate(async (n) => {
    const input = document.querySelector('[name="bendfin"]');
    const out = [];
    for (let i = 0; i < n; i++) {
      const shown = new Promise((resolve) => document.addEventListener(
          'kickpose-preview', (e) => resolve(e.detail), { once: true }));
      input.value = input.value === '40' ? '41' : '40';  // a change every time
      input.dispatchEvent(new Event('input', { bubbles: true }));
      out.push(await shown);
    }
    return out;
  }, rounds);
  const ms = times.map((t) => t.ms);
  const core = median(times.map((t) => t.coreMs));
  console.log(`| ${what} | ${median(ms).toFixed(2)} | ${spread(ms)} | ${core.toFixed(2)} | ` +
              `${goal ? `< ${goal}` : ''} |`);
}
await page.fill('[name="ncycles"]', '1');
await page.fill('[name="bendfin"]', '40');

// ---- The whole set: made in the page (the core writing into memory, read back, the PNG thumbnails)
// and zipped, against the console program writing the same files (with --png-thumbnails) to disk.
console.log('\n## Making the whole set (ms, median of ' + `${rounds}; min–max)\n`);
console.log('| settings | page: make | page: zip | console | console, no flush to disk | ' +
            'page make / console | page make / console without flush |');
console.log('|---|---:|---:|---:|---:|---:|---:|');
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'kickpose-web-bench-'));
const consoleMs = (cycles, env) => {
  const out = execFileSync(timeit, [console_, `--cycles=${cycles}`, '--png-thumbnails',
                                    path.join(scratch, 'swim.pz2')], { env });
  for (const f of fs.readdirSync(scratch)) fs.rmSync(path.join(scratch, f));
  return 1000 * Number(out.toString().split(' ')[0]);
};
for (const cycles of ['1', '1000', '10000']) {
  await page.fill('[name="ncycles"]', cycles);
  const make = [], zip = [], native = [], noflush = [];
  for (let i = 0; i < rounds; i++) {
    const t = await page.evaluate(() => {
      const done = new Promise((resolve) => document.addEventListener(
          'kickpose-zip', (e) => resolve(e.detail), { once: true }));
      document.getElementById('download-zip').click();
      return done;
    });
    make.push(t.makeMs);
    zip.push(t.zipMs);
    native.push(consoleMs(cycles, process.env));
    noflush.push(consoleMs(cycles, { ...process.env, LD_PRELOAD: shim }));
  }
  const m = median(make), c = median(native), n = median(noflush);
  console.log(`| ${cycles} cycle${cycles === '1' ? '' : 's'} | ${m.toFixed(2)} (${spread(make)}) | ` +
              `${median(zip).toFixed(2)} | ${c.toFixed(2)} (${spread(native)}) | ` +
              `${n.toFixed(2)} (${spread(noflush)}) | ${(m / c).toFixed(2)} | ${(m / n).toFixed(2)} |`);
}
fs.rmSync(scratch, { recursive: true, force: true });
console.log(`\nChromium ${browser.version()}, ${os.cpus()[0].model}, ${os.cpus().length} processors`);
await browser.close();
