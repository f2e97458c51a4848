// Converts its argument to an int the unbounded way. The sanitised builds must stop it when the value is out
// of range (a test expects that failure); in range it exits 0.
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    volatile double value = argc > 1 ? std::strtod(argv[1], nullptr) : 0.0;
    volatile int converted = static_cast<int>(value);
    std::printf("%d\n", converted);
    return 0;
}
