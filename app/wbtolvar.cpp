#include <cstdio>

int main() {
    std::printf("Tolvar v1.09 started succesfully\n");
    return 0;
}
