#include "base/settings.h"

u8 QuietFlag;
u8 OverwriteFlag;
u16 NoPrompt;
char* Password;
char* ArchiveName;
const char* SelfName;
u32 BaseNameStart;
u32 ExtensionPos;
const char* VolumeExtension;
char* OutputPath;
u32 OutputPathRoot;
u32 OutputPathRoom;

void ResetSettings() {
    QuietFlag = 0;
    OverwriteFlag = 0;
    NoPrompt = 0;
    Password = nullptr;
    ArchiveName = nullptr;
    SelfName = nullptr;
    BaseNameStart = 0;
    ExtensionPos = 0;
    VolumeExtension = nullptr;
    OutputPath = nullptr;
    OutputPathRoot = 0;
    OutputPathRoom = 0;
}
