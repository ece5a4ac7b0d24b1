// The reference for bench_bridge: node (V8) running the same two scripts on the
// same text.
//
//   node bridge_node.js RESOURCE_FOLDER ID TEXT_FILE WARMUP ITERATIONS
//     Loads RESOURCE_FOLDER/highlight.min.js and then SyntaxBridge.js as global
//     scripts, calls quorvelSyntax(text, ID) WARMUP times, then ITERATIONS
//     timed times, and prints one line of JSON:
//       {"load_ms": n, "units": n, "spans": n, "times_ms": [n, ...]}
//
//   node bridge_node.js RESOURCE_FOLDER ID TEXT_FILE serve
//     Loads the same way, prints {"load_ms": n, "units": n, "spans": n} after
//     one call, then for every line read from standard input makes one timed
//     call and prints its time in milliseconds on a line of its own, so that
//     the benchmark can interleave calls here and in the editor's engine.
"use strict";

const fs = require("fs");
const path = require("path");

const [folder, id, textFile, modeArg, iterationsArg] = process.argv.slice(2);
if (!folder || !id || !textFile) {
    console.error("usage: node bridge_node.js RESOURCE_FOLDER ID TEXT_FILE (WARMUP ITERATIONS | serve)");
    process.exit(2);
}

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

function timedCall() {
    const start = performance.now();
    const spans = quorvelSyntax(text, id);
    return [performance.now() - start, spans];
}

if (modeArg === "serve") {
    const spans = quorvelSyntax(text, id);
    process.stdout.write(JSON.stringify({ load_ms: loadMs, units: text.length, spans: spans.length }) + "\n");
    let pending = "";
    process.stdin.setEncoding("utf8");
    process.stdin.on("data", (chunk) => {
        pending += chunk;
        let newline;
        while ((newline = pending.indexOf("\n")) >= 0) {
            pending = pending.slice(newline + 1);
            process.stdout.write(timedCall()[0] + "\n");
        }
    });
} else {
    const warmup = Number(modeArg || 5);
    const iterations = Number(iterationsArg || 20);
    let spans = [];
    for (let i = 0; i < warmup; i++)
        spans = quorvelSyntax(text, id);
    const times = [];
    for (let i = 0; i < iterations; i++) {
        const [ms, result] = timedCall();
        times.push(ms);
        spans = result;
    }
    console.log(JSON.stringify({ load_ms: loadMs, units: text.length, spans: spans.length, times_ms: times }));
}
