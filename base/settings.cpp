#include "base/settings.h"

RunMode Mode;
u8 JsonLines;
u16 CodePage;
u8 QuietFlag;
u8 SkipExisting;
u8 ContinueFlag;
u8 ToStandardOutput;
u8 ArchiveFromInput;
u8 OverwriteFlag;
u16 NoPrompt;
char* Password;
char* ArchiveName;
const char* SelfName;
char* FirstVolumeName;
u32 BaseNameStart;
u32 ExtensionPos;
const char* VolumeExtension;
char* OutputPath;
u32 OutputPathRoot;
u32 OutputPathRoom;
u32 OutputPathCapacity;

bool MakesFiles() {
    return Mode == RunMode::Extract && ToStandardOutput == 0;
}

void ResetSettings() {
    Mode = RunMode::Extract;
    JsonLines = 0;
    CodePage = 437;
    QuietFlag = 0;
    SkipExisting = 0;
    ContinueFlag = 0;
    ToStandardOutput = 0;
    ArchiveFromInput = 0;
    OverwriteFlag = 0;
    NoPrompt = 0;
    Password = nullptr;
    ArchiveName = nullptr;
    SelfName = nullptr;
    FirstVolumeName = nullptr;
    BaseNameStart = 0;
    ExtensionPos = 0;
    VolumeExtension = nullptr;
    OutputPath = nullptr;
    OutputPathRoot = 0;
    OutputPathRoom = 0;
    OutputPathCapacity = 0;
}
