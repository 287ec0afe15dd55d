/*
 * Turns JSON resource descriptions into one binary resource module. CompileResources feeds each
 * source to a Compiler, whose Add checks the JSON strictly and gathers the result in a single
 * document; Finish then settles the version numbers and language and puts a header before the CBOR
 * form of that document. A problem found on the way is thrown through Fail with the path of the
 * offending field, and CompileResources turns it into an error text. The finished bytes are loaded
 * back through ResourceModule before the caller gets them. The name tables and their two lookup
 * functions translate style and key names into Windows values.
 */
#include "platform/resource_compiler.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <utility>

#include "platform/paths.h"
#include "platform/resource.h"
#include "platform/resource_format.h"
#include "platform/text.h"
#include "platform/winstyles.h"

namespace plat {

using nlohmann::json;

namespace {

// Thrown by Fail alone. It derives from std::runtime_error so that the one handler in
// CompileResources, which catches std::exception, takes it together with errors from the
// libraries.
struct CompileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The caller builds the location while descending, for example "app.json.menus[2].items[0].id", so
// the message leads straight to the field. Being noreturn, it can stand as the last statement of a
// function that returns a value.
[[noreturn]] void Fail(const std::string& where, const std::string& what) {
    throw CompileError(where + ": " + what);
}

// Shared row type of the style and key tables. Values are 32 bits wide for the styles; key codes
// are narrowed to 16 bits when looked up.
struct NamedValue {
    const char* name;
    std::uint32_t value;
};

// Makes the text and the value from one token, so the two cannot drift apart. The operand of # is
// not macro-expanded, so the text stays the name even if the constant is itself a macro.
#define KP_STYLE(n) \
    { #n, n }
// Looked up by exact, case-sensitive name. Several names may share a value, since nothing maps a
// value back to a name. A style missing here can still be written as a number in a source; its
// name is refused as unknown.
const NamedValue kStyles[] = {
    KP_STYLE(WS_OVERLAPPED),
    KP_STYLE(WS_POPUP),
    KP_STYLE(WS_CHILD),
    KP_STYLE(WS_MINIMIZE),
    KP_STYLE(WS_VISIBLE),
    KP_STYLE(WS_DISABLED),
    KP_STYLE(WS_CLIPSIBLINGS),
    KP_STYLE(WS_CLIPCHILDREN),
    KP_STYLE(WS_MAXIMIZE),
    KP_STYLE(WS_CAPTION),
    KP_STYLE(WS_BORDER),
    KP_STYLE(WS_DLGFRAME),
    KP_STYLE(WS_VSCROLL),
    KP_STYLE(WS_HSCROLL),
    KP_STYLE(WS_SYSMENU),
    KP_STYLE(WS_THICKFRAME),
    KP_STYLE(WS_GROUP),
    KP_STYLE(WS_TABSTOP),
    KP_STYLE(WS_MINIMIZEBOX),
    KP_STYLE(WS_MAXIMIZEBOX),
    KP_STYLE(WS_EX_DLGMODALFRAME),
    KP_STYLE(WS_EX_TOPMOST),
    KP_STYLE(WS_EX_ACCEPTFILES),
    KP_STYLE(WS_EX_TRANSPARENT),
    KP_STYLE(WS_EX_TOOLWINDOW),
    KP_STYLE(WS_EX_WINDOWEDGE),
    KP_STYLE(WS_EX_CLIENTEDGE),
    KP_STYLE(WS_EX_CONTEXTHELP),
    KP_STYLE(WS_EX_STATICEDGE),
    KP_STYLE(WS_EX_APPWINDOW),
    KP_STYLE(WS_EX_LAYERED),
    KP_STYLE(WS_EX_NOACTIVATE),
    KP_STYLE(DS_ABSALIGN),
    KP_STYLE(DS_SYSMODAL),
    KP_STYLE(DS_3DLOOK),
    KP_STYLE(DS_FIXEDSYS),
    KP_STYLE(DS_NOFAILCREATE),
    KP_STYLE(DS_LOCALEDIT),
    KP_STYLE(DS_SETFONT),
    KP_STYLE(DS_MODALFRAME),
    KP_STYLE(DS_NOIDLEMSG),
    KP_STYLE(DS_SETFOREGROUND),
    KP_STYLE(DS_CONTROL),
    KP_STYLE(DS_CENTER),
    KP_STYLE(DS_CENTERMOUSE),
    KP_STYLE(DS_CONTEXTHELP),
    KP_STYLE(DS_SHELLFONT),
    KP_STYLE(BS_PUSHBUTTON),
    KP_STYLE(BS_DEFPUSHBUTTON),
    KP_STYLE(BS_CHECKBOX),
    KP_STYLE(BS_AUTOCHECKBOX),
    KP_STYLE(BS_RADIOBUTTON),
    KP_STYLE(BS_3STATE),
    KP_STYLE(BS_AUTO3STATE),
    KP_STYLE(BS_GROUPBOX),
    KP_STYLE(BS_USERBUTTON),
    KP_STYLE(BS_AUTORADIOBUTTON),
    KP_STYLE(BS_OWNERDRAW),
    KP_STYLE(BS_LEFTTEXT),
    KP_STYLE(BS_BITMAP),
    KP_STYLE(BS_LEFT),
    KP_STYLE(BS_RIGHT),
    KP_STYLE(BS_CENTER),
    KP_STYLE(BS_TOP),
    KP_STYLE(BS_BOTTOM),
    KP_STYLE(BS_VCENTER),
    KP_STYLE(BS_MULTILINE),
    KP_STYLE(BS_FLAT),
    KP_STYLE(ES_LEFT),
    KP_STYLE(ES_CENTER),
    KP_STYLE(ES_RIGHT),
    KP_STYLE(ES_MULTILINE),
    KP_STYLE(ES_UPPERCASE),
    KP_STYLE(ES_LOWERCASE),
    KP_STYLE(ES_PASSWORD),
    KP_STYLE(ES_AUTOVSCROLL),
    KP_STYLE(ES_AUTOHSCROLL),
    KP_STYLE(ES_NOHIDESEL),
    KP_STYLE(ES_READONLY),
    KP_STYLE(ES_WANTRETURN),
    KP_STYLE(ES_NUMBER),
    KP_STYLE(SS_LEFT),
    KP_STYLE(SS_CENTER),
    KP_STYLE(SS_RIGHT),
    KP_STYLE(SS_ICON),
    KP_STYLE(SS_BLACKRECT),
    KP_STYLE(SS_GRAYRECT),
    KP_STYLE(SS_WHITERECT),
    KP_STYLE(SS_BLACKFRAME),
    KP_STYLE(SS_GRAYFRAME),
    KP_STYLE(SS_WHITEFRAME),
    KP_STYLE(SS_SIMPLE),
    KP_STYLE(SS_LEFTNOWORDWRAP),
    KP_STYLE(SS_OWNERDRAW),
    KP_STYLE(SS_BITMAP),
    KP_STYLE(SS_ETCHEDHORZ),
    KP_STYLE(SS_ETCHEDVERT),
    KP_STYLE(SS_ETCHEDFRAME),
    KP_STYLE(SS_NOPREFIX),
    KP_STYLE(SS_NOTIFY),
    KP_STYLE(SS_CENTERIMAGE),
    KP_STYLE(SS_SUNKEN),
    KP_STYLE(SS_ENDELLIPSIS),
    KP_STYLE(SS_PATHELLIPSIS),
    KP_STYLE(CBS_SIMPLE),
    KP_STYLE(CBS_DROPDOWN),
    KP_STYLE(CBS_DROPDOWNLIST),
    KP_STYLE(CBS_OWNERDRAWFIXED),
    KP_STYLE(CBS_AUTOHSCROLL),
    KP_STYLE(CBS_SORT),
    KP_STYLE(CBS_HASSTRINGS),
    KP_STYLE(LBS_NOTIFY),
    KP_STYLE(LBS_SORT),
    KP_STYLE(LBS_MULTIPLESEL),
    KP_STYLE(LBS_OWNERDRAWFIXED),
    KP_STYLE(LBS_HASSTRINGS),
    KP_STYLE(LBS_NOINTEGRALHEIGHT),
    KP_STYLE(LBS_EXTENDEDSEL),
    KP_STYLE(TBS_HORZ),
    KP_STYLE(TBS_AUTOTICKS),
    KP_STYLE(TBS_VERT),
    KP_STYLE(TBS_TOP),
    KP_STYLE(TBS_LEFT),
    KP_STYLE(TBS_BOTH),
    KP_STYLE(TBS_NOTICKS),
};
#undef KP_STYLE

// Windows virtual-key codes by name. Letters and the digits of the main row have no row here
// because VirtualKeyFromName computes them. Values must fit 16 bits.
const NamedValue kVirtualKeys[] = {
    {"VK_BACK", 0x08},
    {"VK_TAB", 0x09},
    {"VK_CLEAR", 0x0C},
    {"VK_RETURN", 0x0D},
    {"VK_SHIFT", 0x10},
    {"VK_CONTROL", 0x11},
    {"VK_MENU", 0x12},
    {"VK_PAUSE", 0x13},
    {"VK_CAPITAL", 0x14},
    {"VK_ESCAPE", 0x1B},
    {"VK_SPACE", 0x20},
    {"VK_PRIOR", 0x21},
    {"VK_NEXT", 0x22},
    {"VK_END", 0x23},
    {"VK_HOME", 0x24},
    {"VK_LEFT", 0x25},
    {"VK_UP", 0x26},
    {"VK_RIGHT", 0x27},
    {"VK_DOWN", 0x28},
    {"VK_SNAPSHOT", 0x2C},
    {"VK_INSERT", 0x2D},
    {"VK_DELETE", 0x2E},
    {"VK_HELP", 0x2F},
    {"VK_APPS", 0x5D},
    {"VK_NUMPAD0", 0x60},
    {"VK_NUMPAD1", 0x61},
    {"VK_NUMPAD2", 0x62},
    {"VK_NUMPAD3", 0x63},
    {"VK_NUMPAD4", 0x64},
    {"VK_NUMPAD5", 0x65},
    {"VK_NUMPAD6", 0x66},
    {"VK_NUMPAD7", 0x67},
    {"VK_NUMPAD8", 0x68},
    {"VK_NUMPAD9", 0x69},
    {"VK_MULTIPLY", 0x6A},
    {"VK_ADD", 0x6B},
    {"VK_SEPARATOR", 0x6C},
    {"VK_SUBTRACT", 0x6D},
    {"VK_DECIMAL", 0x6E},
    {"VK_DIVIDE", 0x6F},
    {"VK_F1", 0x70},
    {"VK_F2", 0x71},
    {"VK_F3", 0x72},
    {"VK_F4", 0x73},
    {"VK_F5", 0x74},
    {"VK_F6", 0x75},
    {"VK_F7", 0x76},
    {"VK_F8", 0x77},
    {"VK_F9", 0x78},
    {"VK_F10", 0x79},
    {"VK_F11", 0x7A},
    {"VK_F12", 0x7B},
    {"VK_NUMLOCK", 0x90},
    {"VK_SCROLL", 0x91},
    {"VK_BROWSER_BACK", 0xA6},
    {"VK_BROWSER_FORWARD", 0xA7},
    {"VK_VOLUME_MUTE", 0xAD},
    {"VK_VOLUME_DOWN", 0xAE},
    {"VK_VOLUME_UP", 0xAF},
    {"VK_MEDIA_NEXT_TRACK", 0xB0},
    {"VK_MEDIA_PREV_TRACK", 0xB1},
    {"VK_MEDIA_STOP", 0xB2},
    {"VK_MEDIA_PLAY_PAUSE", 0xB3},
    {"VK_OEM_1", 0xBA},
    {"VK_OEM_PLUS", 0xBB},
    {"VK_OEM_COMMA", 0xBC},
    {"VK_OEM_MINUS", 0xBD},
    {"VK_OEM_PERIOD", 0xBE},
    {"VK_OEM_2", 0xBF},
    {"VK_OEM_3", 0xC0},
    {"VK_OEM_4", 0xDB},
    {"VK_OEM_5", 0xDC},
    {"VK_OEM_6", 0xDD},
    {"VK_OEM_7", 0xDE},
};

// A number: a JSON integer, or text in decimal or "0x" hexadecimal (JSON has no hexadecimal).
std::int64_t Number(const json& v, const std::string& where) {
    // is_number_integer holds for signed and unsigned values alike. The parser stores non-negative
    // integers as unsigned, so one above INT64_MAX has to be refused before the signed conversion,
    // which would change its value.
    if (v.is_number_integer()) {
        if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
            Fail(where, "number out of range");
        return v.get<std::int64_t>();
    }
    if (v.is_string()) {
        // Text takes no sign or spaces, so "-5" fails here while the JSON integer -5 passes above.
        // "0x1F" becomes digits "1F" and gives 31; "010" is decimal and gives 10, not octal 8.
        const std::string& s = v.get_ref<const std::string&>();
        // At least one character must follow the prefix. A bare "0x" is thus treated as decimal
        // and refused for its 'x'.
        const bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
        const std::string digits = hex ? s.substr(2) : s;
        const char* allowed = hex ? "0123456789abcdefABCDEF" : "0123456789";
        // With at most 15 digits even the largest hexadecimal value stays below 2^60, so stoll
        // cannot overflow. The character check also ensures that stoll consumes the whole text
        // instead of stopping early.
        if (digits.empty() || digits.size() > 15 || digits.find_first_not_of(allowed) != std::string::npos)
            Fail(where, "'" + s + "' is not a number");
        return std::stoll(digits, nullptr, hex ? 16 : 10);
    }
    // Reached by fractions, booleans, null, lists and tables; 1.0 counts as a fraction and is
    // refused too.
    Fail(where, "number expected");
}

// Both bounds are inclusive. Callers choose them to fit the type they cast to afterwards, so those
// casts lose nothing.
std::int64_t Ranged(const json& v, const std::string& where, std::int64_t lo, std::int64_t hi) {
    const std::int64_t n = Number(v, where);
    if (n < lo || n > hi) Fail(where, "number out of range");
    return n;
}

// Ids are 16-bit, as on Windows. Callers turn the result back into decimal text for keys, so
// "0x10" and "16" name the same resource.
std::uint32_t ResId(const json& v, const std::string& where) {
    return static_cast<std::uint32_t>(Ranged(v, where, 0, 0xFFFF));
}

// Returns a reference into the parsed document, valid while that document lives; Add keeps it
// alive for the whole pass over a source.
const json& Need(const json& obj, const char* name, const std::string& where) {
    auto it = obj.find(name);
    if (it == obj.end()) Fail(where, std::string("'") + name + "' is missing");
    return *it;
}

// The returned reference points into the JSON value, so the value must outlive its use.
const std::string& TextOf(const json& v, const std::string& where) {
    if (!v.is_string()) Fail(where, "text expected");
    const std::string& s = v.get_ref<const std::string&>();
    if (!IsValidUtf8(s)) Fail(where, "text is not valid UTF-8");
    return s;
}

// An absent field gives the default, but a present one must be a real boolean: 1 or "true" is an
// error, not a silent yes.
bool Flag(const json& obj, const char* name, const std::string& where, bool def = false) {
    auto it = obj.find(name);
    if (it == obj.end()) return def;
    if (!it->is_boolean()) Fail(where + "." + name, "true or false expected");
    return it->get<bool>();
}

// Callers run this before reading fields. It guarantees a table, and it turns a misspelled
// optional field into an error where it would otherwise be ignored and its default used.
void OnlyKeys(const json& obj, std::initializer_list<const char*> keys, const std::string& where) {
    if (!obj.is_object()) Fail(where, "table expected");
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        if (std::none_of(keys.begin(), keys.end(), [&](const char* k) { return it.key() == k; }))
            Fail(where, "unknown field '" + it.key() + "'");
    }
}

// Accepts a name, a number, or a list mixing both, combined with OR. Lists may nest because each
// element goes through the same function: ["0x10", 4] gives 0x10 | 0x04 = 0x14, and an empty list
// gives 0.
std::uint32_t Styles(const json& v, const std::string& where) {
    if (v.is_array()) {
        std::uint32_t s = 0;
        for (std::size_t i = 0; i < v.size(); ++i) s |= Styles(v[i], where + "[" + std::to_string(i) + "]");
        return s;
    }
    if (v.is_string()) {
        const std::string& s = v.get_ref<const std::string&>();
        // No style name begins with a digit, so the first character decides between a number in
        // text form and a name.
        if (!s.empty() && (std::isdigit(static_cast<unsigned char>(s[0])) != 0))
            return static_cast<std::uint32_t>(Ranged(v, where, 0, 0xFFFFFFFF));
        if (auto n = StyleFromName(s)) return *n;
        Fail(where, "unknown style '" + s + "'");
    }
    // Only JSON numbers get through here; for other kinds Number reports that a number was
    // expected.
    return static_cast<std::uint32_t>(Ranged(v, where, 0, 0xFFFFFFFF));
}

std::vector<std::uint8_t> ReadFileBytes(const std::wstring& path, const std::string& where) {
    std::ifstream in(ToFsPath(path), std::ios::binary);
    if (!in) Fail(where, "cannot read " + WideToUtf8(path));
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration. Binary mode above matters as well, since newline translation would damage image
    // data.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return bytes;
}

// Builds one module: Add for each source, then Finish once. Sections of several sources merge into
// out_, and duplicates are detected across all of them. After an exception the object holds a
// partial result and must be discarded.
class Compiler {
  public:
    explicit Compiler(const ResourceCompileOptions& o) : options_(o) {}

    void Add(const ResourceSource& src) {
        const std::string name = WideToUtf8(src.name);
        json doc;
        try {
            // A parse error is rethrown through Fail so that the message also names the source;
            // the library knows only the position in the text.
            doc = json::parse(src.text);
        } catch (const json::parse_error& e) {
            Fail(name, e.what());
        }
        // Has to be set before the Images and Cursors calls below, because Png resolves relative
        // file names against the folder of the source being added.
        folder_ = src.folder;
        OnlyKeys(doc,
                 {"language", "strings", "menus", "accelerators", "dialogs", "images", "cursors", "version"},
                 name);
        if (auto it = doc.find("language"); it != doc.end()) {
            const auto lang = static_cast<std::uint16_t>(Ranged(*it, name + ".language", 0, 0xFFFF));
            // Sources may repeat the language as long as the ids agree: "0x0409" in one and 1033
            // in another are equal.
            if (language_ && *language_ != lang) Fail(name, "a second, different language id");
            language_ = lang;
        }
        if (auto it = doc.find("strings"); it != doc.end()) Strings(*it, name + ".strings");
        if (auto it = doc.find("menus"); it != doc.end()) Menus(*it, name + ".menus");
        if (auto it = doc.find("accelerators"); it != doc.end()) Accelerators(*it, name + ".accelerators");
        if (auto it = doc.find("dialogs"); it != doc.end()) Dialogs(*it, name + ".dialogs");
        if (auto it = doc.find("images"); it != doc.end()) Images(*it, name + ".images");
        if (auto it = doc.find("cursors"); it != doc.end()) Cursors(*it, name + ".cursors");
        if (auto it = doc.find("version"); it != doc.end()) Version(*it, name + ".version");
    }

    // Order matters here: version numbers and language must be settled before the payload is
    // encoded, and the header is made from the finished payload.
    std::vector<std::uint8_t> Finish() {
        // A version from the options replaces both numbers of the source, but it does not create a
        // version block where no source has one.
        if (out_.contains("version") && options_.version) {
            json& v = out_["version"];
            v["file"] = *options_.version;
            v["product"] = *options_.version;
        }
        if (out_.contains("version")) {
            // Checked after the replacement above, so either the sources or the options may supply
            // the numbers. Version leaves them optional for this reason.
            for (const char* k : {"file", "product"}) {
                if (!out_["version"].contains(k)) Fail("version", std::string("no ") + k + " version given");
            }
        }
        std::uint16_t lang = language_.value_or(0);
        // The header and the version block must name the same language. The block's id is used
        // when no source gives a top-level language; with neither, the header carries 0, meaning
        // none named.
        if (out_.contains("version")) {
            const auto vl = out_["version"]["language"].get<std::uint16_t>();
            if (language_ && *language_ != vl) Fail("version", "language differs from the module's language");
            lang = vl;
        }
        if (out_.is_null()) out_ = json::object();
        const std::vector<std::uint8_t> payload = json::to_cbor(out_);
        std::vector<std::uint8_t> module = resfmt::MakeHeader(lang, payload);
        module.insert(module.end(), payload.begin(), payload.end());
        return module;
    }

  private:
    // Callers pass ids already normalised to decimal text, so a string keyed "0x10" in one source
    // collides with "16" in another. The kind is part of the entry, so a menu and a dialog may
    // share an id.
    void Unique(const char* kind, const std::string& key, const std::string& where) {
        if (!seen_.insert(std::string(kind) + ":" + key).second)
            Fail(where, std::string(kind) + " " + key + " is defined twice");
    }

    void Strings(const json& s, const std::string& where) {
        if (!s.is_object()) Fail(where, "table of id → text expected");
        for (auto it = s.begin(); it != s.end(); ++it) {
            const std::string w = where + "." + it.key();
            // JSON keys are always text; wrapping the key in a json value lets ResId parse it by
            // the same decimal and hexadecimal rules as other ids.
            const std::uint32_t id = ResId(json(it.key()), w);
            Unique("string", std::to_string(id), w);
            // Indexing creates the section on first use, so a source with an empty table leaves no
            // "strings" section in the payload.
            out_["strings"][std::to_string(id)] = TextOf(it.value(), w);
        }
    }

    // Converts one level of a menu and calls itself for popups, keeping the order of the list
    // because items are addressed by position. Menus starts at depth 0 and depth 8 is still
    // accepted, so nine levels fit.
    json MenuItems(const json& items, const std::string& where, int depth) {
        if (!items.is_array()) Fail(where, "list of items expected");
        if (depth > 8) Fail(where, "menus nested too deeply");
        json out = json::array();
        for (std::size_t i = 0; i < items.size(); ++i) {
            const json& it = items[i];
            const std::string w = where + "[" + std::to_string(i) + "]";
            OnlyKeys(it, {"id", "text", "popup", "items", "separator", "checked", "grayed", "radio"}, w);
            std::uint32_t flags = 0;
            if (Flag(it, "checked", w)) flags |= kMenuChecked;
            if (Flag(it, "grayed", w)) flags |= kMenuGrayed;
            if (Flag(it, "radio", w)) flags |= kMenuRadioCheck;
            json e;
            // The size test demands that "separator" is the sole field, so even "checked": false
            // beside it is refused. With "separator": false the item is handled as a popup or a
            // command instead.
            if (Flag(it, "separator", w)) {
                if (it.size() != 1) Fail(w, "a separator has no other fields");
                e = {{"id", 0}, {"text", ""}, {"flags", kMenuSeparator}};
            } else if (it.contains("popup")) {
                if (it.contains("id") || it.contains("text")) Fail(w, "a popup has 'popup' and 'items' only");
                // A list of name and value pairs like this becomes a JSON object. The id is 0
                // because a popup issues no command; "items" is required but may be an empty list.
                e = {{"id", 0},
                     {"text", TextOf(it["popup"], w + ".popup")},
                     {"flags", flags | kMenuPopup},
                     {"items", MenuItems(Need(it, "items", w), w + ".items", depth + 1)}};
            } else {
                // Without this check, items under an entry that lacks "popup" would be dropped
                // unnoticed.
                if (it.contains("items")) Fail(w, "only a popup has items");
                e = {{"id", ResId(Need(it, "id", w), w + ".id")},
                     {"text", TextOf(Need(it, "text", w), w + ".text")},
                     {"flags", flags}};
            }
            out.push_back(std::move(e));
        }
        return out;
    }

    void Menus(const json& s, const std::string& where) {
        if (!s.is_array()) Fail(where, "list of menus expected");
        for (std::size_t i = 0; i < s.size(); ++i) {
            const std::string w = where + "[" + std::to_string(i) + "]";
            OnlyKeys(s[i], {"id", "items"}, w);
            const std::uint32_t id = ResId(Need(s[i], "id", w), w + ".id");
            Unique("menu", std::to_string(id), w);
            out_["menus"][std::to_string(id)] = MenuItems(Need(s[i], "items", w), w + ".items", 0);
        }
    }

    // Each table becomes a list of three-number entries. An entry names its key either as a
    // virtual key, with optional modifiers, or as a typed character.
    void Accelerators(const json& s, const std::string& where) {
        if (!s.is_array()) Fail(where, "list of accelerator tables expected");
        for (std::size_t i = 0; i < s.size(); ++i) {
            const std::string w = where + "[" + std::to_string(i) + "]";
            OnlyKeys(s[i], {"id", "entries"}, w);
            const std::uint32_t id = ResId(Need(s[i], "id", w), w + ".id");
            Unique("accelerator table", std::to_string(id), w);
            const json& entries = Need(s[i], "entries", w);
            if (!entries.is_array()) Fail(w + ".entries", "list expected");
            json table = json::array();
            for (std::size_t k = 0; k < entries.size(); ++k) {
                const json& e = entries[k];
                const std::string we = w + ".entries[" + std::to_string(k) + "]";
                OnlyKeys(e, {"key", "char", "ctrl", "shift", "alt", "noinvert", "cmd"}, we);
                // Defaults to true, so the flag is set unless the source says "noinvert": false.
                std::uint16_t flags = Flag(e, "noinvert", we, true) ? kAccelNoInvert : 0;
                std::uint16_t key = 0;
                // The two tests are equal when both fields are present or both are absent, and
                // either case is an error.
                if (e.contains("key") == e.contains("char")) Fail(we, "give either 'key' or 'char'");
                if (e.contains("key")) {
                    flags |= kAccelVirtKey;
                    const json& k = e["key"];
                    // Text is always looked up as a key name, so "0x70" is refused here; a code
                    // must be a JSON integer from 1 to 0xFE, the range of virtual-key codes.
                    if (k.is_string()) {
                        auto vk = VirtualKeyFromName(k.get<std::string>());
                        if (!vk) Fail(we + ".key", "unknown key '" + k.get<std::string>() + "'");
                        key = *vk;
                    } else {
                        key = static_cast<std::uint16_t>(Ranged(k, we + ".key", 1, 0xFE));
                    }
                    if (Flag(e, "ctrl", we)) flags |= kAccelControl;
                    if (Flag(e, "shift", we)) flags |= kAccelShift;
                    if (Flag(e, "alt", we)) flags |= kAccelAlt;
                } else {
                    // Character accelerators match the typed character; modifiers do not apply.
                    if (e.contains("ctrl") || e.contains("shift") || e.contains("alt"))
                        Fail(we, "a character accelerator takes no modifiers");
                    const std::wstring c = Utf8ToWide(TextOf(e["char"], we + ".char"));
                    // Where wchar_t has 16 bits, a character beyond U+FFFF arrives as two units
                    // and fails the size test; where it has 32, it is one unit and fails the value
                    // test. Either way the key fits 16 bits.
                    if (c.size() != 1 || static_cast<std::uint32_t>(c[0]) > 0xFFFF)
                        Fail(we + ".char", "one character expected");
                    key = static_cast<std::uint16_t>(c[0]);
                }
                // Stored by position as flags, key, command. For "key": "F" with "ctrl": true the
                // flags are 0x02 | 0x01 | 0x08 = 0x0B and the key is 0x46, giving [11, 70, cmd].
                table.push_back({flags, key, ResId(Need(e, "cmd", we), we + ".cmd")});
            }
            out_["accelerators"][std::to_string(id)] = std::move(table);
        }
    }

    // Required field limited to the signed 16-bit range. Negative values pass, for widths and
    // heights as well as positions.
    int Coord(const json& obj, const char* name, const std::string& where) {
        return static_cast<int>(Ranged(Need(obj, name, where), where + "." + name, -32768, 32767));
    }

    void Dialogs(const json& s, const std::string& where) {
        if (!s.is_array()) Fail(where, "list of dialogs expected");
        for (std::size_t i = 0; i < s.size(); ++i) {
            const json& d = s[i];
            const std::string w = where + "[" + std::to_string(i) + "]";
            OnlyKeys(
                d, {"id", "caption", "x", "y", "width", "height", "font", "style", "exstyle", "controls"}, w);
            const std::uint32_t id = ResId(Need(d, "id", w), w + ".id");
            Unique("dialog", std::to_string(id), w);
            // Position and size are required; a missing caption becomes empty text and missing
            // styles become 0. The source's "width" and "height" are stored as "cx" and "cy".
            json out = {
                {"caption", d.contains("caption") ? TextOf(d["caption"], w + ".caption") : std::string()},
                {"x", Coord(d, "x", w)},
                {"y", Coord(d, "y", w)},
                {"cx", Coord(d, "width", w)},
                {"cy", Coord(d, "height", w)},
                {"style", d.contains("style") ? Styles(d["style"], w + ".style") : 0u},
                {"exstyle", d.contains("exstyle") ? Styles(d["exstyle"], w + ".exstyle") : 0u}};
            // The font is required, since dialog units are converted to pixels by its character
            // size. The nested table is flattened into "face" and "size" of the dialog.
            const json& font = Need(d, "font", w);
            OnlyKeys(font, {"face", "size"}, w + ".font");
            out["face"] = TextOf(Need(font, "face", w + ".font"), w + ".font.face");
            out["size"] = Ranged(Need(font, "size", w + ".font"), w + ".font.size", 1, 72);
            out["controls"] = json::array();
            const json& controls = Need(d, "controls", w);
            if (!controls.is_array()) Fail(w + ".controls", "list expected");
            for (std::size_t k = 0; k < controls.size(); ++k) {
                const json& c = controls[k];
                const std::string wc = w + ".controls[" + std::to_string(k) + "]";
                OnlyKeys(c, {"id", "class", "text", "x", "y", "width", "height", "style", "exstyle"}, wc);
                // Unlike resource ids, a control id may be -1, the default in DialogControl, and
                // may repeat within a dialog because Unique is not applied to it. The order of the
                // list is kept.
                out["controls"].push_back(
                    {{"id", Ranged(Need(c, "id", wc), wc + ".id", -1, 0xFFFF)},
                     {"class", TextOf(Need(c, "class", wc), wc + ".class")},
                     {"text", c.contains("text") ? TextOf(c["text"], wc + ".text") : std::string()},
                     {"x", Coord(c, "x", wc)},
                     {"y", Coord(c, "y", wc)},
                     {"cx", Coord(c, "width", wc)},
                     {"cy", Coord(c, "height", wc)},
                     {"style", c.contains("style") ? Styles(c["style"], wc + ".style") : 0u},
                     {"exstyle", c.contains("exstyle") ? Styles(c["exstyle"], wc + ".exstyle") : 0u}});
            }
            out_["dialogs"][std::to_string(id)] = std::move(out);
        }
    }

    // The test for ".." looks at the whole text, not at path components, so a name such as
    // "a..b.png" is refused too. Used for both image files and stylesheets.
    static std::string InsideFolder(const json& file, const std::string& where) {
        const std::string rel = TextOf(file, where);
        if (rel.empty() || rel[0] == '/' || rel.find("..") != std::string::npos)
            Fail(where, "file must be a path inside the resource folder");
        return rel;
    }

    // PNG bytes of an image source: a PNG file as it is, an SVG file as the PNG the build made of it
    // (with a stylesheet: the rendering of that pair, under styled/<stylesheet>/ in the image folder).
    json Png(const json& file, const std::string& where, const json* stylesheet = nullptr) {
        const std::string rel = InsideFolder(file, where);
        std::wstring path;
        // The size test ensures there are four characters to cut off and at least one before them.
        // The comparison ignores case, so "A.SVG" counts as SVG.
        const bool svg = rel.size() > 4 && EqualsNoCase(Utf8ToWide(rel.substr(rel.size() - 4)), L".svg");
        if (stylesheet && !svg) Fail(where, "a stylesheet applies to an SVG image only");
        if (svg) {
            if (options_.imageFolder.empty()) Fail(where, "SVG image without an image folder");
            std::wstring styled;
            if (stylesheet)
                styled = L"styled/" + Utf8ToWide(InsideFolder(*stylesheet, where + ".stylesheet")) + L"/";
            // The rendered name keeps the SVG extension: "icons/a.svg" with stylesheet "dark.css"
            // is read from <imageFolder>/styled/dark.css/icons/a.svg.png, and without a stylesheet
            // from <imageFolder>/icons/a.svg.png.
            path = options_.imageFolder + L"/" + styled + Utf8ToWide(rel) + L".png";
        } else {
            // PNG files come from the source's own folder, not the image folder. With no folder
            // set, the name is used as a relative path.
            path = (folder_.empty() ? std::wstring() : folder_ + L"/") + Utf8ToWide(rel);
        }
        std::vector<std::uint8_t> bytes = ReadFileBytes(path, where);
        static const std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
        // The size test comes first so that memcmp never reads past a short or empty file. Just
        // the signature is examined; the image itself is not decoded.
        if (bytes.size() < 8 || std::memcmp(bytes.data(), kPngSignature, 8) != 0)
            Fail(where, WideToUtf8(path) + " is not a PNG image");
        // Marked as binary so that CBOR stores it as one byte string; a plain vector of bytes
        // would become a list of numbers.
        return json::binary(std::move(bytes));
    }

    // Images go into a list, not a table keyed by id, because type and id together identify them:
    // the same id may occur under two types.
    void Images(const json& s, const std::string& where) {
        if (!s.is_array()) Fail(where, "list of images expected");
        for (std::size_t i = 0; i < s.size(); ++i) {
            const std::string w = where + "[" + std::to_string(i) + "]";
            OnlyKeys(s[i], {"id", "type", "file", "stylesheet"}, w);
            const std::uint32_t id = ResId(Need(s[i], "id", w), w + ".id");
            // Upper-cased before the duplicate test and before storing, so "png" and "PNG" with
            // the same id are reported as defined twice.
            const std::string type =
                WideToUtf8(ToUpper(Utf8ToWide(TextOf(Need(s[i], "type", w), w + ".type"))));
            if (type.empty()) Fail(w + ".type", "empty type");
            Unique("image", type + " " + std::to_string(id), w);
            out_["images"].push_back(
                {{"type", type},
                 {"id", id},
                 {"data", Png(Need(s[i], "file", w), w + ".file",
                              s[i].contains("stylesheet") ? &s[i]["stylesheet"] : nullptr)}});
        }
    }

    void Cursors(const json& s, const std::string& where) {
        if (!s.is_array()) Fail(where, "list of cursors expected");
        for (std::size_t i = 0; i < s.size(); ++i) {
            const std::string w = where + "[" + std::to_string(i) + "]";
            OnlyKeys(s[i], {"id", "file", "hotspot"}, w);
            const std::uint32_t id = ResId(Need(s[i], "id", w), w + ".id");
            Unique("cursor", std::to_string(id), w);
            // The hotspot gives x, then y, each from 0 to 255. It is not compared with the size of
            // the image.
            const json& hot = Need(s[i], "hotspot", w);
            if (!hot.is_array() || hot.size() != 2) Fail(w + ".hotspot", "[x, y] expected");
            out_["cursors"][std::to_string(id)] = {{"hx", Ranged(hot[0], w + ".hotspot", 0, 255)},
                                                   {"hy", Ranged(hot[1], w + ".hotspot", 0, 255)},
                                                   {"data", Png(Need(s[i], "file", w), w + ".file")}};
        }
    }

    // The fixed key passed to Unique allows one version block over all sources. Its language must
    // not be 0, and Finish compares it with the module's language.
    void Version(const json& v, const std::string& where) {
        OnlyKeys(v, {"language", "file_version", "product_version", "strings"}, where);
        Unique("version", "block", where);
        json out = {{"language", Ranged(Need(v, "language", where), where + ".language", 1, 0xFFFF)},
                    {"strings", json::object()}};
        // Either number may be missing here. Those present are stored under the shorter names
        // "file" and "product", which Finish checks and may overwrite.
        for (const char* k : {"file_version", "product_version"}) {
            if (!v.contains(k)) continue;
            const json& parts = v[k];
            if (!parts.is_array() || parts.size() != 4) Fail(where + "." + k, "four numbers expected");
            json p = json::array();
            // Each part must fit 16 bits to match the four-element arrays of VersionBlock, so [1,
            // 2, 3, 70000] is refused.
            for (const json& n : parts) p.push_back(Ranged(n, where + "." + k, 0, 0xFFFF));
            out[std::strcmp(k, "file_version") == 0 ? "file" : "product"] = p;
        }
        if (v.contains("strings")) {
            const json& st = v["strings"];
            if (!st.is_object()) Fail(where + ".strings", "table expected");
            for (auto it = st.begin(); it != st.end(); ++it)
                out["strings"][it.key()] = TextOf(it.value(), where + ".strings." + it.key());
        }
        out_["version"] = std::move(out);
    }

    // A reference, not a copy: the options must outlive the compiler, which holds in
    // CompileResources.
    const ResourceCompileOptions& options_;
    // Folder of the source now being added; replaced by each Add.
    std::wstring folder_;
    // Empty until a source names a language, which keeps "none given" apart from an explicit 0.
    std::optional<std::uint16_t> language_;
    // Entries of the form "kind:key", such as "menu:16", kept across sources.
    std::set<std::string> seen_;
    // The payload under construction. It starts as an object, so a build without any resources
    // still encodes as an empty map.
    json out_ = json::object();
};

}  // namespace

// Single characters are computed: digits and letters have virtual-key codes equal to their
// upper-case ASCII codes, so "f" and "F" both give 0x46. Other single characters give no result.
// Longer names must match the table exactly, including case.
std::optional<std::uint16_t> VirtualKeyFromName(std::string_view name) {
    if (name.size() == 1) {
        const char c = name[0];
        if (c >= '0' && c <= '9') return static_cast<std::uint16_t>(c);
        if (c >= 'A' && c <= 'Z') return static_cast<std::uint16_t>(c);
        if (c >= 'a' && c <= 'z') return static_cast<std::uint16_t>(c - 'a' + 'A');
        return std::nullopt;
    }
    for (const NamedValue& k : kVirtualKeys) {
        if (name == k.name) return static_cast<std::uint16_t>(k.value);
    }
    return std::nullopt;
}

// The optional is needed because 0 is a genuine style value, as for WS_OVERLAPPED, and must stay
// distinct from an unknown name.
std::optional<std::uint32_t> StyleFromName(std::string_view name) {
    for (const NamedValue& s : kStyles) {
        if (name == s.name) return s.value;
    }
    return std::nullopt;
}

// On success fills module and returns true, leaving error alone; on failure does the reverse.
// Standard exceptions raised along the way, including those of the JSON library, become the error
// text instead of reaching the caller.
bool CompileResources(const std::vector<ResourceSource>& sources, const ResourceCompileOptions& options,
                      std::vector<std::uint8_t>& module, std::wstring& error) {
    try {
        Compiler c(options);
        // The first problem ends the build, so the order of sources decides which error is
        // reported.
        for (const ResourceSource& s : sources) c.Add(s);
        std::vector<std::uint8_t> out = c.Finish();
        // What the build writes must be what the program reads back.
        std::wstring why;
        if (!ResourceModule::Load(out, &why)) Fail("module", WideToUtf8(why));
        // Assigned only after the read-back has succeeded, so a failed build leaves the caller's
        // previous bytes untouched.
        module = std::move(out);
        return true;
    } catch (const std::exception& e) {
        error = Utf8ToWide(e.what());
        return false;
    }
}

}  // namespace plat
