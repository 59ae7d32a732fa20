// Clones kept as instances, as the view draws them: the studio's rows (12 float32 a clone, the 3x4
// row-major matrix; studio_controller.h) split into three.js's 4x4 column-major matrices for the
// clones drawn in full and positions for those drawn as points. Plain arrays, no three.js, so that
// the worker can run it.
// Instances in one InstancedMesh, drawn in one upload step (a quarter of a megabyte of matrices).
const INSTANCES_PER_BATCH = 4096;
// Clones drawn in full as instanced meshes at most. Past it, an even spread of this many clones is
// drawn in full and every other clone as a point at its position: a million rocks are tens of millions
// of triangles a frame, more than a machine drawing in software gets through, while a million points
// draw in a fraction of a second anywhere.
export const FULL_INSTANCES = 10000;
// Points in one THREE.Points, drawn in one upload step (three megabytes of positions).
const POINTS_PER_BATCH = 262144;

// The studio's 3x4 row-major matrices as three.js's 4x4 column-major ones, in batches, for the
// clones `picked` gives (their indexes, in order).
function instanceBatches(rows, picked) {
  const count = picked.length;
  const batches = [];
  for (let first = 0; first < count; first += INSTANCES_PER_BATCH) {
    const n = Math.min(INSTANCES_PER_BATCH, count - first);
    const m = new Float32Array(n * 16);
    for (let i = 0; i < n; i++) {
      const r = picked[first + i] * 12, o = i * 16;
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

// The positions (a matrix's last column) of the clones not in full, in batches.
function pointBatches(rows, inFull) {
  const count = rows.length / 12;
  const batches = [];
  let batch = null, at = 0;
  for (let c = 0; c < count; c++) {
    if (inFull(c)) continue;
    if (!batch) {
      batch = new Float32Array(Math.min(POINTS_PER_BATCH, count - c) * 3);
      at = 0;
    }
    const r = c * 12;
    batch[at++] = rows[r + 3];
    batch[at++] = rows[r + 7];
    batch[at++] = rows[r + 11];
    if (at === batch.length) {
      batches.push(batch);
      batch = null;
    }
  }
  if (batch) batches.push(batch.subarray(0, at));
  return batches;
}

// Every clone in full up to FULL_INSTANCES; past it, one in `stride` in full (spread evenly over
// the clones, which come in the order of the polygons they stand on) and the others as points.
export function splitInstances(rows) {
  const count = rows.length / 12;
  const stride = Math.max(1, Math.ceil(count / FULL_INSTANCES));
  const inFull = (c) => c % stride === 0;
  const picked = [];
  for (let c = 0; c < count; c += stride) picked.push(c);
  return { stride, instances: instanceBatches(rows, picked), points: stride > 1 ? pointBatches(rows, inFull) : [] };
}
