// The program's console texts, spelled out independently of the program's
// own table so that a changed byte in either shows.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace velt_test::texts {

inline const std::string kBanner =
    "\r\nVELT - to decompress a standard OLM Format Archive, Ver 7.1, October, 1990\r\n";
inline const std::string kUsage =
    "\r\nUsage:  VELT <archive name> [-o] [-q] [-g<password>] [<path>]\r\nWhere:\r\n"
    "      <archive name> is the name of the compressed archive file\r\n"
    "      <path> is the location to put the extracted files\r\n"
    "      -o = Overwrite existing files when extracting\r\n"
    "      -q = Quiet, do not display messages\r\n"
    "      -g<password> = use password on Garbled archive\r\n"
    "      -k = Change volumes without asking for the next disk\r\n"
    "      -l = List the contents, writing no file\r\n"
    "      -t = Test every member, writing no file\r\n"
    "      -j = JSON Lines output for -l or -t\r\n"
    "      -e<codepage> = DOS code page of names: 437 (default), 737, 775, 850, 852, 855, 857, 860, 861, 862,"
    " 863, 865, 866, 869; -e alone: as stored\r\n"
    "      -n = Never overwrite: skip existing files and go on\r\n"
    "      -c = Continue past CRC errors and damaged records (salvage)\r\n"
    "      -p = Extract to standard output; messages go to standard error\r\n"
    "      <pattern>... after <path> = only members whose path matches (* and ?)\r\n"
    "      - as <archive name> = read the archive from standard input\r\n"
    "      --help = Show this text\r\n"
    "      --version = Show the version\r\n";
// The widths follow ListLine: 10 for each size, 2 for the method, 10 for the date, 8 for the time
// and 4 for the CRC, with one space between columns.
inline const std::string kListHeading = "      Size     Packed Me Date       Time     CRC  Name\n";
inline const std::string kNoMemory = "\r\nNot enough memory\r\n";
inline const std::string kCannotOpen = "\r\nUnable to open compressed file\r\n";
inline const std::string kExtracting = "\r\n      Extracting file: ";
inline const std::string kCrc = "\r\n     Error - This file failed CRC check.\r\n";
inline const std::string kCutShort = "\r\n     Error - This file is cut short.\r\n";
inline const std::string kHint = "\r\nYou should use the full OLM program to read this file\r\n";
inline const std::string kCannotRead = "\r\nUnable to read compressed file\r\n";
inline const std::string kProblem = "\r\nThere is a problem with the compressed file\r\n";
inline const std::string kNotFirst = "\r\nThis is not the first file in the set.\r\n";
inline const std::string kDescription = "\r\nExtracting ";
inline const std::string kItemDescription = "\r\n   Extracting ";
inline const std::string kExists = "\r\nFile already exists: ";
inline const std::string kOverwrite = "\r\nDo you want to overwrite it (Y or N) ? ";
inline const std::string kRespond = "              Please respond Y or N  ? ";
inline const std::string kCannotCreate = "\r\nUnable to create file: ";
inline const std::string kSkipping = "\r\nSkipping existing file: ";
inline const std::string kCannotWrite = "\r\nUnable to write to data file.\r\n";
inline const std::string kChangeTo = "\r\nPlease change to ";
inline const std::string kContinue = "\r\n  Are you ready to continue (Y or N) ? ";
inline const std::string kWrongDisk = "\r\nThis does not seem to be the right disk. ";
inline const std::string kDecompressionErrors = "\r\nDecompression errors: invalid, damaged or encrypted file.";
inline const std::string kTooManyBits = "\r\nFile is compressed using more bits than I can handle.";
inline const std::string kInvalid = "\r\n   Invalid, damaged or encrypted file.";
inline const std::string kNoMatch = "\r\nNo member matches: ";
inline const std::string kSalvageNeedsSeek = "\r\nSalvage needs a file that can be read again\r\n";

// A member's line and the summary of -l.
inline std::string ListLine(unsigned size, unsigned long long packed, unsigned method, std::uint16_t date,
                            std::uint16_t time, std::uint16_t crc, const std::string& path) {
    // Only the numeric columns go through this buffer, and they stay well below 200 characters
    // even at their types' largest values. The path has no such bound, so it is appended
    // afterwards and is not cut.
    char line[200];
    // Unpacks DOS date and time fields: 0x1541 gives 1990-10-01 and 0x6B2F gives 13:25:30, the
    // seconds being stored halved. Values out of range are printed as they stand, such as month 0
    // or 13.
    std::snprintf(line, sizeof line, "%10u %10llu %2u %04u-%02u-%02u %02u:%02u:%02u %04X ", size, packed, method,
                  1980u + (date >> 9), (date >> 5) & 15u, date & 31u, time >> 11u, (time >> 5) & 63u,
                  (time & 31u) * 2, crc);
    return line + path + "\n";
}

inline std::string ListSummary(unsigned long long size, unsigned long long packed, unsigned files, unsigned dirs) {
    char line[200];
    // Only a count of exactly 1 takes the singular, so zero prints as "0 files, 0 directories".
    std::snprintf(line, sizeof line, "%10llu %10llu %u file%s, %u director%s\n", size, packed, files,
                  files == 1 ? "" : "s", dirs, dirs == 1 ? "y" : "ies");
    return line;
}

}  // namespace velt_test::texts
