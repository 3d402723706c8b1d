// olm-pack: the test-support writer as a command, for the sample archive and
// the benchmarks.
//
//   olm-pack OUT.olm [option | FILE[=NAME]]...
//     -m N          method of the files that follow (2, 3, 8, 9, 10; default 2)
//     -b M          maximum code width of method-8 members (9 to 13; default 13)
//     -p PASSWORD   garble the files that follow ("" for none)
//     -i TEXT       an information record describing the archive (method 20)
//     -n TEXT       an information record describing what follows (method 21)
//     -d NAME       a directory record: the files that follow go into NAME
//     -u            the end of the current directory
//     -v BYTES      a volume set: volumes of this many bytes of records each,
//                   named as the program names them (OUT.olm, OUT2.olm, ...)
//   A member takes its name from the file (or NAME) and its date from the
//   file's modification time.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <sys/stat.h>

#include "tests/support/archive.h"
#include "tests/support/volume_names.h"
#include "tests/support/volumes.h"

using namespace velt_test;

namespace {

[[noreturn]] void Fail(const std::string& why) {
    std::cerr << "olm-pack: " << why << "\n";
    std::exit(2);
}

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) Fail("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void DosDateTime(const std::string& path, std::uint16_t& date, std::uint16_t& time) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) Fail("cannot stat " + path);
    std::time_t seconds = st.st_mtime;
    struct tm local;
    localtime_r(&seconds, &local);
    if (local.tm_year < 80) local.tm_year = 80;
    date = static_cast<std::uint16_t>(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
    time = static_cast<std::uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) Fail("usage: olm-pack OUT.olm [-m N] [-b M] [-p PW] [-i TEXT] [-n TEXT] [-d DIR] [-u] FILE[=NAME]...");
    ArchiveWriter writer;
    int method = 2;
    int bits = 13;
    std::string password;
    std::size_t volumeBytes = 0;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (++i >= argc) Fail("missing value after " + arg);
            return argv[i];
        };
        if (arg == "-m") {
            method = std::atoi(value().c_str());
        } else if (arg == "-b") {
            bits = std::atoi(value().c_str());
        } else if (arg == "-p") {
            password = value();
        } else if (arg == "-i") {
            writer.Description(20, value());
        } else if (arg == "-n") {
            writer.Description(21, value());
        } else if (arg == "-d") {
            writer.Directory(value());
        } else if (arg == "-u") {
            writer.DirectoryEnd();
        } else if (arg == "-v") {
            volumeBytes = static_cast<std::size_t>(std::atol(value().c_str()));
        } else {
            std::string path = arg;
            std::string name;
            std::size_t eq = arg.find('=');
            if (eq != std::string::npos) {
                path = arg.substr(0, eq);
                name = arg.substr(eq + 1);
            } else {
                std::size_t slash = arg.rfind('/');
                name = slash == std::string::npos ? arg : arg.substr(slash + 1);
            }
            if (name.empty() || name.size() > 12) Fail("a member name needs 1 to 12 characters: " + name);
            Member m;
            m.name = name;
            m.method = method;
            m.lzwBits = bits;
            m.password = password;
            m.content = ReadFile(path);
            DosDateTime(path, m.date, m.time);
            writer.Add(m);
        }
    }
    writer.End();
    std::vector<Bytes> volumes{writer.bytes()};
    if (volumeBytes != 0) {
        VolumeOptions options;
        options.capacities = {volumeBytes};
        volumes = SplitVolumes(writer.bytes(), options);
    }
    const std::vector<std::string> names = VolumeNames(argv[1], static_cast<int>(volumes.size()));
    for (std::size_t v = 0; v < volumes.size(); ++v) {
        const std::string name = volumeBytes != 0 ? names[v] : std::string(argv[1]);
        std::ofstream out(name, std::ios::binary);
        const Bytes& bytes = volumes[v];
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) Fail("cannot write " + name);
        if (volumeBytes != 0) std::cout << name << "\n";
    }
    return 0;
}
