// Reads .glb files under node with the npm packages of this folder's lock file and prints, as
// JSON, for each file either Khronos's validator's report or what three.js's GLTFLoader makes of
// it: the animations, and the world place of every joint at each frame asked for.
//
//   node gltf_node_read.mjs NODE_MODULES validate FILE.glb...
//   node gltf_node_read.mjs NODE_MODULES three FPS FRAMES FILE.glb...   (FRAMES: "0,1,2,40")
import { readFileSync } from 'node:fs';
import { pathToFileURL } from 'node:url';
import { join } from 'node:path';

const [modules, mode, ...rest] = process.argv.slice(2);
const load = (path) => import(pathToFileURL(join(modules, path)).href);
const out = [];

if (mode === 'validate') {
  const validator = (await load('gltf-validator/index.js')).default;
  for (const file of rest) {
    const report = await validator.validateBytes(new Uint8Array(readFileSync(file)));
    out.push({ file, issues: report.issues, info: report.info });
  }
} else {
  const three = await load('three/build/three.module.js');
  const { GLTFLoader } = await load('three/examples/jsm/loaders/GLTFLoader.js');
  const [fps, frameList, ...files] = rest;
  for (const file of files) {
    const bytes = readFileSync(file);
    const buffer = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
    const gltf = await new Promise((resolve, reject) => {
      new GLTFLoader().parse(buffer, '', resolve, reject);
    });
    const bones = [];
    gltf.scene.traverse((o) => { if (o.isBone) bones.push(o); });
    const mixer = new three.AnimationMixer(gltf.scene);
    const clip = gltf.animations[0];
    const action = mixer.clipAction(clip);
    // Played once and held at its end, so that the last frame shows the last frame rather than the
    // loop's start again.
    action.setLoop(three.LoopOnce, 1);
    action.clampWhenFinished = true;
    action.play();
    const frames = {};
    for (const f of frameList.split(',').map(Number)) {
      mixer.setTime(f / Number(fps));
      gltf.scene.updateMatrixWorld(true);
      frames[f] = Object.fromEntries(bones.map((b) => {
        const p = new three.Vector3().setFromMatrixPosition(b.matrixWorld);
        return [b.name, [p.x, p.y, p.z]];
      }));
    }
    const meshes = [];
    gltf.scene.traverse((o) => {
      if (o.isSkinnedMesh) meshes.push({ name: o.name, material: o.material.name,
                                         vertices: o.geometry.attributes.position.count });
    });
    out.push({
      file,
      animations: gltf.animations.map((a) => ({ name: a.name, duration: a.duration,
                                                 keys: a.tracks.map((t) => t.times.length) })),
      meshes,
      frames,
    });
  }
}
process.stdout.write(JSON.stringify(out));
