// The floor of a whole run: a process that does nothing but write given
// bytes.  bench_floor OUT IN [OUT IN ...] reads each IN whole and writes it
// to OUT, then ends.
#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        std::FILE* in = std::fopen(argv[i + 1], "rb");
        if (in == nullptr)
            return 1;
        std::vector<char> bytes;
        char block[1 << 16];
        size_t n;
        while ((n = std::fread(block, 1, sizeof block, in)) > 0)
            bytes.insert(bytes.end(), block, block + n);
        std::fclose(in);
        std::FILE* out = std::fopen(argv[i], "wb");
        if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() ||
            std::fclose(out) != 0)
            return 1;
    }
    return 0;
}
