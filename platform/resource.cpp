/*
 * Turns the bytes of a resource module, a fixed header followed by a CBOR document, into a
 * ResourceModule and answers lookups of strings, menus, dialogs, images and the like by number.
 * Load checks header, length and digest before it parses, and ResourceModuleReader then fills the
 * module's maps from the document, with the first bad field refusing the whole module. Two
 * process-wide slots under one mutex hold the current module and the own one. The free Load
 * functions take both slots at once, search the current module first and fall back to the own one.
 */
#include "platform/resource.h"

#include <openssl/evp.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "platform/paths.h"
#include "platform/resource_format.h"
#include "platform/text.h"

namespace plat {

using nlohmann::json;

namespace {

// A module larger than this is not a resource file of ours.
constexpr std::size_t kMaxModuleSize = std::size_t{256} << 20;
// Menus nest a few levels; anything deeper is a damaged or hostile file (and the parser recurses).
constexpr int kMaxNesting = 32;

// Thrown by the field helpers below for content that parsed as CBOR but has the wrong shape.
// ResourceModule::Load catches it and puts its text into the error message, so the wording ends up
// in front of the caller.
struct BadModule : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Builds the document like the library's own DOM parser but stops at a nesting depth.
class DepthLimitedSax : public nlohmann::detail::json_sax_dom_parser<json> {
  public:
    // The false turns off the library's exceptions for parse errors: the parse then returns false
    // and leaves a discarded document, and Load tests for both.
    explicit DepthLimitedSax(json& root) : json_sax_dom_parser(root, false) {}
    // These four methods hide the base class ones instead of overriding them. That works because
    // sax_parse is a template and calls them on the handler's own type, so the handler has to be
    // passed as a DepthLimitedSax. Returning false stops the parse at once.
    bool start_object(std::size_t n) {
        return ++depth_ <= kMaxNesting && json_sax_dom_parser::start_object(n);
    }
    // Lists and tables share one counter. The document is depth 1, "menus" 2, a menu's list 3, its
    // items 4, and each popup adds two (its list and the items in it). An item at menu level 15
    // therefore sits at depth 32 and is the deepest that passes; the list of a popup there would
    // be 33 and is refused.
    bool start_array(std::size_t n) { return ++depth_ <= kMaxNesting && json_sax_dom_parser::start_array(n); }
    bool end_object() {
        --depth_;
        return json_sax_dom_parser::end_object();
    }
    bool end_array() {
        --depth_;
        return json_sax_dom_parser::end_array();
    }

  private:
    // Number of lists and tables open at the moment; every successful start is matched by an end,
    // so siblings do not add up.
    int depth_ = 0;
};

// The reference points into the document, so it holds only while Load's document lives. A missing
// field is an error here; OptionalField is for those that may be absent.
const json& Field(const json& obj, const char* name) {
    if (!obj.is_object()) throw BadModule("object expected");
    auto it = obj.find(name);
    if (it == obj.end()) throw BadModule(std::string("missing field ") + name);
    return *it;
}

// Null means only that the name is absent. A field present with a CBOR null still comes back as a
// pointer and then fails the caller's type check.
const json* OptionalField(const json& obj, const char* name) {
    if (!obj.is_object()) throw BadModule("object expected");
    auto it = obj.find(name);
    return it == obj.end() ? nullptr : &*it;
}

// Converts without silent wrapping: the value must fit T or the module is refused. For uint16_t,
// 65535 passes while 65536 and -1 throw. Floating point numbers are refused even when they are
// whole, such as 3.0.
template <typename T>
T Int(const json& v, const char* what) {
    if (!v.is_number_integer()) throw BadModule(std::string(what) + ": integer expected");
    // Unsigned values are compared as uint64_t, because one above the int64_t maximum would turn
    // negative in the signed comparison below and could pass as a small number.
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
            throw BadModule(std::string(what) + ": out of range");
        return static_cast<T>(u);
    }
    const auto s = v.get<std::int64_t>();
    if (s < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
        s > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
        throw BadModule(std::string(what) + ": out of range");
    return static_cast<T>(s);
}

template <typename T>
T IntField(const json& obj, const char* name) {
    return Int<T>(Field(obj, name), name);
}

std::wstring Text(const json& v, const char* what) {
    if (!v.is_string()) throw BadModule(std::string(what) + ": text expected");
    return Utf8ToWide(v.get_ref<const std::string&>());
}

std::wstring TextField(const json& obj, const char* name) {
    return Text(Field(obj, name), name);
}

// Table keys are text in the document, so ids arrive as decimal digits. Ten digits are enough for
// the largest id, 4294967295, and keep stoull from overflowing; 4294967296 also has ten digits and
// is caught by the range test. Signs and blanks, which stoull would accept, are refused by the
// digit test.
std::uint32_t Id(const std::string& key) {
    if (key.empty() || key.size() > 10 || key.find_first_not_of("0123456789") != std::string::npos)
        throw BadModule("bad resource id " + key);
    const unsigned long long v = std::stoull(key);
    if (v > std::numeric_limits<std::uint32_t>::max()) throw BadModule("bad resource id " + key);
    return static_cast<std::uint32_t>(v);
}

// Accepts only a CBOR byte string, not a list of numbers, and copies it so the module does not
// depend on the document.
std::vector<std::uint8_t> Bytes(const json& v, const char* what) {
    if (!v.is_binary()) throw BadModule(std::string(what) + ": bytes expected");
    const auto& b = v.get_binary();
    return std::vector<std::uint8_t>(b.begin(), b.end());
}

// Array and Object return their argument itself, not a copy. The loops in the reader rely on this:
// they take begin() from the result and end() from the original, which must be the same container.
const json& Array(const json& v, const char* what) {
    if (!v.is_array()) throw BadModule(std::string(what) + ": list expected");
    return v;
}

const json& Object(const json& v, const char* what) {
    if (!v.is_object()) throw BadModule(std::string(what) + ": table expected");
    return v;
}

// Reads n bytes, at most 4, lowest byte first, whatever the byte order of the machine: the bytes
// 34 12 (hex) give 0x1234. The caller makes sure that n bytes are there.
std::uint32_t ReadLE(const std::uint8_t* p, int n) {
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

std::mutex& ModuleMutex() {
    static std::mutex m;
    return m;
}

// Both under ModuleMutex.
ResourceModulePtr& OwnSlot() {
    // Starts as the empty module and is never set to null, so Modules() can hand it out without a
    // test.
    static ResourceModulePtr own = ResourceModule::Empty();
    return own;
}
ResourceModulePtr& CurrentSlot() {
    // Null means that no module has been chosen, and the own module stands in for it.
    static ResourceModulePtr current;
    return current;
}

// The current module and the own one, taken together so a switch in between cannot mix them.
std::pair<ResourceModulePtr, ResourceModulePtr> Modules() {
    // The pointers are copied under the lock and searched after it is released. The copies keep
    // both modules alive even if another thread replaces a slot meanwhile.
    std::lock_guard lock(ModuleMutex());
    ResourceModulePtr own = OwnSlot();
    ResourceModulePtr cur = CurrentSlot() ? CurrentSlot() : own;
    return {cur, own};
}

// `find` returns a pointer into the module it is given, or null. The result shares ownership of
// the whole module while pointing at the one resource, so a menu or image stays valid after its
// module has been switched out. The fallback works per resource: a translation that lacks one
// string still gets it from the own module.
template <typename T, typename Find>
std::shared_ptr<const T> Lookup(Find find) {
    auto [cur, own] = Modules();
    if (const T* r = find(*cur)) return std::shared_ptr<const T>(cur, r);
    if (cur != own) {
        if (const T* r = find(*own)) return std::shared_ptr<const T>(own, r);
    }
    return nullptr;
}

}  // namespace

namespace resfmt {

// `out` must have room for 32 bytes. False means that the digest could not be computed and `out`
// must not be used.
bool Sha256(std::span<const std::uint8_t> data, std::uint8_t out[32]) {
    unsigned int n = 0;
    return EVP_Digest(data.data(), data.size(), out, &n, EVP_sha256(), nullptr) == 1 && n == 32;
}

// Writes the layout that Load reads back: magic at 0, format version at 4, language at 6, payload
// size at 8 and the payload's SHA-256 at 12. Any change of an offset has to be made in Load and
// ReadResourceFileLanguage as well.
std::vector<std::uint8_t> MakeHeader(std::uint16_t language, std::span<const std::uint8_t> payload) {
    std::vector<std::uint8_t> h(kResourceHeaderSize, 0);
    std::memcpy(h.data(), kMagic, 4);
    // Stores the low n bytes of v, lowest first, as the counterpart of ReadLE: 0x0407 in two bytes
    // becomes 07 04.
    auto put = [&](std::size_t at, std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i) h[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    put(4, kResourceFormatVersion, 2);
    put(6, language, 2);
    put(8, static_cast<std::uint32_t>(payload.size()), 4);
    Sha256(payload, h.data() + 12);
    return h;
}

}  // namespace resfmt

// Fills a ResourceModule's members directly from the parsed document. It throws at the first fault
// and may leave the module half filled, so the caller has to drop the module then.
struct ResourceModuleReader {
    static MenuItem ReadMenuItem(const json& j) {
        MenuItem item;
        item.flags = IntField<std::uint32_t>(j, "flags");
        item.id = IntField<std::uint32_t>(j, "id");
        item.text = TextField(j, "text");
        // A popup must have an "items" list, though it may be empty; for other items such a field
        // is ignored. The recursion is bounded by the nesting limit the parser has already
        // enforced.
        if (item.IsPopup()) {
            for (const json& c : Array(Field(j, "items"), "items")) item.items.push_back(ReadMenuItem(c));
        }
        return item;
    }

    static void Read(const json& doc, ResourceModule& m) {
        Object(doc, "module");
        // Unknown sections are refused, so a misspelt name is reported instead of its resources
        // quietly missing. A new section has to be added to this list as well as read below. Each
        // known section may be absent.
        for (auto it = doc.begin(); it != doc.end(); ++it) {
            const std::string& k = it.key();
            if (k != "strings" && k != "menus" && k != "accelerators" && k != "dialogs" && k != "images" &&
                k != "cursors" && k != "version")
                throw BadModule("unknown section " + k);
        }
        if (const json* s = OptionalField(doc, "strings")) {
            // Different keys can mean the same id, as "007" and "7" do; the one read later
            // replaces the earlier.
            for (auto it = Object(*s, "strings").begin(); it != s->end(); ++it)
                m.strings_[Id(it.key())] = Text(it.value(), "string");
        }
        if (const json* s = OptionalField(doc, "menus")) {
            for (auto it = Object(*s, "menus").begin(); it != s->end(); ++it) {
                MenuTemplate t;
                for (const json& c : Array(it.value(), "menu")) t.items.push_back(ReadMenuItem(c));
                m.menus_[Id(it.key())] = std::move(t);
            }
        }
        if (const json* s = OptionalField(doc, "accelerators")) {
            for (auto it = Object(*s, "accelerators").begin(); it != s->end(); ++it) {
                AcceleratorTable t;
                for (const json& e : Array(it.value(), "accelerator table")) {
                    // An entry is a bare list in the fixed order flags, key, command, so its
                    // length is checked before the elements are taken by position.
                    if (!e.is_array() || e.size() != 3)
                        throw BadModule("accelerator: three numbers expected");
                    t.entries.push_back({Int<std::uint16_t>(e[0], "flags"), Int<std::uint16_t>(e[1], "key"),
                                         Int<std::uint16_t>(e[2], "cmd")});
                }
                m.accelerators_[Id(it.key())] = std::move(t);
            }
        }
        if (const json* s = OptionalField(doc, "dialogs")) {
            for (auto it = Object(*s, "dialogs").begin(); it != s->end(); ++it) {
                const json& d = it.value();
                DialogTemplate t;
                t.caption = TextField(d, "caption");
                t.x = IntField<int>(d, "x");
                t.y = IntField<int>(d, "y");
                t.cx = IntField<int>(d, "cx");
                t.cy = IntField<int>(d, "cy");
                t.fontFace = TextField(d, "face");
                t.fontSize = IntField<int>(d, "size");
                t.style = IntField<std::uint32_t>(d, "style");
                t.exStyle = IntField<std::uint32_t>(d, "exstyle");
                for (const json& c : Array(Field(d, "controls"), "controls")) {
                    DialogControl ctl;
                    ctl.id = IntField<std::int32_t>(c, "id");
                    ctl.className = TextField(c, "class");
                    ctl.text = TextField(c, "text");
                    ctl.x = IntField<int>(c, "x");
                    ctl.y = IntField<int>(c, "y");
                    ctl.cx = IntField<int>(c, "cx");
                    ctl.cy = IntField<int>(c, "cy");
                    ctl.style = IntField<std::uint32_t>(c, "style");
                    ctl.exStyle = IntField<std::uint32_t>(c, "exstyle");
                    t.controls.push_back(std::move(ctl));
                }
                m.dialogs_[Id(it.key())] = std::move(t);
            }
        }
        if (const json* s = OptionalField(doc, "images")) {
            for (const json& e : Array(*s, "images")) {
                // The type is stored in upper case and FindImage folds its argument the same way,
                // so "png" and "PNG" name the same image. Images come as a list because their key
                // is the pair of type and id; a repeated pair keeps the last entry.
                std::wstring type = ToUpper(TextField(e, "type"));
                const auto id = IntField<std::uint32_t>(e, "id");
                m.images_[{std::move(type), id}] = ImageResource{Bytes(Field(e, "data"), "image")};
            }
        }
        if (const json* s = OptionalField(doc, "cursors")) {
            for (auto it = Object(*s, "cursors").begin(); it != s->end(); ++it) {
                const json& c = it.value();
                m.cursors_[Id(it.key())] = CursorResource{Bytes(Field(c, "data"), "cursor"),
                                                          IntField<int>(c, "hx"), IntField<int>(c, "hy")};
            }
        }
        if (const json* s = OptionalField(doc, "version")) {
            VersionBlock v;
            const json& fv = Array(Field(*s, "file"), "file version");
            const json& pv = Array(Field(*s, "product"), "product version");
            // Both loops of parts run over fixed indexes 0 to 3, so the lengths must be settled
            // first. Each part must fit 16 bits.
            if (fv.size() != 4 || pv.size() != 4) throw BadModule("version: four parts expected");
            for (int i = 0; i < 4; ++i) {
                v.fileVersion[i] = Int<std::uint16_t>(fv[i], "file version");
                v.productVersion[i] = Int<std::uint16_t>(pv[i], "product version");
            }
            v.language = IntField<std::uint16_t>(*s, "language");
            const json& texts = Object(Field(*s, "strings"), "version strings");
            for (auto it = texts.begin(); it != texts.end(); ++it)
                v.strings[Utf8ToWide(it.key())] = Text(it.value(), "version string");
            m.version_ = std::move(v);
        }
    }
};

// Returns null on failure and writes the reason to `error` if one was given; on success `error` is
// left untouched. The checks go from cheap to costly, and each relies on those before it.
ResourceModulePtr ResourceModule::Load(std::span<const std::uint8_t> bytes, std::wstring* error) {
    auto fail = [&](const std::string& why) -> ResourceModulePtr {
        if (error) *error = Utf8ToWide(why);
        return nullptr;
    };
    // This comes first because the reads below use fixed header offsets, and because the
    // subtraction in the size test would wrap around for a shorter input.
    if (bytes.size() < kResourceHeaderSize) return fail("too short for a resource module");
    if (std::memcmp(bytes.data(), resfmt::kMagic, 4) != 0) return fail("not a resource module");
    if (ReadLE(bytes.data() + 4, 2) != kResourceFormatVersion) return fail("unknown resource format version");
    const std::uint32_t size = ReadLE(bytes.data() + 8, 4);
    if (bytes.size() - kResourceHeaderSize != size)
        return fail("resource module is truncated or has extra bytes");
    const auto payload = bytes.subspan(kResourceHeaderSize);
    // The digest covers the payload only and is compared before parsing, so accidental damage is
    // reported as such and not as a puzzling format error.
    std::uint8_t digest[32];
    if (!resfmt::Sha256(payload, digest) || std::memcmp(digest, bytes.data() + 12, 32) != 0)
        return fail("resource module is damaged (checksum mismatch)");

    json doc;
    DepthLimitedSax sax(doc);
    try {
        // The `true` asks for strict parsing: bytes left over after the document make it fail.
        // Going past the nesting limit also ends here, as a false result without an exception.
        if (!json::sax_parse(payload.begin(), payload.end(), &sax, json::input_format_t::cbor, true) ||
            doc.is_discarded())
            return fail("resource module payload is malformed");
    } catch (const std::exception& e) {
        return fail(std::string("resource module payload is malformed: ") + e.what());
    }
    // Built aside and returned only when complete, so a caller never gets a partly read module.
    auto m = std::shared_ptr<ResourceModule>(new ResourceModule());
    m->language_ = static_cast<std::uint16_t>(ReadLE(bytes.data() + 6, 2));
    try {
        ResourceModuleReader::Read(doc, *m);
    } catch (const std::exception& e) {
        return fail(std::string("resource module content is invalid: ") + e.what());
    }
    return m;
}

// The size is measured before the buffer is allocated, which keeps a huge file from using up
// memory. A length of exactly 256 MiB is still accepted. An empty file reads successfully as zero
// bytes and is then refused by Load as too short.
ResourceModulePtr ResourceModule::LoadFile(const std::wstring& path, std::wstring* error) {
    // Only a plain file: opening a pipe or device of that name would block or never end.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(ToFsPath(path), ec)) {
        if (error) *error = L"no resource file " + path;
        return nullptr;
    }
    std::ifstream in(ToFsPath(path), std::ios::binary);
    if (!in) {
        if (error) *error = L"cannot open " + path;
        return nullptr;
    }
    in.seekg(0, std::ios::end);
    // tellg gives -1 when the seek failed; the test for a negative length catches that before the
    // cast to an unsigned size.
    const std::streamoff len = in.tellg();
    if (len < 0 || static_cast<std::uint64_t>(len) > kMaxModuleSize) {
        if (error) *error = L"not a resource module: " + path;
        return nullptr;
    }
    in.seekg(0);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(len));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), len)) {
        if (error) *error = L"cannot read " + path;
        return nullptr;
    }
    return Load(bytes, error);
}

// Every call returns the same object, so the pointer comparison in Lookup also recognises two
// slots that both hold the empty module.
ResourceModulePtr ResourceModule::Empty() {
    static const ResourceModulePtr empty(new ResourceModule());
    return empty;
}

// Like the other Find methods, returns a pointer into the module's own map, or null for an unknown
// id. It is valid only as long as the module; Lookup ties the two together.
const std::wstring* ResourceModule::FindString(std::uint32_t id) const {
    auto it = strings_.find(id);
    return it == strings_.end() ? nullptr : &it->second;
}

const MenuTemplate* ResourceModule::FindMenu(std::uint32_t id) const {
    auto it = menus_.find(id);
    return it == menus_.end() ? nullptr : &it->second;
}

const AcceleratorTable* ResourceModule::FindAccelerators(std::uint32_t id) const {
    auto it = accelerators_.find(id);
    return it == accelerators_.end() ? nullptr : &it->second;
}

const DialogTemplate* ResourceModule::FindDialog(std::uint32_t id) const {
    auto it = dialogs_.find(id);
    return it == dialogs_.end() ? nullptr : &it->second;
}

const ImageResource* ResourceModule::FindImage(std::wstring_view type, std::uint32_t id) const {
    auto it = images_.find(std::pair<std::wstring, std::uint32_t>(ToUpper(type), id));
    return it == images_.end() ? nullptr : &it->second;
}

const CursorResource* ResourceModule::FindCursor(std::uint32_t id) const {
    auto it = cursors_.find(id);
    return it == cursors_.end() ? nullptr : &it->second;
}

// `imageType` matters only for images, and `id` is ignored for the version block, of which a
// module has at most one.
bool ResourceModule::Contains(ResourceType type, std::uint32_t id, std::wstring_view imageType) const {
    switch (type) {
        case ResourceType::String:
            return FindString(id) != nullptr;
        case ResourceType::Menu:
            return FindMenu(id) != nullptr;
        case ResourceType::Accelerator:
            return FindAccelerators(id) != nullptr;
        case ResourceType::Dialog:
            return FindDialog(id) != nullptr;
        case ResourceType::Image:
            return FindImage(imageType, id) != nullptr;
        case ResourceType::Cursor:
            return FindCursor(id) != nullptr;
        case ResourceType::Version:
            return version_.has_value();
    }
    // Reached only with a value outside the enumeration.
    return false;
}

// Reads just the first 8 header bytes, so many files can be asked for their language without
// loading them. A nonzero result does not mean that Load will accept the file, since size and
// digest are not checked. 0 stands for failure and is also what a file with language 0 gives.
std::uint16_t ReadResourceFileLanguage(const std::wstring& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(ToFsPath(path), ec)) return 0;
    std::ifstream in(ToFsPath(path), std::ios::binary);
    std::uint8_t h[8];
    if (!in.read(reinterpret_cast<char*>(h), sizeof h)) return 0;
    if (std::memcmp(h, resfmt::kMagic, 4) != 0 || ReadLE(h + 4, 2) != kResourceFormatVersion) return 0;
    return static_cast<std::uint16_t>(ReadLE(h + 6, 2));
}

void SetOwnResourceModule(ResourceModulePtr module) {
    std::lock_guard lock(ModuleMutex());
    // Null is replaced by the empty module to keep the rule that this slot is never null.
    OwnSlot() = module ? std::move(module) : ResourceModule::Empty();
}

ResourceModulePtr OwnResourceModule() {
    std::lock_guard lock(ModuleMutex());
    return OwnSlot();
}

// Null is allowed and returns the program to its own module. Resources handed out earlier stay
// valid, as they hold their module.
void SetResourceModule(ResourceModulePtr module) {
    std::lock_guard lock(ModuleMutex());
    CurrentSlot() = std::move(module);
}

ResourceModulePtr CurrentResourceModule() {
    return Modules().first;
}

// Returns a copy of the text. A string that exists but is empty comes back as an empty string,
// distinct from nullopt for an unknown id.
std::optional<std::wstring> LoadString(std::uint32_t id) {
    auto s = Lookup<std::wstring>([id](const ResourceModule& m) { return m.FindString(id); });
    if (!s) return std::nullopt;
    return *s;
}

std::shared_ptr<const MenuTemplate> LoadMenu(std::uint32_t id) {
    return Lookup<MenuTemplate>([id](const ResourceModule& m) { return m.FindMenu(id); });
}

std::shared_ptr<const AcceleratorTable> LoadAccelerators(std::uint32_t id) {
    return Lookup<AcceleratorTable>([id](const ResourceModule& m) { return m.FindAccelerators(id); });
}

std::shared_ptr<const DialogTemplate> LoadDialog(std::uint32_t id) {
    return Lookup<DialogTemplate>([id](const ResourceModule& m) { return m.FindDialog(id); });
}

std::shared_ptr<const ImageResource> LoadImage(std::wstring_view type, std::uint32_t id) {
    return Lookup<ImageResource>([type, id](const ResourceModule& m) { return m.FindImage(type, id); });
}

std::shared_ptr<const CursorResource> LoadCursor(std::uint32_t id) {
    return Lookup<CursorResource>([id](const ResourceModule& m) { return m.FindCursor(id); });
}

// Follows the same two modules as Lookup, so it answers true exactly when the matching Load
// function would find something.
bool FindResource(ResourceType type, std::uint32_t id, std::wstring_view imageType) {
    auto [cur, own] = Modules();
    return cur->Contains(type, id, imageType) || own->Contains(type, id, imageType);
}

namespace {
// Windows' MulDiv rounding: nearest, halves away from zero.
int MulDivRound(int a, int b, int c) {
    // The product is formed in 64 bits, where two ints cannot overflow. Adding half of c with the
    // sign of p turns truncation into rounding: for 7 * 6 / 4 = 10.5, (42 + 2) / 4 gives 11, and
    // for -7 it gives -11. c must be positive.
    const long long p = static_cast<long long>(a) * b;
    const long long q = (p >= 0 ? p + c / 2 : p - c / 2) / c;
    // Results outside int are clamped instead of wrapping: 2147483647 * 8 / 4 gives 2147483647.
    if (q > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (q < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(q);
}
}  // namespace

// A horizontal dialog unit is a quarter of the font's average character width: 50 units at a width
// of 6 are 75 pixels.
int DialogUnitsToPixelsX(int x, int averageCharWidth) {
    return MulDivRound(x, averageCharWidth, 4);
}
// A vertical dialog unit is an eighth of the character height: 14 units at a height of 13 are
// 22.75, rounded to 23 pixels.
int DialogUnitsToPixelsY(int y, int charHeight) {
    return MulDivRound(y, charHeight, 8);
}

}  // namespace plat
