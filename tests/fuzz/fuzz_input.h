// Turns a fuzz input into a run of the whole program on the fake host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

// A whole-program input:
//   byte 0, switches and the buffer plan: bit 0 -q, bit 1 -o, bit 2 -k,
//     bit 3 a password, bit 4 the small buffer plan, bit 5 answers "y"
//     (else "n"), bit 6 an output directory, bit 7 the rest is a volume set
//     of files separated by "\xF0VOL";
//   byte 1, the host: bits 0-3 the archive's name, 0 for "f.olm", else one
//     of the shapes of kNameShapes (with "." , ":" and "/"), its volumes
//     named by the naming rules; bit 4 every further volume "fN.olm" up to
//     65,535 is there, holding a continuation record and a skipped record;
//     bit 5 the same with the continuation record only; bit 6 every
//     archive and volume file is a pipe, which cannot seek; bit 7 the
//     archive is "-", standard input (a pipe);
//   byte 2, modes: bit 0 -l, bit 1 -t, bit 2 -j, bits 3-4 the code page
//     (none, "-e", "-e850", "-e866"), bit 5 -n, bit 6 -c, bit 7 -p;
//   the rest, the archive. "\xF0VR" and a byte k anywhere stand for a volume
//   record named k whose limit is the end of the file it is in; "\xF0PT"
//   and the bytes up to a NUL for a member pattern (a few at most). Under
//   -l alone, "\xF0HOLE" and a byte k stand for 2^32 - 65536 + 4096 k zero
//   bytes (the first of them in each file; a sparse file past 4 GiB).
//   "\xF0CP" and a byte k: the code page is kAllPages[k & 15] (every page,
//   "-e" alone and one unknown), whatever byte 2 says. "\xF0PAD", a
//   16-bit count (low byte first) and a byte: that many of the byte (at
//   most 128 KiB in all). "\xF0SX" and a byte f in the first file: the
//   program is a self-extracting copy whose archive starts there (the
//   first file is the program itself, no archive name is given): quiet
//   and overwrite defaults from bits 0 and 1 of f; bit 2, the host cannot
//   tell the program's path, and the file is the block's default name.
//   With "-" (byte 1 bit 7), bit 5 of byte 0 also says there is a terminal.
// The endless sets of byte 1 end at volume 32 unless VELT_FUZZ_ALL_VOLUMES
// is set, as the regression replay does.
int RunProgram(const std::uint8_t* data, std::size_t size);

// Runs `member` as the data of a single member of `method`, with the
// switches of `control` as in byte 0 above.
int RunMember(std::uint8_t control, int method, const std::uint8_t* member, std::size_t size);

// Archive name shapes, index 1 to 15 of byte 1.
extern const char* const kNameShapes[16];

}  // namespace fuzz
