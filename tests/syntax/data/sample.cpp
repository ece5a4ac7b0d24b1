#include <cstdio>
#include "local.h"

// Line comment with "quotes"
namespace demo {

/* Block comment
   across lines */
template <typename T>
class Box final {
public:
    explicit Box(T v) : value1(v) {}
    constexpr static int mask = 0x1F | 0b101;
    double scale() const { return 3.14 * 6.02e23; }
private:
    T value1;
};

int main(int argc, char** argv) {
    const char* s = "path//with/slashes";
    char c = '\'';
    unsigned long x2 = sizeof(Box<int>) + 42u + 7;
    auto p = nullptr; bool ok = true && !false;
    std::printf("%d\n", argc);
    const char* bad = "unclosed string
    return 0;
}
} // namespace demo
// UNCLOSED constructs follow
/* never closed
int lost = 1;
