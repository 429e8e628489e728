// The 3D view: the glTF file the core makes for the settings (the diver, his skeleton and the
// swim's animation), loaded with three.js's GLTFLoader and played frame by frame at the file's own
// frame rate; the view draws nothing of its own but the floor's grid.  Bundled with the parts of
// three.js it uses into view3d.js, a script the page loads only when the view is first opened; its
// one global is KickposeView3D.open(box, button), which returns the view:
//   view.show(glb, note)   shows the glTF file glb (a Uint8Array), keeping the frame and the camera,
//                          and frees the scene it replaces; show(null, note) says why there is
//                          nothing to play; a promise, settled once the file is shown
//   view.state()           what is shown: the frame, whether it plays, each joint's rotation and
//                          place, the renderer's live buffers and textures, whether a file is still
//                          being read (for the tests and the benchmark, which find the views opened
//                          in KickposeView3D.opened)
//   view.file()            the bytes of the file shown, as an array of numbers (for the tests)
import {
  AmbientLight, Box3, Color, DirectionalLight, GridHelper, Group, HemisphereLight,
  PerspectiveCamera, Scene, Vector3, WebGLRenderer,
} from 'three';
import { GLTFLoader } from 'three/examples/jsm/loaders/GLTFLoader.js';

const kDegree = Math.PI / 180;
const kTurnStep = 10;  // degrees an arrow key turns the figure
const kZoomStep = 1.1;  // distance factor a wheel step or the +/- keys zoom by
const kCentimetres = 100;  // the view works in cm, the file in metres

const kColors = { sea: 0xdcebf1, bottom: 0x8fb3c2 };

// What three.js's GLTFLoader made of a .glb: its scene, its bones and, for each moving property of
// the animation, its track's values at every frame.
async function readFile(bytes) {
  const buffer = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
  const gltf = await new Promise((resolve, reject) => {
    new GLTFLoader().parse(buffer, '', resolve, reject);
  });
  const bones = [];
  gltf.scene.traverse((o) => {
    if (o.isBone) bones.push(o);
    // Skinned: the bounds of the rest pose are not where the animation puts him.
    if (o.isMesh) o.frustumCulled = false;
  });
  const byName = new Map(bones.map((b) => [b.name, b]));
  const tracks = [];
  let frames = 1;
  let duration = 0;
  for (const clip of gltf.animations.slice(0, 1)) {
    for (const t of clip.tracks) {
      const dot = t.name.lastIndexOf('.');
      tracks.push({ bone: byName.get(t.name.slice(0, dot)), property: t.name.slice(dot + 1),
                    values: t.values, size: t.getValueSize() });
      frames = Math.max(frames, t.times.length);
      duration = Math.max(duration, t.times[t.times.length - 1]);
    }
  }
  const frameTime = frames > 1 ? duration / (frames - 1) : 1 / 30;
  return { scene: gltf.scene, bones, tracks, frames, frameTime, bytes };
}

// Frees what three.js holds on the graphics card for the objects under root: geometries,
// materials, their textures, skeletons' bone textures.
function dispose(root) {
  root.traverse((o) => {
    if (o.geometry) o.geometry.dispose();
    for (const m of [].concat(o.material || [])) {
      for (const v of Object.values(m)) if (v && v.isTexture) v.dispose();
      m.dispose();
    }
    if (o.isSkinnedMesh && o.skeleton) o.skeleton.dispose();
  });
}

function element(tag, props, ...children) {
  const e = document.createElement(tag);
  Object.assign(e, props);
  e.append(...children);
  return e;
}

// The canvas's WebGL 2 context, or null where the browser cannot give one.
function webgl(canvas) {
  try {
    return canvas.getContext('webgl2', { antialias: true, preserveDrawingBuffer: true });
  } catch {
    return null;
  }
}

function open(box, button) {
  if (!document.querySelector('link[href="view3d.css"]')) {
    document.head.append(element('link', { rel: 'stylesheet', href: 'view3d.css' }));
  }
  const note = element('p', { id: 'view-3d-note', className: 'view-3d-note' });
  note.setAttribute('aria-live', 'polite');
  const canvas = element('canvas', { id: 'view-3d-canvas', tabIndex: 0 });
  canvas.setAttribute('role', 'img');
  canvas.setAttribute('aria-label', 'The frogman in 3D doing the kick of these settings. Drag or ' +
                      'use the arrow keys to turn him, the mouse wheel, a pinch or + and - to zoom, ' +
                      'Home to look from the start again.');
  canvas.setAttribute('aria-describedby', 'view-3d-note');
  const context = webgl(canvas);

  const view = { show: () => {}, state: () => ({ webgl: false }), visible: () => {},
                 file: () => [] };
  button.setAttribute('aria-expanded', 'true');
  box.hidden = false;
  button.addEventListener('click', () => {
    box.hidden = !box.hidden;
    button.setAttribute('aria-expanded', String(!box.hidden));
    view.visible(!box.hidden);
  });
  if (!context) {
    note.textContent = 'This browser cannot draw the 3D view: it needs WebGL 2, which is turned ' +
        'off or missing here. The side view above shows the same kick.';
    box.replaceChildren(note);
    opened.push(view);
    return view;
  }

  const play = element('button', { type: 'button', id: 'view-3d-play' });
  const slider = element('input', { type: 'range', id: 'view-3d-frame', min: 0, max: 0, step: 1,
                                    value: 0 });
  const frameText = element('output', { id: 'view-3d-frame-text', htmlFor: 'view-3d-frame' });
  const sliderLabel = element('label', { htmlFor: 'view-3d-frame' }, 'Frame');
  const controls = element('div', { className: 'view-3d-controls' }, play, sliderLabel, slider,
                           frameText);
  const hint = element('p', { className: 'view-3d-hint' },
                       'Drag or use the arrow keys to turn him; wheel, pinch or + and − to zoom; ' +
                       'Home: the first view again.');
  box.replaceChildren(canvas, controls, hint, note);

  const renderer = new WebGLRenderer({ canvas, context, antialias: true });
  renderer.setPixelRatio(Math.min(window.devicePixelRatio || 1, 2));
  const scene = new Scene();
  scene.background = new Color(kColors.sea);
  scene.add(new HemisphereLight(0xffffff, 0x557080, 1.6), new AmbientLight(0xffffff, 0.35));
  const sun = new DirectionalLight(0xffffff, 1.8);
  sun.position.set(150, 400, 250);
  scene.add(sun);
  const camera = new PerspectiveCamera(35, 16 / 10, 5, 5000);

  // The file's scene, in centimetres (the body pose's rest turns lay him face down).
  const figure = new Group();
  figure.scale.setScalar(kCentimetres);
  scene.add(figure);
  let grid = null;
  let motion = null;
  let framed = false;  // the camera has been placed for a figure
  let asked = 0;  // files given to show, the latest one shown once read
  let reading = 0;  // files being read
  let frame = 0;
  // Whether the user wants it to play (reduced motion: not until asked), and whether it plays.
  let wanted = !window.matchMedia('(prefers-reduced-motion: reduce)').matches;
  let playing = false;
  let startedAt = 0;  // performance.now() at which frame 0 would have been shown
  let raf = 0;
  let dirty = true;  // the picture is not that of the frame and camera
  const target = new Vector3();
  const home = { azimuth: 60, elevation: 20 };  // from his left and a little above, a little ahead
  const orbit = { ...home, distance: 400 };
  let homeDistance = 400;
  const stats = { renders: 0, renderMs: 0 };

  function placeCamera() {
    const a = orbit.azimuth * kDegree, e = orbit.elevation * kDegree;
    camera.position.set(Math.cos(e) * Math.sin(a), Math.sin(e), Math.cos(e) * Math.cos(a))
        .multiplyScalar(orbit.distance).add(target);
    camera.lookAt(target);
  }

  function render() {
    const begun = performance.now();
    renderer.render(scene, camera);
    stats.renders++;
    stats.renderMs += performance.now() - begun;
  }

  function showFrame(f) {
    frame = f;
    for (const t of motion.tracks) {
      if (!t.bone) continue;
      const at = Math.min(f, t.values.length / t.size - 1) * t.size;
      if (t.property === 'quaternion') t.bone.quaternion.fromArray(t.values, at);
      else if (t.property === 'position') t.bone.position.fromArray(t.values, at);
    }
    slider.value = String(f);
    frameText.textContent = `frame ${f} of 0 to ${motion.frames - 1}`;
  }

  // Each animation frame: the motion's frame of the time played (the picture drawn again only when
  // that frame or the camera has changed since it was drawn).
  function tick(now) {
    raf = 0;
    if (!motion || box.hidden) return;
    if (playing) {
      const played = Math.max(0, now - startedAt) / 1000;
      const f = Math.floor(played / motion.frameTime) % motion.frames;
      if (f !== frame) {
        showFrame(f);
        dirty = true;
      }
      raf = requestAnimationFrame(tick);
    }
    if (dirty) render();
    dirty = false;
  }

  function redraw() {
    dirty = true;
    if (!raf) raf = requestAnimationFrame(tick);
  }

  function setPlaying(on) {
    wanted = on;
    playing = on && motion !== null && motion.frames > 1;
    play.textContent = playing ? 'Pause' : 'Play';
    play.setAttribute('aria-label', `${play.textContent} the 3D view`);
    if (playing) startedAt = performance.now() - frame * motion.frameTime * 1000;
    redraw();
  }

  // Frames the first figure: the camera's target at its middle, far enough to see it; the floor's
  // grid under him.
  function frameFigure() {
    figure.updateMatrixWorld(true);
    const bounds = new Box3().setFromObject(figure);
    bounds.getCenter(target);
    const size = bounds.getSize(new Vector3()).length();
    homeDistance = size / (2 * Math.tan(camera.fov * kDegree / 2)) * 0.85;
    Object.assign(orbit, home, { distance: homeDistance });
    if (grid) {
      scene.remove(grid);
      dispose(grid);
    }
    grid = new GridHelper(Math.ceil(size * 2 / 100) * 100, 20, kColors.bottom, kColors.bottom);
    grid.position.set(target.x, bounds.min.y - 25, target.z);
    scene.add(grid);
    framed = true;
  }

  function hideControls(hidden) {
    canvas.hidden = hidden;
    controls.hidden = hidden;
    hint.hidden = hidden;
  }

  // The file read: its scene takes the old one's place, which is freed.
  function take(next, why) {
    if (motion) {
      figure.remove(motion.scene);
      dispose(motion.scene);
    }
    figure.add(next.scene);
    motion = next;
    note.textContent = why || '';
    hideControls(false);
    slider.max = String(motion.frames - 1);
    slider.disabled = motion.frames < 2;
    play.disabled = motion.frames < 2;
    const keep = Math.min(frame, motion.frames - 1);
    if (!framed) {
      showFrame(0);
      frameFigure();
    }
    showFrame(keep);
    placeCamera();
    setPlaying(wanted);
  }

  view.show = (bytes, why) => {
    const mine = ++asked;
    if (!bytes) {
      note.textContent = why || '';
      hideControls(true);
      if (motion) {
        figure.remove(motion.scene);
        dispose(motion.scene);
      }
      motion = null;
      setPlaying(wanted);
      return Promise.resolve();
    }
    reading++;
    return readFile(bytes).then((next) => {
      if (mine === asked) take(next, why);
      else dispose(next.scene);  // a later file was asked for meanwhile
    }, (e) => {
      if (mine === asked) note.textContent = `The 3D view cannot read the core's file: ${e.message || e}`;
    }).finally(() => { reading--; });
  };

  // Where each joint is, in the view's centimetres.
  function joints() {
    figure.updateMatrixWorld(true);
    return Object.fromEntries(motion.bones.map((b) => [b.name, b.getWorldPosition(new Vector3())
        .toArray()]));
  }

  view.state = () => ({
    webgl: true,
    frame,
    frames: motion ? motion.frames : 0,
    frameTime: motion ? motion.frameTime : 0,
    playing,
    reading,
    orbit: { ...orbit },
    renders: stats.renders,
    renderMs: stats.renderMs,
    memory: { ...renderer.info.memory },
    bones: motion ? Object.fromEntries(motion.bones.map((b) => [b.name, {
      quaternion: b.quaternion.toArray(), position: b.position.toArray() }])) : {},
    joints: motion ? joints() : {},
    bytes: motion ? motion.bytes.length : 0,
  });
  view.file = () => (motion ? Array.from(motion.bytes) : []);

  view.visible = (shown) => {
    if (shown) {
      setPlaying(wanted);  // on from the frame it was closed at
      redraw();
    }
  };

  // ---- Turning and zooming.
  function turn(dAzimuth, dElevation) {
    orbit.azimuth = (orbit.azimuth + dAzimuth + 360) % 360;
    orbit.elevation = Math.max(-85, Math.min(85, orbit.elevation + dElevation));
    placeCamera();
    redraw();
  }
  function zoom(factor) {
    orbit.distance = Math.max(50, Math.min(3000, orbit.distance * factor));
    placeCamera();
    redraw();
  }

  const pointers = new Map();
  let pinch = 0;
  const spread = () => {
    const [a, b] = [...pointers.values()];
    return Math.hypot(a.x - b.x, a.y - b.y);
  };
  canvas.addEventListener('pointerdown', (e) => {
    try {
      canvas.setPointerCapture(e.pointerId);  // keeps the drag when it leaves the canvas
    } catch {
      // a pointer the browser does not know (an event made by a script): no capture
    }
    pointers.set(e.pointerId, { x: e.clientX, y: e.clientY });
    if (pointers.size === 2) pinch = spread();
  });
  canvas.addEventListener('pointermove', (e) => {
    const p = pointers.get(e.pointerId);
    if (!p) return;
    const dx = e.clientX - p.x, dy = e.clientY - p.y;
    p.x = e.clientX;
    p.y = e.clientY;
    if (pointers.size === 1) {
      turn(-dx * 0.5, dy * 0.5);
    } else if (pointers.size === 2 && pinch > 0) {
      const now = spread();
      if (now > 0) zoom(pinch / now);
      pinch = now;
    }
  });
  const release = (e) => {
    pointers.delete(e.pointerId);
    pinch = pointers.size === 2 ? spread() : 0;
  };
  canvas.addEventListener('pointerup', release);
  canvas.addEventListener('pointercancel', release);
  canvas.addEventListener('wheel', (e) => {
    e.preventDefault();
    zoom(e.deltaY > 0 ? kZoomStep : 1 / kZoomStep);
  }, { passive: false });
  canvas.addEventListener('keydown', (e) => {
    const keys = {
      ArrowLeft: () => turn(-kTurnStep, 0), ArrowRight: () => turn(kTurnStep, 0),
      ArrowUp: () => turn(0, kTurnStep), ArrowDown: () => turn(0, -kTurnStep),
      '+': () => zoom(1 / kZoomStep), '=': () => zoom(1 / kZoomStep), '-': () => zoom(kZoomStep),
      Home: () => {
        Object.assign(orbit, home, { distance: homeDistance });
        turn(0, 0);
      },
    };
    if (!(e.key in keys) || e.altKey || e.ctrlKey || e.metaKey) return;
    e.preventDefault();
    keys[e.key]();
  });

  play.addEventListener('click', () => setPlaying(!playing));
  slider.addEventListener('input', () => {
    if (!motion) return;
    showFrame(Number(slider.value));
    if (playing) startedAt = performance.now() - frame * motion.frameTime * 1000;
    redraw();
  });

  const resize = () => {
    const width = canvas.clientWidth;
    if (!width) return;
    const height = Math.round(width * 10 / 16);
    renderer.setSize(width, height, false);
    camera.aspect = width / height;
    camera.updateProjectionMatrix();
    redraw();
  };
  new ResizeObserver(resize).observe(canvas);
  setPlaying(wanted);
  opened.push(view);
  return view;
}

// The views opened, for the tests and the benchmark to look into.
const opened = [];
window.KickposeView3D = { open, opened };
