// Counter module
import { readFile } from "node:fs";

/* block
   comment */
export default class Counter extends Base {
    static count = 0x1F;
    constructor(start = 42) {
        super();
        this.value1 = start ?? null;
        this.ratio = 3.14 + 6.02e23 + 0b101;
    }
    async *ticks() {
        for (let i = 0; i < this.value1; i++) yield i;
    }
}

const url = "http://x//y"; // trailing
const greet = (name) => `Hello ${name}, it's
a multi-line template`;
if (typeof window === "undefined" && x instanceof Counter) console.log(undefined);
const bad = 'unclosed single
let v8engine = true;
// UNCLOSED constructs follow
const open = `never closed
console.log(open);
