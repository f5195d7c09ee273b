// A program for the installer tests: writes each of its arguments on a line
// of args.txt in its current directory, so a test sees what a started
// program received.
#include <cstdio>

int main(int argc, char** argv) {
    std::FILE* out = std::fopen("args.txt", "wb");
    if (out == nullptr) return 1;
    for (int i = 1; i < argc; i++) std::fprintf(out, "%s\n", argv[i]);
    std::fclose(out);
    return 0;
}
