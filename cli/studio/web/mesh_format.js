// The view's buffer (mesh_view.h) read without three.js, so that a worker can read it: the
// surfaces with their colours, and each group's positions and triangle indexes, viewed in place.
export const GROUP_NAMES = ['foreground', 'selected', 'background', 'clones'];

// Reads the "STRW" buffer (mesh_view.h): the surfaces with their colours, and one entry per group
// with its positions, triangle indexes and polygon sides, viewed in place.
export function decodeMesh(buffer) {
  const words = new DataView(buffer);
  const magic = String.fromCharCode(...new Uint8Array(buffer, 0, 4));
  if (magic !== 'STRW' || words.getUint32(4, true) !== 4) throw new Error('not a mesh from this strewel studio');
  let at = 8;
  const surfaceCount = words.getUint32(at, true); at += 4;
  const surfaces = [];
  const utf8 = new TextDecoder();
  for (let s = 0; s < surfaceCount; s++) {
    const length = words.getUint32(at, true); at += 4;
    const name = utf8.decode(new Uint8Array(buffer, at, length)); at += Math.ceil(length / 4) * 4;
    const rgb = [0, 1, 2].map((i) => words.getFloat32(at + 4 * i, true)); at += 12;
    const fromObject = (words.getUint32(at, true) & 1) !== 0; at += 4;
    surfaces.push({ name, rgb, fromObject });
  }
  const groupCount = words.getUint32(at, true); at += 4;
  const groups = [];
  for (let g = 0; g < groupCount; g++) {
    const id = words.getUint32(at, true);
    const surfaceIndex = words.getUint32(at + 4, true);
    const vertexCount = words.getUint32(at + 8, true);
    const indexCount = words.getUint32(at + 12, true);
    const edgeCount = words.getUint32(at + 16, true);
    const width = words.getUint32(at + 20, true);
    at += 24;
    const positions = new Float32Array(buffer, at, vertexCount * 3); at += vertexCount * 12;
    const Indexes = width === 2 ? Uint16Array : Uint32Array;
    const indexes = new Indexes(buffer, at, indexCount); at += indexCount * width;
    const edges = new Indexes(buffer, at, edgeCount); at += edgeCount * width;
    at = Math.ceil(at / 4) * 4;
    groups.push({ id, name: GROUP_NAMES[id] ?? `group ${id}`, surface: surfaces[surfaceIndex] ?? null, positions, indexes, edges });
  }
  return { surfaces, groups };
}


// The box and sphere around a group's points (the sphere around the box), worked out here so
// that the page's main thread never walks millions of points.
export function groupBounds(positions) {
  const min = [Infinity, Infinity, Infinity], max = [-Infinity, -Infinity, -Infinity];
  for (let i = 0; i < positions.length; i += 3)
    for (let a = 0; a < 3; a++) {
      const v = positions[i + a];
      if (v < min[a]) min[a] = v;
      if (v > max[a]) max[a] = v;
    }
  const center = [0, 1, 2].map((a) => (min[a] + max[a]) / 2);
  const radius = Math.hypot(max[0] - center[0], max[1] - center[1], max[2] - center[2]);
  return { min, max, center, radius };
}
