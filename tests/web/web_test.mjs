// The page in headless Chromium, as a user works it: opened from the disk and from a static server
// on 127.0.0.1, with no request leaving the site and no console error; its zip and the files it
// saves into a folder compared with the native console program's files for the same settings (the
// PNG thumbnails by their pixels); the core's messages for settings it refuses; the preview playing.
//
//   node web_test.mjs --site DIR --console KICKPOSE --node-modules DIR --chromium PATH --work DIR
//                     --shots DIR
// Exit status 0 when every check passes, 1 when one fails, 77 when Chromium cannot be started.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import { createRequire } from 'node:module';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const args = {};
for (let i = 2; i < process.argv.length; i += 2) args[process.argv[i].slice(2)] = process.argv[i + 1];
const require = createRequire(path.join(args['node-modules'], 'noop.js'));
const { chromium } = require('playwright-core');
const fflate = require('fflate');

let failures = 0;
function check(ok, what) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) failures++;
}

// The settings of each case, as the page's inputs are named, with the console's options for them.
const kDefaults = { wavelength: '20', ncycles: '1', startomit: '0', endomit: '0', downleg: '25',
                    upleg: '25', bendfin: '40' };
const kOptions = { wavelength: '--frames-per-cycle', ncycles: '--cycles', startomit: '--omit-start',
                   endomit: '--omit-end', downleg: '--hip-forward', upleg: '--hip-backward',
                   bendfin: '--fin-bend' };
// The "More" fields, the motion settings, each named as the console's option: set back to these for
// every case.
const kMotionDefaults = { kick: 'flutter', knee: '', ankle: '', curve: 'straight' };
// The console's options of a case's motion settings.
const motionOptions = (c) => Object.entries(c.motion || {}).map(([n, v]) => `--${n}=${v}`);
const cases = [
  { what: 'the defaults', set: {} },
  { what: 'the worked example',
    set: { ncycles: '2', startomit: '1', endomit: '3', downleg: '30', upleg: '20', bendfin: '41' } },
  { what: 'negative angles, long cycles',
    set: { wavelength: '37', ncycles: '3', downleg: '-30', upleg: '-12', bendfin: '-41' } },
  { what: 'quarters left off both ends, names of its own',
    set: { wavelength: '8', ncycles: '4', startomit: '3', endomit: '2' },
    names: { main: 'świm', leftfin: 'left fin', folder: '日本 poses' } },
  { what: 'ten cycles', set: { ncycles: '10' } },
  { what: 'no cycles', set: { ncycles: '0' } },
  { what: 'every quarter left off', set: { startomit: '4', endomit: '1' } },
  { what: 'a refused value', set: { startomit: '5' }, refused: 'startomit' },
  { what: 'a name that is no file name', set: {}, names: { main: 'a/b' }, refused: 'main',
    message: "The name of the main pose holds '/', which cannot be used in a file name." },
  { what: 'a set too large for the page', set: { ncycles: '200000' },
    notMade: 'the page makes sets of up to 250 MB' },
  { what: 'two fins of one name', set: {}, names: { leftfin: 'fin', rightfin: 'fin' },
    notMade: 'Two files of the set would be the same file:\n\nFrogman/fin.pz2\nFrogman/fin.pz2\n' },
  { what: 'two names apart only in capitals', set: {}, names: { leftfin: 'Swim' },
    notMade: 'The main pose (swim.pz2) and the left fin\'s pose (Swim.pz2) differ only in capitals' },
  { what: 'a text that is no number', set: { wavelength: '2.5' }, refused: 'wavelength',
    message: "'2.5' is not a whole number" },
  { what: 'the frog kick', set: { wavelength: '40', ncycles: '2' }, motion: { kick: 'frog' } },
  { what: 'the modified flutter, smooth, its own knee',
    set: {}, motion: { kick: 'modified', knee: '75', curve: 'smooth' } },
  { what: 'the dolphin kick without ankles', set: {}, motion: { kick: 'dolphin', ankle: '0' } },
  { what: 'a knee out of range', set: {}, motion: { knee: '141' }, refused: 'knee' },
  { what: 'an ankle out of range', set: {}, motion: { ankle: '-3' }, refused: 'ankle' },
];

function consoleSet(c, dir) {
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(dir, { recursive: true });
  const names = { main: 'swim', folder: 'Frogman', ...(c.names || {}) };
  const main = names.main + '.pz2';
  const opts = [];
  for (const [name, option] of Object.entries(kOptions)) {
    opts.push(`${option}=${{ ...kDefaults, ...c.set }[name]}`);
  }
  const left = (names.leftfin || names.main + '_lFin') + '.pz2';
  const right = (names.rightfin || names.main + '_rFin') + '.pz2';
  opts.push(...motionOptions(c), '--png-thumbnails', `--left-fin=${path.join(dir, left)}`,
            `--right-fin=${path.join(dir, right)}`, path.join(dir, main));
  execFileSync(args.console, opts, { stdio: ['ignore', 'pipe', 'pipe'] });
  const files = {};
  for (const f of [main, left, right]) {
    for (const g of [f, f.replace(/pz2$/, 'rsr'), f.replace(/pz2$/, 'png')]) {
      files[g] = fs.readFileSync(path.join(dir, g));
    }
  }
  return { folder: names.folder, files };
}

// The console's message for refused settings (a dry run says it on standard error).
function consoleRefusal(c) {
  const opts = Object.entries(kOptions).map(([n, o]) => `${o}=${{ ...kDefaults, ...c.set }[n]}`);
  opts.push(...motionOptions(c));
  try {
    execFileSync(args.console, [...opts, '--dry-run'], { stdio: ['ignore', 'pipe', 'pipe'] });
  } catch (e) {
    return e.stderr.toString().trim().replace(/^kickpose: these settings cannot be used: /, '')
      .replace(/^kickpose: --\w+: /, '').replace(/\nTry 'kickpose --help'.*$/s, '');
  }
  return '';
}

// A static server of the site folder on 127.0.0.1.
function serve(dir) {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname).replace(/^\/$/, '/index.html');
    const file = path.join(dir, path.normalize(name));
    if (!file.startsWith(dir) || !fs.existsSync(file)) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
    res.end(fs.readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// Opens the page, noting every request outside the site and every console error.
async function openPage(context, url, siteUrl) {
  const page = await context.newPage();
  const problems = [];
  page.on('console', (m) => { if (m.type() === 'error') problems.push(`console: ${m.text()}`); });
  page.on('pageerror', (e) => problems.push(`page error: ${e}`));
  page.on('request', (r) => {
    const u = r.url();
    if (!u.startsWith(siteUrl) && !u.startsWith('blob:') && !u.startsWith('data:')) {
      problems.push(`request: ${u}`);
    }
  });
  await page.goto(url);
  await page.waitForSelector('html[data-ready="yes"]', { timeout: 20000 });
  return { page, problems };
}

async function setFields(page, values) {
  for (const [name, value] of Object.entries(values)) {
    const field = `[name="${name}"]`;
    if (await page.evaluate((f) => document.querySelector(f).tagName, field) === 'SELECT') {
      await page.selectOption(field, value);
    } else {
      await page.fill(field, value);
    }
  }
}

// Whether two PNG files (base64) hold the same pixels, decoded by the browser.
async function samePixels(page, a, b) {
  return page.evaluate(async ([x, y]) => {
    const pixels = async (b64) => {
      const bytes = Uint8Array.from(atob(b64), (ch) => ch.charCodeAt(0));
      const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      const context = canvas.getContext('2d');
      context.drawImage(bitmap, 0, 0);
      return [bitmap.width, bitmap.height, context.getImageData(0, 0, bitmap.width, bitmap.height).data];
    };
    const [p, q] = [await pixels(x), await pixels(y)];
    return p[0] === q[0] && p[1] === q[1] && p[2].every((v, i) => v === q[2][i]);
  }, [a.toString('base64'), b.toString('base64')]);
}

// Compares files by name with the console's: the same names, the same bytes (PNGs the same pixels).
async function compareSet(page, got, want, what) {
  const names = Object.keys(got).sort();
  check(JSON.stringify(names) === JSON.stringify(Object.keys(want).sort()),
        `${what}: the files ${names.join(', ')}`);
  for (const name of names) {
    if (!want[name]) continue;
    const same = name.endsWith('.png') ? await samePixels(page, got[name], want[name])
                                       : Buffer.compare(got[name], want[name]) === 0;
    check(same, `${what}: ${name} as the console program writes it`);
  }
}

async function zipCases(page) {
  for (const c of cases) {
    await setFields(page, { ...kDefaults, ...kMotionDefaults, ...c.set, ...(c.motion || {}),
                            main: 'swim', folder: 'Frogman' });
    await page.fill('[name="leftfin"]', '');  // follows the main name again
    await page.fill('[name="rightfin"]', '');
    if (c.names) await setFields(page, c.names);
    if (c.refused) {
      const message = c.message || consoleRefusal(c);
      const shown = await page.textContent(`#err-${c.refused}`);
      check(shown.includes(message) && message !== '', `${c.what}: the core's message "${shown}"`);
      check(await page.getAttribute(`[name="${c.refused}"]`, 'aria-invalid') === 'true',
            `${c.what}: the field is marked invalid`);
      check(await page.isDisabled('#download-zip') && await page.isDisabled('#save-folder'),
            `${c.what}: nothing can be saved`);
      if (c.refused in kDefaults) {
        check(!(await page.isVisible('#preview-image')) &&
              (await page.textContent('#preview-note')).includes('cannot use these settings'),
              `${c.what}: the preview says so`);
      }
      continue;
    }
    if (c.notMade) {
      let downloads = 0;
      const count = () => downloads++;
      page.on('download', count);
      await page.click('#download-zip');
      await page.waitForFunction(() => document.getElementById('status').textContent !== '');
      const status = await page.textContent('#status');
      check(status.includes(c.notMade) && downloads === 0 &&
            await page.getAttribute('#status', 'role') === 'alert', `${c.what}: "${status}"`);
      if (c.set.ncycles) {
        check((await page.textContent('#chart-note')).includes('too large to show here') &&
              !(await page.isVisible('#plot')), `${c.what}: the chart is not drawn, and it says so`);
      }
      page.off('download', count);
      continue;
    }
    const want = consoleSet(c, path.join(args.work, 'console'));
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download-zip')]);
    check(download.suggestedFilename() === `${want.folder}.zip`, `${c.what}: ${download.suggestedFilename()}`);
    const zipPath = path.join(args.work, 'page.zip');
    await download.saveAs(zipPath);
    const members = fflate.unzipSync(fs.readFileSync(zipPath));
    const prefix = `Runtime/Libraries/Pose/${want.folder}/`;
    const got = {};
    for (const [name, bytes] of Object.entries(members)) {
      check(name.startsWith(prefix), `${c.what}: ${name} is under ${prefix}`);
      got[name.slice(prefix.length)] = Buffer.from(bytes);
    }
    await compareSet(page, got, want.files, c.what);
    const length = await page.textContent('#length');
    const status = await page.textContent('#status');
    check(status.startsWith('I have made the movie pose files') &&
          (length.startsWith('none') ? status.includes('no keyframes')
                                     : status.includes(`They are ${parseInt(length)} frames long`)),
          `${c.what}: "${length}" and the completion message`);
  }
}

// Four screenshots of the preview a quarter cycle apart: the legs move, the head and arms do not.
async function previewPlays(page) {
  await setFields(page, { ...kDefaults, ...kMotionDefaults, main: 'swim', folder: 'Frogman' });
  const box = await page.locator('#preview-image').boundingBox();
  const shots = [];
  for (let i = 0; i < 4; i++) {
    shots.push(await page.locator('#preview-image').screenshot());
    await page.waitForTimeout(1000 * 5 / 30);
  }
  shots.forEach((s, i) => fs.writeFileSync(path.join(args.shots, `preview-${i}.png`), s));
  const diff = await page.evaluate(async (list) => {
    const pixels = async (b64) => {
      const bytes = Uint8Array.from(atob(b64), (ch) => ch.charCodeAt(0));
      const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      canvas.getContext('2d').drawImage(bitmap, 0, 0);
      return canvas.getContext('2d').getImageData(0, 0, bitmap.width, bitmap.height);
    };
    const images = await Promise.all(list.map(pixels));
    const w = images[0].width, h = images[0].height;
    // Counted in two parts of the picture: the legs (right of the middle, below the counter) and
    // the head and arms (its left quarter, below the counter).
    let legs = 0, head = 0;
    for (let k = 1; k < images.length; k++) {
      for (let y = Math.floor(h * 0.3); y < h * 0.8; y++) {
        for (let x = 0; x < w; x++) {
          const i = 4 * (y * w + x);
          const a = images[k - 1].data, b = images[k].data;
          if (a[i] === b[i] && a[i + 1] === b[i + 1] && a[i + 2] === b[i + 2]) continue;
          if (x > w * 0.6) legs++;
          if (x < w * 0.25) head++;
        }
      }
    }
    return { legs, head };
  }, shots.map((s) => s.toString('base64')));
  check(box.width > 300 && diff.legs > 200 && diff.head === 0,
        `the preview plays: ${diff.legs} pixels changed about the legs, ${diff.head} about the head`);

}

// The preview's picture changes with an angle.  Read through fetch, which the page's own policy
// does not allow it, so in a context that leaves the policy out.
async function previewFollowsAngles(page) {
  const svgOf = () => page.evaluate(async () => {
    const src = document.getElementById('preview-image').src;
    return (await fetch(src)).text();
  });
  const before = await svgOf();
  await page.fill('[name="downleg"]', '60');
  const after = await svgOf();
  check(before !== after && !before.includes('60°') && after.includes('60°'),
        'the preview changes with an angle');
}

// A name typed leaves the pictures as they are (the kick plays on); a setting changed while the
// chart is closed shows in it when it is opened.
async function picturesFollowSettings(page) {
  await setFields(page, kDefaults);
  const src = () => page.getAttribute('#preview-image', 'src');
  const before = await src();
  await page.fill('[name="main"]', 'kick');
  check(await src() === before, 'a name typed: the same preview plays on');
  const chartBefore = await page.getAttribute('#plot', 'src');
  await page.click('#chart summary');  // closed
  await page.fill('[name="ncycles"]', '2');
  check(await page.getAttribute('#plot', 'src') === chartBefore && await src() !== before,
        'the chart closed: only the preview drawn again');
  await page.click('#chart summary');  // open
  const redrawn = await page.waitForFunction(
      (old) => document.getElementById('plot').src !== old, chartBefore, { timeout: 5000 })
      .then(() => true, () => false);
  check(redrawn, 'the chart opened again: drawn for the new settings');
  await setFields(page, { ncycles: '1', main: 'swim' });
}

// Every input has its label; the arrow keys step a setting, and the page follows.
async function keyboard(page) {
  const unlabelled = await page.evaluate(() => [...document.querySelectorAll('input')]
      .filter((i) => i.labels.length !== 1 || !i.labels[0].textContent.trim()).map((i) => i.name));
  check(unlabelled.length === 0, `every input has its label ${unlabelled}`);
  const prompts = await page.evaluate(() => [...document.querySelectorAll('#fields label')]
      .map((l) => l.textContent));
  check(prompts[0] === 'frames per swim cycle?' && prompts.length === 7,
        `the settings in the dialog's order: ${prompts.join(' | ')}`);
  await setFields(page, kDefaults);
  await page.focus('[name="wavelength"]');
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('ArrowUp');
  check(await page.inputValue('[name="wavelength"]') === '22' &&
        await page.textContent('#length') === '23 frames', 'ArrowUp steps a setting: 22, "23 frames"');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('ArrowDown');
}

// "Save into a folder…" through the File System Access API, the picker answered by the
// origin-private file system's folder.
async function saveIntoFolder(page) {
  await setFields(page, { ...kDefaults, ...kMotionDefaults, ncycles: '2', main: 'swim', folder: 'Frogman' });
  await page.fill('[name="leftfin"]', '');
  await page.fill('[name="rightfin"]', '');
  const want = consoleSet({ set: { ncycles: '2' } }, path.join(args.work, 'console'));
  const readBack = () => page.evaluate(async () => {
    const root = await navigator.storage.getDirectory();
    const folder = await root.getDirectoryHandle('Frogman');
    const files = {};
    for await (const [name, handle] of folder.entries()) {
      const bytes = new Uint8Array(await (await handle.getFile()).arrayBuffer());
      let text = '';
      for (let i = 0; i < bytes.length; i += 8192) {
        text += String.fromCharCode(...bytes.subarray(i, i + 8192));
      }
      files[name] = btoa(text);
    }
    return files;
  });
  const asBuffers = (files) => Object.fromEntries(
      Object.entries(files).map(([n, b64]) => [n, Buffer.from(b64, 'base64')]));

  const questions = [];
  let answer = true;
  page.on('dialog', (d) => { questions.push(d.message()); answer ? d.accept() : d.dismiss(); });
  await page.click('#save-folder');
  await page.waitForFunction(() => document.getElementById('status').textContent.includes('They are in'));
  await compareSet(page, asBuffers(await readBack()), want.files, 'saved into a folder');
  check(questions.length === 0, 'a new folder: no question');

  // An old file there: replaced only after a yes.
  await page.evaluate(async () => {
    const folder = await (await navigator.storage.getDirectory()).getDirectoryHandle('Frogman');
    const out = await (await folder.getFileHandle('swim.pz2')).createWritable();
    await out.write('old');
    await out.close();
  });
  answer = false;
  await page.click('#save-folder');
  await page.waitForFunction(() => document.getElementById('status').textContent.includes('Nothing was written'));
  check(questions.length === 1 && questions[0].includes('swim.pz2') && questions[0].includes('replace'),
        `the replace question: "${questions[0]}"`);
  check((await readBack())['swim.pz2'] === btoa('old'), 'no: the old file stays');
  answer = true;
  await page.click('#save-folder');
  await page.waitForFunction(() => document.getElementById('status').textContent.includes('They are in'));
  await compareSet(page, asBuffers(await readBack()), want.files, 'yes: replaced');

  // A folder where a file goes: the failure names the file and the files written before it.
  await page.evaluate(async () => {
    const folder = await (await navigator.storage.getDirectory()).getDirectoryHandle('Frogman');
    await folder.removeEntry('swim_lFin.rsr');
    await folder.getDirectoryHandle('swim_lFin.rsr', { create: true });
  });
  await page.click('#save-folder');
  await page.waitForFunction(() => document.getElementById('status').textContent.includes('could not be written'));
  const status = await page.textContent('#status');
  check(status.includes('Frogman/swim_lFin.rsr could not be written') &&
        status.includes('Written before it: swim.pz2, swim.rsr, swim.png, swim_lFin.pz2.') &&
        await page.getAttribute('#status', 'role') === 'alert',
        `a failure is named: "${status}"`);
}

async function main() {
  if (!args.chromium || !fs.existsSync(args.chromium)) {
    console.log('Chromium is not installed: skipped');
    process.exit(77);
  }
  fs.mkdirSync(args.work, { recursive: true });
  let browser;
  try {
    browser = await chromium.launch({
      executablePath: args.chromium,
      args: ['--disable-background-networking', '--disable-component-update', '--disable-sync',
             '--no-first-run', '--disable-gpu'],
    });
  } catch (e) {
    console.log(`Chromium does not start: ${e.message}: skipped`);
    process.exit(77);
  }
  const server = await serve(args.site);
  const served = `http://127.0.0.1:${server.address().port}/`;
  const fromDisk = pathToFileURL(path.join(args.site, 'index.html')).href;
  try {
    // From the disk: the whole table.
    const context = await browser.newContext({ acceptDownloads: true });
    const disk = await openPage(context, fromDisk, pathToFileURL(args.site).href + '/');
    // The page as it opens, the chart shown too (README's docs/web.png is this picture).
    fs.mkdirSync(args.shots, { recursive: true });
    await disk.page.setViewportSize({ width: 1280, height: 900 });
    await disk.page.click('#chart summary');
    await disk.page.waitForFunction(() => document.getElementById('plot').complete &&
                                          document.getElementById('plot').naturalWidth > 0);
    await disk.page.screenshot({ path: path.join(args.shots, 'page.png'), fullPage: true });
    await zipCases(disk.page);
    await previewPlays(disk.page);
    await disk.page.screenshot({ path: path.join(args.shots, 'page-after.png'), fullPage: true });
    check(disk.problems.length === 0, `from the disk: no stray request, no console error ${disk.problems}`);
    await keyboard(disk.page);
    await picturesFollowSettings(disk.page);
    const open = await browser.newContext({ bypassCSP: true });
    // As in a browser without the File System Access API.
    await open.addInitScript(() => { delete window.showDirectoryPicker; });
    const bare = (await openPage(open, fromDisk, fromDisk)).page;
    await previewFollowsAngles(bare);
    check(!(await bare.isVisible('#save-folder')) && await bare.isVisible('#download-zip'),
          'without the File System Access API: only "Download zip"');

    // From a server: the defaults, and the folder saving (the origin-private file system needs a
    // secure context, which 127.0.0.1 is).
    const web = await browser.newContext({ acceptDownloads: true });
    await web.addInitScript(() => {
      window.showDirectoryPicker = async () => navigator.storage.getDirectory();
    });
    const site = await openPage(web, served, served);
    const defaults = cases[0];
    const want = consoleSet(defaults, path.join(args.work, 'console'));
    const [download] = await Promise.all([site.page.waitForEvent('download'),
                                          site.page.click('#download-zip')]);
    const members = fflate.unzipSync(fs.readFileSync(await download.path()));
    await compareSet(site.page, Object.fromEntries(Object.entries(members).map(
        ([n, b]) => [n.replace('Runtime/Libraries/Pose/Frogman/', ''), Buffer.from(b)])),
                     want.files, 'from the server');
    await saveIntoFolder(site.page);
    check(site.problems.length === 0, `from the server: no stray request, no console error ${site.problems}`);
  } finally {
    await browser.close();
    server.close();
  }
  console.log(failures ? `${failures} checks failed` : 'all checks passed');
  process.exit(failures ? 1 : 0);
}

main().catch((e) => {
  console.log(`FAIL ${e.stack || e}`);
  process.exit(1);
});
