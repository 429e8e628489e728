// The page: the seven settings with the program's own prompts, the kick played as they are typed,
// and the set handed over as a Poser content zip or written into a folder the user picks.  Every
// prompt, check, message and file comes from the program's core (kickpose-core.js); this script
// only shows them and moves the files.
'use strict';

(function () {
  const $ = (id) => document.getElementById(id);
  const kPoseLibrary = 'Runtime/Libraries/Pose/';
  const kFinSuffixes = { leftfin: '_lFin', rightfin: '_rFin' };
  // The name fields: input name, label and first value (the fin names then follow the main one).
  const kNameFieldSpecs = [
    { name: 'main', prompt: 'main pose (the man)', value: 'swim' },
    { name: 'leftfin', prompt: "left fin's pose", value: 'swim_lFin' },
    { name: 'rightfin', prompt: "right fin's pose", value: 'swim_rFin' },
    { name: 'folder', prompt: 'folder in the Pose library', value: 'Frogman' },
  ];
  const kNameFields = kNameFieldSpecs.map((f) => f.name);

  let core = null;
  let settingNames = [];
  let previewUrl = null;
  let plotUrl = null;
  let changedAt = 0;       // performance.now() of the change the pictures are catching up with
  let previewShows = '';   // the settings texts the preview shows
  let chartShows = '';     // and those the chart shows
  let coreMs = 0;          // of which the time the core took to check the settings and draw them
  let pngBytes = null;     // the thumbnail as a PNG, made once
  let libraryFolder = null;  // the Pose library folder picked for "Save into a folder…"

  function say(text, alert) {
    const status = $('status');
    status.setAttribute('role', alert ? 'alert' : 'status');
    status.className = alert ? 'failed' : '';
    status.textContent = text;
  }

  // The texts of the seven settings, by input name.
  function settingTexts() {
    const texts = {};
    for (const name of settingNames) texts[name] = document.querySelector(`[name="${name}"]`).value;
    return texts;
  }

  // A name field's name; an empty fin field follows the main name, as its placeholder shows.
  function nameValue(name) {
    const input = document.querySelector(`[name="${name}"]`);
    return input.value || input.placeholder;
  }

  function showProblem(name, message) {
    const input = document.querySelector(`[name="${name}"]`);
    const box = $(`err-${name}`);
    if (box.textContent !== message) box.textContent = message;
    if (message) input.setAttribute('aria-invalid', 'true');
    else input.removeAttribute('aria-invalid');
  }

  function setPicture(img, svg, oldUrl) {
    const url = URL.createObjectURL(new Blob([svg], { type: 'image/svg+xml' }));
    img.src = url;
    if (oldUrl) URL.revokeObjectURL(oldUrl);
    return url;
  }

  // The chart, or why it is not shown.
  function showChart(texts) {
    const chart = core.plot(texts);
    const plot = $('plot');
    plot.hidden = !chart.svg;
    $('chart-note').textContent = chart.svg ? '' :
        `The chart of a run this long (${(chart.bytes / 1e6).toFixed(1)} MB) is too large to show ` +
        'here; the console program draws it with --plot.';
    if (chart.svg) plotUrl = setPicture(plot, chart.svg, plotUrl);
  }

  // Shows what the current settings and names give: the problems beside their fields, the length,
  // the preview (and the chart when it is open); saving only when everything can be used.
  function update() {
    const begun = performance.now();
    const texts = settingTexts();
    const r = core.review(texts);
    const refused = new Map();
    for (const p of r.problems) if (!refused.has(p.name)) refused.set(p.name, p.message);
    for (const name of settingNames) showProblem(name, refused.get(name) || '');

    let namesOk = true;
    for (const name of kNameFields) {
      const message = core.nameProblem(name, nameValue(name));
      showProblem(name, message);
      if (message) namesOk = false;
    }

    const image = $('preview-image');
    // The pictures are drawn again only when the settings change (not for a name typed), so the
    // kick plays on undisturbed; the chart also when it is opened after a change.
    const settings = JSON.stringify(texts);
    const changed = settings !== previewShows;
    previewShows = settings;
    if (r.ok && $('chart').open && settings !== chartShows) {
      showChart(texts);
      chartShows = settings;
    }
    if (!changed) {
      // the preview shows these settings already
    } else if (r.ok) {
      $('length').textContent = r.lengthText;
      image.hidden = false;
      $('preview-note').textContent = '';
      const svg = core.preview(texts);
      coreMs = performance.now() - begun;
      previewUrl = setPicture(image, svg, previewUrl);
    } else {
      chartShows = '';
      $('plot').hidden = true;
      $('chart-note').textContent = 'No chart: the program cannot use these settings.';
      $('length').textContent = '—';
      image.hidden = true;
      $('preview-note').textContent =
        'No preview: the program cannot use these settings (see the message beside the field).';
      if (previewUrl) URL.revokeObjectURL(previewUrl);
      previewUrl = null;
      image.removeAttribute('src');
    }
    if (changed) show3d();
    const ready = r.ok && namesOk;
    $('download-zip').disabled = !ready;
    $('save-folder').disabled = !ready;
  }

  // The fin names follow the main one until they are edited; emptied, they follow it again.
  function followMain() {
    const main = nameValue('main').replace(/\.pz2$/i, '');
    for (const [name, suffix] of Object.entries(kFinSuffixes)) {
      const input = document.querySelector(`[name="${name}"]`);
      input.placeholder = main + suffix;
      if (input.dataset.edited !== 'yes') input.value = main + suffix;
    }
  }

  // The thumbnail as a PNG, from the thumbnail's own pixels, drawn on a canvas.
  async function thumbnailPng() {
    if (pngBytes) return pngBytes;
    const rgb = core.thumbnailPixels();
    const side = Math.round(Math.sqrt(rgb.length / 3));
    const canvas = document.createElement('canvas');
    canvas.width = side;
    canvas.height = side;
    const context = canvas.getContext('2d');
    const image = context.createImageData(side, side);
    for (let i = 0, j = 0; i < rgb.length; i += 3, j += 4) {
      image.data[j] = rgb[i];
      image.data[j + 1] = rgb[i + 1];
      image.data[j + 2] = rgb[i + 2];
      image.data[j + 3] = 255;
    }
    context.putImageData(image, 0, 0);
    const blob = await new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
    pngBytes = new Uint8Array(await blob.arrayBuffer());
    return pngBytes;
  }

  // Makes the set in the core's memory and reads it back: {message, folder, files: [{name, bytes}]}
  // (for each pose its file, its thumbnail and the thumbnail as a PNG), or null after saying why not.
  async function makeSet() {
    const folder = nameValue('folder');
    const poses = ['main', 'leftfin', 'rightfin'].map(nameValue);
    const made = core.makeSet(settingTexts(), poses[0], poses[1], poses[2], folder);
    if (!made.ok) {
      say(`${made.caption ? made.caption + ': ' : ''}${made.message}`, true);
      return null;
    }
    const png = await thumbnailPng();
    const files = [];
    let pose = '';
    for (const f of made.files) {
      files.push({ name: f.name, bytes: core.FS.readFile(f.path) });
      core.FS.unlink(f.path);
      if (f.name.toLowerCase().endsWith('.pz2')) pose = f.name;
      else files.push({ name: core.pngName(pose), bytes: png });  // after the pose's thumbnail
    }
    return { message: made.message, folder, files };
  }

  async function downloadZip() {
    const begun = performance.now();
    const set = await makeSet();
    if (!set) return;
    const made = performance.now();
    const members = {};
    const mtime = new Date();
    for (const f of set.files) members[kPoseLibrary + set.folder + '/' + f.name] = [f.bytes, { mtime }];
    const zip = fflate.zipSync(members, { level: 6 });
    // For the benchmark: the time to make the set (core and PNGs) and to zip it.
    document.dispatchEvent(new CustomEvent('kickpose-zip', {
      detail: { makeMs: made - begun, zipMs: performance.now() - made, bytes: zip.length },
    }));
    const url = URL.createObjectURL(new Blob([zip], { type: 'application/zip' }));
    const a = document.createElement('a');
    a.href = url;
    a.download = `${set.folder}.zip`;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
    say(`${set.message} The zip ${set.folder}.zip holds them under ${kPoseLibrary}${set.folder}/; ` +
        'unpack it into the folder that holds your Runtime folder.', false);
  }

  // A failure's reason as a sentence's clause.
  function reason(e) {
    return String(e.message || e).replace(/[.\s]+$/, '');
  }

  async function exists(folder, name) {
    try {
      await folder.getFileHandle(name);
      return true;
    } catch (e) {
      if (e.name === 'NotFoundError') return false;
      if (e.name === 'TypeMismatchError') return true;  // a folder of that name: writing will say so
      throw e;
    }
  }

  async function saveIntoFolder() {
    const set = await makeSet();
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
    const where = `${libraryFolder.name}/${set.folder}`;
    let folder;
    try {
      folder = await libraryFolder.getDirectoryHandle(set.folder, { create: true });
      const there = [];
      for (const f of set.files) if (await exists(folder, f.name)) there.push(f.name);
      if (there.length > 0) {
        const question = `${where} already holds ${there.join(', ')}. ` +
            `Do you want to replace ${there.length === 1 ? 'it' : 'them'}?`;
        if (!window.confirm(question)) {
          say(`Nothing was written; ${where} is as it was.`, false);
          return;
        }
      }
    } catch (e) {
      say(`${where} could not be opened: ${reason(e)}. Nothing was written.`, true);
      return;
    }
    const written = [];
    for (const f of set.files) {
      try {
        const handle = await folder.getFileHandle(f.name, { create: true });
        const out = await handle.createWritable();
        await out.write(f.bytes);
        await out.close();  // the file is replaced only now, whole
        written.push(f.name);
      } catch (e) {
        say(`${where}/${f.name} could not be written: ${reason(e)}. ` +
            (written.length ? `Written before it: ${written.join(', ')}.` : 'No file was written.'),
            true);
        return;
      }
    }
    say(`${set.message} They are in ${where}: ${written.join(', ')}.`, false);
  }

  // The 3D view, its script (view3d.js, with three.js) loaded when it is first opened: it plays
  // the BVH motion of the settings, as the side view plays their kick.
  let view3d = null;
  function show3d() {
    if (!view3d) return;
    const motion = core.previewMotion(settingTexts());
    view3d.show(motion.bvh, motion.note);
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

  // One field of the form into box: its label, its input (made ready by setUp) and the line that
  // announces its problem.
  function addField(box, spec, setUp) {
    const div = document.createElement('div');
    div.className = 'field';
    const label = document.createElement('label');
    label.htmlFor = `f-${spec.name}`;
    label.textContent = spec.prompt;
    const input = document.createElement('input');
    input.id = `f-${spec.name}`;
    input.name = spec.name;
    setUp(input);
    input.value = spec.value;
    input.setAttribute('aria-describedby', `err-${spec.name}`);
    const error = document.createElement('p');
    error.className = 'error';
    error.id = `err-${spec.name}`;
    error.setAttribute('aria-live', 'polite');
    div.append(label, input, error);
    box.appendChild(div);
  }

  function buildForm(fields) {
    $('heading').textContent = fields.heading;
    $('note').textContent = fields.note;
    $('version').textContent = `kickpose ${fields.version}.`;
    for (const f of fields.fields) {
      addField($('fields'), f, (input) => {
        input.type = 'number';
        input.step = '1';
        input.inputMode = 'numeric';
      });
      settingNames.push(f.name);
    }
    for (const f of kNameFieldSpecs) {
      addField($('name-fields'), f, (input) => {
        input.type = 'text';
        input.spellcheck = false;
        input.autocomplete = 'off';
      });
    }
  }

  function onChange(event) {
    changedAt = performance.now();
    say('', false);  // what was said of the last set is no longer about these settings
    const name = event.target.name;
    if (name in kFinSuffixes) event.target.dataset.edited = event.target.value ? 'yes' : 'no';
    if (name === 'main') followMain();
    update();
  }

  // For the benchmark and the tests: the time from a change to its preview on the screen.
  function onPreviewLoad() {
    const ms = performance.now() - changedAt;
    document.dispatchEvent(new CustomEvent('kickpose-preview', { detail: { ms, coreMs } }));
  }

  async function start() {
    try {
      core = await KickposeCore();
    } catch (e) {
      $('heading').textContent = `The program could not be started in this browser: ${e}`;
      return;
    }
    buildForm(core.settingFields());
    followMain();
    $('settings').addEventListener('input', onChange);
    $('settings').addEventListener('submit', (e) => e.preventDefault());
    $('chart').addEventListener('toggle', update);
    $('preview-image').addEventListener('load', onPreviewLoad);
    $('download-zip').addEventListener('click', () => downloadZip().catch((e) => say(String(e), true)));
    if (typeof window.showDirectoryPicker === 'function') {
      $('save-folder').hidden = false;
      $('save-folder').addEventListener('click',
                                        () => saveIntoFolder().catch((e) => say(String(e), true)));
    }
    $('open-3d').addEventListener('click', open3d, { once: true });
    $('open-3d').disabled = false;
    update();
    document.documentElement.dataset.ready = 'yes';
  }

  start();
})();
