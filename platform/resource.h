// Resource modules: the program's string table, menus, accelerators, dialog templates, images,
// cursors and version block, looked up by numeric id (and, for images, a type name).
//
// The program's own module is compiled into the executable by the build; a language pack
// (KPLan<ABC>.kpl beside the executable) is a module of the same format loaded from a file. The
// current module is the one resources are looked up in first; whatever it lacks comes from the
// program's own module, for every kind of resource.
//
// A module file is a 44-byte header followed by the payload (CBOR):
//   0  "KPRS"          magic
//   4  u16 LE          format version (1)
//   6  u16 LE          language id of the texts (0: none named)
//   8  u32 LE          payload size in bytes
//   12 32 bytes        SHA-256 of the payload
// Anything that does not match exactly (short, long, wrong digest, malformed payload, a field of the
// wrong kind) is refused as a whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

inline constexpr std::size_t kResourceHeaderSize = 44;
inline constexpr std::uint16_t kResourceFormatVersion = 1;

// Menu item flags (Windows values, kept so translated templates keep their meaning).
inline constexpr std::uint32_t kMenuGrayed = 0x0001;
inline constexpr std::uint32_t kMenuChecked = 0x0008;
inline constexpr std::uint32_t kMenuPopup = 0x0010;
inline constexpr std::uint32_t kMenuSeparator = 0x0800;
inline constexpr std::uint32_t kMenuRadioCheck = 0x0200;

struct MenuItem {
    std::uint32_t id = 0;  // command id; 0 for popups and separators
    std::wstring text;
    std::uint32_t flags = 0;
    std::vector<MenuItem> items;  // the popup's entries, by position

    bool IsPopup() const { return (flags & kMenuPopup) != 0; }
    bool IsSeparator() const { return (flags & kMenuSeparator) != 0; }
};

struct MenuTemplate {
    std::vector<MenuItem> items;  // top level, by position
};

// Accelerator flags (Windows values).
inline constexpr std::uint16_t kAccelVirtKey = 0x01;
inline constexpr std::uint16_t kAccelNoInvert = 0x02;
inline constexpr std::uint16_t kAccelShift = 0x04;
inline constexpr std::uint16_t kAccelControl = 0x08;
inline constexpr std::uint16_t kAccelAlt = 0x10;

struct Accelerator {
    std::uint16_t flags = 0;
    std::uint16_t key = 0;  // a Windows virtual-key code with kAccelVirtKey, else a character
    std::uint16_t cmd = 0;
};

struct AcceleratorTable {
    std::vector<Accelerator> entries;
};

struct DialogControl {
    std::int32_t id = -1;
    std::wstring className;  // "BUTTON", "EDIT", "STATIC", ... or a custom class name
    std::wstring text;
    int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
    std::uint32_t style = 0;
    std::uint32_t exStyle = 0;
};

struct DialogTemplate {
    std::wstring caption;
    int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
    std::wstring fontFace;
    int fontSize = 0;  // points
    std::uint32_t style = 0;
    std::uint32_t exStyle = 0;
    std::vector<DialogControl> controls;
};

struct ImageResource {
    std::vector<std::uint8_t> bytes;  // PNG file bytes
};

struct CursorResource {
    std::vector<std::uint8_t> bytes;  // PNG file bytes
    int hotX = 0, hotY = 0;
};

struct VersionBlock {
    std::uint16_t fileVersion[4] = {};
    std::uint16_t productVersion[4] = {};
    std::uint16_t language = 0;
    std::map<std::wstring, std::wstring> strings;  // CompanyName, ProductName, ...
};

enum class ResourceType { String, Menu, Accelerator, Dialog, Image, Cursor, Version };

class ResourceModule {
  public:
    // Parses a module image (header + payload). Null, with the reason in *error, when the bytes are
    // not a complete, intact module.
    static std::shared_ptr<const ResourceModule> Load(std::span<const std::uint8_t> bytes,
                                                      std::wstring* error = nullptr);
    static std::shared_ptr<const ResourceModule> LoadFile(const std::wstring& path,
                                                          std::wstring* error = nullptr);
    // A module that holds nothing (the own module before the build's one is installed).
    static std::shared_ptr<const ResourceModule> Empty();

    std::uint16_t Language() const { return language_; }

    const std::wstring* FindString(std::uint32_t id) const;
    const MenuTemplate* FindMenu(std::uint32_t id) const;
    const AcceleratorTable* FindAccelerators(std::uint32_t id) const;
    const DialogTemplate* FindDialog(std::uint32_t id) const;
    const ImageResource* FindImage(std::wstring_view type, std::uint32_t id) const;
    const CursorResource* FindCursor(std::uint32_t id) const;
    const VersionBlock* FindVersion() const { return version_ ? &*version_ : nullptr; }

    // Whether the module itself holds the resource (no fallback). `imageType` only for images.
    bool Contains(ResourceType type, std::uint32_t id, std::wstring_view imageType = L"") const;

  private:
    friend struct ResourceModuleReader;

    std::uint16_t language_ = 0;
    std::map<std::uint32_t, std::wstring> strings_;
    std::map<std::uint32_t, MenuTemplate> menus_;
    std::map<std::uint32_t, AcceleratorTable> accelerators_;
    std::map<std::uint32_t, DialogTemplate> dialogs_;
    std::map<std::pair<std::wstring, std::uint32_t>, ImageResource, std::less<>> images_;
    std::map<std::uint32_t, CursorResource> cursors_;
    std::optional<VersionBlock> version_;
};

using ResourceModulePtr = std::shared_ptr<const ResourceModule>;

// Reads the language id from a module file's header without loading the rest; 0 when the file is
// not a module (or names no language).
std::uint16_t ReadResourceFileLanguage(const std::wstring& path);

// The program's own module (installed once at start-up from the build's data) and the current one.
void SetOwnResourceModule(ResourceModulePtr module);
ResourceModulePtr OwnResourceModule();
// Null makes the program's own module current again.
void SetResourceModule(ResourceModulePtr module);
ResourceModulePtr CurrentResourceModule();

// Lookups in the current module, falling back to the program's own module. Each result keeps its
// module alive, so switching modules never invalidates a resource in use.
std::optional<std::wstring> LoadString(std::uint32_t id);
std::shared_ptr<const MenuTemplate> LoadMenu(std::uint32_t id);
std::shared_ptr<const AcceleratorTable> LoadAccelerators(std::uint32_t id);
std::shared_ptr<const DialogTemplate> LoadDialog(std::uint32_t id);
std::shared_ptr<const ImageResource> LoadImage(std::wstring_view type, std::uint32_t id);
std::shared_ptr<const CursorResource> LoadCursor(std::uint32_t id);
// Whether the resource exists in the current module or the own module.
bool FindResource(ResourceType type, std::uint32_t id, std::wstring_view imageType = L"");

// Dialog units to pixels from the dialog font's average character width and height (as Windows'
// MapDialogRect: x × width / 4, y × height / 8, rounded to nearest).
int DialogUnitsToPixelsX(int x, int averageCharWidth);
int DialogUnitsToPixelsY(int y, int charHeight);

}  // namespace plat
