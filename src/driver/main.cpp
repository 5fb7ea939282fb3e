#include <cstdio>

int main() {
    std::puts("tuckaway");
    return 0;
}
