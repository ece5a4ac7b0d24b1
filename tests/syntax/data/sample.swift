import Foundation

/// A point in the plane.
struct Point: Codable, Equatable {
    var x1: Double = 0x1F
    var y2 = 6.02e23
    static let origin = Self(x1: 0, y2: 0)

    func distance(to other: Point) -> Double {
        let url = "https://example.com/a//b" // not a comment inside the string
        let dx = x1 - other.x1, dy = self.y2 - other.y2
        return (dx * dx + dy * dy).squareRoot() + Double(url.count) * 3.14
    }
}

#if DEBUG
let flags = [0b101, 42, 7_000, utf8Count]
#endif
/* block comment with "quotes" and 'ticks' */
let escaped = "say \"hi\" \\ done"
let unclosed = "runs to the end of this line
let afterUnclosed = true
let multi = """
    two "quoted" lines
    """
guard let value = Optional(1) else { fatalError() }
// UNCLOSED constructs follow
let open = """
never closed
