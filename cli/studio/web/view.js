// The 3D view: the object's triangles by role (foreground, selected polygons, background, clones)
// and surface, in the surfaces' colours or the roles', under a sky light and a sun fixed in the
// world (so the relief reads however the camera turns), over a ground grid with a scale bar and
// an axis gizmo. Orbit (left drag, kept above the ground unless asked), pan (right drag), zoom
// (wheel), frame-all; Top, Front and Side are level orthographic views. The server sends the
// triangles and the polygons' sides in the layout mesh_view.h describes.
import * as THREE from 'three';
import { OrbitControls } from './OrbitControls.js';
import { GROUP_NAMES } from './mesh_format.js';

const GROUP_COLOURS = [0x6f9a5b, 0xd9b44a, 0x7a8fb8, 0xc8663f];
// Vertices given to the graphics card in one step of the upload (a few megabytes).
const UPLOAD_VERTICES = 1 << 17;
// Directions the camera looks from, for the view presets (the object's Y is up).
// Orthographic presets: where the camera looks from and which way is up on the screen.
const VIEW_DIRECTIONS = {
  perspective: [1, 0.8, 1.2], top: [0, 1, 0], front: [0, 0, 1], side: [1, 0, 0],
};
const VIEW_UP = { top: [0, 0, -1], front: [0, 1, 0], side: [0, 1, 0] };
// The orbit stops this far (radians) short of the horizon, so the camera stays above the ground.
const ABOVE_GROUND = 0.035;
const SELECTION_COLOUR = 0xffcf4a;
// How the background is drawn: see-through wireframe, faint while clones are on screen (its
// copies say where it went) unless shown or hidden by the user.
const BACKGROUND_OPACITY = { shown: 0.8, dimmed: 0.14 };

// A round number of metres (1, 2 or 5 times a power of ten) near `length`.
export function niceLength(length) {
  const power = 10 ** Math.floor(Math.log10(Math.max(length, 1e-9)));
  const unit = length / power;
  return (unit < 1.5 ? 1 : unit < 3.5 ? 2 : unit < 7.5 ? 5 : 10) * power;
}
export function lengthText(metres) {
  if (metres >= 1000) return `${metres / 1000} km`;
  if (metres >= 1) return `${metres} m`;
  if (metres >= 0.01) return `${Math.round(metres * 100)} cm`;
  return `${Math.round(metres * 1000)} mm`;
}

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

// The heat map's ramp, from few clones a square metre to the most: dark blue, teal, yellow.
const HEAT = [[0, [0.16, 0.11, 0.42]], [0.5, [0.13, 0.57, 0.55]], [1, [0.99, 0.91, 0.15]]];
export function heatColour(t) {
  const v = Math.min(1, Math.max(0, t));
  const upper = v <= 0.5 ? 1 : 2;
  const [a, ca] = HEAT[upper - 1], [b, cb] = HEAT[upper];
  return ca.map((c, i) => c + (cb[i] - c) * ((v - a) / (b - a)));
}
export const HEAT_CSS = `linear-gradient(to right, ${HEAT.map(([, c]) => `rgb(${c.map((x) => Math.round(x * 255)).join(',')})`).join(', ')})`;
// Cells of the heat map along the foreground's longer side.
const HEAT_CELLS = 48;

export class View {
  constructor(container) {
    this.container = container;
    this.meshes = [];
    this.counts = {};
    this.wireframe = false;
    this.colourBy = 'surface'; // or 'role'
    this.backgroundMode = 'auto'; // 'auto' (dimmed while clones are shown), 'shown' or 'hidden'
    this.outlineSelection = false; // only while a selection is made: none is all, and shows nothing
    this.loads = 0;
    this.surfaces = [];
    this.frameMs = null; // measured by whenDrawn(), not guessed from a call's time
    this.preset = 'perspective';
    try {
      // No multisampling: drawn in software it costs several times the frame, and a million
      // instanced clones must stay interactive there.
      this.renderer = new THREE.WebGLRenderer({ antialias: false, preserveDrawingBuffer: true });
    } catch (e) {
      this.renderer = null;
      container.textContent = 'The 3D view needs WebGL, which this browser does not offer here.';
      return;
    }
    this.renderer.setPixelRatio(window.devicePixelRatio);
    this.renderer.autoClear = false;
    container.prepend(this.renderer.domElement);
    this.scene = new THREE.Scene();
    this.scene.background = new THREE.Color(0x3b3f45);
    this.perspective = new THREE.PerspectiveCamera(45, 1, 0.01, 1e6);
    this.perspective.position.set(10, 10, 10);
    this.ortho = new THREE.OrthographicCamera(-1, 1, 1, -1, 0.01, 1e6);
    this.camera = this.perspective;
    // Sky from above, a warm ground bounce from below, and a sun from the upper left front:
    // the hills read by their slopes and every clone by its faces.
    this.scene.add(new THREE.HemisphereLight(0xdfe8ff, 0x4a4436, 1.25));
    this.sun = new THREE.DirectionalLight(0xfff3e2, 2.1);
    this.sun.position.set(-0.55, 1, 0.75);
    this.scene.add(this.sun);
    this.grid = new THREE.Group();
    this.grid.name = 'grid';
    this.scene.add(this.grid);
    this.gridStep = 0;
    this.makeGizmo();
    this.controls = this.makeControls(this.perspective);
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
    this.resize();
  }

  makeControls(camera) {
    const controls = new OrbitControls(camera, this.renderer.domElement);
    controls.maxPolarAngle = this.belowGround ? Math.PI : Math.PI / 2 - ABOVE_GROUND;
    controls.addEventListener('change', () => this.render());
    return controls;
  }

  // Whether the orbit may go under the ground.
  setBelowGround(on) {
    this.belowGround = on;
    this.controls.maxPolarAngle = on ? Math.PI : Math.PI / 2 - ABOVE_GROUND;
    this.controls.update();
  }

  // Three axes and their letters, drawn in a corner with the camera's turn.
  makeGizmo() {
    this.gizmo = new THREE.Scene();
    this.gizmoCamera = new THREE.OrthographicCamera(-1.6, 1.6, 1.6, -1.6, 0.1, 10);
    const axes = [[[1, 0, 0], 0xe0544a, 'X'], [[0, 1, 0], 0x7ccf52, 'Y'], [[0, 0, 1], 0x4f8de8, 'Z']];
    for (const [dir, colour, letter] of axes) {
      const geometry = new THREE.BufferGeometry().setAttribute('position', new THREE.Float32BufferAttribute([0, 0, 0, ...dir], 3));
      this.gizmo.add(new THREE.Line(geometry, new THREE.LineBasicMaterial({ color: colour })));
      const canvas = document.createElement('canvas');
      canvas.width = canvas.height = 64;
      const g = canvas.getContext('2d');
      g.fillStyle = `#${colour.toString(16).padStart(6, '0')}`;
      g.beginPath();
      g.arc(32, 32, 26, 0, Math.PI * 2);
      g.fill();
      g.fillStyle = '#111';
      g.font = 'bold 36px sans-serif';
      g.textAlign = 'center';
      g.textBaseline = 'middle';
      g.fillText(letter, 32, 34);
      const sprite = new THREE.Sprite(new THREE.SpriteMaterial({ map: new THREE.CanvasTexture(canvas), depthTest: false }));
      sprite.position.set(...dir.map((v) => v * 1.25));
      sprite.scale.setScalar(0.6);
      this.gizmo.add(sprite);
    }
  }

  resize() {
    if (!this.renderer) return;
    const w = Math.max(1, this.container.clientWidth), h = Math.max(1, this.container.clientHeight);
    this.renderer.setSize(w, h, false);
    this.perspective.aspect = w / h;
    this.perspective.updateProjectionMatrix();
    this.fitOrtho();
    this.render();
  }

  fitOrtho() {
    const w = Math.max(1, this.container.clientWidth), h = Math.max(1, this.container.clientHeight);
    const half = this.orthoHalf ?? 1;
    Object.assign(this.ortho, { left: -half * w / h, right: half * w / h, top: half, bottom: -half });
    this.ortho.updateProjectionMatrix();
  }

  render() {
    if (!this.renderer) return;
    const start = performance.now();
    const r = this.renderer;
    r.setViewport(0, 0, this.container.clientWidth, this.container.clientHeight);
    r.clear();
    r.render(this.scene, this.camera);
    // The gizmo: looking at the axes from where the camera looks at its target.
    const size = 84;
    const eye = new THREE.Vector3().subVectors(this.camera.position, this.controls.target).normalize().multiplyScalar(4);
    this.gizmoCamera.position.copy(eye);
    this.gizmoCamera.up.copy(this.camera.up);
    this.gizmoCamera.lookAt(0, 0, 0);
    r.clearDepth();
    r.setViewport(this.container.clientWidth - size - 6, this.container.clientHeight - size - 6, size, size);
    r.render(this.gizmo, this.gizmoCamera);
    r.setViewport(0, 0, this.container.clientWidth, this.container.clientHeight);
    this.fenceFrame(start);
    this.drawScale();
    this.onFrame?.();
  }

  // The scale bar: a round length, drawn as long as it is on screen at the target's distance.
  drawScale() {
    const bar = document.getElementById('scale-bar'), text = document.getElementById('scale-text');
    if (!bar || !this.gridStep) return;
    const h = Math.max(1, this.container.clientHeight);
    const metresPerPixel = this.camera.isOrthographicCamera
      ? (this.ortho.top - this.ortho.bottom) / this.ortho.zoom / h
      : 2 * this.camera.position.distanceTo(this.controls.target) * Math.tan(THREE.MathUtils.degToRad(this.perspective.fov / 2)) / h;
    const length = niceLength(metresPerPixel * 110);
    bar.style.width = `${Math.round(length / metresPerPixel)}px`;
    text.textContent = `${lengthText(length)} · grid ${lengthText(this.gridStep)}`;
  }

  // When the last frame asked for is drawn to the end, and how long it took from the asking:
  // a fence after each frame is polled, so the page never waits on the drawing itself (in
  // software a big frame takes a good part of a second). Resolves with the time in ms, also kept
  // as frameMs.
  async whenDrawn() {
    const fence = this.fence;
    if (!fence) return null;
    const gl = this.renderer.getContext();
    while (!fence.deleted && gl.getSyncParameter(fence.sync, gl.SYNC_STATUS) !== gl.SIGNALED)
      await new Promise((resolve) => setTimeout(resolve, 4));
    const ms = (fence.done ??= performance.now()) - fence.start;
    if (this.fence === fence) this.frameMs = ms;
    return ms;
  }

  fenceFrame(start) {
    const gl = this.renderer.getContext();
    if (this.fence && !this.fence.done) {
      // Still polled by whenDrawn until signalled; an unwatched one is let go.
      const old = this.fence;
      setTimeout(() => { gl.deleteSync(old.sync); old.deleted = true; }, 2000);
    } else if (this.fence) {
      gl.deleteSync(this.fence.sync);
    }
    this.fence = { sync: gl.fenceSync(gl.SYNC_GPU_COMMANDS_COMPLETE, 0), start };
    gl.flush();
  }

  // The ground grid: lines a round number of metres apart under the object, every tenth one
  // brighter, and the X (red) and Z (blue) axes where they cross it.
  makeGrid(box) {
    for (const child of [...this.grid.children]) {
      this.grid.remove(child);
      child.geometry.dispose();
      child.material.dispose();
    }
    if (box.isEmpty()) return;
    const extent = Math.max(box.max.x - box.min.x, box.max.z - box.min.z, 1e-3);
    const step = niceLength(extent / 12);
    this.gridStep = step;
    const half = Math.ceil((extent * 1.1) / step) * step;
    const cx = Math.round((box.min.x + box.max.x) / 2 / step) * step, cz = Math.round((box.min.z + box.max.z) / 2 / step) * step;
    // On the lowest ground, a hair below it, so a flat ground hides the lines it covers.
    const y = Math.min(0, box.min.y) - extent * 1e-4;
    const minor = [], major = [], axisX = [], axisZ = [];
    for (let i = -half; i <= half + step / 2; i += step) {
      const isMajor = Math.abs(Math.round((cx + i) / step) % 10) === 0;
      (isMajor ? major : minor).push(cx + i, y, cz - half, cx + i, y, cz + half);
      const isMajorZ = Math.abs(Math.round((cz + i) / step) % 10) === 0;
      (isMajorZ ? major : minor).push(cx - half, y, cz + i, cx + half, y, cz + i);
    }
    if (Math.abs(cz) <= half) axisX.push(cx - half, y, 0, cx + half, y, 0);
    if (Math.abs(cx) <= half) axisZ.push(0, y, cz - half, 0, y, cz + half);
    const lines = (positions, colour, opacity) => {
      if (!positions.length) return;
      const geometry = new THREE.BufferGeometry().setAttribute('position', new THREE.Float32BufferAttribute(positions, 3));
      const material = new THREE.LineBasicMaterial({ color: colour, transparent: true, opacity, depthWrite: false });
      this.grid.add(new THREE.LineSegments(geometry, material));
    };
    lines(minor, 0x8a9099, 0.28);
    lines(major, 0xaab0b8, 0.5);
    lines(axisX, 0xe0544a, 0.8);
    lines(axisZ, 0x4f8de8, 0.8);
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

  // Wireframe: the foreground's polygons by their sides, the clones by their triangles (the
  // background always is a wireframe).
  setWireframe(on) {
    this.wireframe = on;
    for (const m of this.meshes) {
      const g = m.userData.group;
      if (m.userData.edges === 'wire') m.visible = on;
      else if (m.userData.solid && g.edges?.length) m.visible = !on;
      else if (m.userData.solid) m.material.wireframe = on;
    }
    this.render();
  }

  setOutline(on) {
    this.outlineSelection = on;
    for (const m of this.meshes) if (m.userData.edges === 'outline') m.visible = on;
    this.render();
  }

  // Shown, hidden, or dimmed while clones are on screen.
  setBackgroundMode(mode) {
    this.backgroundMode = mode;
    const clones = (this.counts.clones?.triangles ?? 0) > 0 || (this.counts.instances ?? 0) > 0;
    const how = mode === 'auto' ? (clones ? 'dimmed' : 'shown') : mode;
    for (const m of this.meshes) {
      if (m.userData.group?.name !== 'background' || m.userData.instances) continue;
      m.visible = how !== 'hidden';
      m.material.opacity = BACKGROUND_OPACITY[how] ?? 0.8;
      // Dimmed, it hides behind what stands in front of it; shown, it shows through.
      m.material.depthTest = how === 'dimmed';
    }
    this.backgroundShown = how;
    this.render();
  }

  // The colour a group is drawn in: its surface's, or its role's. The background keeps its own
  // colour either way, so that it always reads as the source of the clones.
  groupColour(g) {
    if (this.colourBy === 'surface' && g.surface && g.name !== 'background') return new THREE.Color().setRGB(...g.surface.rgb, THREE.SRGBColorSpace);
    return new THREE.Color(GROUP_COLOURS[g.name === 'selected' ? 0 : g.id] ?? 0xcccccc);
  }

  // Clones glow a little of their own colour, so that they stand out from a ground of the
  // same colour or in its shade, in every colour mode.
  cloneMaterial(colour) {
    return new THREE.MeshLambertMaterial({
      color: colour, emissive: colour.clone().multiplyScalar(0.22), side: THREE.DoubleSide, flatShading: true,
      wireframe: this.wireframe,
    });
  }

  setColourBy(mode) {
    this.colourBy = mode;
    for (const m of this.meshes) {
      const g = m.userData.group;
      if (!g || m.userData.edges || m.material.vertexColors || g.name === 'background') continue;
      const colour = this.groupColour(g);
      m.material.color.copy(colour);
      if (m.material.emissive && g.name === 'clones') m.material.emissive.copy(colour).multiplyScalar(0.22);
    }
    this.render();
  }

  // Colours the foreground's own polygons by a weight map's values (one per vertex of the
  // foreground and selected groups, in the mesh's order; mesh_view.h), or back by colour with null.
  setOverlay(values) {
    let at = 0;
    for (const m of this.meshes) {
      const g = m.userData.group;
      if (!g || !m.userData.solid || (g.name !== 'foreground' && g.name !== 'selected')) continue;
      const count = g.positions.length / 3;
      if (values) {
        // The ramp is given as the legend shows it (sRGB); the view works in linear light.
        const colours = new Float32Array(count * 3);
        const c = new THREE.Color();
        for (let v = 0; v < count; v++) {
          c.setRGB(...rampColour(values[at + v]), THREE.SRGBColorSpace);
          colours[v * 3] = c.r;
          colours[v * 3 + 1] = c.g;
          colours[v * 3 + 2] = c.b;
        }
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
      m.geometry.dispose();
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
      let first = true;
      for (const g of groups)
        if (g.name === 'background' && g.indexes.length) {
          const mesh = this.addInstances(g, matrices);
          mesh.userData.countedElsewhere = !first; // the same clones again, for another group
          first = false;
          pending.push(mesh);
        }
      if (!(await upload())) return false;
    }
    const surface = groups.find((g) => g.name === 'background' && g.indexes.length)?.surface ?? null;
    for (const positions of points) {
      pending.push(this.addInstancePoints(positions, surface));
      if (!(await upload())) return false;
    }
    if (!(await upload())) return false;
    this.setBackgroundMode(this.backgroundMode);
    if (!this.gridStep) this.makeGrid(this.foregroundBox());
    this.render();
    // Once the object as it opens is on screen, not before it.
    if (!this.warmedUp) {
      this.warmedUp = true;
      setTimeout(() => this.warmUpInstances(), 0);
    }
    return true;
  }

  // Gives these meshes' arrays to the graphics card, in a task of their own. three.js uploads a
  // mesh when it first draws it, so they are drawn alone into a one-pixel corner of the view:
  // the upload is all that costs.
  upload(meshes) {
    if (meshes.length === 0) return;
    const scene = new THREE.Scene();
    const parents = meshes.map((m) => m.parent);
    const visible = meshes.map((m) => m.visible);
    for (const m of meshes) {
      m.visible = true; // a hidden mesh is not drawn, so not uploaded either
      scene.add(m);
    }
    this.renderer.setScissorTest(true);
    this.renderer.setScissor(0, 0, 1, 1);
    this.renderer.render(scene, this.camera);
    this.renderer.setScissorTest(false);
    meshes.forEach((m, i) => {
      m.visible = visible[i];
      parents[i].add(m);
    });
  }

  // The program that draws instances is made once, just after the page first draws: made while a big preview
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
    const clone = { ...g, id: 3, name: 'clones', edges: null };
    const mesh = new THREE.InstancedMesh(geometry, this.cloneMaterial(this.groupColour(clone)), matrices.length / 16);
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

  // The polygons' sides of a group as lines: the selection's outline, or the wireframe.
  addEdges(g, geometry, kind) {
    const lines = new THREE.BufferGeometry();
    lines.setAttribute('position', geometry.getAttribute('position'));
    lines.setIndex(new THREE.BufferAttribute(g.edges, 1));
    lines.boundingBox = geometry.boundingBox;
    lines.boundingSphere = geometry.boundingSphere;
    const colour = kind === 'outline' ? new THREE.Color(SELECTION_COLOUR) : this.groupColour(g).lerp(new THREE.Color(0xffffff), 0.2);
    const mesh = new THREE.LineSegments(lines, new THREE.LineBasicMaterial({ color: colour }));
    mesh.name = kind === 'outline' ? 'selected-outline' : 'wireframe';
    mesh.renderOrder = 2;
    mesh.visible = kind === 'outline' ? this.outlineSelection : this.wireframe;
    mesh.userData.edges = kind === 'outline' ? 'outline' : 'wire';
    mesh.userData.group = g;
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
    const clones = g.name === 'clones';
    const material = background
      // As in a modeller, the background is a see-through wireframe: it usually sits at the
      // origin, inside or under the foreground, and must stay visible there.
      ? new THREE.MeshBasicMaterial({ color: GROUP_COLOURS[g.id], wireframe: true, transparent: true, opacity: 0.8, depthTest: false })
      : clones ? this.cloneMaterial(this.groupColour(g))
        : new THREE.MeshLambertMaterial({
          // Selected polygons keep their colour and are outlined, not repainted; the fill sits a
          // little behind, so that the outline and the wireframe win the depth test.
          color: this.groupColour(g), side: THREE.DoubleSide, flatShading: true,
          polygonOffset: true, polygonOffsetFactor: 1, polygonOffsetUnits: 1,
        });
    const mesh = new THREE.Mesh(geometry, material);
    mesh.renderOrder = background ? 1 : 0;
    mesh.name = g.name;
    mesh.userData.solid = !background;
    mesh.userData.group = g;
    const sides = g.edges?.length > 0;
    if (clones) material.wireframe = this.wireframe;
    else if (sides) mesh.visible = !this.wireframe;
    this.meshes.push(mesh);
    this.scene.add(mesh);
    const added = [mesh];
    if (sides) added.push(this.addEdges(g, geometry, 'wire'));
    if (sides && g.name === 'selected') added.push(this.addEdges(g, geometry, 'outline'));
    return added;
  }

  // The heat map: from the top, the clones on each square of the foreground, counted from what
  // is on screen (a clone drawn as geometry by its points, `pointsPerClone` each, times `stride`
  // when the view thins; an instance by its place), drawn over the ground. Gives what the legend
  // needs, or null when switched off.
  setHeatMap(on, pointsPerClone = 1, stride = 1) {
    if (this.heat) {
      this.scene.remove(this.heat);
      this.heat.geometry.dispose();
      this.heat.material.map.dispose();
      this.heat.material.dispose();
      this.heat = null;
    }
    this.heatOn = on;
    this.heatArgs = [pointsPerClone, stride];
    if (!on || !this.renderer) {
      this.render();
      return null;
    }
    const box = this.foregroundBox();
    if (box.isEmpty()) return null;
    const sizeX = Math.max(box.max.x - box.min.x, 1e-6), sizeZ = Math.max(box.max.z - box.min.z, 1e-6);
    const cell = Math.max(sizeX, sizeZ) / HEAT_CELLS;
    const nx = Math.max(1, Math.ceil(sizeX / cell)), nz = Math.max(1, Math.ceil(sizeZ / cell));
    const counts = new Float32Array(nx * nz);
    const add = (x, z, weight) => {
      const i = Math.min(nx - 1, Math.max(0, Math.floor((x - box.min.x) / cell)));
      const j = Math.min(nz - 1, Math.max(0, Math.floor((box.max.z - z) / cell)));
      counts[j * nx + i] += weight;
    };
    for (const m of this.meshes) {
      const g = m.userData.group;
      if (m.name === 'instances') {
        // Each batch of rocks comes once per background group: the first group's batch counts.
        if (m.userData.countedElsewhere) continue;
        const a = m.instanceMatrix.array;
        for (let k = 0; k < a.length; k += 16) add(a[k + 12], a[k + 14], 1);
      } else if (m.name === 'instance-points') {
        const p = m.geometry.getAttribute('position').array;
        for (let k = 0; k < p.length; k += 3) add(p[k], p[k + 2], 1);
      } else if (g?.name === 'clones' && m.userData.solid) {
        const p = g.positions, w = stride / pointsPerClone;
        for (let k = 0; k < p.length; k += 3) add(p[k], p[k + 2], w);
      }
    }
    let most = 0, total = 0;
    for (const c of counts) { most = Math.max(most, c); total += c; }
    const data = new Uint8Array(nx * nz * 4);
    counts.forEach((c, k) => {
      const rgb = heatColour(most ? c / most : 0);
      data.set([...rgb.map((v) => Math.round(v * 255)), c > 0 ? 215 : 90], k * 4);
    });
    const texture = new THREE.DataTexture(data, nx, nz, THREE.RGBAFormat);
    texture.colorSpace = THREE.SRGBColorSpace;
    texture.magFilter = THREE.NearestFilter;
    texture.needsUpdate = true;
    const plane = new THREE.PlaneGeometry(nx * cell, nz * cell);
    plane.rotateX(-Math.PI / 2);
    this.heat = new THREE.Mesh(plane, new THREE.MeshBasicMaterial({ map: texture, transparent: true, depthTest: false }));
    this.heat.position.set(box.min.x + (nx * cell) / 2, box.max.y + cell * 0.01, box.max.z - (nz * cell) / 2);
    this.heat.renderOrder = 3;
    this.heat.name = 'heat-map';
    this.scene.add(this.heat);
    this.render();
    return { cell, most: most / (cell * cell), total: Math.round(total) };
  }

  foregroundBox() {
    const box = new THREE.Box3();
    for (const m of this.meshes)
      if (m.userData.solid && !m.userData.instances && m.userData.group.name !== 'clones') box.union(m.geometry.boundingBox);
    if (box.isEmpty()) for (const m of this.meshes) if (!m.userData.instances && m.geometry.boundingBox) box.union(m.geometry.boundingBox);
    return box;
  }

  // Puts the whole object in view from one of VIEW_DIRECTIONS: in perspective looking down at it
  // from the front right, or level and orthographic from the top, the front or the side.
  frameAll(preset = this.preset) {
    if (!this.renderer || this.meshes.length === 0) return;
    this.preset = preset;
    // Instances stand on the foreground, so it gives the bounds: theirs would walk every instance.
    const box = new THREE.Box3();
    for (const m of this.meshes) if (!m.userData.instances && m.geometry.boundingBox) box.union(m.geometry.boundingBox);
    this.makeGrid(this.foregroundBox());
    const sphere = box.getBoundingSphere(new THREE.Sphere());
    const radius = Math.max(sphere.radius, 1e-3);
    const direction = new THREE.Vector3(...(VIEW_DIRECTIONS[preset] ?? VIEW_DIRECTIONS.perspective)).normalize();
    const perspective = !VIEW_UP[preset];
    const camera = perspective ? this.perspective : this.ortho;
    this.camera = camera;
    const distance = perspective ? radius / Math.sin(THREE.MathUtils.degToRad(this.perspective.fov / 2)) : radius * 4;
    camera.up.set(...(VIEW_UP[preset] ?? [0, 1, 0]));
    camera.position.copy(sphere.center).addScaledVector(direction, distance);
    camera.near = perspective ? distance / 1000 : radius * 0.01;
    camera.far = distance * 10;
    if (!perspective) {
      this.orthoHalf = radius * 1.05;
      camera.zoom = 1;
      this.fitOrtho();
    }
    camera.lookAt(sphere.center);
    camera.updateProjectionMatrix();
    // Controls keep the up direction they are made with: new ones for each framing.
    this.controls.dispose();
    this.controls = this.makeControls(camera);
    // Level views stay level: they pan and zoom but do not turn.
    this.controls.enableRotate = perspective;
    if (!perspective) this.controls.maxPolarAngle = Math.PI; // a side view is level, on the horizon
    this.controls.target.copy(sphere.center);
    this.controls.update();
    this.render();
  }
}
