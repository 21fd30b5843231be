#include <cstdio>

int main() {
    std::puts("Plotmill");
    return 0;
}
