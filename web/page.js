// The page: the seven settings with the program's own prompts, the kick played as they are typed,
// and the set handed over as a Poser content zip or written into a folder the user picks.  Every
// prompt, check, message and file comes from the program's core (kickpose-worker.js), which runs
// three times: in the page's own thread for the checks and the preview of each keystroke (their
// cost is bounded, and an answer there is drawn in the frame after the key), and in two workers,
// one for the chart and the 3D view's motion, one making the sets, so that typing, the preview and
// the buttons stay live while a large set is made.  This script only shows what they say and
// moves the files.
'use strict';

(function () {
  const $ = (id) => document.getElementById(id);
  const kFinSuffixes = { leftfin: '_lFin', rightfin: '_rFin' };
  // The name fields: input name, label and first value (the fin names then follow the main one).
  const kNameFieldSpecs = [
    { name: 'main', prompt: 'main pose (the man)', value: 'swim' },
    { name: 'leftfin', prompt: "left fin's pose", value: 'swim_lFin' },
    { name: 'rightfin', prompt: "right fin's pose", value: 'swim_rFin' },
    { name: 'folder', prompt: 'folder in the Pose library', value: 'Frogman' },
  ];
  const kNameFields = kNameFieldSpecs.map((f) => f.name);
  const kInt32 = { min: -2147483648, max: 2147483647 };
  const kProgressAfterMs = 500;  // a set that takes longer shows how far it is

  let fields = null;         // the core's settings fields and texts
  let settingNames = [];
  let plotUrl = null;
  let changedAt = 0;         // performance.now() of the change the pictures are catching up with
  let previewShows = '';     // the settings texts the preview shows (or is being drawn for)
  let chartShows = '';       // and those the chart shows
  let settingsOk = false;
  let namesOk = false;
  let making = false;        // a set is being made
  let paused = false;        // the preview's animation, paused by the user (or reduced motion)
  let libraryFolder = null;  // the Pose library folder picked for "Save into a folder…"

  // ---- The workers, and their questions and answers.

  function startWorker() {
    // From the page's own script: a page opened from disk may start no worker from a file.
    const source = new Blob([`(${kickposeWorker})(self);`], { type: 'text/javascript' });
    const url = URL.createObjectURL(source);
    const worker = new Worker(url);
    URL.revokeObjectURL(url);
    const waiting = new Map();
    let seq = 0;
    worker.onmessage = (event) => {
      const m = event.data;
      if (m.op === 'progress') {
        const w = waiting.get(m.seq);
        if (w && w.onProgress) w.onProgress(m.done, m.total);
        return;
      }
      const w = waiting.get(m.seq);
      waiting.delete(m.seq);
      if (m.failed) w.reject(new Error(m.failed));
      else w.resolve(m);
    };
    return {
      ask(message, onProgress) {
        seq += 1;
        return new Promise((resolve, reject) => {
          waiting.set(seq, { resolve, reject, onProgress });
          worker.postMessage({ ...message, seq });
        });
      },
    };
  }

  // The same code in the page's own thread: its messages handed over directly, answered in the
  // same task.
  function startInPage() {
    const waiting = new Map();
    let seq = 0;
    const scope = {
      location: window.location,
      onmessage: null,
      postMessage(m) {
        const w = waiting.get(m.seq);
        waiting.delete(m.seq);
        if (m.failed) w.reject(new Error(m.failed));
        else w.resolve(m);
      },
    };
    kickposeWorker(scope);
    return {
      ask(message) {
        seq += 1;
        const at = seq;
        return new Promise((resolve, reject) => {
          waiting.set(at, { resolve, reject });
          scope.onmessage({ data: { ...message, seq: at } });
        });
      },
    };
  }

  let checker = null;  // answers each change (in the page's thread)
  let drawer = null;   // draws the chart and the 3D view's motion
  let maker = null;    // makes the sets

  function say(text, alert) {
    const status = $('status');
    status.setAttribute('role', alert ? 'alert' : 'status');
    status.className = alert ? 'failed' : '';
    status.textContent = text;
  }

  // ---- What the form holds.

  function input(name) {
    return document.querySelector(`[name="${name}"]`);
  }

  // The texts of the seven settings and the motion settings ("More"), by input name, as typed.
  function settingTexts() {
    const texts = {};
    for (const name of settingNames) texts[name] = input(name).value;
    return texts;
  }

  // A name field's name; an empty fin field follows the main name, as its placeholder shows.
  function nameValue(name) {
    const i = input(name);
    return i.value || i.placeholder;
  }

  function follows(name) {
    return input(name).dataset.edited !== 'yes';
  }

  function typedNames() {
    const names = {};
    for (const name of kNameFields) names[name] = nameValue(name);
    names.followsLeft = follows('leftfin');
    names.followsRight = follows('rightfin');
    return names;
  }

  function showProblem(name, message) {
    const box = $(`err-${name}`);
    if (box.textContent !== message) box.textContent = message;
    if (message) input(name).setAttribute('aria-invalid', 'true');
    else input(name).removeAttribute('aria-invalid');
  }

  // The buttons are off while the settings or names are refused ("Download BVH" also while the
  // motion file is not asked for); while a set is made they only say so (aria-disabled) and ignore
  // a press, so that the one pressed keeps the focus and the next key reaches it.
  function setButtons() {
    const ready = settingsOk && namesOk;
    const buttons = [['download-zip', ready], ['save-folder', ready]];
    for (const o of fields ? fields.optional : []) {
      // A file of its own is offered only while its box (where it has one) is ticked.
      if (o.download) buttons.push([`download-${o.flag}`, ready && (!o.label || $(`want-${o.flag}`).checked)]);
    }
    for (const [id, on] of buttons) {
      $(id).disabled = !on;
      if (making && on) $(id).setAttribute('aria-disabled', 'true');
      else $(id).removeAttribute('aria-disabled');
    }
  }

  // ---- The pictures.

  // The preview: the core's SVG put into the page (so that it can be paused), its caption, title
  // and settings lines, shown as the page's text beside it.
  function showPreview(svg) {
    const parsed = new DOMParser().parseFromString(svg, 'image/svg+xml').documentElement;
    const picture = document.importNode(parsed, true);
    picture.setAttribute('role', 'img');
    picture.setAttribute('aria-label',
                         'The frogman from the side, doing the kick of these settings');
    picture.removeAttribute('width');
    picture.removeAttribute('height');
    const title = picture.querySelector('title');
    const lines = [...picture.querySelectorAll(':scope > text.settings, :scope > text.cut')];
    $('preview-title').textContent = title ? title.textContent : '';
    $('preview-settings').textContent = lines.map((t) => t.textContent).join('\n');
    $('preview-picture').replaceChildren(picture);
    if (still()) picture.pauseAnimations();
    $('preview-picture').hidden = false;
    $('pause').hidden = false;
    $('preview-note').textContent = '';
    requestAnimationFrame(() => {
      document.dispatchEvent(new CustomEvent('kickpose-preview', {
        detail: { ms: performance.now() - changedAt },
      }));
    });
  }

  // The preview's animation stands still when the user paused it, and also while nobody can see
  // it: scrolled out of the window, or the page's tab hidden.
  let offScreen = false;
  function still() {
    return paused || offScreen || document.visibilityState === 'hidden';
  }

  function playOrNot() {
    const picture = $('preview-picture').firstElementChild;
    if (!picture) return;
    if (still()) picture.pauseAnimations();
    else picture.unpauseAnimations();
  }

  function setPaused(yes) {
    paused = yes;
    playOrNot();
    $('pause').textContent = yes ? 'Play the kick' : 'Pause the kick';
    $('pause').setAttribute('aria-pressed', String(yes));
  }

  function watchSight() {
    new IntersectionObserver((seen) => {
      offScreen = !seen[seen.length - 1].isIntersecting;
      playOrNot();
    }).observe($('preview-picture'));
    document.addEventListener('visibilitychange', playOrNot);
  }

  // The picture's own labels grown to the page's small text (12 CSS pixels at the least) however
  // narrow the picture is drawn, and the preview's height kept for the fields scrolled into view
  // below it where it stays at the top.
  const kLabelPx = 12;
  const kLabelUnits = 12;  // the smallest label's size in the picture's own units
  const kPictureUnits = 1060;  // the picture's width in its own units
  function watchSize() {
    new ResizeObserver(() => {
      const width = $('preview-picture').getBoundingClientRect().width;
      if (!width) return;
      const scale = Math.max(1, kLabelPx / (kLabelUnits * width / kPictureUnits));
      $('preview-picture').style.setProperty('--label-scale', scale.toFixed(3));
      const sticky = getComputedStyle($('preview')).position === 'sticky';
      document.documentElement.style.setProperty(
          '--preview-height', sticky ? `${$('preview').getBoundingClientRect().height}px` : '0px');
    }).observe($('preview'));
  }

  // The chart, or why it is not shown.
  function showChart(chart) {
    const plot = $('plot');
    plot.hidden = !chart.svg;
    $('chart-note').textContent = chart.svg ? '' :
        `The chart of a run this long (${(chart.bytes / 1e6).toFixed(1)} MB) is too large to show ` +
        'here; the console program draws it with --plot.';
    if (!chart.svg) return;
    const url = URL.createObjectURL(new Blob([chart.svg], { type: 'image/svg+xml' }));
    plot.src = url;
    if (plotUrl) URL.revokeObjectURL(plotUrl);
    plotUrl = url;
  }

  function showRefused() {
    chartShows = '';
    $('plot').hidden = true;
    $('chart-note').textContent = 'No chart: the program cannot use these settings.';
    $('length').textContent = '—';
    $('preview-picture').hidden = true;
    $('pause').hidden = true;
    $('preview-title').textContent = '';
    $('preview-settings').textContent = '';
    $('preview-note').textContent =
        'No preview: the program cannot use these settings (see the message beside the field).';
  }

  // ---- Each change: the checker asked, one question at a time (a change made while it works is
  // asked about when it answers), its answer shown.  The chart and the 3D view's motion are asked
  // of the drawer without waiting for it, so that a slow chart holds up no preview; of its answers
  // only the one to the newest question is shown.

  let asking = false;
  let askAgain = false;

  async function update() {
    if (asking) {
      askAgain = true;
      return;
    }
    asking = true;
    document.documentElement.dataset.checking = 'yes';  // for the tests: an answer is on its way
    try {
      do {
        askAgain = false;
        const texts = settingTexts();
        const settings = JSON.stringify(texts);
        const preview = settings !== previewShows;
        const chart = $('chart').open && settings !== chartShows;
        const a = await checker.ask({ op: 'check', texts, names: typedNames(), preview, chart: false });
        show(a, settings, preview);
        if (chart && a.review.ok) drawChart(texts, settings).catch((e) => say(String(e), true));
        if (preview) show3d().catch((e) => say(String(e), true));
      } while (askAgain);
    } finally {
      asking = false;
      delete document.documentElement.dataset.checking;
    }
  }

  // The drawer's questions of one kind, numbered: newest(kind) numbers one, isNewest(kind, n) says
  // whether it is still the newest when its answer comes.
  // While any is unanswered the page says so (for the tests: a picture is on its way).
  const asked = { chart: 0, motion: 0 };
  let drawing = 0;
  const newest = (kind) => ++asked[kind];
  const isNewest = (kind, n) => asked[kind] === n;
  async function ask(question) {
    drawing += 1;
    document.documentElement.dataset.drawing = 'yes';
    try {
      return await drawer.ask(question);
    } finally {
      drawing -= 1;
      if (!drawing) delete document.documentElement.dataset.drawing;
    }
  }

  async function drawChart(texts, settings) {
    const n = newest('chart');
    chartShows = settings;  // being drawn for
    try {
      const c = await ask({ op: 'check', texts, names: typedNames(), preview: false, chart: true });
      if (isNewest('chart', n)) showChart(c.chart);
    } catch (e) {
      if (isNewest('chart', n)) chartShows = '';
      throw e;
    }
  }

  function show(a, settings, preview) {
    const refused = new Map();
    for (const p of a.review.problems) if (!refused.has(p.name)) refused.set(p.name, p.message);
    for (const name of settingNames) showProblem(name, refused.get(name) || '');
    namesOk = true;
    for (const name of kNameFields) {
      showProblem(name, a.names[name]);
      if (a.names[name]) namesOk = false;
    }
    settingsOk = a.review.ok;
    // The pictures are drawn again only when the settings change (not for a name typed), so the
    // kick plays on undisturbed; the chart also when it is opened after a change.
    if (preview) {
      previewShows = settings;
      if (a.review.ok) {
        $('length').textContent = a.review.lengthText;
        $('kick-rate').textContent = a.review.kickRate;
        showPreview(a.preview);
      } else {
        showRefused();
      }
    }
    setButtons();
  }

  // The fin names follow the main one until they are edited; emptied, they follow it again.
  function followMain() {
    const main = nameValue('main').replace(/\.pz2$/i, '');
    for (const [name, suffix] of Object.entries(kFinSuffixes)) {
      const i = input(name);
      i.placeholder = main + suffix;
      if (follows(name)) i.value = main + suffix;
    }
  }

  // ---- Making the set: the maker asked, a progress line shown when it takes a while, the buttons
  // off meanwhile.

  async function makeSet(as) {
    if (making) return null;
    making = true;
    setButtons();
    say('', false);
    const begun = performance.now();
    const line = $('progress-line');
    const timer = setTimeout(() => { line.hidden = false; }, kProgressAfterMs);
    const onProgress = (done, total) => {
      $('progress').value = total ? done / total : 0;
      $('progress-text').textContent =
          `${Math.floor(100 * done / Math.max(total, 1))} % of ${(total / 1e6).toFixed(1)} MB`;
    };
    try {
      const m = await maker.ask({ op: 'make', texts: settingTexts(), names: typedNames(), as,
                                  also: alsoChosen() },
                                onProgress);
      if (!m.ok) {
        say(`${m.caption ? m.caption + ': ' : ''}${m.message}`, true);
        return null;
      }
      // For the benchmark: the time from the click to the set in hand (zipped when asked for a
      // zip), and the worker's part of it: making the files, and deflating them.
      document.dispatchEvent(new CustomEvent('kickpose-made', {
        detail: { ms: performance.now() - begun, as, makeMs: m.makeMs, zipMs: m.zipMs, bytes: m.bytes },
      }));
      return m;
    } finally {
      clearTimeout(timer);
      line.hidden = true;
      $('progress').removeAttribute('value');
      $('progress-text').textContent = '';
      making = false;
      setButtons();
    }
  }

  // Hands blob to the browser as a download named name.
  function offerDownload(blob, name) {
    const url = URL.createObjectURL(blob);
    const a = document.createElement('a');
    a.href = url;
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  async function downloadZip() {
    const set = await makeSet('zip');
    if (!set) return;
    offerDownload(new Blob(set.zip, { type: 'application/zip' }), `${set.folder}.zip`);
    say(`${set.message} The zip ${set.folder}.zip holds them under ${fields.poseLibrary}` +
        `${set.folder}/; unpack it into the folder that holds your Runtime folder.`, false);
  }

  // The "Also" boxes checked: {flag: true} for each.
  function alsoChosen() {
    const also = {};
    for (const o of fields.optional) {
      if (o.label) also[o.flag] = $(`want-${o.flag}`).checked;
    }
    return also;
  }

  // One optional file alone, as a download of its own.
  async function downloadOne(o) {
    if (making) return;
    making = true;
    setButtons();
    say('', false);
    try {
      const m = await maker.ask({ op: 'one', texts: settingTexts(), names: typedNames(),
                                  flag: o.flag });
      if (!m.ok) {
        say(`${m.caption ? m.caption + ': ' : ''}${m.message}`, true);
        return;
      }
      offerDownload(new Blob([m.bytes], { type: 'application/octet-stream' }), m.name);
      say(`${m.name}: the swim as ${o.label}.`, false);
    } finally {
      making = false;
      setButtons();
    }
  }

  // A failure's reason as a sentence's clause.
  function reason(e) {
    return String(e.message || e).replace(/[.\s]+$/, '');
  }

  // What is at name in folder: 'file', 'folder' or null.
  async function whatIsThere(folder, name) {
    try {
      await folder.getFileHandle(name);
      return 'file';
    } catch (e) {
      if (e.name === 'NotFoundError') return null;
      if (e.name === 'TypeMismatchError') return 'folder';
      throw e;
    }
  }

  // The folder called name in library, or null when there is none.
  async function folderIn(library, name) {
    try {
      return await library.getDirectoryHandle(name);
    } catch (e) {
      if (e.name === 'NotFoundError') return null;
      throw e;
    }
  }

  // Undoes what a save left unfinished in folder: aborts the writables of entries (an old file
  // stays as it was: the browser writes into a copy of its own), removes the files this run made
  // among them, and the set's folder when this run made it (madeFolder) and keep is false (nothing
  // of the set stays in it).  Answers the names that could not be removed, each with its reason.
  async function undo(library, name, folder, madeFolder, entries, keep) {
    await Promise.all(entries.filter((o) => o.out).map((o) => o.out.abort().catch(() => {})));
    const stuck = new Map();
    for (const o of entries.filter((x) => x.isNew)) {
      try {
        await folder.removeEntry(o.name);
      } catch (e) {
        stuck.set(o.name, reason(e));
      }
    }
    let folderStuck = null;
    if (madeFolder && !keep && stuck.size === 0) {
      try {
        await library.removeEntry(name);
      } catch (e) {
        folderStuck = reason(e);
      }
    }
    return { stuck, folderStuck };
  }

  // What became of each file after a close failed: written (new or replacing the old one) or not
  // written (the old one kept, none there as before, or left empty when it could not be removed).
  function fates(done, rest, stuck) {
    const written = done.map((o) => `${o.name} (${o.isNew ? 'new' : 'replacing the old one'})`);
    const notWritten = rest.map((o) => `${o.name} (${
      !o.isNew ? 'the old one kept as it was'
               : stuck.has(o.name) ? `left empty: it could not be removed: ${stuck.get(o.name)}`
                                   : 'none there, as before'})`);
    return (written.length ? `Written: ${written.join(', ')}. ` : 'Nothing was written. ') +
           `Not written: ${notWritten.join(', ')}.`;
  }

  // Writes the set's files into its folder called name in library (folder, or null when there is
  // none yet: then it is made here).  Each file is written to its own writable (the browser's
  // temporary copy), and only when all are written are they closed, which puts each in place; the
  // new ones first, so that a failing close leaves as many old files as it can as they were.  A
  // failure aborts the writables and removes the files (and the folder) this run made; answers
  // what happened to each file, or null when all are in place.
  async function writeFiles(library, name, folder, where, files) {
    let madeFolder = false;
    if (!folder) {
      try {
        folder = await library.getDirectoryHandle(name, { create: true });
        madeFolder = true;
      } catch (e) {
        return `${where} could not be made: ${reason(e)}. Nothing was written.`;
      }
    }
    const opened = [];
    let current = '';
    try {
      for (const f of files) {
        current = f.name;
        const entry = { name: f.name, isNew: (await whatIsThere(folder, f.name)) === null, out: null };
        const handle = await folder.getFileHandle(f.name, { create: true });
        opened.push(entry);
        entry.out = await handle.createWritable();
        for (const chunk of f.chunks) await entry.out.write(chunk);
      }
    } catch (e) {
      const { stuck, folderStuck } = await undo(library, name, folder, madeFolder, opened, false);
      const failed = `${where}/${current} could not be written: ${reason(e)}. Nothing was written`;
      if (stuck.size) {
        return `${failed}, but files this run made empty could not be removed: ` +
               `${[...stuck].map(([n, why]) => `${n} (${why})`).join(', ')}.`;
      }
      if (folderStuck) return `${failed}, but ${where}, made for the set, could not be removed: ${folderStuck}.`;
      return madeFolder ? `${failed}; ${where}, made for the set, was removed again.`
                        : `${failed}; ${where} is as it was.`;
    }
    const order = [...opened.filter((o) => o.isNew), ...opened.filter((o) => !o.isNew)];
    for (let i = 0; i < order.length; i++) {
      try {
        await order[i].out.close();
      } catch (e) {
        const done = order.slice(0, i);
        const rest = order.slice(i);
        const { stuck, folderStuck } = await undo(library, name, folder, madeFolder, rest, done.length > 0);
        return `${where}/${order[i].name} could not be written: ${reason(e)}. ${fates(done, rest, stuck)}` +
               (folderStuck ? ` ${where}, made for the set, could not be removed: ${folderStuck}.`
                : madeFolder && !done.length && !stuck.size ? ` ${where}, made for the set, was removed again.`
                : '');
      }
    }
    return null;
  }

  async function saveIntoFolder() {
    const set = await makeSet('files');
    if (!set) return;
    if (!libraryFolder) {
      try {
        libraryFolder = await window.showDirectoryPicker({ id: 'pose-library', mode: 'readwrite' });
      } catch (e) {
        if (e.name === 'AbortError') say('No folder was chosen; nothing was written.', false);
        else say(`The folder could not be opened: ${reason(e)}. Nothing was written.`, true);
        return;
      }
    }
    const library = libraryFolder;
    const where = `${library.name}/${set.folder}`;
    const others = [];
    const leftText = (how) => (others.length === 0 ? ''
      : ` The same poses in the other form, ${others.join(', ')}, ${how} as they are.`);
    let folder;
    try {
      // Looked up, not made: a refusal leaves no new folder behind.  A new folder holds nothing to
      // check.
      folder = await folderIn(library, set.folder);
      const there = [];
      const folders = [];
      for (const f of folder ? set.files : []) {
        const what = await whatIsThere(folder, f.name);
        if (what === 'file') there.push(f.name);
        if (what === 'folder') folders.push(f.name);
      }
      // The same poses in the other form (swim.pz2 beside a set of swim.p2z) stay as they are.
      for (const name of folder ? set.otherForms : []) {
        if (await whatIsThere(folder, name) === 'file') others.push(name);
      }
      if (folders.length > 0) {
        say(`${where} holds a folder where the set puts a file: ${folders.join(', ')}. ` +
            'Nothing was written.', true);
        return;
      }
      if (there.length > 0 || others.length > 0) {
        const question = (there.length > 0
          ? `${where} already holds ${there.join(', ')}. ` +
            `Do you want to replace ${there.length === 1 ? 'it' : 'them'}?`
          : `Do you want to write the set into ${where}?`) + leftText('stay beside the new ones');
        if (!window.confirm(question)) {
          say(`Nothing was written; ${where} is as it was.`, false);
          return;
        }
      }
    } catch (e) {
      if (e.name === 'TypeMismatchError') say(`${where} is a file, not a folder. Nothing was written.`, true);
      else say(`${where} could not be opened: ${reason(e)}. Nothing was written.`, true);
      return;
    }
    const failed = await writeFiles(library, set.folder, folder, where, set.files);
    if (failed) say(failed, true);
    else {
      say(`${set.message} They are in ${where}: ${set.files.map((f) => f.name).join(', ')}.` +
          leftText('are left'), false);
    }
  }

  // The 3D view, its script (view3d.js, with three.js) loaded when it is first opened: it shows
  // the glTF file of the settings, playing their kick as the side view does.
  let view3d = null;
  async function show3d() {
    if (!view3d) return;
    const n = newest('motion');
    const { motion } = await ask({ op: 'motion', texts: settingTexts() });
    if (isNewest('motion', n)) await view3d.show(motion.glb, motion.note);
  }

  function open3d() {
    const script = document.createElement('script');
    script.src = 'view3d.js';
    script.onload = () => {
      view3d = KickposeView3D.open($('view-3d'), $('open-3d'));
      show3d();
    };
    script.onerror = () => {
      say('The 3D view could not be loaded (view3d.js is missing beside the page).', true);
      script.remove();
      $('open-3d').addEventListener('click', open3d, { once: true });
    };
    document.head.appendChild(script);
  }

  // ---- The form.

  // One field of the form into box: its label, its input (made ready by setUp) and the line that
  // announces its problem.
  // With words, the input is a list of them.
  function addField(box, spec, setUp, words) {
    const div = document.createElement('div');
    div.className = 'field';
    const label = document.createElement('label');
    label.htmlFor = `f-${spec.name}`;
    label.textContent = spec.prompt;
    const i = document.createElement(words ? 'select' : 'input');
    i.id = `f-${spec.name}`;
    i.name = spec.name;
    if (words) {
      for (const w of words) i.appendChild(new Option(w, w));
    } else {
      i.type = 'text';
      i.spellcheck = false;
      i.autocomplete = 'off';
      setUp(i);
    }
    i.value = spec.value;
    i.setAttribute('aria-describedby', `err-${spec.name}`);
    const error = document.createElement('p');
    error.className = 'error';
    error.id = `err-${spec.name}`;
    error.setAttribute('aria-live', 'polite');
    div.append(label, i, error);
    box.appendChild(div);
  }

  // The arrow keys step a whole number by one (what is no whole number is left as typed).
  function stepNumber(event) {
    const step = { ArrowUp: 1, ArrowDown: -1 }[event.key];
    const m = /^\s*([+-]?\d+)\s*$/.exec(event.target.value);
    if (!step || !m) return;
    event.preventDefault();
    const n = Math.min(Math.max(Number(m[1]) + step, kInt32.min), kInt32.max);
    event.target.value = String(n);
    event.target.dispatchEvent(new Event('input', { bubbles: true }));
  }

  function buildForm() {
    $('heading').textContent = fields.heading;
    $('note').textContent = fields.note;
    $('version').textContent = `kickpose ${fields.version}.`;
    for (const f of fields.fields) {
      // A text field: what is typed is read as the other programs read it, and quoted as typed.
      addField($('fields'), f, (i) => {
        i.inputMode = 'numeric';
        i.addEventListener('keydown', stepNumber);
      });
      settingNames.push(f.name);
    }
    // The kick rate of the frames per cycle typed, beside them (divers with fins kick 0.5 to 0.7
    // a second).
    const rate = document.createElement('span');
    rate.id = 'kick-rate';
    rate.className = 'kick-rate';
    rate.setAttribute('aria-live', 'polite');
    input(fields.cycleField).after(rate);
    // The ready-made swims: choosing one sets the frames per cycle and the motion fields to its
    // values, which stay free to change.
    addField($('motion-fields'), { name: 'swim', prompt: 'ready-made swim?', value: '' }, () => {},
      [''].concat(fields.swims.map((w) => w.name)));
    const swimList = input('swim');
    for (const [i, w] of fields.swims.entries()) swimList.options[i + 1].title = w.about;
    // (on the list itself, so the values are in before the form hears of the change)
    swimList.addEventListener('input', () => {
      const swim = fields.swims.find((w) => w.name === swimList.value);
      if (!swim) return;
      for (const [name, value] of Object.entries(swim.values)) input(name).value = value;
    });
    // The motion settings: a list of the words for a choice, a text field for a number, empty
    // meaning the kick's own.
    for (const f of fields.motion) {
      addField($('motion-fields'), f, (i) => {
        i.inputMode = 'numeric';
        i.addEventListener('keydown', stepNumber);
      }, f.words.length > 0 ? f.words : null);
      settingNames.push(f.name);
    }
    for (const f of kNameFieldSpecs) addField($('name-fields'), f, () => {});
    // The optional files: an "Also" box for each the page offers, and a button beside "Download
    // zip" for each that is a download of its own.
    const saveFolder = $('save-folder');
    for (const o of fields.optional) {
      if (o.label) {
        const label = document.createElement('label');
        const box = document.createElement('input');
        box.type = 'checkbox';
        box.id = box.name = `want-${o.flag}`;
        label.append(box, ` ${o.label}`);
        $('also').append(label, '\n');
      }
      if (o.download) {
        const button = document.createElement('button');
        button.type = 'button';
        button.id = `download-${o.flag}`;
        button.disabled = true;
        button.textContent = o.download;
        button.addEventListener('click', failing(() => downloadOne(o)));
        saveFolder.before(button, '\n');
      }
    }
  }

  function onChange(event) {
    changedAt = performance.now();
    say('', false);  // what was said of the last set is no longer about these settings
    const name = event.target.name;
    if (name in kFinSuffixes) event.target.dataset.edited = event.target.value ? 'yes' : 'no';
    if (name === 'main') followMain();
    if (name.startsWith('want-')) setButtons();
    update();
  }

  function failing(work) {
    return () => work().catch((e) => {
      making = false;
      setButtons();
      say(String(e), true);
    });
  }

  async function start() {
    try {
      checker = startInPage();
      drawer = startWorker();
      maker = startWorker();
      fields = (await checker.ask({ op: 'start' })).fields;
    } catch (e) {
      $('loading').textContent = `The program could not be started in this browser: ${e}`;
      return;
    }
    buildForm();
    followMain();
    setPaused(window.matchMedia('(prefers-reduced-motion: reduce)').matches);
    $('pause').addEventListener('click', () => setPaused(!paused));
    watchSight();
    watchSize();
    $('settings').addEventListener('input', onChange);
    $('settings').addEventListener('submit', (e) => e.preventDefault());
    $('chart').addEventListener('toggle', update);
    $('download-zip').addEventListener('click', failing(downloadZip));
    if (typeof window.showDirectoryPicker === 'function') {
      $('save-folder').hidden = false;
      $('save-folder').addEventListener('click', failing(saveIntoFolder));
    }
    $('open-3d').addEventListener('click', open3d, { once: true });
    $('open-3d').disabled = false;
    await update();
    document.documentElement.dataset.ready = 'yes';
  }

  start();
})();
