// The page's 3D view in headless Chromium with software WebGL (SwiftShader): loaded only when
// opened, showing the glTF file the page's core makes for the settings typed (the bytes the
// console program writes with --glb); the rotations and places three.js gives the joints at a frame
// against forward kinematics of the console's motion file (BVH) of the same settings, worked out
// here; what the renderer holds staying the same as files replace each other; turning, zooming,
// playing and the frame slider by mouse, touch and keyboard; reduced motion; a browser without
// WebGL; no request leaving the site and no console error (the page's Content-Security-Policy
// holds).
//
//   node view3d_test.mjs --site DIR --console KICKPOSE --node-modules DIR --chromium PATH
//                        [--firefox PATH] --work DIR --shots DIR
// Exit status 0 when every check passes, 1 when one fails, 77 when Chromium cannot be started.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import { createRequire } from 'node:module';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { ringContrast } from './focus_ring.mjs';

const args = {};
for (let i = 2; i < process.argv.length; i += 2) args[process.argv[i].slice(2)] = process.argv[i + 1];
const require = createRequire(path.join(args['node-modules'], 'noop.js'));
const puppeteer = require('puppeteer-core');
const axeSource = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

let failures = 0;
function check(ok, what) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) failures++;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const text = (page, sel) => page.$eval(sel, (e) => e.textContent);
const attribute = (page, sel, name) => page.$eval(sel, (e, n) => e.getAttribute(n), name);
const visible = (page, sel) => page.$eval(sel, (e) => e.checkVisibility());
// Types a field's new text as one edit (the page reads it on the input event), and waits for the
// page's worker to have answered it.
const fill = async (page, sel, value) => {
  await page.$eval(sel, (e, v) => {
    e.value = v;
    e.dispatchEvent(new Event('input', { bubbles: true }));
  }, value);
  await page.waitForSelector('html[data-ready="yes"]:not([data-checking]):not([data-drawing])');
};

// ---- The BVH, read here without three.js: the joints in file order with their offsets, parents
// and channels, and the frames' numbers.
function parseBvh(text) {
  const tokens = text.split(/\s+/).filter(Boolean);
  const joints = [];
  const stack = [];
  let i = 0;
  let last = null;
  while (tokens[i] !== 'MOTION') {
    const t = tokens[i++];
    if (t === 'ROOT' || t === 'JOINT') {
      last = { name: tokens[i++], parent: stack.length ? stack[stack.length - 1] : null, channels: [] };
      joints.push(last);
    } else if (t === 'End') {
      i++;  // "Site"
      last = { name: `${stack[stack.length - 1].name}.end`, parent: stack[stack.length - 1],
               channels: [], end: true };
      joints.push(last);
    } else if (t === '{') {
      stack.push(last);
    } else if (t === '}') {
      stack.pop();
    } else if (t === 'OFFSET') {
      last.offset = [0, 1, 2].map((k) => Number(tokens[i + k]));
      i += 3;
    } else if (t === 'CHANNELS') {
      const n = Number(tokens[i++]);
      last.channels = tokens.slice(i, i + n);
      i += n;
    }
  }
  i++;  // MOTION
  const count = Number(tokens[i + 1]);  // "Frames:" N
  const frameTime = Number(tokens[i + 4]);  // "Frame" "Time:" T
  i += 5;
  const width = joints.reduce((n, j) => n + j.channels.length, 0);
  const frames = [];
  for (let f = 0; f < count; f++) frames.push(tokens.slice(i + f * width, i + (f + 1) * width).map(Number));
  return { joints, frames, frameTime, width };
}

// Quaternions [x, y, z, w] and turning a vector by one.
const qmul = ([ax, ay, az, aw], [bx, by, bz, bw]) => [
  aw * bx + ax * bw + ay * bz - az * by, aw * by - ax * bz + ay * bw + az * bx,
  aw * bz + ax * by - ay * bx + az * bw, aw * bw - ax * bx - ay * by - az * bz];
const qaxis = (axis, degrees) => {
  const h = degrees * Math.PI / 360;
  const q = [0, 0, 0, Math.cos(h)];
  q['XYZ'.indexOf(axis)] = Math.sin(h);
  return q;
};
const qrotate = (q, v) => {
  const p = qmul(qmul(q, [...v, 0]), [-q[0], -q[1], -q[2], q[3]]);
  return p.slice(0, 3);
};

// Each joint at frame f: its rotation (the channels applied in their order, each about the axis
// turned by those before it) and its place in the file's frame, by forward kinematics.
function pose(bvh, f) {
  const values = bvh.frames[f];
  let at = 0;
  const out = {};
  for (const j of bvh.joints) {
    let q = [0, 0, 0, 1];
    const move = [0, 0, 0];
    for (const c of j.channels) {
      const v = values[at++];
      if (c.endsWith('rotation')) q = qmul(q, qaxis(c[0], v));
      else move['XYZ'.indexOf(c[0])] = v;
    }
    const local = j.offset.map((o, k) => o + move[k]);
    const parent = j.parent ? out[j.parent.name] : null;
    const place = parent ? qrotate(parent.world, local).map((x, k) => x + parent.place[k]) : local;
    out[j.name] = { rotation: q, world: parent ? qmul(parent.world, q) : q, place, local };
  }
  return out;
}

// The largest difference between three.js's joints and ours at a frame: rotations (as
// quaternions, q and -q the same turn) and places (cm).  The glTF file's skeleton has the motion
// file's joints, not its End Sites.
function compareJoints(bvh, f, state) {
  const want = pose(bvh, f);
  let rotation = 0, place = 0;
  const missing = [];
  for (const [name, w] of Object.entries(want)) {
    if (name.endsWith('.end')) continue;
    const got = state.joints[name];
    if (!got) {
      missing.push(name);
      continue;
    }
    place = Math.max(place, ...got.map((x, k) => Math.abs(x - w.place[k])));
    if (name.endsWith('.end')) continue;
    const q = state.bones[name].quaternion;
    const sign = q.reduce((s, x, k) => s + x * w.rotation[k], 0) < 0 ? -1 : 1;
    rotation = Math.max(rotation, ...q.map((x, k) => Math.abs(sign * x - w.rotation[k])));
  }
  return { rotation, place, missing };
}

// ---- The browser.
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

// Opens the page, noting every request (problems: those outside the site) and console error.
async function openPage(context, url, siteUrl, before = async () => {}) {
  const page = await context.newPage();
  await page.setViewport({ width: 1280, height: 900 });
  await before(page);
  const problems = [];
  const requests = [];
  page.on('console', (m) => { if (m.type() === 'error') problems.push(`console: ${m.text()}`); });
  page.on('pageerror', (e) => problems.push(`page error: ${e}`));
  page.on('request', (r) => {
    const u = r.url();
    requests.push(u);
    if (!u.startsWith(siteUrl) && !u.startsWith('blob:') && !u.startsWith('data:')) {
      problems.push(`request: ${u}`);
    }
  });
  await page.goto(url);
  await page.waitForSelector('html[data-ready="yes"]', { timeout: 20000 });
  return { page, problems, requests };
}

const state = (page, k = 0) => page.evaluate((i) => KickposeView3D.opened[i].state(), k);

// Opens the 3D view by its control; the view then shows the motion of the settings typed.
async function open3d(page) {
  await page.click('#open-3d');
  await page.waitForFunction(() => window.KickposeView3D &&
      KickposeView3D.opened.length > 0 && KickposeView3D.opened[0].state().frames > 0,
      { timeout: 20000 });
}

// Goes to frame f with the slider (paused first), as a user would with the keyboard.
async function toFrame(page, f) {
  if ((await state(page)).playing) await page.click('#view-3d-play');
  await page.focus('#view-3d-frame');
  await page.keyboard.press('Home');
  for (let i = 0; i < f; i++) await page.keyboard.press('ArrowRight');
}

// The canvas's pixels (RGBA, read back from the drawing buffer after the frame is drawn).
async function canvasPixels(page) {
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  return page.evaluate(() => {
    const c = document.getElementById('view-3d-canvas');
    const copy = document.createElement('canvas');
    copy.width = c.width;
    copy.height = c.height;
    const g = copy.getContext('2d');
    g.drawImage(c, 0, 0);
    return Array.from(g.getImageData(0, 0, c.width, c.height).data);
  });
}

// How many pixels differ between two readings, and how many of the first are not the background.
function pixelDiff(a, b) {
  let differ = 0, figure = 0;
  for (let i = 0; i < a.length; i += 4) {
    if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2]) differ++;
    if (Math.abs(a[i] - a[0]) + Math.abs(a[i + 1] - a[1]) + Math.abs(a[i + 2] - a[2]) > 60) figure++;
  }
  return { differ, figure };
}

// The console program's motion file (BVH text) and glTF file (bytes) for the settings (by the
// page's input names), whole.
const kOptions = { wavelength: '--frames-per-cycle', ncycles: '--cycles', startomit: '--omit-start',
                   endomit: '--omit-end', downleg: '--hip-forward', upleg: '--hip-backward',
                   bendfin: '--fin-bend' };
function consoleFiles(settings, more = []) {
  const dir = path.join(args.work, 'console');
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(dir, { recursive: true });
  const options = Object.entries(kOptions).map(([n, o]) => `${o}=${settings[n]}`);
  execFileSync(args.console, [...options, ...more, '--bvh', '--glb', path.join(dir, 'swim.pz2')],
               { stdio: ['ignore', 'pipe', 'pipe'] });
  return { bvh: fs.readFileSync(path.join(dir, 'swim.bvh'), 'latin1'),
           glb: fs.readFileSync(path.join(dir, 'swim.glb')) };
}
const consoleBvh = (settings, more) => consoleFiles(settings, more).bvh;

// Whether the file the view shows is the console's glTF file, byte for byte (the page's core in
// WebAssembly, the console program native).
async function sameFile(page, settings, more = []) {
  const shown = await page.evaluate(() => KickposeView3D.opened[0].file());
  return Buffer.from(shown).equals(consoleFiles(settings, more).glb);
}

const kDefaults = { wavelength: '20', ncycles: '1', startomit: '0', endomit: '0', downleg: '25',
                    upleg: '25', bendfin: '40' };

// ---- The checks.

// The first load fetches neither the view's script nor its style; opening the view fetches both,
// and it plays.
async function opensOnDemand(page, requests) {
  const loaded = () => requests.filter((u) => /view3d\.(js|css)$/.test(u)).map((u) => path.basename(u));
  check(loaded().length === 0 && await attribute(page, '#open-3d', 'aria-expanded') === 'false' &&
        !(await visible(page, '#view-3d')), 'the first load fetches no part of the 3D view');
  await open3d(page);
  const s = await state(page);
  check(loaded().sort().join() === 'view3d.css,view3d.js', `opened: it fetches ${loaded()}`);
  check(await visible(page, '#view-3d-canvas') &&
        await attribute(page, '#open-3d', 'aria-expanded') === 'true' && s.webgl,
        'opened: the canvas is shown and the control says it is expanded');
  const a = await canvasPixels(page);
  const seen = new Set();
  for (let i = 0; i < 10; i++) {
    seen.add((await state(page)).frame);
    await sleep(40);
  }
  const b = await canvasPixels(page);
  const playing = (await state(page)).playing;
  check(s.playing && playing && seen.size > 3 && pixelDiff(a, b).differ > 0 &&
        pixelDiff(a, a).figure > 2000, `it plays: frames ${[...seen].join(' ')} seen, ` +
        `${pixelDiff(a, a).figure} pixels of figure, ${pixelDiff(a, b).differ} changed`);
  check(Math.abs(s.frameTime - 1 / 30) < 1e-6, `at the file's frame time, ${s.frameTime} s`);
}

// Frames a quarter cycle apart: different pictures and different thigh and fin angles.
async function quarterApart(page) {
  await toFrame(page, 0);
  const a = await canvasPixels(page);
  const sa = await state(page);
  await toFrame(page, 5);  // 20 frames a cycle
  const b = await canvasPixels(page);
  const sb = await state(page);
  const moved = ['rThigh', 'lThigh', 'rFinBlade1', 'lFinBlade2'].filter((n) =>
    sa.bones[n].quaternion.some((x, k) => Math.abs(x - sb.bones[n].quaternion[k]) > 1e-3));
  const d = pixelDiff(a, b).differ;
  check(sb.frame === 5 && d > 500 && moved.length === 4,
        `frames 0 and 5 (a quarter cycle): ${d} pixels differ; moved: ${moved}`);
}

// The joints three.js holds at frames of the page's motion against the numbers of the motion file
// it was given, read here; then a setting typed changes the pose at the frame shown.
async function anglesAsTheFile(page) {
  const s0 = await state(page);
  let bvh = parseBvh(consoleBvh(kDefaults));
  check(s0.frames === 21 && bvh.frames.length === 21, `the view plays the file's ${s0.frames} frames`);
  check(await sameFile(page, kDefaults),
        `the defaults: the glTF file the console program writes (${s0.bytes} bytes)`);
  for (const f of [0, 3, 5, 12, 20]) {
    await toFrame(page, f);
    const r = compareJoints(bvh, f, await state(page));
    check(r.missing.length === 0 && r.rotation < 1e-5 && r.place < 1e-3,
          `frame ${f}: three.js's joints as the file's (rotations within ${r.rotation.toExponential(1)}` +
          `, places within ${r.place.toExponential(1)} cm) ${r.missing}`);
  }
  await toFrame(page, 5);
  const before = await state(page);
  const pixels = await canvasPixels(page);
  await fill(page, '[name="downleg"]', '60');
  const after = await state(page);
  bvh = parseBvh(consoleBvh({ ...kDefaults, downleg: '60' }));
  const r = compareJoints(bvh, 5, after);
  const turned = after.bones.rThigh.quaternion.some((x, k) => Math.abs(x - before.bones.rThigh.quaternion[k]) > 1e-3);
  const d = pixelDiff(pixels, await canvasPixels(page)).differ;
  check(after.frame === 5 && !after.playing && turned &&
        await sameFile(page, { ...kDefaults, downleg: '60' }) &&
        r.rotation < 1e-5 && r.place < 1e-3 && d > 100,
        `the hip forward typed as 60: frame 5 shows the new file's pose (${d} pixels changed)`);
  await fill(page, '[name="downleg"]', '25');
}

// The kick styles typed in "More": each plays the console's file of that style, three.js's joints
// as its numbers, and the feet where each kick puts them (read in 3D, whatever the channels'
// signs): the flutter's left foot where the right one was half a cycle before (mirrored), the
// dolphin's two feet mirror images at every frame, the frog's too and opening apart, the modified
// flutter's knees bent at every frame.
const mirror = (a, b) => Math.max(Math.abs(a[0] + b[0]), Math.abs(a[1] - b[1]), Math.abs(a[2] - b[2]));
const kStyles = [
  { kick: 'flutter', what: "the left foot where the right one was 10 frames before",
    ok: (at) => [0, 3, 5, 7].every((f) => mirror(at[f].joints.lFoot, at[f + 10].joints.rFoot) < 1e-3) &&
                Math.abs(at[0].joints.lFoot[1] - at[0].joints.rFoot[1]) > 20 },
  { kick: 'dolphin', what: 'the feet mirror images at every frame, and moving',
    ok: (at) => at.every((s) => mirror(s.joints.lFoot, s.joints.rFoot) < 1e-3) &&
                Math.abs(at[0].joints.rFoot[1] - at[10].joints.rFoot[1]) > 20 },
  { kick: 'frog', what: 'the feet mirror images at every frame, opening at least 5 cm each',
    ok: (at) => at.every((s) => mirror(s.joints.lFoot, s.joints.rFoot) < 1e-3) &&
                Math.max(...at.map((s) => s.joints.lFoot[0])) > at[0].joints.lFoot[0] + 5 },
  { kick: 'modified', what: 'the knees bent at every frame',
    ok: (at) => at.every((s) => ['rShin', 'lShin'].every((n) => Math.abs(s.bones[n].quaternion[3]) < 0.999)) },
];

async function stylesPlay(page) {
  if ((await state(page)).playing) await page.click('#view-3d-play');
  for (const style of kStyles) {
    await fill(page, '[name="kick"]', style.kick);
    const at = [];
    for (let f = 0; f < 21; f++) {
      await page.$eval('#view-3d-frame', (e, v) => {
        e.value = String(v);
        e.dispatchEvent(new Event('input'));
      }, f);
      at.push(await state(page));
    }
    const bvh = parseBvh(consoleBvh(kDefaults, [`--kick=${style.kick}`]));
    const worst = at.reduce((w, s, f) => {
      const r = compareJoints(bvh, f, s);
      return Math.max(w, r.rotation, r.place / 100, r.missing.length);
    }, 0);
    check(at.every((st, f) => st.frame === f) && worst < 1e-5 && style.ok(at) &&
          await sameFile(page, kDefaults, [`--kick=${style.kick}`]),
          `${style.kick}: the console's file (--kick ${style.kick}), three.js's joints as its ` +
          `numbers at all 21 frames; ${style.what}`);
  }
  await fill(page, '[name="kick"]', 'flutter');
}

// Drag, wheel and pinch turn and zoom; so do the arrow and +/- keys on the canvas; the play button
// and the slider work from the keyboard; the control closes and opens the view.
async function controls(page) {
  const box = await (await page.$('#view-3d-canvas')).boundingBox();
  const cx = box.x + box.width / 2, cy = box.y + box.height / 2;
  let before = (await state(page)).orbit;
  await page.mouse.move(cx, cy);
  await page.mouse.down();
  await page.mouse.move(cx + 80, cy + 30, { steps: 4 });
  await page.mouse.up();
  let after = (await state(page)).orbit;
  check(after.azimuth !== before.azimuth && after.elevation !== before.elevation,
        `a drag turns him: azimuth ${before.azimuth} to ${after.azimuth}, elevation ` +
        `${before.elevation} to ${after.elevation}`);
  before = after;
  await page.mouse.wheel({ deltaY: 200 });
  await page.waitForFunction((d) => KickposeView3D.opened[0].state().orbit.distance > d, {},
                             before.distance);
  after = (await state(page)).orbit;
  const scrolled = await page.evaluate(() => window.scrollY);
  await page.mouse.wheel({ deltaY: -200 });
  await page.waitForFunction((d) => KickposeView3D.opened[0].state().orbit.distance < d, {},
                             after.distance);
  check(after.distance > before.distance && await page.evaluate(() => window.scrollY) === scrolled,
        `the wheel zooms (distance ${before.distance.toFixed(0)} to ${after.distance.toFixed(0)} cm) ` +
        'and leaves the page where it is');

  // A pinch: two touch points drawn apart zoom in.
  const cdp = await page.createCDPSession();
  before = (await state(page)).orbit;
  const touch = (type, d) => cdp.send('Input.dispatchTouchEvent', {
    type, touchPoints: type === 'touchEnd' ? [] : [{ x: cx - d, y: cy, id: 1 }, { x: cx + d, y: cy, id: 2 }],
  });
  await touch('touchStart', 20);
  for (const d of [40, 60, 80]) await touch('touchMove', d);
  await touch('touchEnd', 0);
  after = (await state(page)).orbit;
  check(after.distance < before.distance * 0.5,
        `a pinch apart zooms in: distance ${before.distance.toFixed(0)} to ${after.distance.toFixed(0)} cm`);

  // The focus rings of the canvas and its controls, reached with Tab, against what surrounds them.
  const rings = [];
  await page.focus('#open-3d');
  for (const target of ['#view-3d-canvas', '#view-3d-play', '#view-3d-frame']) {
    await page.keyboard.press('Tab');
    const r = await ringContrast(page, target);
    rings.push({ ...r, target });
  }
  check(rings.every((r) => r.ratio >= 3), `the focus rings of the 3D view (3:1): ${
    rings.map((r) => `${r.target} ${r.ratio.toFixed(2)} (${r.how})`).join(', ')}`);

  await page.focus('#view-3d-canvas');
  const keys = [['ArrowLeft', (a, b) => b.azimuth === (a.azimuth + 350) % 360],
                ['ArrowRight', (a, b) => b.azimuth === (a.azimuth + 10) % 360],
                ['ArrowUp', (a, b) => b.elevation === Math.min(85, a.elevation + 10)],
                ['ArrowDown', (a, b) => b.elevation === Math.max(-85, a.elevation - 10)],
                ['+', (a, b) => b.distance < a.distance],
                ['-', (a, b) => b.distance > a.distance],
                ['Home', (a, b) => b.azimuth === 60 && b.elevation === 20 && b.distance !== a.distance]];
  for (const [key, ok] of keys) {
    const a = (await state(page)).orbit;
    const pixels = await canvasPixels(page);
    await page.keyboard.press(key);
    const b = (await state(page)).orbit;
    const d = pixelDiff(pixels, await canvasPixels(page)).differ;
    check(ok(a, b) && d > 100, `${key} on the canvas: azimuth ${a.azimuth} to ${b.azimuth}, ` +
          `elevation ${a.elevation} to ${b.elevation}, distance ${a.distance.toFixed(0)} to ` +
          `${b.distance.toFixed(0)}; ${d} pixels changed`);
  }
  check(await page.evaluate(() => window.scrollY) === scrolled, 'the arrow keys on the canvas do not scroll');

  // Tab from the canvas reaches the play button; Space plays and pauses.
  await page.keyboard.press('Tab');
  check(await page.evaluate(() => document.activeElement.id) === 'view-3d-play', 'Tab: the play button');
  const was = (await state(page)).playing;
  await page.keyboard.press('Space');
  const now = await state(page);
  check(now.playing === !was && await text(page, '#view-3d-play') === (now.playing ? 'Pause' : 'Play'),
        `Space: ${was ? 'playing' : 'paused'} to ${now.playing ? 'playing' : 'paused'}`);
  if (now.playing) await page.keyboard.press('Space');
  const f = (await state(page)).frame;
  await page.keyboard.press('Tab');
  await page.keyboard.press('ArrowRight');
  check((await state(page)).frame === f + 1 &&
        (await text(page, '#view-3d-frame-text')).startsWith(`frame ${f + 1} `),
        `Tab then ArrowRight: the slider steps to frame ${f + 1}`);

  // Closed, it draws nothing; opened again, it goes on.
  await page.click('#view-3d-play');
  await page.click('#open-3d');
  const closed = await state(page);
  await sleep(300);
  check(!(await visible(page, '#view-3d')) && await attribute(page, '#open-3d', 'aria-expanded') === 'false' &&
        (await state(page)).renders === closed.renders, 'closed: hidden, and nothing is drawn');
  await page.focus('#open-3d');
  await page.keyboard.press('Enter');
  await sleep(300);
  check(await visible(page, '#view-3d') && (await state(page)).renders > closed.renders &&
        (await state(page)).frame !== closed.frame, 'Enter on the control: open again, and playing');
}

// Settings the core refuses: the view says so and shows nothing; mended, it plays again.  Runs the
// view cuts: the first ten cycles of a longer run (as the side view plays them), the first 1,800
// frames of a very long cycle; a run without keys holds the rest pose, frame 0 alone.
const kRuns = [
  { what: '50 cycles', set: { ncycles: '50' }, frames: 201,
    note: "Only the first 10 of the 50 cycles are played: frames 0 to 200 of the animation's 1001." },
  { what: '3 cycles of 5000 frames', set: { wavelength: '5000', ncycles: '3', endomit: '2' }, frames: 1800,
    note: "Only the first 1800 of the animation's 12501 frames are played." },
  { what: 'no cycles', set: { ncycles: '0' }, frames: 1, note: 'The animation holds one frame, shown still.' },
  { what: 'a length below one frame', set: { wavelength: '-20', ncycles: '2' }, frames: 1,
    note: 'The animation holds one frame, shown still.' },
  { what: 'every quarter left off', set: { startomit: '4', endomit: '1' }, frames: 1,
    note: 'No keyframes: he holds the rest pose.' },
  { what: 'negative angles, 37 frames a cycle', set: { wavelength: '37', downleg: '-30', bendfin: '-41' },
    frames: 38, note: '' },
];

async function followsSettings(page) {
  await fill(page, '[name="startomit"]', '5');
  await page.waitForFunction(() => !document.getElementById('view-3d-canvas').checkVisibility());
  const note = await text(page, '#view-3d-note');
  check(note.includes('cannot use these settings') && !(await visible(page, '#view-3d-play')),
        `refused settings: "${note}"`);
  await axe(page, 'the 3D view saying the settings are refused');
  await fill(page, '[name="startomit"]', '0');
  await page.waitForSelector('#view-3d-canvas', { visible: true });
  check((await text(page, '#view-3d-note')) === '' && (await state(page)).frames === 21,
        'mended: the canvas again, the 21 frames');
  // Refused and mended again and again, or a setting changed: each file's scene takes the old
  // one's place, and what the renderer holds (buffers, textures) stays as it was.
  const held = [];
  for (let i = 0; i < 4; i++) {
    await fill(page, '[name="startomit"]', '5');
    await fill(page, '[name="startomit"]', '0');
    await fill(page, '[name="downleg"]', String(26 + i));
    await canvasPixels(page);  // drawn: the renderer has what it needs for the new scene
    held.push((await state(page)).memory);
  }
  await fill(page, '[name="downleg"]', '25');
  check(held.every((m) => m.geometries === held[0].geometries && m.textures === held[0].textures) &&
        held[0].geometries > 0,
        `refused and mended 4 times: the renderer holds ${held.map((m) => `${m.geometries} ` +
        `buffers, ${m.textures} textures`).join('; ')}`);

  for (const run of kRuns) {
    const settings = { ...kDefaults, ...run.set };
    for (const [name, value] of Object.entries(settings)) await fill(page, `[name="${name}"]`, value);
    const s = await state(page);
    const shown = await text(page, '#view-3d-note');
    const bvh = parseBvh(consoleBvh(settings));
    if (s.playing) await page.click('#view-3d-play');
    await page.focus('#view-3d-frame');
    await page.keyboard.press('End');
    const last = await state(page);
    const r = compareJoints(bvh, last.frame, last);
    check(s.frames === run.frames && shown === run.note && last.frame === run.frames - 1 &&
          r.rotation < 1e-5 && r.place < 1e-3 &&
          await page.$eval('#view-3d-play', (e) => e.disabled) === (run.frames === 1),
          `${run.what}: ${s.frames} frames, "${shown}"; its last frame as the file's frame ` +
          `${last.frame} (of ${bvh.frames.length})`);
    // Where the view plays the whole animation, it shows the console's file itself.
    const whole = bvh.frames.length === run.frames;
    check(!whole || await sameFile(page, settings),
          `${run.what}: ${whole ? "the console program's glTF file" : 'cut'}, the motion file's ` +
          `${bvh.frames.length} frame${bvh.frames.length === 1 ? '' : 's'}`);
  }
  for (const [name, value] of Object.entries(kDefaults)) await fill(page, `[name="${name}"]`, value);
}

// Reduced motion: the view opens paused, at frame 0, until Play is pressed.
async function reducedMotion(browser, url, siteUrl) {
  const context = await browser.createBrowserContext();
  const { page, problems } = await openPage(context, url, siteUrl, (p) => p.emulateMediaFeatures(
      [{ name: 'prefers-reduced-motion', value: 'reduce' }]));
  await open3d(page);
  await sleep(300);
  const s = await state(page);
  check(!s.playing && s.frame === 0 && await text(page, '#view-3d-play') === 'Play',
        'reduced motion: opened paused at frame 0, the button says Play');
  await page.click('#view-3d-play');
  await sleep(300);
  check((await state(page)).playing && (await state(page)).frame > 0, 'reduced motion: Play plays');
  check(problems.length === 0, `reduced motion: no console error ${problems}`);
  await context.close();
}

// A browser without WebGL: the view says so, and the side view plays on.
async function withoutWebgl(browser, url, siteUrl) {
  const context = await browser.createBrowserContext();
  const { page, problems } = await openPage(context, url, siteUrl, (p) => p.evaluateOnNewDocument(() => {
    const getContext = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
      return /webgl/.test(kind) ? null : getContext.call(this, kind, ...rest);
    };
  }));
  await page.click('#open-3d');
  await page.waitForFunction(() => window.KickposeView3D && KickposeView3D.opened.length === 1);
  const note = await text(page, '#view-3d');
  check(note.includes('cannot draw the 3D view') && await visible(page, '#preview-picture') &&
        (await page.$('#view-3d-canvas')) === null, `without WebGL: "${note}"; the side view stays`);
  await fill(page, '[name="downleg"]', '30');
  check(problems.length === 0, `without WebGL: no console error ${problems}`);
  await context.close();
}

// Firefox ESR, headless: as Debian's gives it no WebGL there, the view says so and the side view
// plays on; should it have WebGL, the view plays.
async function firefox(url, siteUrl) {
  let browser;
  try {
    browser = await puppeteer.launch({ browser: 'firefox', executablePath: args.firefox, headless: true });
  } catch (e) {
    console.log(`skip Firefox: it does not start: ${e.message}`);
    return;
  }
  try {
    const { page, problems } = await openPage(browser.defaultBrowserContext(), url, siteUrl);
    await page.click('#open-3d');
    await page.waitForFunction(() => window.KickposeView3D && KickposeView3D.opened.length === 1 &&
        (!KickposeView3D.opened[0].state().webgl || KickposeView3D.opened[0].state().frames > 0));
    const s = await state(page);
    if (s.webgl) {
      await sleep(300);
      check((await state(page)).frame !== s.frame && await visible(page, '#view-3d-canvas'),
            'Firefox, with WebGL: the view plays');
    } else {
      const note = await text(page, '#view-3d');
      check(note.includes('cannot draw the 3D view') && await visible(page, '#preview-picture'),
            `Firefox, without WebGL: "${note}"; the side view stays`);
    }
    check(problems.length === 0, `Firefox: no stray request, no console error ${problems}`);
  } finally {
    await browser.close();
  }
}

// axe-core over the page with the 3D view open, as over the rest of the page (WCAG 2.1 AA).
async function axe(page, what) {
  if (!(await page.evaluate(() => Boolean(window.axe)))) await page.evaluate(axeSource);
  const result = await page.evaluate(async () => {
    // The page's policy lets no script fetch its style sheets: axe reads them as the page has them.
    const r = await window.axe.run(document, {
      runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'] },
      preload: false,
    });
    return { violations: r.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target).join(' ')}`),
             passes: r.passes.length };
  });
  check(result.violations.length === 0 && result.passes > 10,
        `axe-core, ${what}: ${result.passes} rules pass, violations: ${result.violations.join('; ') || 'none'}`);
}

async function main() {
  if (!args.chromium || !fs.existsSync(args.chromium)) {
    console.log('Chromium is not installed: skipped');
    process.exit(77);
  }
  fs.mkdirSync(args.work, { recursive: true });
  fs.mkdirSync(args.shots, { recursive: true });
  let browser;
  try {
    browser = await puppeteer.launch({
      executablePath: args.chromium,
      headless: true,
      args: ['--disable-background-networking', '--disable-component-update', '--disable-sync',
             '--no-first-run', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
             ...(process.getuid() === 0 ? ['--no-sandbox'] : [])],
    });
  } catch (e) {
    console.log(`Chromium does not start: ${e.message}: skipped`);
    process.exit(77);
  }
  const server = await serve(args.site);
  const served = `http://127.0.0.1:${server.address().port}/`;
  const fromDisk = pathToFileURL(path.join(args.site, 'index.html')).href;
  const diskSite = pathToFileURL(args.site).href + '/';
  try {
    for (const [where, url, siteUrl] of [['from the disk', fromDisk, diskSite],
                                         ['from a server', served, served]]) {
      console.log(`# ${where}`);
      const context = await browser.createBrowserContext();
      const { page, problems, requests } = await openPage(context, url, siteUrl);
      await opensOnDemand(page, requests);
      if (where === 'from the disk') {
        await quarterApart(page);
        await anglesAsTheFile(page);
        await stylesPlay(page);
        // The README's docs/view3d.png: the side view and the 3D view, the legs apart.
        await toFrame(page, 13);
        await (await page.$('#pictures')).screenshot({ path: path.join(args.shots, 'view3d.png') });
        await axe(page, 'the 3D view open and paused');
        await controls(page);
        await followsSettings(page);
      }
      check(problems.length === 0, `${where}: no stray request, no console error ${problems}`);
      await context.close();
    }
    await reducedMotion(browser, fromDisk, diskSite);
    await withoutWebgl(browser, fromDisk, diskSite);
    if (args.firefox && fs.existsSync(args.firefox)) await firefox(fromDisk, diskSite);
    else console.log('skip Firefox: it is not installed');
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
