/*
 * Keeps a tree of named, typed values in memory and mirrors it to one text file in the registry
 * export format, which several running instances can share. Reads take the mutex, reload the file
 * if its bytes changed, then look up by folded name. Writes go through Change, which also holds a
 * lock file, reloads, applies the edit and saves by replacing the whole file. Volatile keys live
 * in a second map that is not saved. A damaged file is set aside where possible and what could be
 * parsed is saved again, while messages about it wait for the log.
 */
#include "platform/registry.h"

#include <fcntl.h>
#include <locale.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wctype.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include "platform/format.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace plat {

namespace {

// Top level of every path that FullPath builds. Refresh puts it back after each load, so it exists
// even for an empty file, and the delete functions refuse it.
constexpr std::wstring_view kRoot = L"HKEY_CURRENT_USER";
constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
// Once this many messages wait, further ones still reach standard error but are not queued, which
// bounds the memory if nobody collects them.
constexpr std::size_t kMaxMessages = 64;

// ---- messages kept for the log -------------------------------------------------------------

std::mutex& MessageMutex() {
    static std::mutex m;
    return m;
}
std::vector<std::wstring>& Messages() {
    static std::vector<std::wstring> v;
    return v;
}
// Length of the message queue, changed only while MessageMutex is held but readable without it, so
// polling for messages costs no lock.
std::atomic<std::size_t> g_pending{0};

void KeepMessage(std::wstring text) {
    // The store is read before the log starts, and the log switch itself may be among what was
    // lost: standard error hears of it at once.
    std::fprintf(stderr, "KivoPlayer: %s\n", WideToUtf8(text).c_str());
    std::lock_guard<std::mutex> lock(MessageMutex());
    auto& v = Messages();
    if (v.size() >= kMaxMessages) return;
    v.push_back(std::move(text));
    g_pending.store(v.size());
}

// ---- case folding --------------------------------------------------------------------------

// Folding must not change when the program later switches its locale, or keys written before
// the switch would no longer be found: fold with a fixed locale.
locale_t FoldLocale() {
    static locale_t loc = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        if (!l) l = newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
        return l;
    }();
    return loc;
}

// Upper-cases one character at a time, so the result has the same length as the input. AddKey and
// CreateKeyLocked rely on that when they cut a path at an offset measured on another spelling of
// it. ASCII letters need no locale; characters from 0x80 up stay as they are if no locale could be
// made.
std::wstring Fold(std::wstring_view text) {
    std::wstring out(text);
    locale_t loc = FoldLocale();
    for (auto& c : out) {
        if (c >= L'a' && c <= L'z') {
            c = static_cast<wchar_t>(c - L'a' + L'A');
        } else if (c >= 0x80 && loc) {
            c = static_cast<wchar_t>(towupper_l(static_cast<wint_t>(c), loc));
        }
    }
    return out;
}

// "SOFTWARE\X\" → "HKEY_CURRENT_USER\SOFTWARE\X". False for an empty level or a line break,
// which the file form cannot hold.
bool FullPath(std::wstring_view key, std::wstring* out) {
    while (!key.empty() && key.front() == L'\\') key.remove_prefix(1);
    while (!key.empty() && key.back() == L'\\') key.remove_suffix(1);
    // Separators at the ends were stripped above, so a double one here can only mean an empty
    // level in the middle, as in "A\\\\B" with two backslashes.
    if (key.find(L"\\\\") != std::wstring_view::npos) return false;
    if (key.find_first_of(L"\r\n") != std::wstring_view::npos) return false;
    out->assign(kRoot);
    if (!key.empty()) {
        out->push_back(L'\\');
        out->append(key);
    }
    return true;
}

// Drops the last level; the top level itself gives an empty string, which ends the loops that
// climb towards the root.
std::wstring ParentOf(const std::wstring& path) {
    const auto pos = path.rfind(L'\\');
    return pos == std::wstring::npos ? std::wstring() : path.substr(0, pos);
}

// ---- file form -----------------------------------------------------------------------------

void AppendQuoted(std::string& out, std::string_view utf8) {
    out.push_back('"');
    for (char c : utf8) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
}

// Body of a REG_SZ that the quoted form carries exactly: UTF-16LE ending in one NUL, no NUL or
// line break inside, no unpaired surrogate.
bool TextForm(std::string_view data, std::wstring* text) {
    // Data that fails any of these tests is written as hex bytes instead, so an odd length or a
    // missing terminator survives a save and reload unchanged.
    if (data.size() < 2 || data.size() % 2 != 0) return false;
    if (data[data.size() - 1] != 0 || data[data.size() - 2] != 0) return false;
    const std::string_view body = data.substr(0, data.size() - 2);
    for (std::size_t i = 0; i < body.size(); i += 2) {
        const unsigned u =
            static_cast<unsigned char>(body[i]) | (static_cast<unsigned char>(body[i + 1]) << 8);
        if (u == 0 || u == '\r' || u == '\n') return false;
    }
    *text = Utf16LEToWide(body);
    // The round trip exposes what the conversion could not represent: an unpaired surrogate does
    // not come back as the same two bytes. Note that the output text is already overwritten when
    // this returns false.
    return WideToUtf16LE(*text) == body;
}

void AppendHex(std::string& out, std::string_view data) {
    static const char digits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (i) out.push_back(',');
        const auto b = static_cast<unsigned char>(data[i]);
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string_view TrimEnd(std::string_view s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}
std::string_view TrimStart(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    return s;
}

// Reads a quoted text at the start of `s` (escapes \" and \\); `s` is left after the closing quote.
bool ReadQuoted(std::string_view& s, std::string* out) {
    // On failure the view is left where it was, since it is advanced only at the closing quote.
    if (s.empty() || s.front() != '"') return false;
    out->clear();
    for (std::size_t i = 1; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '\\') {
            // A backslash may only escape a backslash or a quote, the two characters AppendQuoted
            // escapes; anything else makes the line unreadable rather than being guessed at.
            if (i + 1 >= s.size() || (s[i + 1] != '\\' && s[i + 1] != '"')) return false;
            out->push_back(s[++i]);
        } else if (c == '"') {
            s.remove_prefix(i + 1);
            return true;
        } else {
            out->push_back(c);
        }
    }
    return false;
}

// Reads "xx,xx,…" possibly continued over several lines (a trailing '\').
bool ReadHex(std::string_view first, const std::vector<std::string_view>& lines, std::size_t* next,
             std::string* out) {
    // Alternates between bytes and commas. For "01,02,\" followed by "03", the first line yields
    // two bytes and leaves needByte set, and the second supplies the third byte. An empty list is
    // valid and gives empty data.
    out->clear();
    std::string_view s = TrimEnd(first);
    bool needByte = false;  // after a comma another byte must follow
    for (;;) {
        bool more = false;
        if (!s.empty() && s.back() == '\\') {
            more = true;
            s = TrimEnd(s.substr(0, s.size() - 1));
        }
        for (s = TrimStart(s); !s.empty(); s = TrimStart(s)) {
            if (s.front() == ',') {
                if (needByte || out->empty()) return false;
                needByte = true;
                s.remove_prefix(1);
                continue;
            }
            // Two bytes with no comma between them are refused, also across a line break, because
            // the flag and the output carry over from one line to the next.
            if (!needByte && !out->empty()) return false;
            if (s.size() < 2) return false;
            const int hi = HexDigit(s[0]), lo = HexDigit(s[1]);
            if (hi < 0 || lo < 0) return false;
            out->push_back(static_cast<char>(hi * 16 + lo));
            s.remove_prefix(2);
            needByte = false;
        }
        // A comma at the very end, with no continuation, still waits for its byte and makes the
        // list invalid.
        if (!more) return !needByte;
        if (*next >= lines.size()) return false;
        // Advancing the caller's line counter keeps ParseFile from reading a continuation line
        // again as a value of its own.
        s = TrimEnd(lines[(*next)++]);
    }
}

}  // namespace

// ---- key records ---------------------------------------------------------------------------

RegistryStore::Value* RegistryStore::Key::Find(std::wstring_view name) {
    // The index maps folded names to positions in the value list, so lookup ignores case while the
    // list keeps order and spelling. The pointer returned is good only until the list changes.
    const auto it = index.find(Fold(name));
    return it == index.end() ? nullptr : &values[it->second];
}

void RegistryStore::Key::Put(std::wstring_view name, uint32_t type, std::string_view data) {
    std::wstring folded = Fold(name);
    const auto it = index.find(folded);
    // Overwriting keeps the position and the first spelling of the name: setting "VOLUME" after
    // "Volume" changes the data of "Volume".
    if (it != index.end()) {
        values[it->second].type = type;
        values[it->second].data.assign(data);
        return;
    }
    index.emplace(std::move(folded), values.size());
    values.push_back(Value{std::wstring(name), type, std::string(data)});
}

bool RegistryStore::Key::Remove(std::wstring_view name) {
    const auto it = index.find(Fold(name));
    if (it == index.end()) return false;
    const std::size_t pos = it->second;
    index.erase(it);
    values.erase(values.begin() + static_cast<std::ptrdiff_t>(pos));
    // Every later value has moved down one place, so positions above the removed one are lowered.
    // Removing position 1 of 0, 1, 2 turns the entry for 2 into 1.
    for (auto& entry : index) {
        if (entry.second > pos) --entry.second;
    }
    return true;
}

// Removes the values named by a decimal number below the count and keeps all others in order. The
// list and its index are rebuilt in one pass, instead of shifting positions for each removal.
void RegistryStore::Key::RemoveNumbered(std::size_t count) {
    std::vector<Value> kept;
    kept.reserve(values.size());
    index.clear();
    for (Value& v : values) {
        const std::wstring folded = Fold(v.name);
        std::size_t number = 0;
        // Nineteen digits still fit a 64-bit size_t, so the sum below cannot wrap around. The
        // empty name, which is the key's default value, is never numbered.
        bool numbered = !folded.empty() && folded.size() <= 19;
        for (wchar_t c : folded) {
            if (c < L'0' || c > L'9') {
                numbered = false;
                break;
            }
            number = number * 10 + static_cast<std::size_t>(c - L'0');
        }
        // Only the names "%d" writes: no leading zeros.
        if (numbered && (folded.size() == 1 || folded[0] != L'0') && number < count) continue;
        index.emplace(folded, kept.size());
        kept.push_back(std::move(v));
    }
    values.swap(kept);
}

// ---- store ---------------------------------------------------------------------------------

RegistryStore::RegistryStore(std::wstring file)
    : file_(std::move(file)), fsFile_(ToFsPath(file_)), fsLock_(fsFile_ + ".lock") {}

RegistryStore::~RegistryStore() {
    // Closing the descriptor also gives up any lock still held through it.
    if (lockFd_ >= 0) ::close(lockFd_);
}

// Walks the path level by level and adds what is missing, so a stored key never lacks its parents.
// An existing level keeps its spelling and lends it to the new ones below: with "SOFTWARE" stored,
// adding "software\New" creates "SOFTWARE\New".
void RegistryStore::AddKey(KeyMap& map, const std::wstring& path) {
    // Levels that are missing are added with the spelling of this path, from the top down.
    std::size_t pos = 0;
    std::wstring spelt;
    for (;;) {
        const std::size_t end = path.find(L'\\', pos);
        const std::wstring prefix = path.substr(0, end);
        const std::wstring folded = Fold(prefix);
        auto it = map.find(folded);
        if (it == map.end()) {
            const std::wstring parent = spelt;
            // The parent's stored spelling is as long as the part of the path it stands for, as
            // folding matches character for character, so this offset lands on the start of the
            // last level.
            std::wstring own = parent.empty() ? prefix : parent + L"\\" + prefix.substr(parent.size() + 1);
            it = map.emplace(folded, Key{}).first;
            it->second.path = std::move(own);
        }
        spelt = it->second.path;
        if (end == std::wstring::npos) break;
        pos = end + 1;
    }
}

namespace {

// A registry editor writes its exports as UTF-16LE with a byte-order mark. A line that holds a
// unit that is no character (an unpaired surrogate, a dangling half unit) becomes bytes that are
// never UTF-8, so that line alone is lost.
std::string Utf16ExportToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() / 2);
    for (std::size_t pos = 0; pos < bytes.size();) {
        // Moves in steps of two bytes from the line's start, so a 0A 00 pair that straddles two
        // characters is not mistaken for a line feed.
        std::size_t end = pos;
        while (end + 1 < bytes.size() && !(bytes[end] == '\n' && bytes[end + 1] == '\0')) end += 2;
        end = std::min(end + 2, bytes.size());  // the line with its line feed
        const std::string_view line = bytes.substr(pos, end - pos);
        const std::wstring wide = Utf16LEToWide(line);
        out += WideToUtf16LE(wide) == line ? WideToUtf8(wide) : std::string("\xFF\n");
        pos = end;
    }
    return out;
}

}  // namespace

// Builds a key map from the file's bytes and returns how many entries or lines were lost. It
// touches no member, so Refresh can judge the result before replacing what is in memory.
std::size_t RegistryStore::ParseFile(const std::string& bytes, KeyMap* out) const {
    out->clear();
    std::string_view all(bytes);
    // Declared at this level because the line views below point into it for the rest of the
    // function.
    std::string converted;
    if (all.substr(0, 2) == "\xFF\xFE") {
        converted = Utf16ExportToUtf8(all.substr(2));
        all = converted;
    } else if (all.substr(0, 3) == "\xEF\xBB\xBF") {
        all.remove_prefix(3);
    }

    std::vector<std::string_view> lines;
    for (std::size_t pos = 0; pos <= all.size();) {
        const std::size_t end = all.find('\n', pos);
        // The views exclude the line feed; a carriage return before it is removed later by
        // TrimEnd, so both line endings are read alike.
        lines.push_back(all.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos));
        if (end == std::string_view::npos) break;
        pos = end + 1;
    }

    // Every line that cannot be read is lost alone (and counted); the values of a key whose own
    // line cannot be read are lost with it.
    std::size_t lost = 0;
    bool header = false;
    Key* key = nullptr;
    std::string text;
    std::string data;
    for (std::size_t i = 0; i < lines.size();) {
        const std::string_view line = TrimEnd(lines[i++]);
        if (TrimStart(line).empty()) continue;
        if (!IsValidUtf8(line)) {
            ++lost;
            continue;
        }
        // Only the first line with readable content is tested as the header. If it is something
        // else it counts as lost, yet is still read as an ordinary line.
        if (!header) {
            header = true;
            if (line == kHeader) continue;
            ++lost;  // the rest may still be an export
        }
        if (line.front() == ';') continue;
        if (line.front() == '[') {
            // Forgetting the previous key first means that values after a bad key line are counted
            // as lost instead of landing in the wrong key.
            key = nullptr;
            // A bracket followed by a minus sign asks for deletion in the export format; it is
            // counted as lost and nothing is deleted.
            if (line.size() < 3 || line.back() != ']' || line[1] == '-') {
                ++lost;
                continue;
            }
            const std::wstring path = Utf8ToWide(line.substr(1, line.size() - 2));
            if (path.find(L"\\\\") != std::wstring::npos || path.front() == L'\\' || path.back() == L'\\') {
                ++lost;
                continue;
            }
            AddKey(*out, path);
            // AddKey returns nothing, so the entry is looked up again. A key that appears twice is
            // merged, and for a repeated value name the later line wins through Put.
            key = &out->find(Fold(path))->second;
            continue;
        }
        if (!key) {
            ++lost;
            continue;
        }
        std::string_view s = line;
        std::wstring name;
        bool ok = true;
        // The at sign stands for the value with the empty name, so the name stays empty here, as
        // Serialize expects.
        if (s.substr(0, 1) == "@") {
            s.remove_prefix(1);
        } else if (ReadQuoted(s, &text)) {
            name = Utf8ToWide(text);
        } else {
            ok = false;
        }
        s = TrimStart(s);
        if (ok && (s.empty() || s.front() != '=')) ok = false;
        if (ok) s = TrimStart(s.substr(1));
        if (!ok) {
            ++lost;
            continue;
        }
        // Nothing but blanks may follow the closing quote, otherwise the value is dropped.
        if (!s.empty() && s.front() == '"') {
            if (!ReadQuoted(s, &text) || !TrimEnd(s).empty()) {
                ++lost;
                continue;
            }
            std::string utf16 = WideToUtf16LE(Utf8ToWide(text));
            // The quoted form leaves out the terminating NUL, so its two bytes are put back;
            // TextForm requires them when the value is next saved.
            utf16.append(2, '\0');
            key->Put(name, REG_SZ, utf16);
        } else if (s.substr(0, 6) == "dword:") {
            s.remove_prefix(6);
            uint32_t v = 0;
            // Exactly eight digits are needed, which fill 32 bits without overflow.
            // "dword:0000001a" gives 26, kept as the little-endian bytes 1a 00 00 00.
            bool digits = s.size() == 8;
            for (char c : s) {
                const int d = HexDigit(c);
                if (d < 0) digits = false;
                v = v * 16 + static_cast<uint32_t>(d < 0 ? 0 : d);
            }
            if (!digits) {
                ++lost;
                continue;
            }
            const char le[4] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                                static_cast<char>((v >> 16) & 0xFF), static_cast<char>(v >> 24)};
            key->Put(name, REG_DWORD, std::string_view(le, 4));
        } else if (s.substr(0, 3) == "hex") {
            s.remove_prefix(3);
            uint32_t type = REG_BINARY;
            if (!s.empty() && s.front() == '(') {
                const std::size_t close = s.find(')');
                // The closing bracket at position 2 to 9 means one to eight digits, the most a
                // 32-bit type can hold. "hex(7):" has it at position 2 and gives type 7; a plain
                // "hex:" means REG_BINARY.
                if (close == std::string_view::npos || close < 2 || close > 9) {
                    ++lost;
                    continue;
                }
                type = 0;
                for (char c : s.substr(1, close - 1)) {
                    const int d = HexDigit(c);
                    if (d < 0) ok = false;
                    type = type * 16 + static_cast<uint32_t>(d < 0 ? 0 : d);
                }
                s.remove_prefix(close + 1);
            }
            // The line counter goes along so that ReadHex can take continuation lines; those it
            // took before failing stay consumed.
            if (!ok || s.empty() || s.front() != ':' || !ReadHex(s.substr(1), lines, &i, &data)) {
                ++lost;
                continue;
            }
            key->Put(name, type, data);
        } else {
            ++lost;
        }
    }
    return lost;
}

// Writes the stored keys only, in map order, with values in the order they were added. Equal
// contents therefore give equal bytes, which SaveLocked uses to avoid needless writes.
std::string RegistryStore::Serialize() const {
    std::string out(kHeader);
    out += "\n\n";
    std::wstring text;
    char number[16];
    for (const auto& entry : keys_) {
        const Key& key = entry.second;
        out += '[';
        out += WideToUtf8(key.path);
        out += "]\n";
        for (const Value& v : key.values) {
            if (v.name.empty()) {
                out += '@';
            } else {
                AppendQuoted(out, WideToUtf8(v.name));
            }
            out += '=';
            // The readable forms are used only where ParseFile rebuilds the same bytes. A REG_SZ
            // without its terminator or a REG_DWORD of three bytes falls through to hex, which
            // carries the type number and any data.
            if (v.type == REG_SZ && TextForm(v.data, &text)) {
                AppendQuoted(out, WideToUtf8(text));
            } else if (v.type == REG_DWORD && v.data.size() == 4) {
                const auto* b = reinterpret_cast<const unsigned char*>(v.data.data());
                const uint32_t d = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
                std::snprintf(number, sizeof number, "dword:%08x", d);
                out += number;
            } else {
                if (v.type == REG_BINARY) {
                    out += "hex:";
                } else {
                    std::snprintf(number, sizeof number, "hex(%x):", v.type);
                    out += number;
                }
                AppendHex(out, v.data);
            }
            out += '\n';
        }
        out += '\n';
    }
    return out;
}

// Takes the lock shared by all instances, waiting as long as another holds it. The lock sits on a
// separate file because a save replaces the settings file by renaming: a lock on that file would
// stay with the old one, and an instance opening the new one would not see it.
bool RegistryStore::LockFile() {
    if (lockFd_ < 0) {
        std::error_code ec;
        // A failure here is not examined, because opening the lock file then fails too and reports
        // it.
        std::filesystem::create_directories(std::filesystem::path(fsFile_).parent_path(), ec);
        lockFd_ = ::open(fsLock_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (lockFd_ < 0) return false;
    }
    while (::flock(lockFd_, LOCK_EX) != 0) {
        // A signal can interrupt the wait, in which case it simply starts over.
        if (errno != EINTR) return false;
    }
    return true;
}

void RegistryStore::UnlockFile() {
    if (lockFd_ >= 0) ::flock(lockFd_, LOCK_UN);
}

namespace {

// A settings file is a few kilobytes: anything far larger is not one (and is never read whole).
constexpr std::int64_t kMaxFileBytes = 16 * 1024 * 1024;

// Refresh handles these differently: a missing file is an empty store, an unreadable one leaves
// memory as it is, and one that is too large or not regular is treated as damaged.
enum class FileRead { kMissing, kRead, kNotRegular, kTooLarge, kUnreadable };

// Reads the file without ever blocking (a FIFO, a device) and never more than the limit.
FileRead ReadSettingsFile(const std::string& path, std::string* bytes) {
    bytes->clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    // A path component that is not a folder counts as missing, just like an absent file.
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? FileRead::kMissing : FileRead::kUnreadable;
    struct stat st {};
    FileRead result = FileRead::kRead;
    if (::fstat(fd, &st) != 0) {
        result = FileRead::kUnreadable;
    } else if (!S_ISREG(st.st_mode)) {
        result = FileRead::kNotRegular;
    } else if (st.st_size > kMaxFileBytes) {
        result = FileRead::kTooLarge;
    } else {
        char buf[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0) {
                bytes->append(buf, static_cast<std::size_t>(n));
                // The size was tested before reading, but another process can still append, so the
                // limit is applied to what actually arrives as well.
                if (static_cast<std::int64_t>(bytes->size()) > kMaxFileBytes) {
                    result = FileRead::kTooLarge;  // it grew while it was read
                    break;
                }
            } else if (n == 0 || errno != EINTR) {
                break;
            }
        }
    }
    ::close(fd);
    if (result != FileRead::kRead) bytes->clear();
    return result;
}

}  // namespace

// Brings memory up to date with the file; the caller holds the mutex, and passes true if it also
// holds the file lock. The file is read on each call but parsed only when its bytes differ from
// the last ones. Volatile keys are left alone.
void RegistryStore::Refresh(bool locked) {
    std::string bytes;
    const FileRead read = ReadSettingsFile(fsFile_, &bytes);
    if (read == FileRead::kUnreadable) {
        // Not ours to set aside (no permission, an I/O error): work on with what is in memory.
        if (!loaded_) {
            KeepMessage(Format(L"Registry: the settings file \"%s\" cannot be read; the default settings are used",
                               file_));
            // Reached only before the first successful load; later failures keep the values
            // already loaded.
            keys_.clear();
            AddKey(keys_, std::wstring(kRoot));
            loaded_ = true;
        }
        return;
    }
    const bool exists = read != FileRead::kMissing;
    if (read == FileRead::kRead && loaded_ && bytes == loadedBytes_) return;
    // A missing file is news only if there was content before. If a file that had been loaded
    // disappears, the stored keys are emptied below.
    if (read == FileRead::kMissing && loaded_ && loadedBytes_.empty()) return;

    KeyMap parsed;
    std::size_t lost = 0;
    std::wstring why;
    if (read == FileRead::kRead) {
        lost = ParseFile(bytes, &parsed);
        if (lost) why = Format(L"%u unreadable lines were dropped", static_cast<unsigned>(lost));
    } else if (read == FileRead::kNotRegular) {
        why = L"it is not a regular file";
    } else if (read == FileRead::kTooLarge) {
        why = Format(L"it is larger than %d MiB", static_cast<int>(kMaxFileBytes / (1024 * 1024)));
    }
    // The ordinary outcome: a sound file, or none at all, in which case the parsed map is empty
    // and only the root is added.
    if (!exists || why.empty()) {
        keys_ = std::move(parsed);
        loadedBytes_ = std::move(bytes);
        loaded_ = true;
        AddKey(keys_, std::wstring(kRoot));
        return;
    }
    if (!locked) {
        // Another instance may be replacing the file right now: decide under the lock.
        if (LockFile()) {
            // The second pass reads the file again under the lock and may find it sound by now. It
            // cannot recurse further, since it is told that the lock is held.
            Refresh(true);
            UnlockFile();
            return;
        }
    }
    // What could be read is kept; the damaged file itself is kept aside for the user.
    keys_ = std::move(parsed);
    AddKey(keys_, std::wstring(kRoot));
    loaded_ = true;
    const std::string aside = fsFile_ + ".damaged";
    const std::wstring kept = read == FileRead::kRead ? L"every value that could be read is kept"
                                                      : L"the default settings are used";
    if (locked && ::rename(fsFile_.c_str(), aside.c_str()) == 0) {
        KeepMessage(Format(L"Registry: the settings file \"%s\" is damaged (%s); it was set aside as \"%s\" and "
                           L"%s",
                           file_, why, FromFsPath(aside), kept));
        // The values that were kept go back into a sound file at once, for every instance.
        loadedBytes_.clear();
        if (!SaveLocked()) loadedBytes_.clear();
    } else {
        KeepMessage(Format(L"Registry: the settings file \"%s\" is damaged (%s) and cannot be set aside; %s", file_,
                           why, kept));
        // Remembering the bytes of a damaged file that was read lets the next Refresh stop at the
        // comparison, without parsing it or reporting it again.
        loadedBytes_ = std::move(bytes);
    }
}

// Needs the mutex and the file lock. The text goes to a temporary file beside the target and is
// renamed over it, so readers that take no lock find either the old file or the new one, never
// half of one.
bool RegistryStore::SaveLocked() {
    const std::string bytes = Serialize();
    // Setting a value to what it already was ends here without touching the disk.
    if (loaded_ && bytes == loadedBytes_) return true;
    std::string tmpl = fsFile_ + ".XXXXXX";
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0) return false;
    bool ok = true;
    for (std::size_t done = 0; ok && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            ok = false;
        }
    }
    // Some file systems report a failed write only on closing, so this counts before the old file
    // is replaced.
    if (::close(fd) != 0) ok = false;
    if (ok && ::rename(tmpl.c_str(), fsFile_.c_str()) != 0) ok = false;
    if (!ok) {
        ::unlink(tmpl.c_str());
        return false;
    }
    // Recording what was written keeps the next Refresh from parsing this store's own save.
    loadedBytes_ = bytes;
    return true;
}

// Expects a folded full path. The stored map is searched first and wins if a key is in both. The
// pointer must not be kept across a Refresh, which may replace the stored keys.
RegistryStore::Key* RegistryStore::FindKey(const std::wstring& folded, bool* isVolatile) {
    auto it = keys_.find(folded);
    if (it != keys_.end()) {
        if (isVolatile) *isVolatile = false;
        return &it->second;
    }
    it = volatileKeys_.find(folded);
    if (it != volatileKeys_.end()) {
        if (isVolatile) *isVolatile = true;
        return &it->second;
    }
    return nullptr;
}

bool RegistryStore::HasSubkeys(const std::wstring& folded) {
    // The trailing backslash keeps siblings out: "A\" matches "A\B" but not "AB". The first key at
    // or after the prefix decides, as keys sharing a prefix are sorted together.
    const std::wstring prefix = folded + L"\\";
    for (const KeyMap* map : {&keys_, &volatileKeys_}) {
        const auto it = map->lower_bound(prefix);
        if (it != map->end() && it->first.compare(0, prefix.size(), prefix) == 0) return true;
    }
    return false;
}

// Frame for every modification. Reloading under the lock first brings in what other instances
// saved, so writing the whole file does not undo their changes. The callback sets its flag when
// stored keys changed; a failure code or volatile changes alone cause no save.
template <typename F>
long RegistryStore::Change(F&& change) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!LockFile()) return ERROR_ACCESS_DENIED;
    Refresh(true);
    bool persist = false;
    long rc = change(&persist);
    if (rc == ERROR_SUCCESS && persist && !SaveLocked()) {
        rc = ERROR_WRITE_FAULT;
        loaded_ = false;  // what is in memory is not what is on disk: read it again next time
    }
    UnlockFile();
    return rc;
}

bool RegistryStore::KeyExists(std::wstring_view key) {
    std::wstring full;
    if (!FullPath(key, &full)) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    Refresh(false);
    return FindKey(Fold(full)) != nullptr;
}

// Runs inside Change, after the reload. An existing key counts as success whichever kind was asked
// for, and is not converted.
long RegistryStore::CreateKeyLocked(const std::wstring& full, bool isVolatile, bool* persist) {
    const std::wstring folded = Fold(full);
    if (FindKey(folded)) return ERROR_SUCCESS;
    // The deepest existing level decides where the new levels go.
    std::wstring parent = ParentOf(full);
    while (!parent.empty() && !FindKey(Fold(parent))) parent = ParentOf(parent);
    bool parentVolatile = false;
    const Key* above = parent.empty() ? nullptr : FindKey(Fold(parent), &parentVolatile);
    // A stored key under a volatile one would lose its parent at the next start, so it is refused.
    if (parentVolatile && !isVolatile) return ERROR_CHILD_MUST_BE_VOLATILE;
    if (isVolatile) {
        // New levels are spelt after the existing ones, wherever those live.
        std::wstring level = above ? above->path + full.substr(parent.size()) : full;
        // Adds levels from the deepest upwards until one exists. For "A\B\C" with only "A"
        // present, C is added, then B. The persist flag stays untouched, so nothing is written.
        while (!level.empty() && !FindKey(Fold(level))) {
            volatileKeys_[Fold(level)].path = level;
            level = ParentOf(level);
        }
        return ERROR_SUCCESS;
    }
    AddKey(keys_, full);
    *persist = true;
    return ERROR_SUCCESS;
}

long RegistryStore::CreateKey(std::wstring_view key, bool isVolatile) {
    std::wstring full;
    if (!FullPath(key, &full)) return ERROR_INVALID_PARAMETER;
    return Change([&](bool* persist) { return CreateKeyLocked(full, isVolatile, persist); });
}

// Either output may be null, which allows a test for existence or type alone. The data is copied
// out, so it stays valid after the mutex is released.
long RegistryStore::QueryValue(std::wstring_view key, std::wstring_view name, uint32_t* type,
                               std::string* data) {
    std::wstring full;
    if (!FullPath(key, &full)) return ERROR_FILE_NOT_FOUND;
    std::lock_guard<std::mutex> lock(mutex_);
    Refresh(false);
    Key* k = FindKey(Fold(full));
    if (!k) return ERROR_FILE_NOT_FOUND;
    const Value* v = k->Find(name);
    if (!v) return ERROR_FILE_NOT_FOUND;
    if (type) *type = v->type;
    if (data) *data = v->data;
    return ERROR_SUCCESS;
}

long RegistryStore::SetValue(std::wstring_view key, std::wstring_view name, uint32_t type,
                             std::string_view data, bool createKey) {
    std::wstring full;
    if (!FullPath(key, &full)) return ERROR_FILE_NOT_FOUND;
    // The file form has no way to write a line break inside a name.
    if (name.find_first_of(L"\r\n") != std::wstring_view::npos) return ERROR_INVALID_PARAMETER;
    return Change([&](bool* persist) -> long {
        // Key creation and the value share one Change, so they are saved together. Without
        // createKey a missing key is an error.
        if (createKey) {
            const long rc = CreateKeyLocked(full, false, persist);
            if (rc != ERROR_SUCCESS) return rc;
        }
        bool isVolatile = false;
        Key* k = FindKey(Fold(full), &isVolatile);
        if (!k) return ERROR_FILE_NOT_FOUND;
        k->Put(name, type, data);
        *persist = !isVolatile;
        return ERROR_SUCCESS;
    });
}

long RegistryStore::DeleteValue(std::wstring_view key, std::wstring_view name) {
    std::wstring full;
    if (!FullPath(key, &full)) return ERROR_FILE_NOT_FOUND;
    return Change([&](bool* persist) -> long {
        bool isVolatile = false;
        Key* k = FindKey(Fold(full), &isVolatile);
        if (!k || !k->Remove(name)) return ERROR_FILE_NOT_FOUND;
        *persist = !isVolatile;
        return ERROR_SUCCESS;
    });
}

long RegistryStore::CountValues(std::wstring_view key, std::size_t* count) {
    std::wstring full;
    if (!FullPath(key, &full)) return ERROR_FILE_NOT_FOUND;
    std::lock_guard<std::mutex> lock(mutex_);
    Refresh(false);
    const Key* k = FindKey(Fold(full));
    if (!k) return ERROR_FILE_NOT_FOUND;
    if (count) *count = k->values.size();
    return ERROR_SUCCESS;
}

// Positions follow the stored order. Deleting a value moves the later ones down, so a caller that
// deletes while counting upwards would skip names.
long RegistryStore::EnumValueName(std::wstring_view key, std::size_t index, std::wstring* name) {
    std::wstring full;
    if (!FullPath(key, &full)) return ERROR_FILE_NOT_FOUND;
    std::lock_guard<std::mutex> lock(mutex_);
    Refresh(false);
    const Key* k = FindKey(Fold(full));
    if (!k) return ERROR_FILE_NOT_FOUND;
    if (index >= k->values.size()) return ERROR_NO_MORE_ITEMS;
    if (name) *name = k->values[index].name;
    return ERROR_SUCCESS;
}

long RegistryStore::QueryNumberedValues(std::wstring_view key, std::vector<std::string>* data) {
    std::wstring full;
    if (!FullPath(key, &full)) return ERROR_FILE_NOT_FOUND;
    std::lock_guard<std::mutex> lock(mutex_);
    Refresh(false);
    Key* k = FindKey(Fold(full));
    if (!k) return ERROR_FILE_NOT_FOUND;
    // The count covers all values, not just numbered ones, and sets the result's length. With "0",
    // "1" and "title" the result has three entries, the last one empty; a gap in the numbering
    // also leaves an empty entry.
    const std::size_t n = k->values.size();
    data->assign(n, std::string());
    for (std::size_t i = 0; i < n; ++i) {
        if (const Value* v = k->Find(std::to_wstring(i))) (*data)[i] = v->data;
    }
    return ERROR_SUCCESS;
}

// Swaps a whole numbered list in a single save, so other instances do not see a mixture of old and
// new entries.
long RegistryStore::ReplaceNumberedValues(std::wstring_view key, uint32_t type, const std::vector<std::string>& data) {
    std::wstring full;
    if (!FullPath(key, &full)) return ERROR_FILE_NOT_FOUND;
    return Change([&](bool* persist) -> long {
        bool isVolatile = false;
        Key* k = FindKey(Fold(full), &isVolatile);
        // Clearing a list that does not exist succeeds without creating the key.
        if (!k && data.empty()) return ERROR_SUCCESS;
        if (!k) {
            const long rc = CreateKeyLocked(full, false, persist);
            if (rc != ERROR_SUCCESS) return rc;
            k = FindKey(Fold(full), &isVolatile);
            if (!k) return ERROR_FILE_NOT_FOUND;
        }
        // A list numbered from 0 without gaps is removed entirely, as its highest number is below
        // the count of values. Replacing five entries by two thus leaves no old 2, 3 or 4 behind.
        k->RemoveNumbered(k->values.size());
        for (std::size_t i = 0; i < data.size(); ++i) k->Put(std::to_wstring(i), type, data[i]);
        *persist = *persist || !isVolatile;
        return ERROR_SUCCESS;
    });
}

long RegistryStore::DeleteKey(std::wstring_view key) {
    std::wstring full;
    // FullPath always writes the root in the same spelling, so a plain comparison is enough to
    // protect it.
    if (!FullPath(key, &full) || full == kRoot) return ERROR_ACCESS_DENIED;
    return Change([&](bool* persist) -> long {
        const std::wstring folded = Fold(full);
        bool isVolatile = false;
        if (!FindKey(folded, &isVolatile)) return ERROR_FILE_NOT_FOUND;
        // Subkeys of either kind block the deletion, so no key is left without its parent;
        // DeleteTree is the way to remove them together.
        if (HasSubkeys(folded)) return ERROR_ACCESS_DENIED;
        (isVolatile ? volatileKeys_ : keys_).erase(folded);
        *persist = !isVolatile;
        return ERROR_SUCCESS;
    });
}

long RegistryStore::DeleteTree(std::wstring_view key) {
    std::wstring full;
    if (!FullPath(key, &full) || full == kRoot) return ERROR_ACCESS_DENIED;
    return Change([&](bool* persist) -> long {
        const std::wstring folded = Fold(full);
        if (!FindKey(folded)) return ERROR_FILE_NOT_FOUND;
        const std::wstring prefix = folded + L"\\";
        for (KeyMap* map : {&keys_, &volatileKeys_}) {
            // The key is erased apart from its subkeys because the two need not be neighbours in
            // the map: "A1" sorts between "A" and "A\B".
            if (map->erase(folded) && map == &keys_) *persist = true;
            auto it = map->lower_bound(prefix);
            while (it != map->end() && it->first.compare(0, prefix.size(), prefix) == 0) {
                // Only losses from the stored map call for a save; a purely volatile tree vanishes
                // without writing the file.
                if (map == &keys_) *persist = true;
                it = map->erase(it);
            }
        }
        return ERROR_SUCCESS;
    });
}

// ---- the user's store ----------------------------------------------------------------------

std::shared_ptr<RegistryStore> UserRegistry() {
    static std::mutex m;
    static std::shared_ptr<RegistryStore> store;
    const std::wstring file = ConfigHome() + L"/KivoPlayer/registry.reg";
    std::lock_guard<std::mutex> lock(m);
    // The path is worked out on each call, so a changed configuration folder leads to a new store,
    // while callers holding the old one keep it alive through their pointer.
    if (!store || store->File() != file) store = std::make_shared<RegistryStore>(file);
    return store;
}

// Hands over the queued messages and empties the queue. The count is reset under the same lock, so
// a message added at that moment is either taken now or counted afterwards.
std::vector<std::wstring> TakeRegistryMessages() {
    std::lock_guard<std::mutex> lock(MessageMutex());
    std::vector<std::wstring> out;
    out.swap(Messages());
    g_pending.store(0);
    return out;
}

std::size_t PendingRegistryMessages() {
    return g_pending.load();
}

}  // namespace plat
