// The reference for bench_bridge: node (V8) running the same two scripts on the
// same text.
//
//   node bridge_node.js RESOURCE_FOLDER ID TEXT_FILE WARMUP ITERATIONS
//
// Loads RESOURCE_FOLDER/highlight.min.js and then SyntaxBridge.js as global
// scripts, calls quorvelSyntax(text, ID) WARMUP times, then ITERATIONS timed
// times, and prints one line of JSON:
//   {"load_ms": n, "units": n, "spans": n, "times_ms": [n, ...]}
"use strict";

const fs = require("fs");
const path = require("path");

const [folder, id, textFile, warmupArg, iterationsArg] = process.argv.slice(2);
if (!folder || !id || !textFile) {
    console.error("usage: node bridge_node.js RESOURCE_FOLDER ID TEXT_FILE WARMUP ITERATIONS");
    process.exit(2);
}
const warmup = Number(warmupArg || 5);
const iterations = Number(iterationsArg || 20);

function source(name) {
    const file = path.join(folder, name);
    // Named like the editor names them, so stack traces read alike.
    return fs.readFileSync(file, "utf8") + "\n//# sourceURL=file://" + file + "\n";
}

const library = source("highlight.min.js");
const bridge = source("SyntaxBridge.js");
const globalEval = eval;
const loadStart = performance.now();
globalEval(library);
globalEval(bridge);
const loadMs = performance.now() - loadStart;

const text = fs.readFileSync(textFile, "utf8");
const quorvelSyntax = globalThis.quorvelSyntax;
let spans = [];
for (let i = 0; i < warmup; i++)
    spans = quorvelSyntax(text, id);
const times = [];
for (let i = 0; i < iterations; i++) {
    const start = performance.now();
    spans = quorvelSyntax(text, id);
    times.push(performance.now() - start);
}
console.log(JSON.stringify({ load_ms: loadMs, units: text.length, spans: spans.length, times_ms: times }));
