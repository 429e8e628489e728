// The page worker's operations as the page runs them: the core of the web build
// (build/web/web/kickpose-core.js, the worker's own module) loaded in node and each export called
// with the texts the page passes, at the longest runs accepted and at a shorter one.
//
//   node bench/cost_web_bench.mjs [CORE.js] [--small N] [--runs N] [--most N]
//
// For frames per cycle -1, 1, 2, 3 and 20, each with the most cycles accepted up to 536,870,910
// (or --most; the core's review says which), times review, preview, plot, previewMotion, makeSet (every "Also"
// box ticked: the motion file, and the glTF once the page offers it) and oneFile (each download the
// page offers), median of --runs (3), and at --small cycles (1,000,000: long enough that the page
// refuses its chart and its set there too).  Prints the figures and the ratio of the two: an
// operation that writes nothing should cost the same at every length.  Asserts nothing about time.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import path from 'node:path';

const here = path.dirname(fileURLToPath(import.meta.url));
const args = process.argv.slice(2);
const option = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 ? Number(args[i + 1]) : fallback;
};
const corePath = args.find((a, i) => !a.startsWith('--') && (i === 0 || !args[i - 1].startsWith('--'))) ||
  path.join(here, '..', 'build', 'web', 'web', 'kickpose-core.js');
const small = option('--small', 1000000);
const runs = option('--runs', 3);
const most = option('--most', 536870910);

// The worker's globals the module looks for; its wasm is inlined, read from the data URI.
globalThis.self = globalThis;
globalThis.location = { href: 'file:///core/' };
globalThis.importScripts = () => {};
const KickposeCore = new Function(readFileSync(corePath, 'utf8') + '\nreturn KickposeCore;')();
const core = await KickposeCore();

const texts = (w, n) => ({
  wavelength: String(w), ncycles: String(n), startomit: '0', endomit: '0',
  downleg: '25', upleg: '25', bendfin: '40',
});
const names = { main: 'swim', leftfin: 'swim_lFin', rightfin: 'swim_rFin', folder: 'swim' };
const png = new Uint8Array(2000);
// Every "Also" box the page shows, ticked but the compressed poses; the downloads of single files.
const fields = core.settingFields();
const optional = (fields.optional || []);
const also = {};
for (const o of optional) also[o.flag] = o.flag !== 'p2z';
if (optional.length === 0) also.bvh = true;
const downloads = optional.filter((o) => o.download).map((o) => o.flag);
if (downloads.length === 0) downloads.push('bvh');

let made = 0;
const to = { file() {}, bytes(view) { made += view.length; } };
const ops = {
  review: (t) => core.review(t).lengthText,
  preview: (t) => `${core.preview(t).length} bytes of SVG`,
  plot: (t) => { const p = core.plot(t); return p.svg ? `${p.bytes} bytes` : `refused: ${p.bytes} bytes`; },
  previewMotion: (t) => `${core.previewMotion(t).bvh.length} bytes`,
  makeSet: (t) => { made = 0; const r = core.makeSet(t, names, png, to, also);
    return r.ok ? `made: ${made} bytes` : `refused: ${r.message.slice(0, 40)}`; },
};
// (A core from before the table of optional files has motionFile for the one download.)
const oneFile = core.oneFile ? (t, flag) => core.oneFile(t, 'swim', flag)
                             : (t) => core.motionFile(t, 'swim');
for (const flag of downloads) {
  ops[`oneFile ${flag}`] = (t) => { const r = oneFile(t, flag);
    return r.ok ? `made: ${r.bytes.length} bytes` : `refused: ${r.message.slice(0, 40)}`; };
}

const time = (f) => {
  const took = [];
  let said = '';
  for (let i = 0; i < runs; ++i) {
    const start = process.hrtime.bigint();
    said = f();
    took.push(Number(process.hrtime.bigint() - start) / 1e9);
  }
  took.sort((a, b) => a - b);
  return { t: took[Math.floor(took.length / 2)], said };
};
const fmt = (t) => (t < 0.001 ? `${(t * 1e6).toFixed(0)} us` : t < 1 ? `${(t * 1e3).toFixed(1)} ms` : `${t.toFixed(2)} s`);

// The most cycles accepted up to 536,870,910 for W: the review says ok.
const longest = (w) => {
  let lo = 1, hi = most;
  while (lo < hi) {
    const mid = lo + Math.ceil((hi - lo) / 2);
    if (core.review(texts(w, mid)).ok) lo = mid; else hi = mid - 1;
  }
  return lo;
};

// A first call of each, at a short run, so that the timings leave out the engine's warming up.
for (const op of Object.values(ops)) op(texts(20, 10));

console.log(`core ${corePath}`);
console.log(`| W | cycles | operation | at the longest | at ${small.toLocaleString('en')} cycles | ratio | answer at the longest |`);
console.log('|---|---|---|---|---|---|---|');
for (const w of [-1, 1, 2, 3, 20]) {
  const n = longest(w);
  for (const [name, op] of Object.entries(ops)) {
    const a = time(() => op(texts(w, n)));
    const b = time(() => op(texts(w, small)));
    console.log(`| ${w} | ${n.toLocaleString('en')} | ${name} | ${fmt(a.t)} | ${fmt(b.t)} | ` +
                `${(a.t / b.t).toFixed(2)} x | ${a.said} |`);
  }
}
