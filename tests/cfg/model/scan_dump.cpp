// scan_dump - runs the configuration scanner on each input of a file (one
// input a line, hex-encoded) and prints its tokens, one input a line:
// "code:hexbytes" items separated by blanks.  The differential test
// compares this with an independent model of the scanner's rules.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "cfg_harness.h"

namespace {

std::string unhex(const std::string &hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

std::string hex(const std::string &bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: scan_dump INPUTS\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    kel_test::TempDir dir;
    const std::string path = dir.file("t.cfg");
    kel_cfg_test::Context ctx;
    std::string line;
    while (std::getline(in, line)) {
        kel_test::write_file(path, unhex(line));
        kel_cfg_test::Parse parse(ctx.get(), path);
        std::string out;
        for (const kel_cfg_test::Token &t : kel_cfg_test::scan(parse)) {
            if (!out.empty()) out += ' ';
            out += std::to_string(t.code) + ":" + hex(t.bytes);
        }
        std::cout << out << '\n';
    }
    return 0;
}
