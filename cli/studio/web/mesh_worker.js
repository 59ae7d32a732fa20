// Fetches and reads the view's buffer off the page's main thread: the main thread gets the groups'
// arrays (views of the one buffer, handed over, not copied) with their bounds, and only has to
// give them to the graphics card.
import { decodeMesh, groupBounds } from './mesh_format.js';

self.onmessage = async ({ data: { id, url } }) => {
  try {
    const start = performance.now();
    const response = await fetch(url);
    if (!response.ok) throw new Error(`${url}: ${response.status}`);
    const version = Number(response.headers.get('X-Mesh-Version'));
    const buffer = await response.arrayBuffer();
    const fetched = performance.now();
    const { surfaces, groups } = decodeMesh(buffer);
    for (const g of groups) g.bounds = groupBounds(g.positions);
    const timing = { fetchMs: fetched - start, decodeMs: performance.now() - fetched, bytes: buffer.byteLength };
    self.postMessage({ id, version, surfaces, groups, timing }, [buffer]);
  } catch (error) {
    self.postMessage({ id, error: String(error.message ?? error) });
  }
};
