/*
 * Turns calls that name an application, a section and a value into key paths under the company and
 * application words, and runs them against the current user's registry store. A path over the
 * length limits ends the call before its own store access. Numbers travel as text: the write
 * functions format them and hand them to zvRegWriteString, and the read functions fetch text
 * through ReadText and parse it. The two words are shared under one mutex and have to be set
 * before the first access that uses them. After a store access, pending store messages are passed
 * to the log, but only once zvRegLogStoreMessages has run; until then failed writes wait in a
 * bounded list.
 */
#include "foundation/zvRegistry.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "foundation/zvLog.h"
#include "foundation/zvScanText.h"
#include "platform/format.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace {

constexpr std::size_t kNameChars = 31;  // the name words are 32-character buffers
constexpr std::size_t kMaxAppName = 127;
constexpr std::size_t kMaxKeyPath = 511;
constexpr std::size_t kNumberBuffer = 256;  // characters read for an integer or a float
// In bytes, unlike kNumberBuffer: 256 bytes are 128 UTF-16 units, so a command of 127 units and
// its NUL still counts in zvRegIsAutoStart.
constexpr std::size_t kAutoStartBytes = 256;
constexpr const wchar_t* kRunKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
// Once 64 messages wait, further ones are dropped, so the list stays bounded if the log never
// starts.
constexpr std::size_t kMaxPendingDebug = 64;

// Guards both words below. The getters return copies, so no reference outlives the lock; a path
// built from both takes the lock twice and is not one snapshot of the pair.
std::mutex g_namesMutex;
std::wstring g_company = L"HOLMAR";
std::wstring g_app = L"Quill";

// Messages wait here until the application has started its log
// (zvRegLogStoreMessages).
std::atomic<bool> g_logStarted{false};
std::mutex g_pendingMutex;
std::vector<std::wstring> g_pendingDebug;

bool Empty(const wchar_t* s) {
    return !s || !*s;
}
std::wstring_view View(const wchar_t* s) {
    return s ? std::wstring_view(s) : std::wstring_view();
}

// Only null selects the application's own name; an empty text is passed through as it is.
std::wstring AppOrDefault(const wchar_t* app) {
    return app ? std::wstring(app) : zvRegAppName();
}

// Called after the store access, when its result is already held in a local. Before the log has
// started it takes nothing, so the messages stay queued in the platform layer for
// zvRegLogStoreMessages.
void ForwardStoreMessages() {
    if (!g_logStarted.load() || plat::PendingRegistryMessages() == 0) return;
    for (const auto& m : plat::TakeRegistryMessages()) zvLogWarning(L"%s", m);
}

// The only trace of a failed write for functions that return nothing. It logs at once when the log
// runs and otherwise queues the text.
void ReportWriteError(const std::wstring& text) {
    if (g_logStarted.load()) {
        zvLogDebug(L"%s", text);
        return;
    }
    std::lock_guard<std::mutex> lock(g_pendingMutex);
    if (g_pendingDebug.size() < kMaxPendingDebug) g_pendingDebug.push_back(text);
}

// A key path within the limits of the key path buffers, or nothing.
std::optional<std::wstring> Limited(std::wstring path, const std::wstring& app) {
    // The path is measured in UTF-16 units, not wchar_t, because a character outside the basic
    // plane takes two units there. A path of 511 units passes and one of 512 gives nothing, which
    // callers must test before using the key.
    if (app.size() > kMaxAppName || plat::Utf16Length(path) > kMaxKeyPath) return std::nullopt;
    return path;
}

// The key of the read and write functions: three levels with a section, two
// with an application given by the caller, else the company key alone.
std::optional<std::wstring> ValueKey(const wchar_t* app, const wchar_t* section) {
    const std::wstring name = AppOrDefault(app);
    const std::wstring company = zvRegCompanyName();
    if (!Empty(section)) return Limited(plat::Format(L"SOFTWARE\\%s\\%s\\%s", company, name, section), name);
    if (!Empty(app)) return Limited(plat::Format(L"SOFTWARE\\%s\\%s", company, name), name);
    return Limited(plat::Format(L"SOFTWARE\\%s", company), name);
}

// SOFTWARE\<company>\<app>\<section> as the counting and existence functions
// form it.
std::optional<std::wstring> SectionKey(const wchar_t* app, const wchar_t* section) {
    const std::wstring name = AppOrDefault(app);
    return Limited(plat::Format(L"SOFTWARE\\%s\\%s\\%s", zvRegCompanyName(), name, View(section)), name);
}

// The two zero bytes are the UTF-16 terminator. They count toward the stored size, which ReadText
// compares with the reader's buffer.
std::string TextData(std::wstring_view text) {
    std::string data = plat::WideToUtf16LE(text);
    data.append(2, '\0');
    return data;
}

// Stored REG_SZ data as text: up to its first NUL.
std::wstring DataText(std::string_view data) {
    // Halving drops an odd last byte, so the loop reads whole units only.
    std::size_t units = data.size() / 2;
    for (std::size_t i = 0; i < units; ++i) {
        // Tests aligned pairs, since a zero byte alone is ordinary: "A" followed by U+0100 is 41
        // 00 00 01, whose two middle zeros belong to different units and must not end the text.
        if (data[2 * i] == 0 && data[2 * i + 1] == 0) {
            units = i;
            break;
        }
    }
    return plat::Utf16LEToWide(data.substr(0, units * 2));
}

// The stored text up to its first NUL, when its data fits a buffer of
// `bufferSize` characters.
bool ReadText(const std::wstring& key, const wchar_t* valueName, std::size_t bufferSize, std::wstring* out) {
    std::string data;
    const auto store = plat::UserRegistry();
    const long rc = store->QueryValue(key, View(valueName), nullptr, &data);
    ForwardStoreMessages();
    // The size includes the stored terminator. With a buffer of 256 characters the limit is 512
    // bytes, that is 255 units and the NUL; longer data fails instead of being cut, and *out stays
    // untouched.
    if (rc != plat::ERROR_SUCCESS || data.size() > bufferSize * 2) return false;
    *out = DataText(data);
    return true;
}

// The default, cut to what the caller's buffer holds.
std::wstring Fit(const wchar_t* text, std::size_t bufferSize) {
    return zvscan::FitBuffer(std::wstring(View(text)), bufferSize);
}

// "%d": nothing for a text without a number or a number outside int.
std::optional<int> ParseInt(std::wstring_view s) {
    const auto v = zvscan::Decimal(s);
    // The range is checked before the cast, so 2147483648 is refused rather than wrapped to a
    // negative number.
    if (!v || *v < INT32_MIN || *v > INT32_MAX) return std::nullopt;
    return static_cast<int>(*v);
}

// Either level may be left out, but not both: with an empty subkey and key "Old" the path is
// Software\HOLMAR\Quill\Old. A null app is refused instead of replaced by the default name, so a
// deletion always names its application.
int DeleteBelowApp(const wchar_t* app, const wchar_t* subkey, const wchar_t* key) {
    if (Empty(app)) return 0;
    if (Empty(subkey) && Empty(key)) return 0;  // would take the whole application key
    std::wstring path = plat::Format(L"Software\\%s\\%s", zvRegCompanyName(), app);
    if (!Empty(subkey)) path += plat::Format(L"\\%s", subkey);
    if (!Empty(key)) path += plat::Format(L"\\%s", key);
    const auto limited = Limited(path, app);
    if (!limited) return 0;
    const long rc = plat::UserRegistry()->DeleteTree(*limited);
    ForwardStoreMessages();
    return rc == plat::ERROR_SUCCESS ? 1 : 0;
}

}  // namespace

std::wstring zvRegCompanyName() {
    std::lock_guard<std::mutex> lock(g_namesMutex);
    return g_company;
}

std::wstring zvRegAppName() {
    std::lock_guard<std::mutex> lock(g_namesMutex);
    return g_app;
}

void zvRegSetCompanyName(const wchar_t* name) {
    // Cuts to 31 wchar_t; null gives an empty word, not the initial one.
    std::lock_guard<std::mutex> lock(g_namesMutex);
    g_company = std::wstring(View(name).substr(0, kNameChars));
}

void zvRegSetAppName(const wchar_t* name) {
    std::lock_guard<std::mutex> lock(g_namesMutex);
    g_app = std::wstring(View(name).substr(0, kNameChars));
}

// Builds the deepest path named and creates it with a single call. The subsection is looked at
// only when there is a section. The result is 1 when all three levels were named; a failed
// creation goes to ReportWriteError and does not change it.
int zvRegEnsureKeys(const wchar_t* app, const wchar_t* section, const wchar_t* subsection) {
    if (Empty(app)) return 0;
    std::wstring path = plat::Format(L"SOFTWARE\\%s\\%s", zvRegCompanyName(), app);
    int levels = 1;
    if (!Empty(section)) {
        path += plat::Format(L"\\%s", section);
        ++levels;
        if (!Empty(subsection)) {
            path += plat::Format(L"\\%s", subsection);
            ++levels;
        }
    }
    const auto limited = Limited(path, app);
    if (!limited) return 0;
    const long rc = plat::UserRegistry()->CreateKey(*limited);
    ForwardStoreMessages();
    if (rc != plat::ERROR_SUCCESS) {
        ReportWriteError(plat::Format(L"zvRegEnsureKeys - cannot create %s (error %d)", *limited, rc));
    }
    return levels == 3 ? 1 : 0;
}

int zvRegReadString(const wchar_t* app, const wchar_t* section, const wchar_t* valueName,
                    const wchar_t* defaultText, std::wstring& output, std::size_t bufferSize) {
    // Set before the key is formed, so a path over the limits still leaves the caller with the
    // default.
    output = Fit(defaultText, bufferSize);
    const auto key = ValueKey(app, section);
    if (!key) return 0;
    std::wstring text;
    if (!ReadText(*key, valueName, bufferSize, &text)) {
        output = Fit(defaultText, bufferSize);
        return 0;
    }
    output = std::move(text);
    return 1;
}

// The default is stored only when the value is absent, too long or has no valid key. A stored text
// that does not parse also returns 0 but leaves output as the caller had it, so initialise output
// before the call. zvRegReadFloat keeps the same rule.
int zvRegReadInt(const wchar_t* app, const wchar_t* section, const wchar_t* valueName, int defaultValue,
                 int& output) {
    const auto key = ValueKey(app, section);
    std::wstring text;
    if (!key || !ReadText(*key, valueName, kNumberBuffer, &text)) {
        output = defaultValue;
        return 0;
    }
    const auto v = ParseInt(text);
    if (!v) return 0;
    output = *v;
    return 1;
}

int zvRegReadFloat(const wchar_t* app, const wchar_t* section, const wchar_t* valueName, float defaultValue,
                   float& output) {
    const auto key = ValueKey(app, section);
    std::wstring text;
    if (!key || !ReadText(*key, valueName, kNumberBuffer, &text)) {
        output = defaultValue;
        return 0;
    }
    const auto v = zvscan::Float(text);
    if (!v) return 0;
    output = *v;
    return 1;
}

void zvRegWriteString(const wchar_t* app, const wchar_t* section, const wchar_t* valueName,
                      const wchar_t* text, int binary) {
    const std::wstring name = AppOrDefault(app);
    const auto key = ValueKey(app, section);
    // The value's own key is made with the value; only the company-level value
    // needs the application key made on its own.
    if (Empty(section) && Empty(app)) zvRegEnsureKeys(name.c_str(), section, nullptr);
    if (!key) {
        ReportWriteError(plat::Format(L"zvRegWriteString - key path too long for %s", View(valueName)));
        return;
    }
    // The binary flag changes only the type tag; the bytes are the same UTF-16 text with its NUL,
    // so ReadText, which does not ask for the type, reads both alike.
    const long rc = plat::UserRegistry()->SetValue(
        *key, View(valueName), binary ? plat::REG_BINARY : plat::REG_SZ, TextData(View(text)), true);
    ForwardStoreMessages();
    if (rc != plat::ERROR_SUCCESS) {
        ReportWriteError(
            plat::Format(L"zvRegWriteString - cannot store %s in %s (error %d)", View(valueName), *key, rc));
    }
}

void zvRegWriteInt(const wchar_t* app, const wchar_t* section, const wchar_t* valueName, int value) {
    // The formatted temporary lives until the end of the full expression, so its c_str() stays
    // valid for the whole call.
    zvRegWriteString(app, section, valueName, plat::Format(L"%d", value).c_str(), 0);
}

// "%f" keeps six decimals, so 0.0000001 is stored as "0.000000" and its magnitude is lost.
void zvRegWriteFloat(const wchar_t* app, const wchar_t* section, const wchar_t* valueName, float value) {
    zvRegWriteString(app, section, valueName, plat::Format(L"%f", static_cast<double>(value)).c_str(), 0);
}

// An absent section and one without values both give 0; zvRegKeyExists tells them apart.
int zvRegCountValues(const wchar_t* app, const wchar_t* section) {
    const auto key = SectionKey(app, section);
    if (!key) return 0;
    std::size_t count = 0;
    const long rc = plat::UserRegistry()->CountValues(*key, &count);
    ForwardStoreMessages();
    return rc == plat::ERROR_SUCCESS ? static_cast<int>(count) : 0;
}

int zvRegReadNumberedStrings(const wchar_t* app, const wchar_t* section, std::vector<std::wstring>& output) {
    // Cleared first, so no failing path leaves texts from an earlier call.
    output.clear();
    const auto key = SectionKey(app, section);
    if (!key) return 0;
    std::vector<std::string> data;
    const long rc = plat::UserRegistry()->QueryNumberedValues(*key, &data);
    ForwardStoreMessages();
    if (rc != plat::ERROR_SUCCESS) return 0;
    output.reserve(data.size());
    for (const std::string& d : data) output.push_back(DataText(d));
    return 1;
}

void zvRegWriteNumberedStrings(const wchar_t* app, const wchar_t* section, const std::vector<std::wstring>& texts) {
    const auto key = SectionKey(app, section);
    if (!key) {
        ReportWriteError(plat::Format(L"zvRegWriteNumberedStrings - key path too long for %s", View(section)));
        return;
    }
    std::vector<std::string> data;
    data.reserve(texts.size());
    // All texts are converted before the store is touched, so the replacement is handed over as
    // one call.
    for (const std::wstring& t : texts) data.push_back(TextData(t));
    const long rc = plat::UserRegistry()->ReplaceNumberedValues(*key, plat::REG_SZ, data);
    ForwardStoreMessages();
    if (rc != plat::ERROR_SUCCESS) {
        ReportWriteError(plat::Format(L"zvRegWriteNumberedStrings - cannot store %s (error %d)", *key, rc));
    }
}

void zvRegEnumValueName(const wchar_t* app, const wchar_t* section, int index, std::wstring& output,
                        std::size_t outputSize) {
    output.clear();
    const auto key = SectionKey(app, section);
    if (!key || index < 0) return;
    std::wstring name;
    const long rc = plat::UserRegistry()->EnumValueName(*key, static_cast<std::size_t>(index), &name);
    ForwardStoreMessages();
    // outputSize is unsigned, so it is tested against 0 before 1 is subtracted; otherwise 0 would
    // wrap to a huge limit. A size of 32 takes names of up to 31 units, and a longer one leaves
    // output empty.
    if (rc == plat::ERROR_SUCCESS && outputSize > 0 && plat::Utf16Length(name) <= outputSize - 1) {
        output = std::move(name);
    }
}

int zvRegValueExists(const wchar_t* app, const wchar_t* section, const wchar_t* valueName) {
    const auto key = SectionKey(app, section);
    if (!key) return 0;
    const auto store = plat::UserRegistry();
    int result = 0;
    // The key is tested first, so an empty value name asks about the key itself and never about an
    // unnamed value.
    if (!store->KeyExists(*key)) {
        result = 0;
    } else if (Empty(valueName)) {
        result = 1;
    } else {
        // The null outputs ask for presence alone, so neither type nor length matters: a value too
        // long for zvRegReadString still exists here.
        result = store->QueryValue(*key, valueName, nullptr, nullptr) == plat::ERROR_SUCCESS ? 1 : 0;
    }
    ForwardStoreMessages();
    return result;
}

int zvRegKeyExists(const wchar_t* app, const wchar_t* section) {
    const auto key = SectionKey(app, section);
    if (!key) return 0;
    const bool exists = plat::UserRegistry()->KeyExists(*key);
    ForwardStoreMessages();
    return exists ? 1 : 0;
}

// Without a section the path stops at the application key, even for a null app. ValueKey would
// give the company key there, so a value written with neither app nor section is not the one
// addressed here.
int zvRegDeleteValue(const wchar_t* app, const wchar_t* section, const wchar_t* valueName) {
    const std::wstring name = AppOrDefault(app);
    const std::wstring company = zvRegCompanyName();
    const auto key = Empty(section)
                         ? Limited(plat::Format(L"SOFTWARE\\%s\\%s", company, name), name)
                         : Limited(plat::Format(L"SOFTWARE\\%s\\%s\\%s", company, name, section), name);
    if (!key) return 0;
    const auto store = plat::UserRegistry();
    const long rc = Empty(valueName) ? store->DeleteKey(*key) : store->DeleteValue(*key, valueName);
    ForwardStoreMessages();
    return rc == plat::ERROR_SUCCESS ? 1 : 0;
}

int zvRegDeleteSubtree(const wchar_t* app, const wchar_t* subkey, const wchar_t* key) {
    return DeleteBelowApp(app, subkey, key);
}

int zvRegDeleteTree(const wchar_t* app, const wchar_t* subkey, const wchar_t* key) {
    return DeleteBelowApp(app, subkey, key);
}

int zvRegCreateVolatileKey(const wchar_t* app, const wchar_t* section) {
    const auto key = SectionKey(app, section);
    if (!key) return 0;
    // The second argument asks for a key held in memory only; zvRegEnsureKeys leaves it out.
    const long rc = plat::UserRegistry()->CreateKey(*key, true);
    ForwardStoreMessages();
    return rc == plat::ERROR_SUCCESS ? 1 : 0;
}

int zvRegIsAutoStart(const wchar_t* valueName) {
    std::string data;
    const long rc = plat::UserRegistry()->QueryValue(kRunKey, View(valueName), nullptr, &data);
    ForwardStoreMessages();
    return rc == plat::ERROR_SUCCESS && data.size() <= kAutoStartBytes ? 1 : 0;
}

int zvRegSetAutoStart(const wchar_t* valueName, const wchar_t* command) {
    const long rc =
        plat::UserRegistry()->SetValue(kRunKey, View(valueName), plat::REG_SZ, TextData(View(command)), true);
    ForwardStoreMessages();
    return rc == plat::ERROR_SUCCESS ? 1 : 0;
}

int zvRegRemoveAutoStart(const wchar_t* valueName) {
    const long rc = plat::UserRegistry()->DeleteValue(kRunKey, View(valueName));
    ForwardStoreMessages();
    return rc == plat::ERROR_SUCCESS ? 1 : 0;
}

void zvRegLogStoreMessages() {
    // Raised before the queues are emptied, so a write failing from now on is logged directly
    // instead of joining a list that has already been taken.
    g_logStarted.store(true);
    for (const auto& m : plat::TakeRegistryMessages()) zvLogWarning(L"%s", m);
    std::vector<std::wstring> pending;
    {
        std::lock_guard<std::mutex> lock(g_pendingMutex);
        // Swapped out under the lock and logged after it is released, so the mutex is not held
        // during log calls. A second call finds only what has gathered since.
        pending.swap(g_pendingDebug);
    }
    for (const auto& m : pending) zvLogDebug(L"%s", m);
}
