// The page in a headless browser (Chromium or Firefox ESR, driven by puppeteer-core), as a user
// works it: opened from the disk and from a static server on 127.0.0.1, with no request leaving the
// site and no console error; its zips and the files it saves into a folder compared with the native
// console program's files for the same settings (the PNG thumbnails by their pixels), the zips'
// names as Info-ZIP's unzip reads them; the core's messages for what it refuses, each beside its
// field; the preview playing, pausing, and sized before it is drawn; the page at 320 CSS pixels;
// and axe-core's WCAG 2.1 AA rules in the page's states.
//
//   node web_test.mjs --browser chromium|firefox --executable PATH --site DIR --console KICKPOSE
//                     --node-modules DIR --work DIR --shots DIR
// Exit status 0 when every check passes, 1 when one fails, 77 when the browser cannot be started.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import { createRequire } from 'node:module';
import path from 'node:path';
import zlib from 'node:zlib';
import { pathToFileURL } from 'node:url';
import { ringContrast } from './focus_ring.mjs';

const args = {};
for (let i = 2; i < process.argv.length; i += 2) args[process.argv[i].slice(2)] = process.argv[i + 1];
const require = createRequire(path.join(args['node-modules'], 'noop.js'));
const puppeteer = require('puppeteer-core');
const fflate = require('fflate');
const axeSource = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
const firefox = args.browser === 'firefox';

let failures = 0;
function check(ok, what) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} [${args.browser}] ${what}`);
  if (!ok) failures++;
}

// ---- The console program: the reference files and messages.

const kDefaults = { wavelength: '20', ncycles: '1', startomit: '0', endomit: '0', downleg: '25',
                    upleg: '25', bendfin: '40' };
const kOptions = { wavelength: '--frames-per-cycle', ncycles: '--cycles', startomit: '--omit-start',
                   endomit: '--omit-end', downleg: '--hip-forward', upleg: '--hip-backward',
                   bendfin: '--fin-bend' };
const kNames = { main: 'swim', leftfin: '', rightfin: '', folder: 'Frogman' };
// The "More" fields, the motion settings, each named as the console's option: set back to these for
// every case.
const kMotionDefaults = { kick: 'flutter', knee: '', ankle: '', curve: 'straight', fins: '', arms: '', speed: '0' };
// The console's options of a case's motion settings.
const motionOptions = (motion) => Object.entries(motion || {}).map(([n, v]) => `--${n}=${v}`);

function consoleSet(c, dir) {
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(dir, { recursive: true });
  const names = { ...kNames, ...(c.names || {}) };
  const main = names.main.replace(/(\.pz2)?$/i, (e) => e || '.pz2');
  const opts = Object.entries(kOptions).map(([n, o]) => `${o}=${{ ...kDefaults, ...c.set }[n]}`);
  const stem = names.main.replace(/\.pz2$/i, '');
  const left = (names.leftfin || stem + '_lFin') + '.pz2';
  const right = (names.rightfin || stem + '_rFin') + '.pz2';
  const also = c.also || {};
  for (const [flag, on] of Object.entries(also)) if (on) opts.push(`--${flag}`);
  opts.push(...motionOptions(c.motion), '--png-thumbnails', `--left-fin=${path.join(dir, left)}`,
            `--right-fin=${path.join(dir, right)}`, path.join(dir, main));
  execFileSync(args.console, opts, { stdio: ['ignore', 'pipe', 'pipe'] });
  const files = {};
  for (const f of [main, left, right]) {
    const pose = also.p2z ? f.replace(/\.pz2$/i, '.p2z') : f;
    for (const g of [pose, f.replace(/pz2$/i, 'rsr'), f.replace(/\.pz2$/i, '.png')]) {
      files[g] = fs.readFileSync(path.join(dir, g));
    }
  }
  for (const [on, ending] of [[also.bvh, '.bvh'], [also.glb, '.glb']]) {
    if (!on) continue;
    const name = main.replace(/\.pz2$/i, ending);
    files[name] = fs.readFileSync(path.join(dir, name));
  }
  return { folder: names.folder, files };
}

// The console's message for refused settings (a dry run says it on standard error).
function consoleRefusal(set, motion) {
  const opts = Object.entries(kOptions).map(([n, o]) => `${o}=${{ ...kDefaults, ...set }[n]}`);
  opts.push(...motionOptions(motion));
  try {
    execFileSync(args.console, [...opts, '--dry-run'], { stdio: ['ignore', 'pipe', 'pipe'] });
  } catch (e) {
    return e.stderr.toString().split('\n')[0]
      .replace(/^kickpose: (these settings cannot be used: |--\w+: )?/, '');
  }
  return '';
}

// ---- The page.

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

// Before the page's own script: every zip the page hands to the browser as a download kept, its
// bytes read from the Blob itself (the page's policy lets no script fetch a blob: URL).
function keepDownloads() {
  const blobs = new Map();
  const create = URL.createObjectURL;
  URL.createObjectURL = (blob) => {
    const url = create.call(URL, blob);
    blobs.set(url, blob);
    return url;
  };
  window.kept = [];
  window.keepDownloads = true;
  const click = HTMLAnchorElement.prototype.click;
  HTMLAnchorElement.prototype.click = function () {
    if (!window.keepDownloads || !this.download) return click.call(this);
    const name = this.download;
    window.kept.push(blobs.get(this.href).arrayBuffer().then((b) => {
      let text = '';
      const bytes = new Uint8Array(b);
      for (let i = 0; i < bytes.length; i += 8192) {
        text += String.fromCharCode(...bytes.subarray(i, i + 8192));
      }
      return { name, base64: btoa(text) };
    }));
    return undefined;
  };
}

// Opens the page, noting every request outside the site and every console error.
async function openPage(browser, url, siteUrl, { before = [], viewport, prepare } = {}) {
  const page = await browser.newPage();
  const problems = [];
  page.on('console', (m) => { if (m.type() === 'error') problems.push(`console: ${m.text()}`); });
  page.on('pageerror', (e) => problems.push(`page error: ${e.message || e}`));
  page.on('request', (r) => {
    const u = r.url();
    if (!u.startsWith(siteUrl) && !u.startsWith('blob:') && !u.startsWith('data:')) {
      problems.push(`request: ${u}`);
    }
  });
  if (viewport) await page.setViewport(viewport);
  if (prepare) await prepare(page);
  for (const f of [keepDownloads, ...before]) await page.evaluateOnNewDocument(f);
  await page.goto(url);
  await page.waitForSelector('html[data-ready="yes"]', { timeout: 30000 });
  return { page, problems };
}

const text = (page, selector) => page.$eval(selector, (e) => e.textContent);
const attribute = (page, selector, name) => page.$eval(selector, (e, n) => e.getAttribute(n), name);
const disabled = (page, selector) => page.$eval(selector, (e) => e.disabled);
const visible = (page, selector) => page.$eval(selector, (e) => e.getClientRects().length > 0);
const settled = (page) => page.waitForSelector('html[data-ready="yes"]:not([data-checking]):not([data-drawing])');

// Types values into the fields by name, as the user would replace a field's text, then waits for
// the page to have answered.
async function setFields(page, values) {
  await page.evaluate((v) => {
    for (const [name, value] of Object.entries(v)) {
      const input = document.querySelector(`[name="${name}"]`);
      input.value = value;
      input.dispatchEvent(new Event('input', { bubbles: true }));
    }
  }, values);
  await settled(page);
}

// The settings and the names of a case, each field given its text.
async function setCase(page, c) {
  const also = c.also || {};
  await page.evaluate((a) => {
    for (const box of document.querySelectorAll('#also input[type="checkbox"]')) {
      if (box.checked !== !!a[box.id.replace(/^want-/, '')]) box.click();
    }
  }, also);
  await setFields(page, { ...kDefaults, ...c.set, ...kMotionDefaults, ...(c.motion || {}), ...kNames,
                          ...(c.names || {}) });
}

async function waitForStatus(page, part) {
  await page.waitForFunction((p) => document.getElementById('status').textContent.includes(p),
                             { timeout: 60000 }, part);
  return text(page, '#status');
}

// Clicks "Download zip" and gives back the zip the page handed over: {name, bytes}.
async function downloadZip(page) {
  await page.evaluate(() => { window.kept = []; });
  await page.click('#download-zip');
  await page.waitForFunction(() => window.kept.length > 0, { timeout: 60000 });
  const got = await page.evaluate(() => window.kept[0]);
  return { name: got.name, bytes: Buffer.from(got.base64, 'base64') };
}

// Whether two PNG files hold the same pixels, decoded by the browser.
async function samePixels(page, a, b) {
  return page.evaluate(async (x, y) => {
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
  }, a.toString('base64'), b.toString('base64'));
}

// Compares files by name with the console's: the same names, the same bytes (PNGs the same pixels).
async function compareSet(page, got, want, what) {
  const names = Object.keys(got).sort();
  check(JSON.stringify(names) === JSON.stringify(Object.keys(want).sort()),
        `${what}: the files ${names.join(', ')}`);
  for (const name of names) {
    if (!want[name]) continue;
    if (name.endsWith('.p2z')) {
      // Compressed by another compressor than the console's: the same header (no name, time 0,
      // Unix) and, unpacked, the same pose.
      const header = Buffer.compare(got[name].subarray(0, 10), want[name].subarray(0, 10)) === 0;
      const same = Buffer.compare(zlib.gunzipSync(got[name]), zlib.gunzipSync(want[name])) === 0;
      check(header && same, `${what}: ${name} unpacks to the console program's pose`);
      continue;
    }
    const same = name.endsWith('.png') ? await samePixels(page, got[name], want[name])
                                       : Buffer.compare(got[name], want[name]) === 0;
    check(same, `${what}: ${name} as the console program writes it`);
  }
}

// ---- The zip as the unpackers read it.

// The central directory's entries of a zip: name bytes, version made by, flags, extra fields.
function centralEntries(zip) {
  let end = zip.length - 22;
  while (end >= 0 && zip.readUInt32LE(end) !== 0x06054b50) end--;
  const count = zip.readUInt16LE(end + 10);
  let at = zip.readUInt32LE(end + 16);
  const entries = [];
  for (let i = 0; i < count; i++) {
    const nameLength = zip.readUInt16LE(at + 28);
    const extraLength = zip.readUInt16LE(at + 30);
    const commentLength = zip.readUInt16LE(at + 32);
    const name = zip.subarray(at + 46, at + 46 + nameLength);
    const extras = {};
    for (let e = at + 46 + nameLength; e < at + 46 + nameLength + extraLength;) {
      const id = zip.readUInt16LE(e);
      const size = zip.readUInt16LE(e + 2);
      extras[id] = zip.subarray(e + 4, e + 4 + size);
      e += 4 + size;
    }
    entries.push({ name, madeBy: zip[at + 5], flags: zip.readUInt16LE(at + 8), method: zip.readUInt16LE(at + 10),
                   packed: zip.readUInt32LE(at + 20), size: zip.readUInt32LE(at + 24),
                   mode: zip.readUInt32LE(at + 38) >>> 16, extras });
    at += 46 + nameLength + extraLength + commentLength;
  }
  return entries;
}

function crc32(bytes) {
  let c = -1;
  for (const b of bytes) {
    c ^= b;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
  }
  return (c ^ -1) >>> 0;
}

// Every member marked as made on Unix (rw-r--r--) with its name in UTF-8 (the flag), a non-ASCII
// name also in the Unicode Path field (its CRC that of the header's name); and unzip -l listing the
// names as they are.
function zipNamesReadable(zipPath, want, what) {
  const entries = centralEntries(fs.readFileSync(zipPath));
  const wrong = entries.filter((e) => {
    const unicode = e.extras[0x7075];
    const ascii = /^[\x00-\x7f]*$/.test(e.name.toString('utf8'));
    return !(e.madeBy === 3 && e.mode === 0o100644 && (ascii || (e.flags & 0x800) !== 0) &&
             (ascii ? !unicode : unicode && unicode[0] === 1 &&
                                 unicode.readUInt32LE(1) === crc32(e.name) && unicode.subarray(5).equals(e.name)));
  }).map((e) => e.name.toString('utf8'));
  const unicode = entries.filter((e) => e.extras[0x7075]).length;
  check(wrong.length === 0, `${what}: every member made on Unix, rw-r--r--, ${unicode} of ${entries.length} ` +
                            `with the UTF-8 flag and the Unicode Path field ${wrong.join(', ')}`);
  // Members compressed already (PNG, .p2z) kept as they are in deflate's stored blocks (at most 5
  // bytes a block of 65,535 beyond them), the others deflated smaller.  None is stored as method 0:
  // every member carries a data descriptor, and a reader that goes through the zip from its start
  // (Java's ZipInputStream, unzip reading a pipe) cannot find where a stored one ends.
  const methods = entries.filter((e) => {
    if (e.method !== 8) return true;
    const kept = /\.(png|p2z)$/i.test(e.name.toString('utf8'));
    return kept ? e.packed > e.size + 5 * Math.max(1, Math.ceil(e.size / 65535)) : e.packed >= e.size;
  }).map((e) => `${e.name.toString('utf8')} (method ${e.method}, flags ${e.flags}, ${e.packed} of ${e.size} bytes)`);
  check(methods.length === 0,
        `${what}: the PNGs and .p2z kept as they are, the rest deflated, none stored with a data descriptor ` +
        `${methods.join(', ')}`);
  let listed = '';
  try {
    listed = execFileSync('unzip', ['-l', zipPath], { env: { ...process.env, LC_ALL: 'C.UTF-8' } })
        .toString('utf8');
    // Every member's CRC-32 and sizes as unzip checks them.
    const tested = execFileSync('unzip', ['-tq', zipPath], { env: { ...process.env, LC_ALL: 'C.UTF-8' } })
        .toString('utf8');
    check(tested.startsWith('No errors detected'), `${what}: unzip -t: ${tested.trim()}`);
  } catch (e) {
    check(false, `${what}: unzip -l and -t: ${e.message} ${e.stdout || ''}`);
    return;
  }
  const missing = want.filter((n) => !listed.split('\n').some((l) => l.endsWith(`   ${n}`)));
  check(missing.length === 0 && entries.length === want.length,
        `${what}: unzip -l lists the ${want.length} names as they are ${missing.join(', ')}`);
}

// ---- The cases.

// Sets made and compared with the console's.
const madeCases = [
  { what: 'the defaults', set: {} },
  { what: 'the worked example',
    set: { ncycles: '2', startomit: '1', endomit: '3', downleg: '30', upleg: '20', bendfin: '41' } },
  { what: 'negative angles, long cycles',
    set: { wavelength: '37', ncycles: '3', downleg: '-30', upleg: '-12', bendfin: '-41' } },
  { what: 'quarters left off both ends, names of its own, not ASCII',
    set: { wavelength: '8', ncycles: '4', startomit: '3', endomit: '2' },
    names: { main: 'świm', leftfin: 'left fin', folder: '日本 poses' } },
  { what: 'ten cycles, numbers with a sign and blanks as the console takes them',
    set: { ncycles: '+10', wavelength: ' 20 ' } },
  { what: 'no cycles', set: { ncycles: '0' } },
  { what: 'every quarter left off', set: { startomit: '4', endomit: '1' } },
  { what: 'a main name with its ending', set: {}, names: { main: 'Kick.PZ2' } },
  { what: 'the motion file beside the poses', set: {}, also: { bvh: true } },
  { what: 'the worked example, its motion file and its poses compressed',
    set: { ncycles: '2', startomit: '1', endomit: '3', downleg: '30', upleg: '20', bendfin: '41' },
    also: { bvh: true, p2z: true }, names: { main: 'Kick.PZ2', folder: '日本 poses' } },
  { what: 'no cycles, compressed', set: { ncycles: '0' }, also: { p2z: true } },
  { what: 'the frog kick in a motion file', set: { wavelength: '40', ncycles: '2' },
    motion: { kick: 'frog' }, also: { bvh: true } },
  { what: 'the glTF file beside the poses and the motion file', set: { ncycles: '2' },
    names: { main: 'Kick.PZ2' }, also: { bvh: true, glb: true } },
  { what: 'the dolphin kick in a glTF file, its poses compressed', set: {},
    motion: { kick: 'dolphin', knee: '45' }, also: { glb: true, p2z: true } },
  { what: 'the frog kick', set: { wavelength: '40', ncycles: '2' }, motion: { kick: 'frog' } },
  { what: 'the modified flutter, smooth, its own knee',
    set: {}, motion: { kick: 'modified', knee: '75', curve: 'smooth' } },
  { what: 'the dolphin kick without ankles', set: {}, motion: { kick: 'dolphin', ankle: '0' } },
];

// Motion settings refused: the core's message beside the field, as the console says it.
const refusedMotion = [
  { what: 'a knee out of range', motion: { knee: '141' }, field: 'knee' },
  { what: 'an ankle out of range', motion: { ankle: '-3' }, field: 'ankle' },
  { what: 'a knee that is no number', motion: { knee: 'ten' }, field: 'knee' },
];

// Settings refused: the message beside each field, as the console says it for the same text.
const refusedSettings = [
  { what: 'a refused value', set: { startomit: '5' }, fields: ['startomit'] },
  { what: 'a text that is no whole number', set: { wavelength: '2.5' }, fields: ['wavelength'] },
  { what: 'a thousands separator', set: { ncycles: '1,000' }, fields: ['ncycles'] },
  { what: 'digits and letters', set: { ncycles: '12abc' }, fields: ['ncycles'] },
  { what: 'letters', set: { bendfin: 'abc' }, fields: ['bendfin'] },
  { what: 'an empty field', set: { upleg: '' }, fields: ['upleg'] },
  { what: 'two texts that are no numbers: each beside its field',
    set: { wavelength: 'x', downleg: '1e3' }, fields: ['wavelength', 'downleg'] },
  { what: 'two values out of range: each beside its field',
    set: { bendfin: '-2147483648', startomit: '5' }, fields: ['bendfin', 'startomit'] },
];

// Names refused: the message beside the one field it is about, the others silent.
const refusedNames = [
  { what: 'a folder named as a device', names: { folder: 'CON' }, field: 'folder',
    message: '"CON" cannot be the name of the folder: Windows keeps that name for a device' },
  { what: 'a main pose named as a device', names: { main: 'nul' }, field: 'main',
    message: '"nul" cannot be the name of the main pose: Windows keeps that name for a device' },
  { what: 'a fin named as a device', names: { leftfin: 'COM1' }, field: 'leftfin',
    message: '"COM1" cannot be the name of the left fin\'s pose' },
  { what: 'a device name with an ending', names: { main: 'aux.pz2' }, field: 'main',
    message: '"aux.pz2" cannot be the name of the main pose' },
  { what: 'a device name in small letters', names: { folder: 'lpt9' }, field: 'folder',
    message: '"lpt9" cannot be the name of the folder' },
  { what: 'an empty main name', names: { main: '' }, field: 'main',
    message: 'Please give the main pose a name.' },
  { what: 'a main name ending in a dot', names: { main: 'swim.' }, field: 'main',
    message: 'The name of the main pose ends in a dot' },
  { what: 'one bad character in the main name, said once', names: { main: 'a/b' }, field: 'main',
    message: "The name of the main pose holds '/', which cannot be used in a file name." },
  { what: 'names apart only in the case of a non-ASCII letter',
    names: { main: 'Änne', leftfin: 'änne' }, field: 'leftfin',
    message: "The left fin's pose (änne.pz2) and the main pose (Änne.pz2) differ only in the case " +
             'of their letters' },
  { what: 'two fins of one name', names: { leftfin: 'fin', rightfin: 'fin' }, field: 'rightfin',
    message: "The right fin's pose has the name of the left fin's pose (fin.pz2)." },
  { what: 'a path in the zip longer than Windows unpacks', names: { folder: 'f'.repeat(240) },
    field: 'main', message: 'characters long; Windows unpacks paths of at most 259 characters' },
];

async function madeSets(page) {
  for (const c of madeCases) {
    await setCase(page, c);
    const want = consoleSet(c, path.join(args.work, 'console'));
    const zip = await downloadZip(page);
    check(zip.name === `${want.folder}.zip`, `${c.what}: ${zip.name}`);
    const zipPath = path.join(args.work, 'page.zip');
    fs.writeFileSync(zipPath, zip.bytes);
    const members = fflate.unzipSync(zip.bytes);
    const prefix = `Runtime/Libraries/Pose/${want.folder}/`;
    const got = {};
    const elsewhere = Object.keys(members).filter((name) => !name.startsWith(prefix));
    check(elsewhere.length === 0, `${c.what}: every member under ${prefix} ${elsewhere.join(', ')}`);
    for (const [name, bytes] of Object.entries(members)) got[name.slice(prefix.length)] = Buffer.from(bytes);
    await compareSet(page, got, want.files, c.what);
    zipNamesReadable(zipPath, Object.keys(members), c.what);
    const length = await text(page, '#length');
    const status = await text(page, '#status');
    check(status.startsWith('I have made the movie pose files') &&
          (length.startsWith('none') ? status.includes('no keyframes')
                                     : status.includes(`They are ${parseInt(length)} frames long`)),
          `${c.what}: "${length}" and the completion message`);
    // The motion file and the glTF file also downloads of their own, the same bytes.
    for (const [on, button, ending, label] of [[c.also && c.also.bvh, '#download-bvh', '.bvh', 'BVH'],
                                               [c.also && c.also.glb, '#download-glb', '.glb', 'glTF']]) {
      if (!on) continue;
      await page.evaluate(() => { window.kept = []; });
      await page.click(button);
      await page.waitForFunction(() => window.kept.length > 0, { timeout: 60000 });
      const file = await page.evaluate(() => window.kept[0]);
      const name = Object.keys(want.files).find((n) => n.endsWith(ending));
      check(file.name === name &&
            Buffer.compare(Buffer.from(file.base64, 'base64'), want.files[name]) === 0,
            `${c.what}: "Download ${label}" gives ${file.name}, the console program's ${name}`);
    }
  }
  await setCase(page, { set: {} });  // the later checks make the six files
}

// Five clicks on "Download zip" in one task: one zip, no error (the button waits while it works).
async function fiveClicks(page) {
  await setCase(page, {});
  await page.evaluate(() => {
    window.kept = [];
    for (let i = 0; i < 5; i++) document.getElementById('download-zip').click();
  });
  await waitForStatus(page, 'I have made');
  await new Promise((r) => setTimeout(r, 500));
  const n = await page.evaluate(() => window.kept.length);
  check(n === 1 && !(await disabled(page, '#download-zip')), `five clicks in one task: ${n} zip`);
}

async function refusals(page) {
  for (const c of refusedSettings) {
    await setCase(page, c);
    for (const field of c.fields) {
      // The console's message for this field's text alone (the others at their defaults).
      const message = consoleRefusal({ [field]: c.set[field] });
      const shown = await text(page, `#err-${field}`);
      // A range as the console says it; a text that is no number quoted as it is after the
      // console's name of its option.
      check(shown !== '' && (shown === message || message.endsWith(`a whole number: ${shown}`)),
            `${c.what}: beside ${field}: "${shown}" (the console: "${message}")`);
      check(await attribute(page, `[name="${field}"]`, 'aria-invalid') === 'true',
            `${c.what}: ${field} is marked invalid`);
    }
    const others = await page.$$eval('#fields .error', (es, f) =>
      es.filter((e) => !f.includes(e.id.slice(4)) && e.textContent).map((e) => e.id), c.fields);
    check(others.length === 0, `${c.what}: no other field says anything ${others}`);
    check(await disabled(page, '#download-zip') && await disabled(page, '#save-folder'),
          `${c.what}: nothing can be saved`);
    check(!(await visible(page, '#preview-picture')) && !(await visible(page, '#pause')) &&
          await text(page, '#preview-title') === '' &&
          (await text(page, '#preview-note')).includes('cannot use these settings'),
          `${c.what}: the preview says so, without the last one's caption`);
  }
  for (const c of refusedMotion) {
    await setCase(page, c);
    const message = consoleRefusal({}, c.motion);
    const shown = await text(page, `#err-${c.field}`);
    check(shown !== '' && shown === message, `${c.what}: beside ${c.field}: "${shown}" (the console: "${message}")`);
    check(await attribute(page, `[name="${c.field}"]`, 'aria-invalid') === 'true',
          `${c.what}: ${c.field} is marked invalid`);
    check(await disabled(page, '#download-zip'), `${c.what}: nothing can be saved`);
  }
  for (const c of refusedNames) {
    await setCase(page, { names: c.names });
    const said = await page.$$eval('#name-fields .error', (es) =>
      Object.fromEntries(es.filter((e) => e.textContent).map((e) => [e.id.slice(4), e.textContent])));
    check(Object.keys(said).join() === c.field && said[c.field].includes(c.message),
          `${c.what}: beside ${c.field} alone: ${JSON.stringify(said)}`);
    check(await disabled(page, '#download-zip'), `${c.what}: nothing can be saved`);
  }
  // A set too large for the page's memory: said when asked for, nothing handed over.
  await setCase(page, { set: { ncycles: '200000' } });
  await page.evaluate(() => { window.kept = []; });
  await page.click('#download-zip');
  const status = await waitForStatus(page, 'MB');
  check(status.includes('the page makes sets of up to 250 MB') &&
        await page.evaluate(() => window.kept.length) === 0 &&
        await attribute(page, '#status', 'role') === 'alert', `a set too large: "${status}"`);
}

// The preview plays: four screenshots of it a sixth of a cycle apart differ about the legs and not
// about the head; paused, two screenshots are the same.
async function previewPlays(page) {
  await setCase(page, {});
  const shots = async (n, name) => {
    const list = [];
    for (let i = 0; i < n; i++) {
      list.push(await (await page.$('#preview-picture')).screenshot({ encoding: 'base64' }));
      await new Promise((r) => setTimeout(r, 1000 * 5 / 30));
    }
    list.forEach((s, i) => fs.writeFileSync(path.join(args.shots, `${name}-${i}.png`),
                                            Buffer.from(s, 'base64')));
    return page.evaluate(async (l) => {
      const pixels = async (b64) => {
        const bytes = Uint8Array.from(atob(b64), (ch) => ch.charCodeAt(0));
        const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
        const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
        canvas.getContext('2d').drawImage(bitmap, 0, 0);
        return canvas.getContext('2d').getImageData(0, 0, bitmap.width, bitmap.height);
      };
      const images = await Promise.all(l.map(pixels));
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
      return { legs, head, width: w };
    }, list);
  };
  const playing = await shots(4, 'preview');
  check(playing.width > 300 && playing.legs > 200 && playing.head === 0,
        `the preview plays: ${playing.legs} pixels changed about the legs, ${playing.head} about the head`);
  await page.click('#pause');
  const still = await shots(2, 'paused');
  check(still.legs === 0 && await attribute(page, '#pause', 'aria-pressed') === 'true' &&
        await text(page, '#pause') === 'Play the kick', `paused: ${still.legs} pixels changed`);
  await page.click('#pause');
  check(await attribute(page, '#pause', 'aria-pressed') === 'false', 'played again');
}

// The preview follows the settings; a name typed leaves it as it is (the kick plays on); a setting
// changed while the chart is closed shows in it when it is opened.  Its caption is the page's text.
async function picturesFollowSettings(page) {
  await setCase(page, {});
  const svg = () => page.$eval('#preview-picture svg', (e) => e.outerHTML);
  const before = await svg();
  await setFields(page, { downleg: '60' });
  const after = await svg();
  check(before !== after && !before.includes('60°') && after.includes('60°') &&
        (await text(page, '#preview-settings')).includes('hip 60° forward'),
        'the preview and its caption change with an angle');
  await setFields(page, { downleg: '25', main: 'kick' });
  const element = () => page.evaluate(() => {
    window.previewElement = window.previewElement || document.querySelector('#preview-picture svg');
    return window.previewElement === document.querySelector('#preview-picture svg');
  });
  await element();
  await setFields(page, { main: 'swim' });
  check(await element(), 'a name typed: the same preview plays on');
  const chartBefore = await attribute(page, '#plot', 'src');
  if (await page.$eval('#chart', (e) => e.open)) await page.click('#chart summary');
  await setFields(page, { ncycles: '2' });
  check(await attribute(page, '#plot', 'src') === chartBefore, 'the chart closed: not drawn again');
  await page.click('#chart summary');
  const redrawn = await page.waitForFunction(
      (old) => document.getElementById('plot').src !== old, { timeout: 5000 }, chartBefore)
      .then(() => true, () => false);
  check(redrawn, 'the chart opened again: drawn for the new settings');
  await setFields(page, { ncycles: '1' });
  const caption = await page.$eval('#preview figcaption', (e) => getComputedStyle(e).fontSize);
  const body = await page.$eval('body', (e) => getComputedStyle(e).fontSize);
  const shownInPicture = await page.$$eval('#preview-picture svg > text',
      (ts) => ts.filter((t) => t.getClientRects().length > 0).length);
  check(caption === body && shownInPicture === 0 &&
        (await text(page, '#preview-title')).startsWith('Flutter kick preview: 21 frames'),
        `the caption in the page's text (${caption}), none in the picture`);
}

// The kick rate stands beside the frames per cycle and follows them; choosing a ready-made swim
// sets the frames per cycle and the motion fields to its values, and the pictures follow.
async function readySwims(page) {
  await setCase(page, {});
  check(await text(page, '#kick-rate') === '1.5 kicks a second', 'the default cycle\'s kick rate');
  const beside = await page.$eval('#kick-rate', (e) => e.previousElementSibling.name);
  check(beside === 'wavelength', `the kick rate beside the frames per cycle, not ${beside}`);
  await setFields(page, { wavelength: '48' });
  check(await text(page, '#kick-rate') === '0.63 kicks a second', 'the kick rate follows the cycle');
  const rows = [
    { swim: 'cruising', wavelength: '48', kick: 'flutter', knee: '20', arms: 'folded', rate: '0.63' },
    { swim: 'frog', wavelength: '60', kick: 'frog', knee: '90', arms: 'folded', rate: '0.5' },
    { swim: 'dolphin', wavelength: '44', kick: 'dolphin', knee: '45', arms: 'forward', rate: '0.68' },
  ];
  for (const r of rows) {
    await page.select('[name="swim"]', r.swim);
    await settled(page);
    const got = await page.evaluate(() => Object.fromEntries(
        ['wavelength', 'kick', 'knee', 'curve', 'fins', 'arms'].map(
            (n) => [n, document.querySelector(`[name="${n}"]`).value])));
    check(got.wavelength === r.wavelength && got.kick === r.kick && got.knee === r.knee &&
          got.curve === 'smooth' && got.fins === 'flex' && got.arms === r.arms,
          `the ${r.swim} swim sets its values: ${JSON.stringify(got)}`);
    check(await text(page, '#kick-rate') === `${r.rate} kicks a second`, `the ${r.swim} swim's kick rate`);
    check((await text(page, '#preview-title')).toLowerCase().includes(r.kick),
          `the ${r.swim} swim's preview shows its kick`);
  }
  await page.select('[name="swim"]', '');
  await setCase(page, {});
}

// Every input has its label; the arrow keys step a setting, and the page follows.
async function keyboard(page) {
  const unlabelled = await page.$$eval('input', (is) => is
      .filter((i) => i.labels.length !== 1 || !i.labels[0].textContent.trim()).map((i) => i.name));
  check(unlabelled.length === 0, `every input has its label ${unlabelled}`);
  const prompts = await page.$$eval('#fields label', (ls) => ls.map((l) => l.textContent));
  check(prompts[0] === 'frames per swim cycle?' && prompts.length === 7,
        `the settings in the dialog's order: ${prompts.join(' | ')}`);
  const kinds = await page.$$eval('#fields input', (is) => is.map((i) => `${i.type} ${i.inputMode}`));
  check(kinds.every((k) => k === 'text numeric'), `the settings are text fields for numbers: ${kinds[0]}`);
  await setCase(page, {});
  await page.focus('[name="wavelength"]');
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('ArrowUp');
  await settled(page);
  check(await page.$eval('[name="wavelength"]', (e) => e.value) === '22' &&
        await text(page, '#length') === '23 frames', 'ArrowUp steps a setting: 22, "23 frames"');
  await setFields(page, { wavelength: '+3' });
  await page.focus('[name="wavelength"]');
  await page.keyboard.press('ArrowDown');
  await settled(page);
  check(await page.$eval('[name="wavelength"]', (e) => e.value) === '2', 'ArrowDown from +3: 2');
  // Every field for a number steps alike, the motion settings' too.
  const stepped = [];
  for (const name of [...Object.keys(kDefaults), 'knee', 'ankle']) {
    await setFields(page, { [name]: '2' });
    await page.focus(`[name="${name}"]`);
    const values = [];
    for (const key of ['ArrowUp', 'ArrowDown', 'ArrowDown']) {
      await page.keyboard.press(key);
      values.push(await page.$eval(`[name="${name}"]`, (e) => e.value));
    }
    await settled(page);
    if (values.join() !== '3,2,1') stepped.push(`${name}: ${values.join(', ')}`);
    await setCase(page, {});
  }
  check(stepped.length === 0, `ArrowUp and ArrowDown step each number field by one ${stepped.join('; ')}`);
  await page.focus('[name="wavelength"]');
  await setFields(page, { wavelength: '2147483647' });
  await page.keyboard.press('ArrowUp');
  check(await page.$eval('[name="wavelength"]', (e) => e.value) === '2147483647',
        'ArrowUp stops at the largest whole number');
  await setFields(page, { wavelength: 'abc' });
  await page.keyboard.press('ArrowUp');
  check(await page.$eval('[name="wavelength"]', (e) => e.value) === 'abc',
        'ArrowUp leaves a text that is no number as it is');
}

// Before the page's own script: the drawer's chart answers held while window.holdingCharts is
// set (each kept with its SVG and what hands it on), and every object URL's blob kept.
function holdCharts() {
  const Real = window.Worker;
  window.heldCharts = [];
  window.holdingCharts = false;
  window.urlBlobs = new Map();
  const create = URL.createObjectURL;
  URL.createObjectURL = (blob) => {
    const url = create.call(URL, blob);
    window.urlBlobs.set(url, blob);
    return url;
  };
  window.Worker = class extends Real {
    set onmessage(handler) {
      super.onmessage = (event) => {
        if (!window.holdingCharts || !event.data || !event.data.chart) return handler(event);
        window.heldCharts.push({ svg: event.data.chart.svg, release: () => handler(event) });
        return undefined;
      };
    }
  };
}

// With the chart open, a keystroke's preview waits for no chart: the second ArrowUp's preview is
// shown while the first's chart is held back; of the two charts then handed on, newest first, the
// older one is not shown over the newer.
async function previewBeforeChart(browser, url, siteUrl) {
  const { page, problems } = await openPage(browser, url, siteUrl, { before: [holdCharts],
                                                                viewport: { width: 1280, height: 900 } });
  await page.click('#chart summary');
  await page.waitForFunction(() => document.getElementById('plot').complete &&
                                   document.getElementById('plot').naturalWidth > 0);
  await settled(page);
  await page.evaluate(() => { window.holdingCharts = true; });
  await page.focus('[name="wavelength"]');
  await page.keyboard.press('ArrowUp');
  await page.waitForFunction(() => window.heldCharts.length === 1);
  const lengthIs = (want) => page.waitForFunction(
      (w) => document.getElementById('length').textContent === w, { timeout: 10000 }, want)
      .then(() => true, () => false);
  const first = await lengthIs('22 frames');
  await page.keyboard.press('ArrowUp');
  const second = await lengthIs('23 frames');
  const plotBefore = await attribute(page, '#plot', 'src');
  check(first && second, 'the chart open: the second keystroke\'s preview shown while the first\'s chart is held');
  await page.waitForFunction(() => window.heldCharts.length === 2, { timeout: 10000 }).catch(() => {});
  const shown = await page.evaluate(async () => {
    const held = window.heldCharts;
    window.holdingCharts = false;
    for (const h of [...held].reverse()) h.release();
    while (document.documentElement.dataset.drawing) await new Promise((r) => setTimeout(r, 5));
    const blob = window.urlBlobs.get(document.getElementById('plot').src);
    const svg = blob ? await blob.text() : '';
    return { held: held.length, newest: held.length === 2 && svg === held[1].svg,
             older: held.length === 2 && svg === held[0].svg, differ: held.length === 2 && held[0].svg !== held[1].svg };
  });
  check(shown.held === 2 && shown.newest && !shown.older && shown.differ &&
        await attribute(page, '#plot', 'src') !== plotBefore,
        `the two charts answered (${shown.held}) newest first: the newest shown, the older one dropped`);
  check(problems.length === 0, `the charts held: no console error ${problems}`);
  await page.close();
}

// The seven fields as the page opens, from the core's settings table: their prompts those of the
// Windows settings dialog (resources/KICKPOSE.rc, in its order), each field's text the default the
// console's help gives for the option the console takes it by, and the "More" lists the words the
// console takes.
async function settingsTable(page) {
  const shown = await page.$$eval('#fields .field, #motion-fields .field', (divs) => divs.map((d) => ({
    name: d.querySelector('input, select').name, prompt: d.querySelector('label').textContent,
    value: d.querySelector('input, select').value,
    words: [...d.querySelectorAll('option')].map((o) => o.value) })));
  const rc = fs.readFileSync(new URL('../../resources/KICKPOSE.rc', import.meta.url), 'utf8');
  const box = rc.slice(rc.indexOf('\nBOX1 DIALOG'), rc.indexOf('\nEND', rc.indexOf('\nBOX1 DIALOG')));
  const prompts = [...box.matchAll(/CONTROL "((?:[^"]|"")+)", ID_\w+_T, "STATIC"/g)].map((m) => m[1]);
  const seven = shown.slice(0, prompts.length);
  check(JSON.stringify(seven.map((f) => f.prompt)) === JSON.stringify(prompts),
        `the page's seven prompts are the settings dialog's: ${JSON.stringify(seven.map((f) => f.prompt))}`);
  const help = execFileSync(args.console, ['--help'], { encoding: 'utf8' });
  for (const f of seven) {
    const line = help.split('\n').find((l) => l.startsWith(`  ${kOptions[f.name]} `));
    check(line && line.endsWith(`(default ${f.value})`),
          `${f.name}: the page's default ${f.value}, the console's help: ${line}`);
  }
  for (const f of shown.slice(prompts.length)) {
    for (const w of f.words) {
      if (f.name === 'swim' && w === '') continue;  // no ready-made swim chosen: no option given
      check(consoleTakes([`--${f.name}=${w}`]), `the console takes --${f.name}=${w}`);
    }
  }
}

// True when the console takes the options (a dry run, nothing written).
function consoleTakes(opts) {
  try {
    execFileSync(args.console, [...opts, '--dry-run'], { stdio: ['ignore', 'pipe', 'pipe'] });
    return true;
  } catch {
    return false;
  }
}

// The optional files the page offers, from the core's table: an "Also" box for each file the
// Windows motion dialog offers a check box for (resources/MOTION.rc, in its order, with its text),
// each named by the console's flag of it, and a download of its own only for a flag the console
// takes too.
async function optionalFiles(page) {
  const shown = await page.evaluate(() => ({
    boxes: [...document.querySelectorAll('#also label')].map((l) => ({
      id: l.querySelector('input').id, label: l.textContent.trim() })),
    downloads: [...document.querySelectorAll('#actions button[id^="download-"]')]
      .map((b) => b.id).filter((id) => id !== 'download-zip'),
  }));
  const rc = fs.readFileSync(new URL('../../resources/MOTION.rc', import.meta.url), 'utf8');
  const windows = [...rc.matchAll(/CONTROL "((?:[^"]|"")*)", \w+, "BUTTON", BS_AUTOCHECKBOX/g)]
    .map((m) => m[1].replace(/""/g, '"').replace(/&(&)?/g, '$1'));  // shown without the mnemonic's &
  check(JSON.stringify(shown.boxes.map((b) => b.label)) === JSON.stringify(windows),
        `the "Also" boxes ${JSON.stringify(shown.boxes)} are the Windows check boxes ${JSON.stringify(windows)}`);
  const help = execFileSync(args.console, ['--help'], { encoding: 'utf8' });
  for (const id of [...shown.boxes.map((b) => b.id), ...shown.downloads]) {
    const flag = id.replace(/^(want|download)-/, '');
    check(help.includes(`\n  --${flag} `), `${id}: the console takes --${flag}`);
  }
  check(shown.downloads.includes('download-bvh') && shown.downloads.includes('download-glb'),
        `"Download BVH" and "Download glTF" are there: ${shown.downloads}`);
}

// The focus ring against what surrounds it (3:1), on an input, a list, a checkbox, a button and
// the chart's summary, each reached with Tab (focus_ring.mjs).
async function focusRing(page) {
  await setCase(page, {});
  const seen = [];
  for (const [before, target, back] of [['[name="bendfin"]', '[name="swim"]'],
                                        ['[name="speed"]', '[name="main"]'],
                                        ['[name="folder"]', '#want-bvh'],
                                        ['#want-glb', '#download-zip'],
                                        ['#pause', '[name="wavelength"]'],
                                        ['#open-3d', '#chart summary', 'back']]) {
    await page.focus(before);
    if (back) await page.keyboard.down('Shift');
    await page.keyboard.press('Tab');
    if (back) await page.keyboard.up('Shift');
    seen.push(await ringContrast(page, target));
  }
  check(seen.every((r) => r.ratio >= 3),
        `the focus ring against what surrounds it (3:1): ${seen.map((r) => `${r.ratio.toFixed(2)} (${r.how})`).join(', ')}`);
}

// A download pressed by Enter keeps the focus while its file is made, so that the next Space presses
// it again; "Download BVH" is off while the motion file is not asked for.
const keyDownloads = [
  { what: '"Download zip"', button: '#download-zip', also: {} },
  { what: '"Download BVH"', button: '#download-bvh', set: { ncycles: '3000' }, also: { bvh: true } },
];

async function focusKept(page) {
  for (const row of keyDownloads) {
    await setCase(page, { set: row.set, also: row.also });
    await page.evaluate(() => { window.kept = []; });
    await page.focus(row.button);
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => window.kept.length === 1, { timeout: 60000 });
    await page.waitForFunction((b) => document.querySelector(b).getAttribute('aria-disabled') === null,
                               { timeout: 60000 }, row.button);
    const focused = await page.evaluate(() => document.activeElement.id || document.activeElement.tagName);
    await page.keyboard.press(' ');
    const again = await page.waitForFunction(() => window.kept.length === 2, { timeout: 30000 })
        .then(() => true, () => false);
    check(focused === row.button.slice(1) && again,
          `${row.what} by Enter: the focus stays on it (on ${focused}), Space presses it again: ${again}`);
    await page.waitForFunction((b) => document.querySelector(b).getAttribute('aria-disabled') === null,
                               { timeout: 60000 }, row.button);
  }
  const states = [];
  for (const bvh of [false, true, false]) {
    await setCase(page, { also: { bvh } });
    states.push(`${bvh ? 'ticked' : 'unticked'}: ${await disabled(page, '#download-bvh') ? 'off' : 'on'}`);
  }
  check(states.join() === 'unticked: off,ticked: on,unticked: off',
        `"Download BVH" follows the motion file's box: ${states.join(', ')}`);
  await setCase(page, {});
}

// The side view stands still while nobody can see it: scrolled out of the window, or its tab
// hidden (another tab brought to the front); it plays again when it is seen, unless the user
// paused it.
async function stillUnseen(browser, page) {
  await setCase(page, {});
  const paused = () => page.$eval('#preview-picture svg', (e) => e.animationsPaused());
  const becomes = (want) => page.waitForFunction(
      (w) => document.querySelector('#preview-picture svg').animationsPaused() === w, { timeout: 5000 }, want)
      .then(() => true, () => false);
  const seen = [];
  await page.setViewport({ width: 1280, height: 400 });
  await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
  seen.push(`scrolled away: ${await becomes(true) ? 'still' : 'playing'}`);
  await page.evaluate(() => window.scrollTo(0, 0));
  seen.push(`scrolled back: ${await becomes(false) ? 'playing' : 'still'}`);
  await page.click('#pause');
  await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
  await becomes(true);
  await page.evaluate(() => window.scrollTo(0, 0));
  await new Promise((r) => setTimeout(r, 300));
  seen.push(`paused by the user, scrolled away and back: ${await paused() ? 'still' : 'playing'}`);
  await page.click('#pause');
  const other = await browser.newPage();
  await other.bringToFront();
  const hidden = await page.evaluate(() => document.visibilityState);
  seen.push(`another tab in front (${hidden}): ${await becomes(true) ? 'still' : 'playing'}`);
  await page.bringToFront();
  await other.close();
  seen.push(`its tab in front again: ${await becomes(false) ? 'playing' : 'still'}`);
  await page.setViewport({ width: 1280, height: 900 });
  check(seen.join() === 'scrolled away: still,scrolled back: playing,' +
                        'paused by the user, scrolled away and back: still,' +
                        'another tab in front (hidden): still,its tab in front again: playing',
        `the side view plays only while it is seen: ${seen.join(', ')}`);
}

// The side view's own labels (the frame counter, "seen from above") at 12 CSS pixels or more at
// every width, each inside the picture.
async function labelsReadable(page) {
  const small = [];
  for (const width of [320, 480, 800, 1280, 1920]) {
    await page.setViewport({ width, height: 900 });
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    const labels = await page.evaluate(() => {
      const svg = document.querySelector('#preview-picture svg').getBoundingClientRect();
      return [...document.querySelectorAll('#preview-picture svg .counter text, #preview-picture svg .top > text')]
          .filter((t) => t.getClientRects().length > 0 && /[a-z]/.test(t.textContent)).map((t) => {
            const r = t.getBoundingClientRect();
            return { text: t.textContent, px: parseFloat(getComputedStyle(t).fontSize) * t.getScreenCTM().a,
                     inside: r.left >= svg.left && r.right <= svg.right && r.top >= svg.top && r.bottom <= svg.bottom };
          });
    });
    for (const l of labels) if (l.px < 11.95 || !l.inside) small.push(`${width}: "${l.text}" ${l.px.toFixed(1)} px${l.inside ? '' : ', cut'}`);
    const apart = await page.evaluate(() => {
      const a = document.querySelector('#preview-picture svg .counter').getBoundingClientRect();
      const b = document.querySelector('#preview-picture svg .top > text').getBoundingClientRect();
      return a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top;
    });
    if (!apart) small.push(`${width}: the frame counter and "seen from above" overlap`);
    if (labels.length < 3) small.push(`${width}: ${labels.length} labels`);
  }
  check(small.length === 0, `the side view's labels at 12 px or more, inside it, at 320 to 1920 px ${small.join('; ')}`);
  await page.setViewport({ width: 1280, height: 900 });
}

// On a phone (320 by 568 CSS pixels), each control focused in turn is in the window and the
// preview's picture in sight above it, not under it.
async function previewInSight(page) {
  await page.setViewport({ width: 320, height: 568 });
  await setCase(page, {});
  const hidden = [];
  const controls = await page.$$eval('form input, form select, form button:not([hidden]):not(:disabled)',
                                     (es) => es.map((e) => e.id));
  for (const id of controls) {
    await page.evaluate(() => window.scrollTo(0, 0));
    await page.evaluate((i) => document.getElementById(i).focus(), id);
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    const r = await page.evaluate((i) => {
      const c = document.getElementById(i).getBoundingClientRect();
      const p = document.getElementById('preview-picture').getBoundingClientRect();
      return { picture: p.top >= 0 && p.bottom <= innerHeight && p.height > 50,
               control: c.top >= p.bottom - 1 && c.bottom <= innerHeight };
    }, id);
    if (!r.picture || !r.control) hidden.push(`${id}: ${r.picture ? '' : 'the preview out of sight '}${r.control ? '' : 'the control hidden'}`);
  }
  check(hidden.length === 0 && controls.length >= 18,
        `at 320 by 568 px: the preview in sight above each of the ${controls.length} controls focused ${hidden.join('; ')}`);
  await page.evaluate(() => window.scrollTo(0, 0));
  await page.setViewport({ width: 1280, height: 900 });
}

// On a narrow screen the keyboard meets the controls in the order they are seen: "Pause the kick",
// drawn at the top, before the first field; and a short window (a phone held sideways, 740 by 360)
// keeps no more than 40 % of its height covered by the kick while its last field is typed.
async function narrowOrder(page) {
  await page.setViewport({ width: 320, height: 568 });
  await setCase(page, {});
  // Tab from a button put at the page's start for the test (a blur would leave the browser's
  // starting point of Tab at the control last focused).
  await page.evaluate(() => {
    const start = document.createElement('button');
    start.id = 'tab-start';
    document.body.prepend(start);
    start.focus();
    window.scrollTo(0, 0);
  });
  const reached = [];
  for (let i = 0; i < 40 && !reached.includes('pause'); i++) {
    await page.keyboard.press('Tab');
    reached.push(await page.evaluate(() => document.activeElement.id || document.activeElement.name || ''));
  }
  const fieldsFirst = await page.evaluate((ids) => ids.filter((id) => {
    const e = document.getElementById(id);
    return e && e.closest('form');
  }), reached);
  await page.evaluate(() => document.getElementById('tab-start').remove());
  check(reached.includes('pause') && fieldsFirst.length === 0,
        `at 320 by 568 px: Tab reaches "Pause the kick" before the fields (${fieldsFirst.join(', ') || 'none first'})`);
  await page.setViewport({ width: 740, height: 360 });
  const covered = [];
  for (const name of ['ankle', 'folder']) {
    await page.focus(`[name="${name}"]`);
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    covered.push(await page.evaluate((n) => {
      const p = document.getElementById('preview').getBoundingClientRect();
      const f = document.querySelector(`[name="${n}"]`).getBoundingClientRect();
      return { name: n, px: Math.max(0, Math.min(p.bottom, innerHeight) - Math.max(p.top, 0)),
               seen: f.top >= 0 && f.bottom <= innerHeight && (f.top >= p.bottom - 1 || f.bottom <= p.top + 1) };
    }, name));
  }
  check(covered.every((c) => c.px <= 0.4 * 360 && c.seen),
        `at 740 by 360 px: the kick covers at most 40 % of the window, the field in sight ` +
        `(${covered.map((c) => `${c.name}: ${c.px.toFixed(0)} px${c.seen ? '' : ', hidden'}`).join('; ')})`);
  await page.evaluate(() => window.scrollTo(0, 0));
  await page.setViewport({ width: 1280, height: 900 });
}

// At 320 CSS pixels nothing is cut: the page no wider than the window, every input and button in
// it, each label above its input, the inputs no taller than at full width.
async function narrow(page, wideHeight) {
  const shape = await page.evaluate(() => {
    const inside = [...document.querySelectorAll('input, select, button:not([hidden]), summary')]
        .filter((e) => e.getClientRects().length > 0)
        .filter((e) => { const r = e.getBoundingClientRect(); return r.left < 0 || r.right > innerWidth; })
        .map((e) => e.id || e.name);
    const fields = [...document.querySelectorAll('.field')].map((f) => {
      const l = f.querySelector('label').getBoundingClientRect();
      const i = f.querySelector('input, select').getBoundingClientRect();
      return l.bottom <= i.top + 1 ? 0 : 1;
    });
    return { width: document.documentElement.scrollWidth, cut: inside,
             beside: fields.reduce((a, b) => a + b, 0),
             height: document.querySelector('[name="wavelength"]').getBoundingClientRect().height };
  });
  check(shape.width <= 320 && shape.cut.length === 0,
        `at 320 px: the page ${shape.width} px wide, cut: ${shape.cut.join(', ') || 'nothing'}`);
  check(shape.beside === 0 && Math.abs(shape.height - wideHeight) < 1,
        `at 320 px: labels above the inputs (${shape.beside} beside), inputs ${shape.height} px high`);
}

// The preview's place is kept before it is drawn: its box as high before the picture is in the page
// as after, and (in Chromium, which reports them) no layout shift while the page opens.
async function noLayoutShift(browser, url) {
  const { page } = await openPage(browser, url, url, {
    before: [() => {
      window.shifts = 0;
      if (PerformanceObserver.supportedEntryTypes.includes('layout-shift')) {
        new PerformanceObserver((l) => {
          for (const e of l.getEntries()) if (!e.hadRecentInput) window.shifts += e.value;
        }).observe({ type: 'layout-shift', buffered: true });
      } else {
        window.shifts = null;
      }
      document.addEventListener('DOMContentLoaded', () => {
        window.emptyHeight = document.getElementById('preview-picture').getBoundingClientRect().height;
      });
    }],
  });
  const r = await page.evaluate(async () => {
    await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
    const box = document.getElementById('preview-picture').getBoundingClientRect();
    const plot = document.getElementById('plot');
    return { shifts: window.shifts, before: window.emptyHeight, after: box.height,
             ratio: box.width / box.height, plot: plot.width / plot.height };
  });
  check(Math.abs(r.before - r.after) < 1 && Math.abs(r.ratio - 1060 / 390) < 0.01,
        `the preview's box ${r.before.toFixed(1)} px high before its picture, ${r.after.toFixed(1)} after`);
  check(r.shifts === null ? firefox : r.shifts < 0.01,
        `layout shift while the page opens: ${r.shifts === null ? 'not reported' : r.shifts.toFixed(3)}`);
  await page.close();
}

// Under prefers-reduced-motion the preview starts paused, with its control to play it.  The browser
// asked to emulate the setting; where it cannot (Firefox through WebDriver BiDi), the page's
// matchMedia answers as the browser would with the setting on.
async function reducedMotion(browser, url) {
  let how = 'emulated by the browser';
  const { page } = await openPage(browser, url, url, {
    prepare: async (p) => {
      try {
        await p.emulateMediaFeatures([{ name: 'prefers-reduced-motion', value: 'reduce' }]);
      } catch (e) {
        how = 'matchMedia answering for it';
        await p.evaluateOnNewDocument(() => {
          const match = window.matchMedia.bind(window);
          window.matchMedia = (q) => (q.includes('prefers-reduced-motion: reduce')
                                          ? { matches: true, media: q } : match(q));
        });
      }
    },
  });
  const state = await page.evaluate(() => ({
    paused: document.querySelector('#preview-picture svg').animationsPaused(),
    pressed: document.getElementById('pause').getAttribute('aria-pressed'),
    label: document.getElementById('pause').textContent,
  }));
  check(state.paused && state.pressed === 'true' && state.label === 'Play the kick',
        `reduced motion (${how}): the preview starts paused, "${state.label}"`);
  await page.close();
}

// axe-core's WCAG 2.1 A and AA rules over the page as it stands.
async function axe(page, state) {
  if (!(await page.evaluate(() => Boolean(window.axe)))) await page.evaluate(axeSource);
  const result = await page.evaluate(async () => {
    // The page's policy lets no script fetch its style sheet: axe reads them as the page has them.
    const r = await window.axe.run(document, {
      runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'] },
      preload: false,
    });
    return { violations: r.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target).join(' ')}`),
             passes: r.passes.length };
  });
  check(result.violations.length === 0 && result.passes > 10,
        `axe-core, ${state}: ${result.passes} rules pass, violations: ${result.violations.join('; ') || 'none'}`);
}

async function axeStates(page) {
  await setCase(page, {});
  await axe(page, 'the page as it opens');
  await setCase(page, { set: { startomit: '5', bendfin: 'x' }, names: { main: 'a/b' } });
  await axe(page, 'settings and a name refused');
  await setCase(page, {});
  if (!(await page.$eval('#chart', (e) => e.open))) await page.click('#chart summary');
  await page.waitForFunction(() => document.getElementById('plot').complete &&
                             !document.getElementById('plot').hidden);
  await axe(page, 'the chart open');
  // A set large enough to show its progress line while it is made (its poses compressed in the
  // page's own script, which takes seconds).
  await setCase(page, { set: { ncycles: '180000' }, also: { p2z: true } });
  await page.click('#download-zip');
  await page.waitForSelector('#progress-line:not([hidden])', { timeout: 30000 });
  check(await attribute(page, '#download-zip', 'aria-disabled') === 'true',
        'while a set is made: "Download zip" is off');
  await axe(page, 'a set being made');
  // The page stays live: a setting typed meanwhile is checked and previewed before the set is done.
  await setFields(page, { bendfin: '41' });
  check((await text(page, '#preview-settings')).includes('fin bend 41°') &&
        await visible(page, '#progress-line'),
        `while a set is made: a setting typed is previewed at once ("${await text(page, '#progress-text')}")`);
  await page.waitForSelector('#progress-line[hidden]', { timeout: 120000 });
  await setCase(page, {});
}

// ---- Saving into a folder: the picker answered by the origin-private file system's folder.

async function readFolder(page) {
  const files = await page.evaluate(async () => {
    const root = await navigator.storage.getDirectory();
    const folder = await root.getDirectoryHandle('Frogman').catch((e) => {
      if (e.name === 'NotFoundError') return null;
      throw e;
    });
    if (!folder) return null;
    const out = {};
    for await (const [name, handle] of folder.entries()) {
      if (handle.kind !== 'file') {
        out[name] = null;
        continue;
      }
      const bytes = new Uint8Array(await (await handle.getFile()).arrayBuffer());
      let t = '';
      for (let i = 0; i < bytes.length; i += 8192) t += String.fromCharCode(...bytes.subarray(i, i + 8192));
      out[name] = btoa(t);
    }
    return out;
  });
  return files && Object.fromEntries(Object.entries(files).map(([n, b]) => [n, b && Buffer.from(b, 'base64')]));
}

// Runs work (the body of an async function of folder) on the saved folder, in the page.
async function inFolder(page, work) {
  await page.evaluate(`(async () => {
    const folder = await (await navigator.storage.getDirectory()).getDirectoryHandle('Frogman');
    await (async (folder) => { ${work} })(folder);
  })()`);
}

async function saveIntoFolder(page) {
  await setCase(page, { set: { ncycles: '2' } });
  const want = consoleSet({ set: { ncycles: '2' } }, path.join(args.work, 'console'));
  const questions = [];
  let answer = true;
  let status;
  page.on('dialog', (d) => { questions.push(d.message()); return answer ? d.accept() : d.dismiss(); });
  await page.click('#save-folder');
  await waitForStatus(page, 'They are in');
  await compareSet(page, await readFolder(page), want.files, 'saved into a folder');
  check(questions.length === 0, 'a new folder: no question');

  // An old file there: replaced only after a yes.
  await inFolder(page, `const out = await (await folder.getFileHandle('swim.pz2')).createWritable();
                        await out.write('old'); await out.close();`);
  answer = false;
  await page.click('#save-folder');
  await waitForStatus(page, 'Nothing was written');
  check(questions.length === 1 && questions[0].includes('swim.pz2') && questions[0].includes('replace'),
        `the replace question: "${questions[0]}"`);
  check((await readFolder(page))['swim.pz2'].toString() === 'old', 'no: the old file stays');
  answer = true;
  await page.click('#save-folder');
  await waitForStatus(page, 'They are in');
  await compareSet(page, await readFolder(page), want.files, 'yes: replaced');

  // The same pose in the other form there: named in the question and at the end, and left.
  await inFolder(page, `const out = await (await folder.getFileHandle('swim.p2z', { create: true })).createWritable();
                        await out.write('old'); await out.close();`);
  questions.length = 0;
  await page.click('#save-folder');
  status = await waitForStatus(page, 'They are in');
  check(questions.length === 1 && questions[0].includes('swim.pz2') &&
        questions[0].includes('The same poses in the other form, swim.p2z, stay beside the new ones as they are.'),
        `the other form in the question: "${questions[0]}"`);
  check(status.endsWith('The same poses in the other form, swim.p2z, are left as they are.'),
        `the other form in the message: "${status}"`);
  let kept = await readFolder(page);
  check(kept['swim.p2z'].toString() === 'old', 'the other form is left as it was');
  delete kept['swim.p2z'];
  await compareSet(page, kept, want.files, 'beside the other form');
  await inFolder(page, `await folder.removeEntry('swim.p2z');`);

  // A folder where a file goes: found before anything is written.
  await inFolder(page, `await folder.removeEntry('swim.pz2');
                        await folder.removeEntry('swim_lFin.png');
                        await folder.getDirectoryHandle('swim_lFin.png', { create: true });`);
  questions.length = 0;
  await page.click('#save-folder');
  status = await waitForStatus(page, 'Nothing was written');
  let files = await readFolder(page);
  check(status.includes('holds a folder where the set puts a file: swim_lFin.png') &&
        !('swim.pz2' in files) && files['swim_lFin.png'] === null && questions.length === 0 &&
        await attribute(page, '#status', 'role') === 'alert',
        `a folder in the way: found first, nothing written: "${status}"`);
  await inFolder(page, `await folder.removeEntry('swim_lFin.png');`);

  await failedSaves(page, want.files);
}

// Saves that fail: the writable of file refuses its write or its close (fails) with a full disk,
// the folder holding before the old files (each NAME holding "old NAME"), or no folder at all
// (old: null).  written: the files that must then hold the set's bytes; every other old file must
// hold its old bytes, every other new file must be gone (no empty file, no browser's swap file),
// and a folder this run made must be gone when nothing of the set is in it.  The message must say
// what became of each file.
const failingSaves = [
  { what: 'a write failing half way, old files there', fails: 'write', file: 'swim_rFin.rsr',
    old: ['swim.rsr', 'swim.png', 'swim.pz2', 'swim_lFin.png', 'swim_lFin.pz2'], written: [] },
  { what: 'a write failing, into a new folder', fails: 'write', file: 'swim.pz2', old: null, written: [] },
  { what: 'a close failing, into a new folder', fails: 'close', file: 'swim_lFin.png', old: null,
    written: ['swim.rsr', 'swim.png', 'swim.pz2', 'swim_lFin.rsr'] },
  { what: 'the first close failing, into a new folder', fails: 'close', file: 'swim.rsr', old: null, written: [] },
  { what: 'a close failing on a new file, old files there: every old file kept', fails: 'close',
    file: 'swim_lFin.pz2', old: ['swim.pz2', 'swim_lFin.png', 'swim_rFin.pz2'],
    written: ['swim.rsr', 'swim.png', 'swim_lFin.rsr'] },
  { what: 'a close failing on an old file, old files there', fails: 'close', file: 'swim_lFin.png',
    old: ['swim.pz2', 'swim_lFin.png', 'swim_rFin.pz2'],
    written: ['swim.rsr', 'swim.png', 'swim_lFin.rsr', 'swim_lFin.pz2', 'swim_rFin.rsr', 'swim_rFin.png',
              'swim.pz2'] },
];

async function failedSaves(page, want) {
  await page.evaluate(() => { window.realCreateWritable = FileSystemFileHandle.prototype.createWritable; });
  for (const row of failingSaves) {
    await page.evaluate(async (old) => {
      const root = await navigator.storage.getDirectory();
      await root.removeEntry('Frogman', { recursive: true }).catch(() => {});
      if (!old) return;
      const folder = await root.getDirectoryHandle('Frogman', { create: true });
      for (const name of old) {
        const out = await window.realCreateWritable.call(await folder.getFileHandle(name, { create: true }));
        await out.write(`old ${name}`);
        await out.close();
      }
    }, row.old);
    await page.evaluate((file, fails) => {
      const create = window.realCreateWritable;
      FileSystemFileHandle.prototype.createWritable = async function (...a) {
        const out = await create.apply(this, a);
        if (this.name === file) {
          out[fails] = () => Promise.reject(new DOMException('the disk is full', 'QuotaExceededError'));
        }
        return out;
      };
    }, row.file, row.fails);
    await page.$eval('#status', (e) => { e.textContent = ''; });
    await page.click('#save-folder');
    const status = await waitForStatus(page, 'could not be written');
    await page.evaluate(() => { FileSystemFileHandle.prototype.createWritable = window.realCreateWritable; });
    const files = await readFolder(page);
    const old = row.old || [];
    const left = Object.keys(want).filter((n) => row.written.includes(n) || old.includes(n)).sort();
    const gone = row.old === null && row.written.length === 0;  // the folder this run made
    check(gone ? files === null
               : files !== null && JSON.stringify(Object.keys(files).sort()) === JSON.stringify(left),
          `${row.what}: the folder holds ${files ? Object.keys(files).sort().join(', ') : 'nothing: it is gone'}`);
    for (const name of files ? left : []) {
      const ok = !files[name] ? false : !row.written.includes(name) ? files[name].toString() === `old ${name}`
                 : name.endsWith('.png') ? await samePixels(page, files[name], want[name])
                 : files[name].equals(want[name]);
      check(ok, `${row.what}: ${name} holds ${row.written.includes(name) ? 'the set\'s bytes' : 'its old bytes'}`);
    }
    // What the message says of each file.
    const said = [`Frogman/${row.file} could not be written: the disk is full.`];
    if (row.fails === 'write' || row.written.length === 0) said.push('Nothing was written');
    if (row.fails === 'write') said.push(row.old ? 'Frogman is as it was' : 'made for the set, was removed again');
    if (row.fails === 'close') {
      for (const name of Object.keys(want)) {
        said.push(row.written.includes(name) ? `${name} (${old.includes(name) ? 'replacing the old one' : 'new'})`
                  : `${name} (${old.includes(name) ? 'the old one kept as it was' : 'none there, as before'})`);
      }
      if (row.old === null && row.written.length === 0) said.push('made for the set, was removed again');
    }
    const missing = said.filter((p) => !status.includes(p));
    check(missing.length === 0 && await attribute(page, '#status', 'role') === 'alert',
          `${row.what}: the message says what became of each file: "${status}"${
            missing.length ? ` lacks ${missing.join(' | ')}` : ''}`);
  }
}

// The zip saved by the browser itself, as a download into the folder it was told (Chromium through
// its DevTools protocol, Firefox by its preferences at launch): the same bytes as the zip handed
// over for the same settings.
async function realDownload(page) {
  const dir = path.join(args.work, 'downloads');
  if (!firefox) {
    const session = await page.createCDPSession();
    await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: dir });
  }
  await setCase(page, {});
  const kept = await downloadZip(page);
  await page.evaluate(() => { window.keepDownloads = false; });
  await page.click('#download-zip');
  const file = path.join(dir, 'Frogman.zip');
  const deadline = Date.now() + 30000;
  const unfinished = () => fs.readdirSync(dir).some((f) => /\.(crdownload|part)$/.test(f));
  while (Date.now() < deadline && (!fs.existsSync(file) || unfinished())) {
    await new Promise((r) => setTimeout(r, 100));
  }
  const saved = fs.existsSync(file) ? fs.readFileSync(file) : Buffer.alloc(0);
  const same = (a, b) => {
    const x = fflate.unzipSync(a), y = fflate.unzipSync(b);
    return Object.keys(x).join() === Object.keys(y).join() &&
           Object.keys(x).every((k) => Buffer.from(x[k]).equals(Buffer.from(y[k])));
  };
  check(saved.length > 0 && same(saved, kept.bytes),
        `the browser's own download: ${file}, ${saved.length} bytes, the zip's members`);
  await page.evaluate(() => { window.keepDownloads = true; });
}

// ---- One browser through it all.

async function launch() {
  const options = firefox ? {
    browser: 'firefox', executablePath: args.executable, headless: true,
    extraPrefsFirefox: {
      'browser.download.dir': path.join(args.work, 'downloads'), 'browser.download.folderList': 2,
      'browser.download.useDownloadDir': true,
      'browser.download.always_ask_before_handling_new_types': false,
      'browser.helperApps.neverAsk.saveToDisk': 'application/zip',
    },
  } : {
    executablePath: args.executable, headless: true,
    args: ['--disable-background-networking', '--disable-component-update', '--disable-sync',
           '--no-first-run', '--disable-gpu', ...(process.getuid() === 0 ? ['--no-sandbox'] : [])],
  };
  return puppeteer.launch(options);
}

async function main() {
  if (!args.executable || !fs.existsSync(args.executable)) {
    console.log(`${args.browser} is not installed: skipped`);
    process.exit(77);
  }
  fs.rmSync(path.join(args.work, 'downloads'), { recursive: true, force: true });
  fs.mkdirSync(path.join(args.work, 'downloads'), { recursive: true });
  fs.mkdirSync(args.shots, { recursive: true });
  let browser;
  try {
    browser = await launch();
  } catch (e) {
    console.log(`${args.browser} does not start: ${e.message}: skipped`);
    process.exit(77);
  }
  const server = await serve(args.site);
  const served = `http://127.0.0.1:${server.address().port}/`;
  const fromDisk = pathToFileURL(path.join(args.site, 'index.html')).href;
  const diskSite = pathToFileURL(args.site).href + '/';
  try {
    // From the disk: the sets, the refusals, the pictures, the keyboard, the look.
    const disk = await openPage(browser, fromDisk, diskSite, { viewport: { width: 1280, height: 900 } });
    await settingsTable(disk.page);
    await disk.page.click('#chart summary');
    await disk.page.waitForFunction(() => document.getElementById('plot').complete &&
                                          document.getElementById('plot').naturalWidth > 0);
    // The page as it opens, the chart shown too (README's docs/web.png is this picture).
    await disk.page.screenshot({ path: path.join(args.shots, 'page.png'), fullPage: true });
    await madeSets(disk.page);
    await fiveClicks(disk.page);
    await refusals(disk.page);
    await disk.page.screenshot({ path: path.join(args.shots, 'page-refused.png'), fullPage: true });
    await previewPlays(disk.page);
    await picturesFollowSettings(disk.page);
    await readySwims(disk.page);
    await keyboard(disk.page);
    await focusRing(disk.page);
    await optionalFiles(disk.page);
    await focusKept(disk.page);
    await stillUnseen(browser, disk.page);
    await labelsReadable(disk.page);
    await previewInSight(disk.page);
    await narrowOrder(disk.page);
    const wideHeight = await disk.page.$eval('[name="wavelength"]', (e) => e.getBoundingClientRect().height);
    await axeStates(disk.page);
    await setCase(disk.page, { set: { startomit: '5' }, names: { main: 'nul' } });
    await disk.page.setViewport({ width: 320, height: 800 });
    await narrow(disk.page, wideHeight);
    await disk.page.screenshot({ path: path.join(args.shots, 'page-320.png'), fullPage: true });
    check(disk.problems.length === 0, `from the disk: no stray request, no console error ${disk.problems}`);
    await disk.page.close();
    await noLayoutShift(browser, fromDisk);
    await reducedMotion(browser, fromDisk);
    await previewBeforeChart(browser, fromDisk, diskSite);

    // From a server: the defaults, and the folder saving (the origin-private file system needs a
    // secure context, which 127.0.0.1 is).
    const site = await openPage(browser, served, served, {
      before: [() => { window.showDirectoryPicker = async () => navigator.storage.getDirectory(); }],
    });
    const want = consoleSet(madeCases[0], path.join(args.work, 'console'));
    const zip = await downloadZip(site.page);
    const members = fflate.unzipSync(zip.bytes);
    await compareSet(site.page, Object.fromEntries(Object.entries(members).map(
        ([n, b]) => [n.replace('Runtime/Libraries/Pose/Frogman/', ''), Buffer.from(b)])),
                     want.files, 'from the server');
    await realDownload(site.page);
    await saveIntoFolder(site.page);
    check(site.problems.length === 0, `from the server: no stray request, no console error ${site.problems}`);
    await site.page.close();

    // As in a browser without the File System Access API.
    const bare = await openPage(browser, fromDisk, diskSite, {
      before: [() => { delete window.showDirectoryPicker; }],
    });
    check(!(await visible(bare.page, '#save-folder')) && await visible(bare.page, '#download-zip'),
          'without the File System Access API: only "Download zip"');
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
