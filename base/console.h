// Owns the program's texts and the console: WriteMessage and AskYesNo are
// the only console output and input.
#pragma once

#include "base/types.h"

// The program's texts, byte for byte.
namespace Text {
inline constexpr char Banner[] =
    "\r\nVELT - to decompress a standard OLM Format Archive, Ver 7.1, October, 1990\r\n";
inline constexpr char Usage[] =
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
inline constexpr char UnknownCodePage[] = "\r\nUnknown code page: ";
inline constexpr char NoMemory[] = "\r\nNot enough memory\r\n";
inline constexpr char CannotOpenArchive[] = "\r\nUnable to open compressed file\r\n";
inline constexpr char ExtractingFile[] = "\r\n      Extracting file: ";
inline constexpr char CrcFailed[] = "\r\n     Error - This file failed CRC check.\r\n";
inline constexpr char CutShort[] = "\r\n     Error - This file is cut short.\r\n";
inline constexpr char FullProgram[] = "\r\nYou should use the full OLM program to read this file\r\n";
inline constexpr char CannotRead[] = "\r\nUnable to read compressed file\r\n";
inline constexpr char Problem[] = "\r\nThere is a problem with the compressed file\r\n";
inline constexpr char NotFirstVolume[] = "\r\nThis is not the first file in the set.\r\n";
inline constexpr char ArchiveDescription[] = "\r\nExtracting ";
inline constexpr char ItemDescription[] = "\r\n   Extracting ";
inline constexpr char AlreadyExists[] = "\r\nFile already exists: ";
inline constexpr char AskOverwrite[] = "\r\nDo you want to overwrite it (Y or N) ? ";
inline constexpr char RespondYN[] = "              Please respond Y or N  ? ";
inline constexpr char CannotCreate[] = "\r\nUnable to create file: ";
inline constexpr char SkippingExisting[] = "\r\nSkipping existing file: ";
inline constexpr char CannotWrite[] = "\r\nUnable to write to data file.\r\n";
inline constexpr char ChangeTo[] = "\r\nPlease change to ";
inline constexpr char AskContinue[] = "\r\n  Are you ready to continue (Y or N) ? ";
inline constexpr char WrongDisk[] = "\r\nThis does not seem to be the right disk. ";
inline constexpr char DecompressionErrors[] = "\r\nDecompression errors: invalid, damaged or encrypted file.";
inline constexpr char TooManyBits[] = "\r\nFile is compressed using more bits than I can handle.";
inline constexpr char InvalidFile[] = "\r\n   Invalid, damaged or encrypted file.";
inline constexpr char NoMemberMatches[] = "\r\nNo member matches: ";
inline constexpr char LineEnd[] = "\r\n";
inline constexpr char SalvageNeedsSeek[] = "\r\nSalvage needs a file that can be read again\r\n";
inline constexpr char PasswordPrompt[] = "Password: ";
}  // namespace Text

// Writes the text unless quiet mode is on and no failure has happened yet,
// or the output is JSON Lines. Written or not, the text is noted as the
// run's last message (a piece that starts with "\r\n" starts a new one);
// the banner, the usage text and the hint are never noted.
void WriteMessage(const char* text);

// The last message the run issued, without its CR and LF bytes; empty when
// there was none.
const char* LastMessageText();

// Notes a message that is not written: the first piece starts it, later
// pieces go on with it.
void NoteMessage(const char* text);
void NoteMessagePiece(const char* text);

// Nothing written yet, or the last byte written was "\n".
bool ConsoleAtLineStart();

// A line of listing or test output: not a message, so quiet mode does not
// hide it.
void WriteLine(const char* bytes, u32 count);

// While standard output carries a listing or test report, a write that
// fails or falls short ends the run with ExitCode 1: "velt: cannot write
// the report: REASON" on standard error (nothing when the reader of a pipe
// went away), and nothing more is written to the console. True from then on.
bool ConsoleReportLost();

// Reads answers until one begins with y or n (either case). Quiet mode
// answers no without reading; a failed read sets ExitCode and answers no.
bool AskYesNo();

// A diagnostic line on standard error, "velt: " and the pieces and a line
// end, written in one write under every mode (-q and -j too): CauseBegin,
// then the pieces, then CauseEnd. A line too long for the room is cut, its
// line end kept.
void CauseBegin();
void CausePiece(const char* text);
void CauseNumber(u64 value);
void CauseEnd();

// Both note that the member's decoder reported damaged data.
void ShowDecoderMessage(const char* text);

// Writes the text, then with a non-zero flag marks the run as failed and
// asks for the hint line at exit.
void ReportDecoderError(const char* text, unsigned flag);

void ResetConsole();
