// The page's worker: the program's core (KickposeCore) and the zip writer (fflate) off the page's
// thread, so that the page stays live while a large set is made.  The page starts two of them, one
// for the chart and the 3D view's motion, one for making sets, and runs this code a third time in
// its own thread for the checks and the preview of each change; self is the worker's, or the
// page's stand-in for it there.
//
// Messages from the page, each {op, seq, ...}, answered by one message of the same seq:
//   start                                  -> {fields}: the settings' fields, the texts of the form
//   check {texts, names, preview, chart}   -> {review, names, preview, chart}: the problems of the
//                                             settings and names; the pictures asked for
//   motion {texts}                         -> {motion: {glb, note}}: what the 3D view shows
//   make {texts, names, as: 'zip'|'files', also}
//                                          -> {ok, caption, message, folder, otherForms, zip |
//                                             files}: otherForms the names of the same poses in
//                                             the other form, which the set leaves; before
//                                             it, {op: 'progress', done, total} now and then;
//                                             also[flag] true for each "Also" box checked
//   one {texts, names, flag}               -> {ok, name, bytes | caption, message}: the optional
//                                             file of that flag alone (its download)
'use strict';

const kZipLevel = 6;
const kProgressEveryMs = 100;
// A Unix system made the zip (so unzip takes the names' flag and extra field, and gives the files
// rw-r--r--), and the Info-ZIP Unicode Path extra field, for readers that look for it.
const kMadeByUnix = 3;
const kFileAttributes = 0o100644 << 16;
const kUnicodePathField = 0x7075;

let core = null;
let pngBytes = null;

// The CRC-32 of bytes (the zip's polynomial), for the Unicode Path field.
const crcTable = (() => {
  const t = new Int32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
    t[n] = c;
  }
  return t;
})();
function crc32(bytes) {
  let c = -1;
  for (const b of bytes) c = crcTable[(c ^ b) & 0xFF] ^ (c >>> 8);
  return (c ^ -1) >>> 0;
}

// The Unicode Path extra field of a member named name: version 1, the CRC-32 of the name as the
// header holds it (UTF-8 here too), the name in UTF-8.
function unicodePath(name) {
  const utf8 = new TextEncoder().encode(name);
  const field = new Uint8Array(5 + utf8.length);
  new DataView(field.buffer).setUint32(1, crc32(utf8), true);
  field[0] = 1;
  field.set(utf8, 5);
  return field;
}

// The thumbnail as a PNG, drawn from the thumbnail's own pixels on a canvas, made once.
async function thumbnailPng() {
  if (pngBytes) return pngBytes;
  const rgb = core.thumbnailPixels();
  const side = Math.round(Math.sqrt(rgb.length / 3));
  const canvas = new OffscreenCanvas(side, side);
  const context = canvas.getContext('2d');
  const image = context.createImageData(side, side);
  for (let i = 0, j = 0; i < rgb.length; i += 3, j += 4) {
    image.data[j] = rgb[i];
    image.data[j + 1] = rgb[i + 1];
    image.data[j + 2] = rgb[i + 2];
    image.data[j + 3] = 255;
  }
  context.putImageData(image, 0, 0);
  const blob = await canvas.convertToBlob({ type: 'image/png' });
  pngBytes = new Uint8Array(await blob.arrayBuffer());
  return pngBytes;
}

// The browser's own deflate, where it has one: CompressionStream's gzip, whose member is the raw
// deflate stream between a header and a trailer that holds the CRC-32 and the length, so that
// neither is computed here.  fflate deflates where there is none.
const kNativeDeflate = (() => {
  try {
    return typeof CompressionStream === 'function' && !!new CompressionStream('gzip');
  } catch (e) {
    return false;
  }
})();

// The length of a gzip member's header at the start of bytes (RFC 1952), or -1 while it is not all
// there.
function gzipHeaderLength(bytes) {
  if (bytes.length < 10) return -1;
  if (bytes[0] !== 0x1F || bytes[1] !== 0x8B || bytes[2] !== 8) throw new Error('not a gzip member');
  const flags = bytes[3];
  let at = 10;
  if (flags & 4) {
    if (bytes.length < at + 2) return -1;
    at += 2 + (bytes[at] | (bytes[at + 1] << 8));
  }
  for (const bit of [8, 16]) {
    if (!(flags & bit)) continue;
    while (at < bytes.length && bytes[at] !== 0) at++;
    if (at >= bytes.length) return -1;
    at++;
  }
  if (flags & 2) at += 2;
  return at <= bytes.length ? at : -1;
}

function join(a, b) {
  if (!a.length) return b;
  const out = new Uint8Array(a.length + b.length);
  out.set(a);
  out.set(b, a.length);
  return out;
}

// A zip member deflated by the browser: what the core hands over is copied into the compressor
// (the core reuses its buffer, and fills a file in one go, so the compressor works once the set is
// made); the deflate stream is handed to the zip as it comes out, the gzip header and trailer
// taken off, the trailer's CRC-32 and length given to the zip before the member's last bytes.
function nativeDeflate(path) {
  const entry = { filename: path, size: 0, crc: 0, compression: 8, ondata: null };
  const stream = new CompressionStream('gzip');
  const writer = stream.writable.getWriter();
  const reader = stream.readable.getReader();
  const done = (async () => {
    let head = new Uint8Array(0);
    let skip = -1;
    let tail = new Uint8Array(0);  // the last 8 bytes seen, which may be the trailer
    for (;;) {
      const { value, done: end } = await reader.read();
      if (end) break;
      let bytes = value;
      if (skip < 0) {
        head = join(head, bytes);
        skip = gzipHeaderLength(head);
        if (skip < 0) continue;
        bytes = head.subarray(skip);
      }
      const all = join(tail, bytes);
      if (all.length > 8) entry.ondata(null, all.slice(0, all.length - 8), false);
      tail = all.slice(Math.max(0, all.length - 8));
    }
    if (tail.length !== 8) throw new Error('the compressor ended early');
    const trailer = new DataView(tail.buffer, tail.byteOffset, 8);
    entry.crc = trailer.getUint32(0, true);
    if (trailer.getUint32(4, true) !== entry.size % 2 ** 32) throw new Error('the compressor lost bytes');
    entry.ondata(null, new Uint8Array(0), true);
  })();
  done.catch(() => {});
  return {
    entry,
    push(view) {
      entry.size += view.length;
      writer.write(view.slice()).catch(() => {});
    },
    end() {
      writer.close().catch(() => {});
      return done;
    },
  };
}

// The same as fflate's streaming members: deflated (or kept in stored blocks) at once, as the bytes
// come.
function fflateMember(path, stored) {
  const entry = new fflate.ZipDeflate(path, { level: stored ? 0 : kZipLevel });
  return {
    entry,
    push(view) { entry.push(view, false); },  // copied or deflated now: the view may be reused
    end() {
      entry.push(new Uint8Array(0), true);
      return null;
    },
  };
}

// Where the files of a set go as they are made: into one zip, or kept file by file for a folder.
// The zip's members are deflated by the browser where it can (after the set is made), else by
// fflate as their bytes come.  Members compressed already (the optional files' table says which:
// the PNG thumbnails, the .p2z poses) are kept as they are, in deflate's stored blocks (fflate at
// level 0: 5 bytes a block of 64 KiB beyond them), as deflate would only make them larger; not
// stored as method 0: fflate's streamed zip gives every member a data descriptor, and a reader
// that goes through a zip from its start (Java's ZipInputStream, unzip reading a pipe) cannot find
// where a stored member with one ends.  Each keeps the time spent zipping apart from the making:
// fflate's pushes, and the wait for the browser's deflate after the making.
function zipCollector(folderPath) {
  const chunks = [];
  let failure = null;
  let finished = null;
  const whole = new Promise((resolve) => { finished = resolve; });
  const zip = new fflate.Zip((err, data, final) => {
    if (err) failure = failure || err;
    else chunks.push(data);
    if (err || final) finished();
  });
  let member = null;
  const pending = [];
  const c = {
    zipMs: 0,
    begin(name, stored) {
      c.end();
      const path = folderPath + name;
      member = kNativeDeflate && !stored ? nativeDeflate(path) : fflateMember(path, stored);
      const entry = member.entry;
      entry.os = kMadeByUnix;
      entry.attrs = kFileAttributes;
      entry.mtime = new Date();
      if (/[^\x00-\x7F]/.test(path)) entry.extra = { [kUnicodePathField]: unicodePath(path) };
      zip.add(entry);
    },
    bytes(view) {
      const t = performance.now();
      member.push(view);  // copied or deflated now: the view may be reused after this call
      c.zipMs += performance.now() - t;
    },
    end() {
      if (!member) return;
      const t = performance.now();
      const done = member.end();
      if (done) pending.push(done);
      c.zipMs += performance.now() - t;
      member = null;
    },
    async finish() {
      c.end();
      const t = performance.now();
      await Promise.all(pending);
      zip.end();
      await whole;
      c.zipMs += performance.now() - t;
      if (failure) throw failure;
      return { zip: chunks, transfer: chunks.map((x) => x.buffer) };
    },
  };
  return c;
}

function filesCollector() {
  const files = [];
  let current = null;
  return {
    zipMs: 0,
    begin(name) { current = { name, chunks: [] }; files.push(current); },
    bytes(view) { current.chunks.push(view.slice()); },
    finish() {
      return { files, transfer: files.flatMap((f) => f.chunks.map((c) => c.buffer)) };
    },
  };
}

// Makes the set, each file handed to the collector piece by piece as the core makes it, and now
// and then a word of how far it is.
async function make(m, post) {
  const begun = performance.now();
  const png = await thumbnailPng();
  const folderPath = core.settingFields().poseLibrary + m.names.folder + '/';
  let collect = null;
  let done = 0;
  let total = 0;
  let last = begun;
  // A .p2z: one gzip member of the pose's bytes, with no name and time 0, as the console's.
  let gzip = null;
  const endGzip = () => {
    if (gzip) gzip.push(new Uint8Array(0), true);
    gzip = null;
  };
  const to = {
    file(name, setBytes, packed, compressed) {
      if (!collect) collect = m.as === 'zip' ? zipCollector(folderPath) : filesCollector();
      endGzip();
      total = setBytes;
      collect.begin(name, compressed);
      if (packed) {
        gzip = new fflate.Gzip({ level: kZipLevel, mtime: 0 });
        gzip.ondata = (data) => collect.bytes(data);
      }
    },
    bytes(view) {
      if (gzip) gzip.push(view.slice(), false);
      else collect.bytes(view);
      done += view.length;
      const now = performance.now();
      if (now - last > kProgressEveryMs) {
        last = now;
        post({ op: 'progress', seq: m.seq, done, total });
      }
    },
  };
  const made = core.makeSet(m.texts, m.names, png, to, m.also || {});
  if (!made.ok) return { ok: false, caption: made.caption, message: made.message };
  endGzip();
  const out = await collect.finish();
  const ms = performance.now() - begun;
  return { ok: true, message: made.message, folder: m.names.folder, otherForms: made.otherForms, bytes: done,
           makeMs: ms - collect.zipMs, zipMs: collect.zipMs, ...out };
}

function check(m) {
  const review = core.review(m.texts);
  const out = { review, names: core.nameProblems(m.names), preview: null, chart: null };
  if (review.ok && m.preview) out.preview = core.preview(m.texts);
  if (review.ok && m.chart) out.chart = core.plot(m.texts);
  return out;
}

const ready = KickposeCore().then((c) => { core = c; });

self.onmessage = async (event) => {
  const m = event.data;
  const post = (answer, transfer) => self.postMessage(answer, transfer || []);
  try {
    await ready;
    if (m.op === 'start') {
      post({ seq: m.seq, fields: core.settingFields() });
    } else if (m.op === 'check') {
      post({ seq: m.seq, ...check(m) });
    } else if (m.op === 'motion') {
      const motion = core.previewMotion(m.texts);
      post({ seq: m.seq, motion }, motion.glb ? [motion.glb.buffer] : []);
    } else if (m.op === 'one') {
      const file = core.oneFile(m.texts, m.names.main, m.flag);
      post({ seq: m.seq, ...file }, file.ok ? [file.bytes.buffer] : []);
    } else if (m.op === 'make') {
      const { transfer, ...answer } = await make(m, post);
      post({ seq: m.seq, ...answer }, transfer);
    }
  } catch (e) {
    post({ seq: m.seq, failed: String(e && e.message || e) });
  }
};
