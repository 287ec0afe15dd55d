// The per-user registry store: the HKEY_CURRENT_USER keys the program uses, kept in one text file
// in the form of a registry export.
//
// Key paths are given below HKEY_CURRENT_USER with '\' between the levels ("SOFTWARE\Vantrel").
// Key paths and value names compare without regard to case; a key keeps the spelling it was
// created with. Every value keeps its type and its data bytes as the Windows call stores them.
//
// Every change re-reads the file under an advisory lock, applies itself and replaces the file
// atomically (temporary file + rename), so two running instances never lose each other's values.
// A damaged file (lines that cannot be read, or no regular file at all, or one larger than any
// settings file) is renamed aside with a ".damaged" suffix; every value that could be read is kept
// and written back into a sound file. The store never logs: it keeps its messages for
// TakeRegistryMessages(), because it is read before the log has started, and says them on
// standard error at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace plat {

// Value types, numbered as Windows numbers them.
inline constexpr uint32_t REG_NONE = 0;
inline constexpr uint32_t REG_SZ = 1;
inline constexpr uint32_t REG_EXPAND_SZ = 2;
inline constexpr uint32_t REG_BINARY = 3;
inline constexpr uint32_t REG_DWORD = 4;
inline constexpr uint32_t REG_MULTI_SZ = 7;
inline constexpr uint32_t REG_QWORD = 11;

// Results, numbered as the Windows registry calls number them.
inline constexpr long ERROR_SUCCESS = 0;
inline constexpr long ERROR_FILE_NOT_FOUND = 2;
inline constexpr long ERROR_ACCESS_DENIED = 5;
inline constexpr long ERROR_WRITE_FAULT = 29;
inline constexpr long ERROR_INVALID_PARAMETER = 87;
inline constexpr long ERROR_MORE_DATA = 234;
inline constexpr long ERROR_NO_MORE_ITEMS = 259;
inline constexpr long ERROR_CHILD_MUST_BE_VOLATILE = 1021;

class RegistryStore {
  public:
    // `file` is the store file; its lock file is `file` + ".lock" beside it.
    explicit RegistryStore(std::wstring file);
    ~RegistryStore();
    RegistryStore(const RegistryStore&) = delete;
    RegistryStore& operator=(const RegistryStore&) = delete;

    const std::wstring& File() const { return file_; }

    bool KeyExists(std::wstring_view key);
    // Creates the key and every missing level above it. A volatile key (and every level this call
    // creates) lives in this object's memory only and is never written to the file; a lasting key
    // cannot be created below a volatile one.
    long CreateKey(std::wstring_view key, bool isVolatile = false);
    // Type and data of a value; ERROR_FILE_NOT_FOUND for a missing key or value.
    long QueryValue(std::wstring_view key, std::wstring_view name, uint32_t* type, std::string* data);
    // Stores a value in an existing key (ERROR_FILE_NOT_FOUND when the key is missing), or with
    // `createKey` in the key made as CreateKey makes it, in one replacement of the file.
    long SetValue(std::wstring_view key, std::wstring_view name, uint32_t type, std::string_view data,
                  bool createKey = false);
    long DeleteValue(std::wstring_view key, std::wstring_view name);
    // Number of values of the key; ERROR_FILE_NOT_FOUND for a missing key.
    long CountValues(std::wstring_view key, std::size_t* count);
    // Name of the value at `index` in the key's order; ERROR_NO_MORE_ITEMS past the end.
    long EnumValueName(std::wstring_view key, std::size_t index, std::wstring* name);
    // The numbered values "0" to "n-1" of a key, read at once, n being the number of values the
    // key has (of whatever names): a number without a value gives empty data. ERROR_FILE_NOT_FOUND
    // for a missing key.
    long QueryNumberedValues(std::wstring_view key, std::vector<std::string>* data);
    // In one replacement of the file, what deleting the values "0" to "n-1" (n the key's number
    // of values) and then storing "0", "1", … from `data` with `type` would leave; values of other
    // names are kept. The key is made when something is stored.
    long ReplaceNumberedValues(std::wstring_view key, uint32_t type, const std::vector<std::string>& data);
    // Deletes a key that has no subkeys (ERROR_ACCESS_DENIED when it has some).
    long DeleteKey(std::wstring_view key);
    // Deletes a key with everything below it.
    long DeleteTree(std::wstring_view key);

  private:
    struct Value {
        std::wstring name;
        uint32_t type = REG_NONE;
        std::string data;
    };
    struct Key {
        std::wstring path;  // full path from the root, as spelt at creation
        std::vector<Value> values;
        std::unordered_map<std::wstring, std::size_t> index;  // folded name → position

        Value* Find(std::wstring_view name);
        void Put(std::wstring_view name, uint32_t type, std::string_view data);
        bool Remove(std::wstring_view name);
        // Removes the values "0" to "count-1" in one pass.
        void RemoveNumbered(std::size_t count);
    };
    // Folded full path → key. The subkeys of a key are the entries from lower_bound(path + "\\")
    // on that start with it.
    using KeyMap = std::map<std::wstring, Key>;

    // Brings keys_ up to the file's contents; `locked` says whether the caller holds the file
    // lock (a damaged file is only set aside under it).
    void Refresh(bool locked);
    // Reads what can be read of an export (UTF-8, or UTF-16LE with its mark); the number of lines
    // that could not be read.
    std::size_t ParseFile(const std::string& bytes, KeyMap* out) const;
    std::string Serialize() const;
    bool LockFile();
    void UnlockFile();
    bool SaveLocked();

    long CreateKeyLocked(const std::wstring& full, bool isVolatile, bool* persist);
    Key* FindKey(const std::wstring& folded, bool* isVolatile = nullptr);
    bool HasSubkeys(const std::wstring& folded);
    static void AddKey(KeyMap& map, const std::wstring& path);

    // Runs a change: lock, re-read, apply, write. `change` returns a result; the file is written
    // only when it returns ERROR_SUCCESS and touched a lasting key (it sets *persist).
    template <typename F>
    long Change(F&& change);

    std::wstring file_;
    std::string fsFile_;
    std::string fsLock_;
    std::mutex mutex_;
    int lockFd_ = -1;
    KeyMap keys_;
    KeyMap volatileKeys_;
    std::string loadedBytes_;
    bool loaded_ = false;
};

// The store of the current user: ${XDG_CONFIG_HOME:-$HOME/.config}/KivoPlayer/registry.reg. The
// object follows the configuration folder when the environment changes it.
std::shared_ptr<RegistryStore> UserRegistry();

// The messages the stores kept since the last call (oldest first), cleared by the call.
std::vector<std::wstring> TakeRegistryMessages();
// Number of messages waiting; cheap enough to ask after every call.
std::size_t PendingRegistryMessages();

}  // namespace plat
