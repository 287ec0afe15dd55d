// Per-user settings under HKEY_CURRENT_USER\SOFTWARE\<company>\<application>\<section>, kept in
// the user's registry store (platform/registry.h).
//
// Every value is written as REG_SZ: the UTF-16LE text with its terminating NUL. Integers are the
// "%d" text, floating-point numbers the "%f" text, both in the "C" locale. Read buffers are sized
// in UTF-16 characters: a value longer than the reader's buffer reads as absent. "app" may be null
// for zvRegAppName(); "section" may be null or empty. Results are 1 or 0; failed writes are not
// reported to the caller.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The company and application words of the key paths: "HOLMAR" and "Quill" until the
// application sets its own, before it reads any setting. At most 31 characters each.
std::wstring zvRegCompanyName();
std::wstring zvRegAppName();
void zvRegSetCompanyName(const wchar_t* name);
void zvRegSetAppName(const wchar_t* name);

int zvRegEnsureKeys(const wchar_t* app, const wchar_t* section, const wchar_t* subsection);

int zvRegReadString(const wchar_t* app, const wchar_t* section, const wchar_t* valueName,
                    const wchar_t* defaultText, std::wstring& output, std::size_t bufferSize);
int zvRegReadInt(const wchar_t* app, const wchar_t* section, const wchar_t* valueName, int defaultValue,
                 int& output);
int zvRegReadFloat(const wchar_t* app, const wchar_t* section, const wchar_t* valueName, float defaultValue,
                   float& output);

void zvRegWriteString(const wchar_t* app, const wchar_t* section, const wchar_t* valueName,
                      const wchar_t* text, int binary = 0);
void zvRegWriteInt(const wchar_t* app, const wchar_t* section, const wchar_t* valueName, int value);
void zvRegWriteFloat(const wchar_t* app, const wchar_t* section, const wchar_t* valueName, float value);

int zvRegCountValues(const wchar_t* app, const wchar_t* section);
// The section's values "0" to "n-1" (n its number of values, of any names) in one look at the
// store, each read whole (no buffer limit); a missing one reads as an empty text. 0 (and no
// texts) when the section does not exist.
int zvRegReadNumberedStrings(const wchar_t* app, const wchar_t* section, std::vector<std::wstring>& output);
// One change of the store with the result of deleting the values "0" to "n-1" and then writing
// "0", "1", … from the texts as REG_SZ: a reader never sees half a list, and two writers never
// mix theirs. Values of other names are kept.
void zvRegWriteNumberedStrings(const wchar_t* app, const wchar_t* section, const std::vector<std::wstring>& texts);
// The name of the value at `index`, or an empty name (also when it needs more than
// `outputSize` - 1 characters).
void zvRegEnumValueName(const wchar_t* app, const wchar_t* section, int index, std::wstring& output,
                        std::size_t outputSize);
int zvRegValueExists(const wchar_t* app, const wchar_t* section, const wchar_t* valueName);
int zvRegKeyExists(const wchar_t* app, const wchar_t* section);

// With a value name: deletes that value; without one: deletes the key itself, which only
// succeeds when it has no subkeys.
int zvRegDeleteValue(const wchar_t* app, const wchar_t* section, const wchar_t* valueName);
// Deletes SOFTWARE\<company>\<app>\<subkey> (or …\<subkey>\<key>) with everything below it. An
// empty subkey without a key is refused: it would take the whole application key.
int zvRegDeleteSubtree(const wchar_t* app, const wchar_t* subkey, const wchar_t* key);
int zvRegDeleteTree(const wchar_t* app, const wchar_t* subkey, const wchar_t* key);
// Opens or creates the section key as a key that lives in this process's memory only.
int zvRegCreateVolatileKey(const wchar_t* app, const wchar_t* section);

// The auto-start entries. Nothing on this system reads them; they are kept in the store under the
// same key path as on Windows.
int zvRegIsAutoStart(const wchar_t* valueName);
int zvRegSetAutoStart(const wchar_t* valueName, const wchar_t* command);
int zvRegRemoveAutoStart(const wchar_t* valueName);

// The store is read before the log starts and must not log then. The application calls this
// right after zvLogInit: the messages kept until now (a damaged settings file set aside, failed
// writes) go to the log, and later ones are logged as they happen.
void zvRegLogStoreMessages();
