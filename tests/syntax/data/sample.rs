use std::fmt;

/// Documentation comment
#[derive(Debug, Clone)]
pub struct Point {
    x1: f64,
    y2: f64,
}

impl fmt::Display for Point {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(f, "({}, {})", self.x1, self.y2)
    }
}

impl Point {
    pub const ORIGIN: Self = Self { x1: 0.0, y2: 0.0 };
    pub async fn scaled(&mut self, k: u8) -> Option<Self> {
        let mask = 0x1F & 0b101; let big = 6.02e23; let n = 42u32;
        match k { 0 => None, _ => Some(Self { x1: 3.14, y2: big }) }
    }
}

fn life<'a>(s: &'a str) -> &'a str { s } /* block */
let c = 'x';
let unclosed = "runs to the end of the line
// UNCLOSED constructs follow
/* never closed
fn lost() {}
