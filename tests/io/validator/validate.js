// Validates one .glb file with the Khronos validator and prints its report.
// Exit status: 0 when the report has no errors, 1 when it has, 2 when validation could not run.
'use strict';
const fs = require('fs');
const path = require('path');

let validator;
try {
  validator = require(path.join(path.resolve(process.argv[3] || __dirname), 'node_modules', 'gltf-validator'));
} catch (e) {
  console.error('gltf-validator is not installed: ' + e.message);
  process.exit(2);
}

const file = process.argv[2];
const bytes = new Uint8Array(fs.readFileSync(file));
validator
  .validateBytes(bytes, { maxIssues: 100 })
  .then((report) => {
    console.log(JSON.stringify(report.issues, null, 1));
    process.exit(report.issues.numErrors === 0 ? 0 : 1);
  })
  .catch((e) => {
    console.error('validation failed: ' + e);
    process.exit(2);
  });
