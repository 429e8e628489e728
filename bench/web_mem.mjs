// The page's memory while it zips a large set: the resident memory of the browser's processes
// sampled every 50 ms from the click on "Download zip" to the zip in the page, the largest single
// process and all of them together, at their peak, beside the time it took and the set's size.
// Prints figures, asserts nothing.
//
//   node bench/web_mem.mjs [--site DIR] [--cycles N] [--browsers chromium,firefox]
// DIR: a built site (build/web/site unless given), so that two builds can be set side by side.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const option = (name, fallback) => {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? process.argv[i + 1] : fallback;
};
const site = path.resolve(option('site', path.join(root, 'build/web/site')));
const cycles = option('cycles', '45000');
const browsers = option('browsers', 'chromium,firefox').split(',');
const require = createRequire(path.join(root, 'build/web/npm/node_modules/noop.js'));
const puppeteer = require('puppeteer-core');

function launch(name) {
  if (name === 'firefox') {
    return puppeteer.launch({ browser: 'firefox', headless: true,
                              executablePath: execFileSync('sh', ['-c', 'command -v firefox-esr || command -v firefox']).toString().trim() });
  }
  return puppeteer.launch({
    executablePath: execFileSync('sh', ['-c', 'command -v chromium']).toString().trim(), headless: true,
    args: ['--disable-gpu', ...(process.getuid() === 0 ? ['--no-sandbox'] : [])],
  });
}

// The process root and all its descendants, from /proc.
function tree(root) {
  const kids = new Map();
  for (const p of fs.readdirSync('/proc').filter((x) => /^\d+$/.test(x))) {
    try {
      const stat = fs.readFileSync(`/proc/${p}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!kids.has(parent)) kids.set(parent, []);
      kids.get(parent).push(Number(p));
    } catch (e) { /* gone meanwhile */ }
  }
  const out = [];
  const queue = [root];
  while (queue.length) {
    const p = queue.pop();
    out.push(p);
    queue.push(...(kids.get(p) || []));
  }
  return out;
}

// Resident memory in MB: the largest process's and the sum.
function resident(pids) {
  let max = 0;
  let sum = 0;
  for (const p of pids) {
    try {
      const m = /VmRSS:\s+(\d+)/.exec(fs.readFileSync(`/proc/${p}/status`, 'utf8'));
      const kb = m ? Number(m[1]) : 0;
      sum += kb;
      max = Math.max(max, kb);
    } catch (e) { /* gone meanwhile */ }
  }
  return { max: max / 1024, sum: sum / 1024 };
}

// Before the page's script: the zip handed to the browser taken as done, not downloaded; the
// page's own figures of the make kept.
function keepZip() {
  window.made = null;
  document.addEventListener('kickpose-made', (e) => { window.made = e.detail; });
  HTMLAnchorElement.prototype.click = function () { window.zipHanded = true; };
}

console.log(`# ${site}, ${cycles} cycles with the BVH motion: peak resident memory while zipping\n`);
console.log('| browser | largest process, MB | all processes, MB | at rest (all), MB | click to zip, ms | of it zipping, ms | set, MB |');
console.log('|---|---:|---:|---:|---:|---:|---:|');
for (const name of browsers) {
  const browser = await launch(name);
  const page = await browser.newPage();
  await page.evaluateOnNewDocument(keepZip);
  await page.goto(pathToFileURL(path.join(site, 'index.html')).href);
  await page.waitForSelector('html[data-ready="yes"]', { timeout: 60000 });
  await page.evaluate((n) => {
    const field = document.querySelector('[name="ncycles"]');
    field.value = n;
    field.dispatchEvent(new Event('input', { bubbles: true }));
    const box = document.getElementById('want-bvh');
    if (!box.checked) box.click();
  }, cycles);
  await page.waitForSelector('html[data-ready="yes"]:not([data-checking]):not([data-drawing])');
  await new Promise((r) => setTimeout(r, 1000));
  const rest = resident(tree(browser.process().pid));
  const peak = { max: 0, sum: 0 };
  const timer = setInterval(() => {
    const r = resident(tree(browser.process().pid));
    peak.max = Math.max(peak.max, r.max);
    peak.sum = Math.max(peak.sum, r.sum);
  }, 50);
  const begun = Date.now();
  await page.click('#download-zip');
  await page.waitForFunction(() => window.zipHanded || document.getElementById('status').classList.contains('failed'),
                             { timeout: 600000, polling: 100 });
  const ms = Date.now() - begun;
  clearInterval(timer);
  const made = await page.evaluate(() => window.made);
  console.log(`| ${name} | ${peak.max.toFixed(0)} | ${peak.sum.toFixed(0)} | ${rest.sum.toFixed(0)} | ${ms} | ` +
              (made ? `${made.zipMs.toFixed(0)} | ${(made.bytes / 1e6).toFixed(1)} |`
                    : `failed: ${await page.$eval('#status', (e) => e.textContent)} | |`));
  await browser.close();
}
