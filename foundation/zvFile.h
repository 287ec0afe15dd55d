// File-system layer of the library: lazily listed file and folder nodes, the folder walk, path
// functions and text files. Paths are wide texts with '/' as separator.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// What a directory search reports for one entry.
struct zvFindData {
    bool isFolder = false;
    bool isLink = false;  // the entry itself is a symbolic link
    int64_t size = 0;
    uint32_t attributes = 0;
};

// File attribute bits as the rest of the system knows them.
inline constexpr uint32_t ZV_FILE_ATTRIBUTE_READONLY = 0x1;
inline constexpr uint32_t ZV_FILE_ATTRIBUTE_HIDDEN = 0x2;
inline constexpr uint32_t ZV_FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr uint32_t ZV_FILE_ATTRIBUTE_NORMAL = 0x80;
inline constexpr uint32_t ZV_FILE_ATTRIBUTE_REPARSE_POINT = 0x400;

class zvFileInfo {
  public:
    virtual void SetFindData(const zvFindData&) {}
    // Opens the node: with a parent the text is the entry name, without one a full path.
    virtual int Open(zvFileInfo* parent, const std::wstring& text);
    virtual ~zvFileInfo();
    virtual int CopyTo(const std::wstring& destination, int flag) = 0;
    virtual int GetChildCount() = 0;
    virtual zvFileInfo* GetChild(int index) = 0;
    virtual int64_t GetSize() = 0;

    int GetPath(std::wstring& output) const;
    int GetName(std::wstring& output) const;
    int IsNewerThan(const zvFileInfo& other) const;
    int IsNewerThanFile(const std::wstring& path) const;

    int folder = 0;
    std::wstring name;
    zvFileInfo* parent = nullptr;
    int64_t size = 0;
    int64_t times[3] = {0, 0, 0};
    bool isLink = false;

  protected:
    zvFileInfo() = default;
    std::unique_ptr<zvFileInfo> ownedParent_;  // made by Open for a node opened by full path
};

class zvFolderInfo : public zvFileInfo {
  public:
    zvFolderInfo() { folder = 1; }
    ~zvFolderInfo() override;
    void SetFindData(const zvFindData& entry) override;
    int CopyTo(const std::wstring& destination, int flag) override;
    int GetChildCount() override;
    zvFileInfo* GetChild(int index) override;
    int64_t GetSize() override;
    void LoadChildren();

    std::vector<std::unique_ptr<zvFileInfo>> children;
};

class zvPlainFileInfo : public zvFileInfo {
  public:
    zvPlainFileInfo() { folder = 0; }
    void SetFindData(const zvFindData& entry) override;
    int CopyTo(const std::wstring& destination, int flag) override;
    int GetChildCount() override { return 0; }
    zvFileInfo* GetChild(int) override { return nullptr; }
    int64_t GetSize() override { return size; }

    uint32_t attributes = 0;
};

// Visitor over a folder tree; the play list's collectors derive from it.
class zvFileTraverse {
  public:
    virtual void OnFileFound(zvFileInfo*) {}
    virtual void OnFolderFound(zvFileInfo*) {}
    virtual ~zvFileTraverse() = default;
    // Asked between entries; once it answers true the walk ends (a walk on another thread can be
    // called off).
    virtual bool ShouldStop() { return false; }

    void Traverse(const std::wstring& path, int recursive);
    void TraverseFolder(zvFileInfo* folder, int recursive);
};

std::unique_ptr<zvFileInfo> zvOpenFileInfo(const std::wstring& path);
int zvIsFolder(const std::wstring& path);

// Path kinds of zvGetPathKind. 3 and 4 (network paths) exist for callers; no Linux path has them.
enum : int {
    ZV_PATH_NONE = 0,
    ZV_PATH_FILE = 1,
    ZV_PATH_FOLDER = 2,
    ZV_PATH_NET_FILE = 3,
    ZV_PATH_NET_FOLDER = 4
};

int zvGetPathKind(const std::wstring& path);
int zvIsShareRoot(const std::wstring& path);
void zvTrimPathEnd(std::wstring& path);
int zvGetPathExtension(const std::wstring& path, std::wstring& output);
int zvStripExtension(const std::wstring& path, std::wstring& output);
void zvSplitPath(const std::wstring& path, std::wstring* folder, std::wstring* name, std::wstring* extension);
void zvSplitFolderAndName(const std::wstring& path, std::wstring* folder, std::wstring* name);
int zvHasPathSeparator(const std::wstring& text);
int zvHasExtension(const std::wstring& path, const std::wstring& extension);
int zvProbePath(std::wstring& path);
int zvGetDocumentsFolder(std::wstring& output);
void zvEnsureFolder(std::wstring& path);
void zvCreateFolderChain(const std::wstring& path);
// Every '\' and '/' of the text becomes `character` (for paths written on Windows).
void zvNormalizeSeparators(std::wstring& path, wchar_t character);

// Byte-order marks: 1 UTF-16LE (FF FE), 2 UTF-16BE (FE FF), 3 UTF-8 (EF BB), 0 none, 5 unreadable.
int zvGetByteOrderMark(const std::wstring& path);

// A text file as the log and the update check use it. Written files are UTF-16LE with the mark
// FF FE at the start of a new or empty file and CR LF line ends. Read files are UTF-16LE when they
// begin with FF FE, else byte text in the locale's codeset; CR LF reads as LF.
class zvTextFile {
  public:
    ~zvTextFile();
    zvTextFile(const zvTextFile&) = delete;
    zvTextFile& operator=(const zvTextFile&) = delete;

    // Writes the text; each '\n' becomes CR LF. false when the write failed.
    bool Write(std::wstring_view text);
    // Reads the next line without its end; false at the end of the file.
    bool ReadLine(std::wstring& line);
    // Reads the rest of the file.
    std::wstring ReadAll();
    // Reads one decimal integer as "%d" does after skipping white space; false when none.
    bool ReadInt(int& value);
    bool IsUnicode() const { return unicode_; }
    void Close();

  private:
    friend std::unique_ptr<zvTextFile> zvOpenTextFile(const std::wstring& path, int mode);
    zvTextFile(std::FILE* f, bool unicode, bool writing) : f_(f), unicode_(unicode), writing_(writing) {}
    // Reads the next raw line of the file, decodes it and appends it to the buffer.
    bool FillLine();

    std::FILE* f_ = nullptr;
    bool unicode_ = false;
    bool writing_ = false;
    std::wstring buf_;  // decoded text not yet consumed, from pos_
    std::size_t pos_ = 0;
};

// Modes: 0 read, 1 write a new UTF-16LE file, 2 append (creates like 1 when missing). Null when
// the file cannot be opened or the mode is unknown.
std::unique_ptr<zvTextFile> zvOpenTextFile(const std::wstring& path, int mode);

int zvGetFileTimes(std::wstring& path, int64_t* creation, int64_t* access, int64_t* modification);
int zvSetFileTimes(const std::wstring& path, int64_t access, int64_t modification);
// Opens a file of the documents folder; the mode text's first letter ('r', 'w', 'a') picks the mode.
std::unique_ptr<zvTextFile> zvOpenDocumentsFile(const std::wstring& name, const std::wstring& modeText);
// Makes the folder below the documents folder when it is missing and opens the file in it.
std::unique_ptr<zvTextFile> zvOpenDocumentsFolderFile(const std::wstring& folder, const std::wstring& name,
                                                      int mode);
