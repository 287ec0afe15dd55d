// Every value the player keeps in the registry: key, section, name, default and read buffer.
//
// There is no settings object: each owner reads its values when it is made and writes one back when
// it changes, through the zvReg* functions with kAppName ("KivoPlayer") and the section given here,
// so that no name or default is typed twice. Integers are REG_SZ "%d" texts; a value that is
// missing or unreadable gives the default.
#pragma once

#include <string>

#include "foundation/zvLanguageManager.h"
#include "platform/paths.h"

namespace kpset {

inline constexpr const wchar_t* kCompanyName = L"Vantrel";
inline constexpr const wchar_t* kAppName = L"KivoPlayer";

// Sections under HKEY_CURRENT_USER\SOFTWARE\Vantrel\KivoPlayer.
inline constexpr const wchar_t* kSectionSetting = L"Setting";
inline constexpr const wchar_t* kSectionControl = L"Control";
inline constexpr const wchar_t* kSectionPlayList = L"PlayList";
// Deleted with its subkeys when play positions are switched off; nothing writes it.
inline constexpr const wchar_t* kKeyPlayPosition = L"PlayPosition";

struct IntValue {
    const wchar_t* section;
    const wchar_t* name;
    int def;
};

struct StringValue {
    const wchar_t* section;
    const wchar_t* name;
    const wchar_t* def;
    int buffer;  // characters the reader passes; a longer stored text reads as absent
};

// A value that is only written (its reader has no default).
struct WrittenValue {
    const wchar_t* section;
    const wchar_t* name;
};

// --- Section Setting ---
inline constexpr IntValue LogMode{kSectionSetting, L"LogMode", 0};
inline constexpr IntValue LastVersion{kSectionSetting, L"LastVersion", 0};
inline constexpr StringValue AudioDriver{kSectionSetting, L"AudioDriver", L"PulseAudio", 256};
inline constexpr const wchar_t* kAudioDriverPulseAudio = L"PulseAudio";
inline constexpr const wchar_t* kAudioDriverAlsa = L"ALSA";
inline constexpr StringValue AudioDevice{kSectionSetting, L"AudioDevice", L"", 256};
inline constexpr IntValue AspectResizing{kSectionSetting, L"AspectResizing", 0};
inline constexpr IntValue WinPosX{kSectionSetting, L"WinPosX", 300};
inline constexpr IntValue WinPosY{kSectionSetting, L"WinPosY", 200};
inline constexpr IntValue WinWidth{kSectionSetting, L"WinWidth", 950};
inline constexpr IntValue WinHeight{kSectionSetting, L"WinHeight", 650};
inline constexpr IntValue PlayList{kSectionSetting, L"PlayList", 0};
inline constexpr WrittenValue PlayListPosX{kSectionSetting, L"PlayListPosX"};
inline constexpr WrittenValue PlayListPosY{kSectionSetting, L"PlayListPosY"};
inline constexpr WrittenValue PlayListWidth{kSectionSetting, L"PlayListWidth"};
inline constexpr WrittenValue PlayListHeight{kSectionSetting, L"PlayListHeight"};
inline constexpr IntValue SaveLastFolder{kSectionSetting, L"SaveLastFolder", 0};
inline constexpr IntValue SaveLastFile{kSectionSetting, L"SaveLastFile", 0};
inline constexpr IntValue SavePlayPosition{kSectionSetting, L"SavePlayPosition", 0};
inline constexpr StringValue LastFolder{kSectionSetting, L"LastFolder", L"", 512};
// Written to LastFolder while SaveLastFolder is 0 (the root folder of this system).
inline constexpr const wchar_t* kLastFolderWhenNotSaved = L"/";
inline constexpr StringValue LastFile{kSectionSetting, L"LastFile", L"", 512};
inline constexpr IntValue ListAddMethod{kSectionSetting, L"ListAddMethod", 0};  // 0 file, 1 folder, 2 similar
inline constexpr StringValue SubtitleFont{kSectionSetting, L"SubtitleFont", L"Arial", 64};
inline constexpr StringValue SubtitleFontFile{kSectionSetting, L"SubtitleFontFile", L"Arial", 64};
inline constexpr IntValue ThumbMouse{kSectionSetting, L"ThumbMouse", 5};  // 5, 30, 60 or 300 seconds
// The default is made at run time: CaptureFolderDefault().
inline constexpr StringValue CaptureFolder{kSectionSetting, L"CaptureFolder", L"", 1024};
inline constexpr StringValue CapturePrefix{kSectionSetting, L"CapturePrefix", L"KivoPlayer", 512};
// The update server's https base address and the PEM text of the key that signs its installer;
// their defaults are the build's (KivoUpdateServerDefault(), KivoUpdatePublicKeyDefault()).
inline constexpr StringValue UpdateServer{kSectionSetting, L"UpdateServer", L"", 1024};
inline constexpr StringValue UpdatePublicKey{kSectionSetting, L"UpdatePublicKey", L"", 4096};
inline constexpr IntValue ScreenSaverOverride{kSectionSetting, L"ScreenSaverOverride", 0};
// The user's screen-saver and power settings while overridden; -1: nothing saved.
inline constexpr IntValue ScreenSaver{kSectionSetting, L"ScreenSaver", -1};
inline constexpr IntValue ScreenSaveTime{kSectionSetting, L"ScreenSaveTime", -1};
inline constexpr IntValue ScreenSaveSecure{kSectionSetting, L"ScreenSaveSecure", -1};
inline constexpr IntValue PowerSaver{kSectionSetting, L"PowerSaver", -1};
inline constexpr IntValue PowerSaveTime{kSectionSetting, L"PowerSaveTime", -1};

// Documents/KivoPlayer/Capture of the user.
inline std::wstring CaptureFolderDefault() {
    return plat::DocumentsFolder() + L"/KivoPlayer/Capture";
}

// --- Section Control ---
inline constexpr IntValue Volume{kSectionControl, L"Volume", 50};  // 0..128
inline constexpr IntValue Mute{kSectionControl, L"Mute", 0};
inline constexpr IntValue SubtitleSize{kSectionControl, L"SubtitleSize", 30};
inline constexpr IntValue SubtitleVPos{kSectionControl, L"SubtitleVPos", 0};  // 0 bottom, 4 top, 8 centre
inline constexpr IntValue SubtitleHPos{kSectionControl, L"SubtitleHPos", 0};  // 1 left, 2 centre, 3 right
inline constexpr IntValue Normalize{kSectionControl, L"Normalize", 0};
// FFmpeg channel bits; stored without bit 31, which marks a mask chosen by the user in memory.
inline constexpr IntValue ChannelLayout{kSectionControl, L"ChannelLayout", 3};
inline constexpr IntValue HardwareDecoder{kSectionControl, L"HardwareDecoder", 1};
inline constexpr IntValue OpenGLDraw{kSectionControl, L"OpenGLDraw", 0};
inline constexpr IntValue Repeat{kSectionControl, L"Repeat", 0};  // 0 none, 1 file, 2 play list
inline constexpr IntValue ConsoleLeft{kSectionControl, L"ConsoleLeft", 0};
inline constexpr IntValue ConsoleTop{kSectionControl, L"ConsoleTop", 0};
inline constexpr IntValue ConsoleWidth{kSectionControl, L"ConsoleWidth", 300};
inline constexpr IntValue ConsoleHeight{kSectionControl, L"ConsoleHeight", 600};

// --- Section PlayList: one path per item, named by its index "%d"; rewritten whole on save ---
inline constexpr const wchar_t* kPlayListItemName = L"%d";
inline constexpr int kPlayListItemBuffer = 512;

// --- Outside the product key ---
// Directly under HKEY_CURRENT_USER\SOFTWARE\Vantrel: read with a null application and no section.
inline constexpr StringValue IPAddress{nullptr, L"IP-Address", L"0.0.0.0", 16};
// The interface language (REG_DWORD in the application's profile key); kept by zvLanguageManager.
inline constexpr const wchar_t* kProfileKey = kLanguageProfileKey;
inline constexpr const wchar_t* kLanguageId = kLanguageIdValue;
inline constexpr int kLanguageIdDefault = 0;

}  // namespace kpset
