// Fetches and reads the view's buffer off the page's main thread: the main thread gets the groups'
// arrays (views of the one buffer, handed over, not copied) with their bounds, and only has to
// give them to the graphics card.
import { decodeMesh, groupBounds } from './mesh_format.js';
import { splitInstances } from './instance_split.js';

self.onmessage = async ({ data: { id, url, instancesUrl } }) => {
  try {
    const start = performance.now();
    const response = await fetch(url);
    if (!response.ok) throw new Error(`${url}: ${response.status}`);
    const version = Number(response.headers.get('X-Mesh-Version'));
    const buffer = await response.arrayBuffer();
    let fetched = performance.now();
    const { surfaces, groups } = decodeMesh(buffer);
    for (const g of groups) g.bounds = groupBounds(g.positions);
    // The clones kept as instances of the background, for this very mesh version.
    let instances = [], points = [], instanceStride = 1;
    let instanceBytes = 0;
    if (instancesUrl) {
      const asked = performance.now();
      const reply = await fetch(`${instancesUrl}?version=${version}`);
      if (!reply.ok) throw new Error(`${instancesUrl}: ${reply.status}`);
      const rows = new Float32Array(await reply.arrayBuffer());
      fetched += performance.now() - asked; // the wait for the instances is fetching, not reading
      instanceBytes = rows.byteLength;
      ({ stride: instanceStride, instances, points } = splitInstances(rows));
    }
    const timing = { fetchMs: fetched - start, decodeMs: performance.now() - fetched, bytes: buffer.byteLength + instanceBytes };
    const handed = [buffer, ...instances.map((m) => m.buffer), ...points.map((p) => p.buffer)];
    self.postMessage({ id, version, surfaces, groups, instances, points, instanceStride, timing }, handed);
  } catch (error) {
    self.postMessage({ id, error: String(error.message ?? error) });
  }
};
