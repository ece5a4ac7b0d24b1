import type { Options } from "./options";

export interface Shape extends Base {
    readonly sides: number;
    area(): number;
}

type Id = string | undefined;
declare const VERSION: string;

export class Square implements Shape {
    private side2 = 0x1F;
    readonly sides = 4;
    constructor(public label: string = 'sq') {}
    area(): number {
        return this.side2 ** 2 * 3.14; // comment "x"
    }
}

function keys<T>(o: T): keyof T | never { return null as unknown as keyof T; }
enum Color { Red = 1, Green = 0b10 }
const t = `template ${1 + 2}`;
let u: unknown = /* inline */ 6.02e23;
// UNCLOSED constructs follow
/* never closed
const lost = 1;
