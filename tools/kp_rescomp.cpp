// Build-time resource compiler: JSON resource sources → one resource module.
//
//   kp_rescomp --out FILE [--cpp SYMBOL] [--version A.B.C.D] [--image-dir DIR] SOURCE...
//
// Without --cpp the module is written as it is (a language pack, KPLan<ABC>.kpl); with it, as a
// C++ source that defines the bytes under SYMBOL and SYMBOL_size, to be compiled into the program.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/resource_compiler.h"
#include "platform/text.h"

namespace {

int Usage() {
    std::fprintf(
        stderr,
        "usage: kp_rescomp --out FILE [--cpp SYMBOL] [--version A.B.C.D] [--image-dir DIR] SOURCE...\n");
    return 2;
}

bool ParseVersion(const std::string& text, std::vector<std::uint16_t>& out) {
    std::istringstream in(text);
    std::string part;
    while (std::getline(in, part, '.')) {
        if (part.empty() || part.size() > 5 || part.find_first_not_of("0123456789") != std::string::npos)
            return false;
        const unsigned long v = std::stoul(part);
        if (v > 0xFFFF) return false;
        out.push_back(static_cast<std::uint16_t>(v));
    }
    while (out.size() < 4) out.push_back(0);
    return out.size() == 4;
}

std::string Folder(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace

int main(int argc, char** argv) {
    std::string out, symbol, imageDir;
    plat::ResourceCompileOptions options;
    std::vector<plat::ResourceSource> sources;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (a == "--out" || a == "--cpp" || a == "--version" || a == "--image-dir") {
            const char* v = value();
            if (!v) return Usage();
            if (a == "--out") out = v;
            if (a == "--cpp") symbol = v;
            if (a == "--image-dir") options.imageFolder = plat::FromFsPath(v);
            if (a == "--version") {
                std::vector<std::uint16_t> parts;
                if (!ParseVersion(v, parts)) {
                    std::fprintf(stderr, "kp_rescomp: bad version '%s'\n", v);
                    return 2;
                }
                options.version = parts;
            }
            continue;
        }
        if (!a.empty() && a[0] == '-') return Usage();
        std::ifstream in(a, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "kp_rescomp: cannot read %s\n", a.c_str());
            return 1;
        }
        sources.push_back({std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
                           plat::FromFsPath(a), plat::FromFsPath(Folder(a))});
    }
    if (out.empty() || sources.empty()) return Usage();

    std::vector<std::uint8_t> module;
    std::wstring error;
    if (!plat::CompileResources(sources, options, module, error)) {
        std::fprintf(stderr, "kp_rescomp: %s\n", plat::WideToUtf8(error).c_str());
        return 1;
    }

    std::ofstream o(out, std::ios::binary | std::ios::trunc);
    if (symbol.empty()) {
        o.write(reinterpret_cast<const char*>(module.data()), static_cast<std::streamsize>(module.size()));
    } else {
        o << "// Made by kp_rescomp from the resource sources; do not edit.\n#include <cstddef>\n\n";
        o << "extern const unsigned char " << symbol << "[];\nextern const std::size_t " << symbol
          << "_size;\n";
        o << "alignas(16) const unsigned char " << symbol << "[] = {";
        for (std::size_t i = 0; i < module.size(); ++i) {
            if (i % 24 == 0) o << "\n";
            o << static_cast<unsigned>(module[i]) << ",";
        }
        o << "\n};\nconst std::size_t " << symbol << "_size = sizeof(" << symbol << ");\n";
    }
    o.close();
    if (!o) {
        std::fprintf(stderr, "kp_rescomp: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
