// replay_main.cpp - runs a fuzz target on saved inputs without libFuzzer.
//
// usage: TARGET PATH...   each PATH is a file, or a folder whose files are
// all replayed.  Exits 1 when no input was found, so that a missing corpus
// is noticed.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

void replay(const std::filesystem::path &file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An exact-size heap copy lets AddressSanitizer catch a read past the end.
    std::vector<uint8_t> input(bytes.begin(), bytes.end());
    uint8_t *data = input.empty() ? nullptr : input.data();
    LLVMFuzzerTestOneInput(data, input.size());
}

}  // namespace

int main(int argc, char **argv) {
    size_t count = 0;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path arg(argv[i]);
        if (std::filesystem::is_directory(arg)) {
            for (const auto &entry : std::filesystem::directory_iterator(arg))
                if (entry.is_regular_file()) replay(entry.path()), ++count;
        } else if (std::filesystem::is_regular_file(arg)) {
            replay(arg), ++count;
        }
    }
    std::printf("replayed %zu inputs\n", count);
    return count == 0 ? 1 : 0;
}
