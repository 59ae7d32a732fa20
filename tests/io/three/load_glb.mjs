// Loads one .glb with three.js's GLTFLoader (or one .obj with its OBJLoader), as a web page would,
// and prints what it made as JSON: each mesh (plain or instanced, lines, points) with its name,
// parent, world position of its origin, vertex and instance counts and its material's colour,
// the sum of instances, and any error.
// Usage: node load_glb.mjs FILE NODE_MODULES. Exit status: 0 loaded, 1 refused, 2 could not run.
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const [file, modules] = process.argv.slice(2);
let THREE, GLTFLoader, OBJLoader;
try {
  const at = (name) => pathToFileURL(path.join(modules, name)).href;
  THREE = await import(at('three/build/three.module.js'));
  ({ GLTFLoader } = await import(at('three/examples/jsm/loaders/GLTFLoader.js')));
  ({ OBJLoader } = await import(at('three/examples/jsm/loaders/OBJLoader.js')));
} catch (e) {
  console.error('three.js is not installed: ' + e.message);
  process.exit(2);
}

function report(scene) {
  const meshes = [];
  let instances = 0;
  scene.updateMatrixWorld(true);
  scene.traverse((object) => {
      if (!object.isMesh && !object.isLine && !object.isPoints) return;
      const world = new THREE.Vector3().setFromMatrixPosition(object.matrixWorld);
      const count = object.isInstancedMesh ? object.count : 0;
      instances += count;
      meshes.push({
        name: object.name,
        parent: object.parent ? object.parent.name : '',
        kind: object.isInstancedMesh ? 'instanced' : object.isMesh ? 'mesh' : object.isLine ? 'lines' : 'points',
        world: [world.x, world.y, world.z],
        vertices: object.geometry.attributes.position.count,
        instances: count,
        colour: object.material && object.material.color ? object.material.color.toArray() : null,
        material: object.material ? [].concat(object.material).map((m) => m.name).join(',') : '',
      });
  });
  console.log(JSON.stringify({ meshes, instances }));
  process.exit(0);
}

const bytes = fs.readFileSync(file);
if (file.toLowerCase().endsWith('.obj')) {
  try {
    report(new OBJLoader().parse(bytes.toString('utf8')));
  } catch (error) {
    console.log(JSON.stringify({ error: String(error && error.message ? error.message : error) }));
    process.exit(1);
  }
}
const buffer = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
new GLTFLoader().parse(
  buffer,
  '',
  (gltf) => report(gltf.scene),
  (error) => {
    console.log(JSON.stringify({ error: String(error && error.message ? error.message : error) }));
    process.exit(1);
  }
);
