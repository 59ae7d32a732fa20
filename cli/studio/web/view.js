// The 3D view: the object's triangles by role (foreground, selected polygons, background, clones)
// and surface, in the surfaces' colours or the roles', lit from the camera, with orbit (left drag), pan (right drag), zoom (wheel) and
// frame-all. The server sends the triangles in the layout mesh_view.h describes.
import * as THREE from 'three';
import { OrbitControls } from './OrbitControls.js';
import { GROUP_NAMES } from './mesh_format.js';

const GROUP_COLOURS = [0x6f9a5b, 0xd9b44a, 0x7a8fb8, 0xc8663f];
// Vertices given to the graphics card in one step of the upload (under a megabyte).
const UPLOAD_VERTICES = 1 << 15;
// Directions the camera looks from, for the view presets (the object's Y is up).
const VIEW_DIRECTIONS = {
  perspective: [1, 0.8, 1.2], top: [0, 1, 0.0001], front: [0, 0, 1], side: [1, 0, 0],
};

// The weight overlay's ramp: -100 % blue, 0 light grey, +100 % red, as a weight map's values
// mean less, nothing and more of what the map steers; values beyond are shown as the ends.
const RAMP = [[-1, [0.23, 0.30, 0.75]], [0, [0.86, 0.86, 0.86]], [1, [0.71, 0.02, 0.15]]];
export function rampColour(value) {
  const v = Math.min(1, Math.max(-1, Number.isFinite(value) ? value : 0));
  const upper = v <= 0 ? 1 : 2;
  const [a, ca] = RAMP[upper - 1], [b, cb] = RAMP[upper];
  const t = (v - a) / (b - a);
  return ca.map((c, i) => c + (cb[i] - c) * t);
}
export const RAMP_CSS = `linear-gradient(to right, ${RAMP.map(([, c]) => `rgb(${c.map((x) => Math.round(x * 255)).join(',')})`).join(', ')})`;

export class View {
  constructor(container) {
    this.container = container;
    this.meshes = [];
    this.counts = {};
    this.wireframe = false;
    this.colourBy = 'surface'; // or 'role'
    this.loads = 0;
    this.surfaces = [];
    this.frameMs = 0;
    try {
      this.renderer = new THREE.WebGLRenderer({ antialias: true, preserveDrawingBuffer: true });
    } catch (e) {
      this.renderer = null;
      container.textContent = 'The 3D view needs WebGL, which this browser does not offer here.';
      return;
    }
    this.renderer.setPixelRatio(window.devicePixelRatio);
    container.appendChild(this.renderer.domElement);
    this.scene = new THREE.Scene();
    this.scene.background = new THREE.Color(0x1b1d21);
    this.camera = new THREE.PerspectiveCamera(45, 1, 0.01, 1e6);
    this.camera.position.set(10, 10, 10);
    this.scene.add(new THREE.HemisphereLight(0xffffff, 0x404040, 1.2));
    const sun = new THREE.DirectionalLight(0xffffff, 1.6);
    sun.position.set(1, 2, 1.5);
    this.camera.add(sun);
    this.scene.add(this.camera);
    this.controls = new OrbitControls(this.camera, this.renderer.domElement);
    this.controls.addEventListener('change', () => this.render());
    // A click (a press and release without a drag between) picks the polygon under the pointer.
    const canvas = this.renderer.domElement;
    let down = null;
    canvas.addEventListener('pointerdown', (e) => { down = e.button === 0 ? [e.clientX, e.clientY] : null; });
    canvas.addEventListener('pointerup', (e) => {
      if (!down || Math.hypot(e.clientX - down[0], e.clientY - down[1]) > 4) return;
      down = null;
      const surface = this.surfaceAt(e.clientX, e.clientY);
      if (surface) this.onPick?.(surface, e.shiftKey);
    });
    new ResizeObserver(() => this.resize()).observe(container);
    this.warmUpInstances();
    this.resize();
  }

  resize() {
    if (!this.renderer) return;
    const w = Math.max(1, this.container.clientWidth), h = Math.max(1, this.container.clientHeight);
    this.renderer.setSize(w, h, false);
    this.camera.aspect = w / h;
    this.camera.updateProjectionMatrix();
    this.render();
  }

  render() {
    if (!this.renderer) return;
    const start = performance.now();
    this.renderer.render(this.scene, this.camera);
    this.frameMs = performance.now() - start;
    this.onFrame?.(this.frameMs);
  }

  // The surface of the foreground polygon (not a clone's, not the background's) nearest the
  // camera at a point of the window, or null.
  surfaceAt(clientX, clientY) {
    const box = this.renderer.domElement.getBoundingClientRect();
    const pointer = new THREE.Vector2(((clientX - box.left) / box.width) * 2 - 1, -((clientY - box.top) / box.height) * 2 + 1);
    const ray = new THREE.Raycaster();
    ray.setFromCamera(pointer, this.camera);
    const pickable = this.meshes.filter((m) => m.userData.solid && ['foreground', 'selected'].includes(m.userData.group.name));
    const hit = ray.intersectObjects(pickable, false)[0];
    return hit?.object.userData.group.surface?.name ?? null;
  }

  // Every surface as wireframe (the background always is).
  setWireframe(on) {
    this.wireframe = on;
    for (const m of this.meshes) if (m.userData.solid) m.material.wireframe = on;
    this.render();
  }

  // The colour a group is drawn in: its surface's, or its role's. The background keeps its own
  // colour either way, so that it always reads as the source of the clones.
  groupColour(g) {
    if (this.colourBy === 'surface' && g.surface && g.name !== 'background') return new THREE.Color().setRGB(...g.surface.rgb, THREE.SRGBColorSpace);
    return new THREE.Color(GROUP_COLOURS[g.name === 'selected' ? 0 : g.id] ?? 0xcccccc);
  }

  setColourBy(mode) {
    this.colourBy = mode;
    for (const m of this.meshes) if (m.userData.group && !m.material.vertexColors) m.material.color.copy(this.groupColour(m.userData.group));
    this.render();
  }

  // Colours the foreground's own polygons by a weight map's values (one per vertex of the
  // foreground and selected groups, in the mesh's order; mesh_view.h), or back by colour with null.
  setOverlay(values) {
    let at = 0;
    for (const m of this.meshes) {
      const g = m.userData.group;
      if (!g || (g.name !== 'foreground' && g.name !== 'selected')) continue;
      const count = g.positions.length / 3;
      if (values) {
        const colours = new Float32Array(count * 3);
        for (let v = 0; v < count; v++) colours.set(rampColour(values[at + v]), v * 3);
        m.geometry.setAttribute('color', new THREE.BufferAttribute(colours, 3));
        m.material.vertexColors = true;
        m.material.color.setRGB(1, 1, 1);
      } else {
        m.geometry.deleteAttribute('color');
        m.material.vertexColors = false;
        m.material.color.copy(this.groupColour(g));
      }
      m.material.needsUpdate = true;
      at += count;
    }
    this.overlaid = !!values;
    this.render();
  }

  // Replaces what is shown with a decoded mesh (mesh_format.js, bounds included); the camera stays
  // where the user left it. The groups go to the graphics card a few at a time, a frame apart, so
  // that no single step holds the page up; a newer mesh stops the upload of an older one. Resolves
  // true once every group is in, false when a newer mesh took over.
  async setMesh({ surfaces, groups, instances = [], points = [] }) {
    const load = ++this.loads;
    this.surfaces = surfaces;
    this.overlaid = false;
    this.counts = {};
    for (const name of GROUP_NAMES) this.counts[name] = { vertices: 0, triangles: 0 };
    for (const g of groups) {
      const c = this.counts[g.name] ??= { vertices: 0, triangles: 0 };
      c.vertices += g.positions.length / 3;
      c.triangles += g.indexes.length / 3;
    }
    if (!this.renderer) return true;
    for (const m of this.meshes) {
      this.scene.remove(m);
      m.geometry.dispose(); // the outline shares its polygons' geometry: disposing twice is harmless
      m.material.dispose();
    }
    this.meshes = [];
    let pending = [];
    const upload = async () => {
      this.upload(pending);
      pending = [];
      await new Promise((resolve) => setTimeout(resolve, 0));
      return load === this.loads;
    };
    let vertices = 0;
    for (const g of groups) {
      if (g.indexes.length === 0) continue;
      pending.push(...this.addGroup(g));
      vertices += g.positions.length / 3;
      if (vertices >= UPLOAD_VERTICES) {
        vertices = 0;
        if (!(await upload())) return false;
      }
    }
    // Clones kept as instances: every background group drawn once per matrix, a batch at a time;
    // past the budget of clones in full, the others as points (mesh_worker.js), also a batch a step.
    this.counts.instancesInFull = instances.reduce((n, m) => n + m.length / 16, 0);
    this.counts.instancePoints = points.reduce((n, p) => n + p.length / 3, 0);
    this.counts.instances = this.counts.instancesInFull + this.counts.instancePoints;
    for (const matrices of instances) {
      for (const g of groups)
        if (g.name === 'background' && g.indexes.length) pending.push(this.addInstances(g, matrices));
      if (!(await upload())) return false;
    }
    const surface = groups.find((g) => g.name === 'background' && g.indexes.length)?.surface ?? null;
    for (const positions of points) {
      pending.push(this.addInstancePoints(positions, surface));
      if (!(await upload())) return false;
    }
    if (!(await upload())) return false;
    this.render();
    return true;
  }

  // Gives these meshes' arrays to the graphics card, in a task of their own. three.js uploads a
  // mesh when it first draws it, so they are drawn alone into a one-pixel corner of the view:
  // the upload is all that costs.
  upload(meshes) {
    if (meshes.length === 0) return;
    const scene = new THREE.Scene();
    const parents = meshes.map((m) => m.parent);
    for (const m of meshes) scene.add(m);
    const autoClear = this.renderer.autoClear;
    this.renderer.autoClear = false;
    this.renderer.setScissorTest(true);
    this.renderer.setScissor(0, 0, 1, 1);
    this.renderer.render(scene, this.camera);
    this.renderer.setScissorTest(false);
    this.renderer.autoClear = autoClear;
    meshes.forEach((m, i) => parents[i].add(m));
  }

  // The program that draws instances is made once, as the page opens: made while a big preview
  // loads, it would hold the page up (drawing in software, for a good part of a second).
  // The same holds for the program that draws clones as points.
  warmUpInstances() {
    const triangle = { name: 'clones', id: 3, surface: null, positions: new Float32Array(9), indexes: new Uint32Array([0, 1, 2]) };
    const meshes = [
      this.addInstances(triangle, new Float32Array([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1])),
      this.addInstancePoints(new Float32Array(3)),
    ];
    this.upload(meshes);
    for (const mesh of meshes) {
      this.scene.remove(mesh);
      mesh.geometry.dispose();
      mesh.material.dispose();
    }
    this.meshes = this.meshes.filter((m) => !meshes.includes(m));
  }

  // Clones as points at their positions, in the clones' colour: a pixel or two each, however far.
  addInstancePoints(positions, surface = null) {
    const geometry = new THREE.BufferGeometry();
    geometry.setAttribute('position', new THREE.BufferAttribute(positions, 3));
    const clone = { name: 'clones', id: 3, surface };
    const material = new THREE.PointsMaterial({ color: this.groupColour(clone), size: 2, sizeAttenuation: false });
    const mesh = new THREE.Points(geometry, material);
    mesh.frustumCulled = false; // its bounds would walk every point
    mesh.name = 'instance-points';
    mesh.userData.instances = true;
    mesh.userData.group = clone;
    this.meshes.push(mesh);
    this.scene.add(mesh);
    return mesh;
  }

  // One batch of clones as instances of a background group, in the clones' colours.
  addInstances(g, matrices) {
    const geometry = new THREE.BufferGeometry();
    geometry.setAttribute('position', new THREE.BufferAttribute(g.positions, 3));
    geometry.setIndex(new THREE.BufferAttribute(g.indexes, 1));
    const clone = { ...g, id: 3, name: 'clones' };
    const material = new THREE.MeshLambertMaterial({
      color: this.groupColour(clone), side: THREE.DoubleSide, flatShading: true, wireframe: this.wireframe,
    });
    const mesh = new THREE.InstancedMesh(geometry, material, matrices.length / 16);
    mesh.instanceMatrix = new THREE.InstancedBufferAttribute(matrices, 16);
    mesh.frustumCulled = false; // its bounds would walk every instance
    mesh.name = 'instances';
    mesh.userData.instances = true;
    mesh.userData.solid = true;
    mesh.userData.group = clone;
    this.meshes.push(mesh);
    this.scene.add(mesh);
    return mesh;
  }

  addGroup(g) {
    const geometry = new THREE.BufferGeometry();
    geometry.setAttribute('position', new THREE.BufferAttribute(g.positions, 3));
    geometry.setIndex(new THREE.BufferAttribute(g.indexes, 1));
    const { min, max, center, radius } = g.bounds;
    geometry.boundingBox = new THREE.Box3(new THREE.Vector3(...min), new THREE.Vector3(...max));
    geometry.boundingSphere = new THREE.Sphere(new THREE.Vector3(...center), radius);
    const background = g.name === 'background';
    const selected = g.name === 'selected';
    const material = background
      // As in a modeller, the background is a see-through wireframe: it usually sits at the
      // origin, inside or under the foreground, and must stay visible there.
      ? new THREE.MeshBasicMaterial({ color: GROUP_COLOURS[g.id], wireframe: true, transparent: true, opacity: 0.8, depthTest: false })
      : new THREE.MeshLambertMaterial({
        // Selected polygons keep their colour and are outlined below, not repainted.
        color: this.groupColour(g), side: THREE.DoubleSide, flatShading: true,
        wireframe: this.wireframe,
      });
    const mesh = new THREE.Mesh(geometry, material);
    mesh.renderOrder = background ? 1 : 0;
    mesh.name = g.name;
    mesh.userData.solid = !background;
    mesh.userData.group = g;
    this.meshes.push(mesh);
    this.scene.add(mesh);
    const added = [mesh];
    if (selected) {
      // The outline lies on the polygons: drawn a little nearer, it wins the depth test.
      const outline = new THREE.Mesh(geometry, new THREE.MeshBasicMaterial({
        color: GROUP_COLOURS[g.id], wireframe: true, transparent: true, opacity: 0.55,
        polygonOffset: true, polygonOffsetFactor: -1, polygonOffsetUnits: -1,
      }));
      outline.name = 'selected-outline';
      this.meshes.push(outline);
      this.scene.add(outline);
      added.push(outline);
    }
    return added;
  }

  // Puts the whole object in view from one of VIEW_DIRECTIONS (by default looking down at it from
  // the front right).
  frameAll(preset = 'perspective') {
    if (!this.renderer || this.meshes.length === 0) return;
    const box = new THREE.Box3();
    // Instances stand on the foreground, so it gives the bounds: theirs would walk every instance.
    for (const m of this.meshes) if (!m.userData.instances) box.expandByObject(m);
    const sphere = box.getBoundingSphere(new THREE.Sphere());
    const radius = Math.max(sphere.radius, 1e-3);
    const distance = radius / Math.sin(THREE.MathUtils.degToRad(this.camera.fov / 2));
    const direction = new THREE.Vector3(...(VIEW_DIRECTIONS[preset] ?? VIEW_DIRECTIONS.perspective)).normalize();
    this.controls.target.copy(sphere.center);
    this.camera.position.copy(sphere.center).addScaledVector(direction, distance);
    this.camera.near = distance / 1000;
    this.camera.far = distance * 10;
    this.camera.updateProjectionMatrix();
    this.controls.update();
    this.render();
  }
}
