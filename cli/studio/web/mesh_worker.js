// Fetches and reads the view's buffer off the page's main thread: the main thread gets the groups'
// arrays (views of the one buffer, handed over, not copied) with their bounds, and only has to
// give them to the graphics card.
import { decodeMesh, groupBounds } from './mesh_format.js';

// Instances in one InstancedMesh, drawn in one upload step (a quarter of a megabyte of matrices).
const INSTANCES_PER_BATCH = 4096;

// The studio's 3x4 row-major matrices as three.js's 4x4 column-major ones, in batches.
function instanceBatches(rows) {
  const count = rows.length / 12;
  const batches = [];
  for (let first = 0; first < count; first += INSTANCES_PER_BATCH) {
    const n = Math.min(INSTANCES_PER_BATCH, count - first);
    const m = new Float32Array(n * 16);
    for (let i = 0; i < n; i++) {
      const r = (first + i) * 12, o = i * 16;
      for (let col = 0; col < 4; col++) {
        m[o + col * 4] = rows[r + col];
        m[o + col * 4 + 1] = rows[r + 4 + col];
        m[o + col * 4 + 2] = rows[r + 8 + col];
        m[o + col * 4 + 3] = col === 3 ? 1 : 0;
      }
    }
    batches.push(m);
  }
  return batches;
}

self.onmessage = async ({ data: { id, url, instancesUrl } }) => {
  try {
    const start = performance.now();
    const response = await fetch(url);
    if (!response.ok) throw new Error(`${url}: ${response.status}`);
    const version = Number(response.headers.get('X-Mesh-Version'));
    const buffer = await response.arrayBuffer();
    const fetched = performance.now();
    const { surfaces, groups } = decodeMesh(buffer);
    for (const g of groups) g.bounds = groupBounds(g.positions);
    // The clones kept as instances of the background, for this very mesh version.
    let instances = [];
    let instanceBytes = 0;
    if (instancesUrl) {
      const reply = await fetch(`${instancesUrl}?version=${version}`);
      if (!reply.ok) throw new Error(`${instancesUrl}: ${reply.status}`);
      const rows = new Float32Array(await reply.arrayBuffer());
      instanceBytes = rows.byteLength;
      instances = instanceBatches(rows);
    }
    const timing = { fetchMs: fetched - start, decodeMs: performance.now() - fetched, bytes: buffer.byteLength + instanceBytes };
    self.postMessage({ id, version, surfaces, groups, instances, timing }, [buffer, ...instances.map((m) => m.buffer)]);
  } catch (error) {
    self.postMessage({ id, error: String(error.message ?? error) });
  }
};
