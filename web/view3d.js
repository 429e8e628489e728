// The 3D view: the frogman built from the skeleton of the BVH motion the core makes for the
// settings, playing that motion frame by frame at the file's own frame rate.  Bundled with the parts
// of three.js it uses into view3d.js, a script the page loads only when the view is first opened;
// its one global is KickposeView3D.open(box, button), which returns the view:
//   view.show(bvhText, note)  plays the motion of a BVH text (keeping the frame and the camera);
//                             show(null, note) says why there is nothing to play
//   view.state()              what is shown: the frame, whether it plays, each joint's rotation
//                             and place, the text played (for the tests and the benchmark, which
//                             find the views opened in KickposeView3D.opened)
import {
  AmbientLight, Box3, BoxGeometry, CapsuleGeometry, Color, CylinderGeometry, DirectionalLight,
  GridHelper, Group, HemisphereLight, Mesh, MeshLambertMaterial, PerspectiveCamera, Quaternion,
  Scene, SphereGeometry, Vector3, WebGLRenderer,
} from 'three';
import { BVHLoader } from 'three/examples/jsm/loaders/BVHLoader.js';

const kUp = new Vector3(0, 1, 0);
const kForward = new Vector3(0, 0, 1);
const kDegree = Math.PI / 180;
const kTurnStep = 10;  // degrees an arrow key turns the figure
const kZoomStep = 1.1;  // distance factor a wheel step or the +/- keys zoom by

// The figure's parts, by the joint they hang from: the radius (cm) of the capsule from the joint to
// each of its children (0: none drawn, another part covers it).
const kLimbRadius = {
  hip: 13, abdomen: 13.5, chest: 15, neck: 5.5, Collar: 6, Shldr: 5.5, ForeArm: 4.5, Hand: 4,
  Thigh: 8, Shin: 6, Foot: 5, Toe: 4,
};
// cm across the fin's blade at the start and the end of each segment: narrow at the foot pocket,
// widest at the tip
const kFinWidth = { FinBlade1: [13, 19], FinBlade2: [19, 23] };
const kFinThickness = 1.2;
const kHeadRadius = 11.5;
const kTank = { radius: 9, length: 60, gap: 0.5 };  // a 12-litre cylinder on the back

const kColors = {
  suit: 0x28353e, glove: 0x3b4a54, mask: 0x0b1114, glass: 0x7cc7e3, tank: 0xf2b233,
  valve: 0x9aa4aa, fin: 0xe4572e, sea: 0xdcebf1, bottom: 0x8fb3c2,
};

function material(color) {
  return new MeshLambertMaterial({ color });
}

// The part name of a joint: its name without the side ("rThigh" and "lThigh" are "Thigh").
function partOf(name) {
  return /^[rl][A-Z]/.test(name) ? name.slice(1) : name;
}

// A mesh in a joint's own frame whose local +Y (from) turned onto dir, centred between the joint
// and its child at dir.
function along(geometry, mat, dir, from = kUp) {
  const mesh = new Mesh(geometry, mat);
  mesh.position.copy(dir).multiplyScalar(0.5);
  mesh.quaternion.setFromUnitVectors(from, dir.clone().normalize());
  return mesh;
}

// The head: a hooded ball, the mask's frame and glass on its face (the figure faces +Z at rest).
function head(mats, dir) {
  const group = new Group();
  const centre = dir.clone().multiplyScalar(0.45);
  const skull = new Mesh(new SphereGeometry(kHeadRadius, 20, 14), mats.suit);
  skull.position.copy(centre);
  const frame = new Mesh(new BoxGeometry(14, 7.5, 3), mats.mask);
  frame.position.copy(centre).add(new Vector3(0, 2, kHeadRadius - 0.5));
  const glass = new Mesh(new BoxGeometry(12, 5.5, 1), mats.glass);
  glass.position.copy(frame.position).add(new Vector3(0, 0, 1.6));
  group.add(skull, frame, glass);
  return group;
}

// The tank on the chest's back, upright along the spine, its valve at the top.
function tank(mats, dir) {
  const group = new Group();
  const back = -(kLimbRadius.chest + kTank.radius + kTank.gap);
  const body = new Mesh(new CylinderGeometry(kTank.radius, kTank.radius, kTank.length, 20),
                        mats.tank);
  body.position.set(0, dir.y * 0.35, back);
  const valve = new Mesh(new CylinderGeometry(2, 2, 7, 10), mats.valve);
  valve.position.set(0, body.position.y + kTank.length / 2 + 3, back);
  group.add(body, valve);
  return group;
}

// A fin blade segment: a plate from the joint to its child, across the foot, widening from its
// start to its end.
function finPlate(mats, dir, [from, to]) {
  const length = dir.length();
  const plate = new BoxGeometry(1, kFinThickness, length);
  const p = plate.attributes.position;
  for (let i = 0; i < p.count; i++) {
    const along01 = p.getZ(i) / length + 0.5;
    p.setX(i, p.getX(i) * (from + (to - from) * along01));
  }
  plate.computeVertexNormals();
  return along(plate, mats.fin, dir, kForward);
}

// Hangs the figure's parts on the bones of the skeleton (each part moves with its bone).
function dressSkeleton(root, mats) {
  root.traverse((bone) => {
    if (!bone.isBone || bone.name === 'ENDSITE') return;
    const part = partOf(bone.name);
    for (const child of bone.children) {
      if (!child.isBone) continue;
      const dir = child.position.clone();
      if (dir.lengthSq() === 0) continue;
      if (part === 'head') {
        bone.add(head(mats, dir));
      } else if (part in kFinWidth) {
        bone.add(finPlate(mats, dir, kFinWidth[part]));
      } else if (kLimbRadius[part] && !(part === 'hip' && partOf(child.name) === 'Thigh') &&
                 !(part === 'chest' && partOf(child.name) === 'Collar') &&
                 !(part === 'Foot' && partOf(child.name) === 'FinBlade1')) {
        const r = kLimbRadius[part];
        const mat = part === 'Hand' ? mats.glove : mats.suit;
        bone.add(along(new CapsuleGeometry(r, dir.length(), 6, 14), mat, dir));
      }
      if (part === 'chest' && child.name === 'neck') bone.add(tank(mats, dir));
    }
  });
}

// The motion's frames, read from what three.js's BVHLoader made of the text: the bones (the root
// first) and, for each moving property, its track's values at every frame.
function readMotion(text) {
  const { skeleton, clip } = new BVHLoader().parse(text);
  const byName = new Map(skeleton.bones.map((b) => [b.name, b]));
  const tracks = [];
  let frames = 1;
  for (const t of clip.tracks) {
    const [name, property] = t.name.split('.');
    tracks.push({ bone: byName.get(name), property, values: t.values, size: t.getValueSize() });
    frames = Math.max(frames, t.times.length);
  }
  const time = /Frame Time:\s*([0-9.]+)/.exec(text);
  const frameTime = time && Number(time[1]) > 0 ? Number(time[1]) : 1 / 30;
  return { skeleton, tracks, frames, frameTime, text, hierarchy: text.slice(0, text.indexOf('MOTION')) };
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

  const view = { show: () => {}, state: () => ({ webgl: false }), visible: () => {} };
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
  const mats = {};
  for (const [name, color] of Object.entries(kColors)) mats[name] = material(color);

  // The figure as the file places it (the body pose's rest turns lay him face down).
  const figure = new Group();
  scene.add(figure);
  let grid = null;
  let motion = null;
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
      const at = Math.min(f, t.values.length / t.size - 1) * t.size;
      if (t.property === 'quaternion') t.bone.quaternion.fromArray(t.values, at);
      else t.bone.position.fromArray(t.values, at);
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

  // Frames the figure of a new skeleton: the camera's target at its middle, far enough to see it.
  function frameFigure() {
    figure.updateMatrixWorld(true);
    const bounds = new Box3().setFromObject(figure);
    bounds.getCenter(target);
    const size = bounds.getSize(new Vector3()).length();
    homeDistance = size / (2 * Math.tan(camera.fov * kDegree / 2)) * 0.85;
    Object.assign(orbit, home, { distance: homeDistance });
    if (grid) scene.remove(grid);
    grid = new GridHelper(Math.ceil(size * 2 / 100) * 100, 20, kColors.bottom, kColors.bottom);
    grid.position.set(target.x, bounds.min.y - 25, target.z);
    scene.add(grid);
  }

  view.show = (text, why) => {
    note.textContent = why || '';
    if (!text) {
      canvas.hidden = true;
      controls.hidden = true;
      hint.hidden = true;
      motion = null;
      setPlaying(wanted);
      return;
    }
    const next = readMotion(text);
    const same = motion && motion.hierarchy === next.hierarchy;
    if (same) {
      // the same figure: its bones take the new tracks
      const byName = new Map(motion.skeleton.bones.map((b) => [b.name, b]));
      for (const t of next.tracks) t.bone = byName.get(t.bone.name);
      next.skeleton = motion.skeleton;
    } else {
      figure.clear();
      figure.add(next.skeleton.bones[0]);
      dressSkeleton(next.skeleton.bones[0], mats);
    }
    motion = next;
    canvas.hidden = false;
    controls.hidden = false;
    hint.hidden = false;
    slider.max = String(motion.frames - 1);
    slider.disabled = motion.frames < 2;
    play.disabled = motion.frames < 2;
    const keep = Math.min(frame, motion.frames - 1);
    if (!same) {
      showFrame(0);
      frameFigure();
    }
    showFrame(keep);
    placeCamera();
    setPlaying(wanted);
  };

  // Where each joint (and each end site, as "JOINT.end") is in the file's own frame (cm).
  function joints() {
    figure.updateMatrixWorld(true);
    const out = {};
    for (const b of motion.skeleton.bones) {
      const name = b.name === 'ENDSITE' ? `${b.parent.name}.end` : b.name;
      out[name] = figure.worldToLocal(b.getWorldPosition(new Vector3())).toArray();
    }
    return out;
  }

  view.state = () => ({
    webgl: true,
    frame,
    frames: motion ? motion.frames : 0,
    frameTime: motion ? motion.frameTime : 0,
    playing,
    orbit: { ...orbit },
    renders: stats.renders,
    renderMs: stats.renderMs,
    bones: motion ? Object.fromEntries(motion.skeleton.bones.filter((b) => b.name !== 'ENDSITE')
        .map((b) => [b.name, { quaternion: b.quaternion.toArray(), position: b.position.toArray() }]))
      : {},
    joints: motion ? joints() : {},
    text: motion ? motion.text : '',
  });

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
