// Bundles the 3D view (view3d.js) with the parts of three.js it uses into one classic script, so
// that it also runs in a page opened from the disk, where module scripts are not loaded; minified,
// three.js's licence at its head.
//
//   node build_view3d.mjs --node-modules DIR --out FILE
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const args = {};
for (let i = 2; i < process.argv.length; i += 2) args[process.argv[i].slice(2)] = process.argv[i + 1];
const modules = path.resolve(args['node-modules']);
const require = createRequire(path.join(modules, 'noop.js'));
const esbuild = require('esbuild');
const three = JSON.parse(fs.readFileSync(path.join(modules, 'three/package.json'), 'utf8'));
const licence = fs.readFileSync(path.join(modules, 'three/LICENSE'), 'utf8').trim();

esbuild.buildSync({
  entryPoints: [path.join(path.dirname(fileURLToPath(import.meta.url)), 'view3d.js')],
  outfile: args.out,
  nodePaths: [modules],
  bundle: true,
  format: 'iife',
  target: 'es2020',
  minify: true,
  legalComments: 'none',
  banner: { js: `/* kickpose's 3D view, with three.js ${three.version}:\n\n` +
                `${licence.replace(/\*\//g, '* /')}\n*/` },
  logLevel: 'error',
});
