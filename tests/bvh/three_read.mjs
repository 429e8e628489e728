// Parses motion files with three.js's BVHLoader under node and prints, for each, the skeleton's
// bone names, the clip's times and, for every frame, the world position of each bone (in the
// order of the names), as JSON.
//
//   node three_read.mjs NODE_MODULES FILE.bvh...
//
// The loader is strict about the layout (HIERARCHY/MOTION, OFFSET with three numbers, braces on
// lines of their own) and throws on what it does not read.
import { readFileSync } from 'node:fs';
import { pathToFileURL } from 'node:url';
import { join } from 'node:path';

const [modules, ...files] = process.argv.slice(2);
const three = await import(pathToFileURL(join(modules, 'three/build/three.module.js')).href);
const { BVHLoader } = await import(
  pathToFileURL(join(modules, 'three/examples/jsm/loaders/BVHLoader.js')).href);

const out = [];
for (const file of files) {
  const result = new BVHLoader().parse(readFileSync(file, 'utf8'));
  const bones = result.skeleton.bones;
  const root = bones[0];
  const mixer = new three.AnimationMixer(root);
  const action = mixer.clipAction(result.clip);
  // Played once and held at its end, so that the last frame's time shows the last frame rather
  // than the loop's start again.
  action.setLoop(three.LoopOnce, 1);
  action.clampWhenFinished = true;
  action.play();
  // The clip's tracks hold one value a frame; step the mixer onto each frame's time exactly.
  const times = result.clip.tracks[0].times;
  const frames = [];
  for (const t of times) {
    mixer.setTime(t);
    root.updateMatrixWorld(true);
    // By index: the loader names every End Site "ENDSITE".
    frames.push(bones.map((b) => {
      const p = new three.Vector3().setFromMatrixPosition(b.matrixWorld);
      return [p.x, p.y, p.z];
    }));
  }
  out.push({
    file,
    names: bones.map((b) => b.name),
    duration: result.clip.duration,
    times: Array.from(times),
    frames,
  });
}
process.stdout.write(JSON.stringify(out));
