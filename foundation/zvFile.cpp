/*
 * Builds trees of file and folder nodes, walks them, takes path strings apart, and reads and
 * writes text files. A node stores only its own name and a pointer to its parent; its full path is
 * put together on demand by climbing the parents. A folder lists its children when their count is
 * first asked for, and the walk and the size total both rely on that. The path functions work on
 * text with '/' as separator, and most callers trim the end of a path before asking the file
 * system about it. Text files are read through a buffer of decoded lines that the line, number and
 * read-all calls share, so these can be mixed on one open file.
 */
#include "foundation/zvFile.h"

#include <filesystem>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace {

std::string Fs(const std::wstring& p) {
    return plat::ToFsPath(p);
}

// Joins a folder path and an entry name with one separator.
std::wstring JoinPath(const std::wstring& folder, const std::wstring& name) {
    // A folder that already ends in '/' gets no second one: "/" and "music" give "/music". An
    // empty folder also gives "/music".
    if (!folder.empty() && folder.back() == L'/') return folder + name;
    return folder + L'/' + name;
}

// The directory entry for a path, as a search would report it. A symbolic link is reported with
// the kind and size of what it points to; a dangling one as an empty file.
bool FindEntry(const std::wstring& path, zvFindData& out) {
    plat::FileStatus st;
    if (!plat::GetEntryStatus(path, &st)) return false;
    out = zvFindData{};
    out.isLink = st.isLink;
    out.isFolder = st.isFolder;
    out.size = st.size;
    uint32_t a = 0;
    if (out.isFolder) a |= ZV_FILE_ATTRIBUTE_DIRECTORY;
    if (st.readOnly) a |= ZV_FILE_ATTRIBUTE_READONLY;
    const std::size_t slash = path.rfind(L'/');
    const std::wstring base = slash == std::wstring::npos ? path : path.substr(slash + 1);
    // Hidden follows the dot-name convention, judged on the last part of the path only, so
    // "/home/.cache" is hidden but "/home/.cache/a" is not.
    if (!base.empty() && base[0] == L'.') a |= ZV_FILE_ATTRIBUTE_HIDDEN;
    if (out.isLink) a |= ZV_FILE_ATTRIBUTE_REPARSE_POINT;
    // The normal attribute stands alone: it is used only when no other flag was set.
    out.attributes = a ? a : ZV_FILE_ATTRIBUTE_NORMAL;
    return true;
}

bool Exists(const std::wstring& path) {
    return plat::PathExists(path);
}

bool IsDir(const std::wstring& path) {
    return plat::IsFolderPath(path);
}

}  // namespace

// ---- nodes ----

zvFileInfo::~zvFileInfo() = default;

int zvFileInfo::Open(zvFileInfo* parentNode, const std::wstring& text) {
    if (text.empty()) return 0;
    // With a parent given, the text is taken as a bare entry name. Without one, the path is split
    // and this node makes and owns a folder node for the part before the name.
    if (parentNode) {
        parent = parentNode;
        name = text;
    } else {
        std::wstring folderPart, namePart;
        zvSplitFolderAndName(text, &folderPart, &namePart);
        std::wstring trimmed = text;
        zvTrimPathEnd(trimmed);
        if (namePart.empty() || trimmed == L"/") {
            name = trimmed;  // the root itself
        } else if (folderPart.empty() && trimmed.find(L'/') == std::wstring::npos) {
            name = namePart;  // a bare name: relative to the current folder
        } else {
            // Splitting "/music" gives an empty folder and "music", the same empty folder as a
            // bare name gives. The slash left in the trimmed text tells them apart, and the parent
            // becomes "/".
            auto folderNode = std::make_unique<zvFolderInfo>();
            folderNode->name = folderPart.empty() ? std::wstring(L"/") : folderPart;
            ownedParent_ = std::move(folderNode);
            parent = ownedParent_.get();
            name = namePart;
        }
    }
    std::wstring full;
    // On failure the name and parent stay set, so the node can still give its path; only the
    // entry's data is missing.
    if (!GetPath(full)) return 0;
    zvFindData entry;
    if (!FindEntry(full, entry)) return 0;
    SetFindData(entry);
    return 1;
}

int zvFileInfo::GetPath(std::wstring& output) const {
    if (name.empty()) return 0;
    if (!parent) {
        output = name;
        return 1;
    }
    // Climbs to the topmost node and joins the names on the way back: "b" under "a" under "/x"
    // gives "/x/a/b".
    std::wstring p;
    parent->GetPath(p);
    output = JoinPath(p, name);
    return 1;
}

int zvFileInfo::GetName(std::wstring& output) const {
    output = name;
    return 1;
}

int zvFileInfo::IsNewerThan(const zvFileInfo& other) const {
    return times[2] > other.times[2] ? 1 : 0;
}

int zvFileInfo::IsNewerThanFile(const std::wstring& path) const {
    // zvGetFileTimes trims the string it is given, so it works on a copy here.
    std::wstring p = path;
    int64_t modification = 0;
    if (!zvGetFileTimes(p, nullptr, nullptr, &modification)) return 0;
    return times[2] > modification ? 1 : 0;
}

zvFolderInfo::~zvFolderInfo() {
    // The children hold plain pointers back to this folder, so they are destroyed while it is
    // still whole.
    children.clear();
}

void zvFolderInfo::SetFindData(const zvFindData&) {}

void zvFolderInfo::LoadChildren() {
    // A linked folder met inside a walk is not listed: the walk never follows links to folders,
    // so a link loop ends and sizes stay finite.
    if (isLink) return;
    std::wstring path;
    if (!GetPath(path)) return;
    std::vector<std::wstring> names;
    if (!plat::ListFolder(path, &names)) return;
    for (const std::wstring& entryName : names) {
        zvFindData data;
        // An entry whose status cannot be read, such as one deleted since the listing, is left
        // out.
        if (!FindEntry(JoinPath(path, entryName), data)) continue;
        std::unique_ptr<zvFileInfo> child;
        if (data.isFolder) {
            auto f = std::make_unique<zvFolderInfo>();
            // A folder's SetFindData ignores the entry, so the link flag has to be handed over
            // here; without it LoadChildren would follow the link.
            f->isLink = data.isLink;
            child = std::move(f);
        } else {
            child = std::make_unique<zvPlainFileInfo>();
        }
        child->Open(this, entryName);
        children.push_back(std::move(child));
    }
}

int zvFolderInfo::GetChildCount() {
    // An empty list stands for "not loaded yet", so a folder with no entries is listed again on
    // each call. GetChild does not load anything, so the count has to be asked for first.
    if (children.empty()) LoadChildren();
    return static_cast<int>(children.size());
}

zvFileInfo* zvFolderInfo::GetChild(int index) {
    if (index < 0 || index >= static_cast<int>(children.size())) return nullptr;
    return children[static_cast<std::size_t>(index)].get();
}

int64_t zvFolderInfo::GetSize() {
    // A total above zero is kept and returned as it is; later changes on disk do not show in this
    // node. A total of zero is added up again next time.
    if (size > 0) return size;
    const int n = GetChildCount();
    for (int i = 0; i < n; ++i) {
        if (zvFileInfo* c = GetChild(i)) size += c->GetSize();
    }
    return size;
}

int zvFolderInfo::CopyTo(const std::wstring& destination, int flag) {
    const std::wstring target = JoinPath(destination, name);
    // The target folder must exist before the children are copied into it. An existing one is
    // reused, and the first child that fails ends the copy, leaving what was already written.
    if (!IsDir(target) && !plat::MakeFolder(target)) return 0;
    for (auto& c : children) {
        if (!c || !c->CopyTo(target, flag)) return 0;
    }
    return 1;
}

void zvPlainFileInfo::SetFindData(const zvFindData& entry) {
    size = entry.size;
    attributes = entry.attributes;
}

int zvPlainFileInfo::CopyTo(const std::wstring& destination, int) {
    std::wstring from;
    if (!GetPath(from)) return 0;
    std::error_code ec;
    // An existing target file is replaced. File errors come back through the error code instead of
    // as an exception.
    std::filesystem::copy_file(Fs(from), Fs(JoinPath(destination, name)),
                               std::filesystem::copy_options::overwrite_existing, ec);
    return ec ? 0 : 1;
}

// ---- walk ----

std::unique_ptr<zvFileInfo> zvOpenFileInfo(const std::wstring& path) {
    std::wstring p = path;
    zvTrimPathEnd(p);
    std::unique_ptr<zvFileInfo> node;
    switch (zvGetPathKind(p)) {
        case ZV_PATH_FOLDER:
        case ZV_PATH_NET_FOLDER:
            node = std::make_unique<zvFolderInfo>();
            break;
        case ZV_PATH_FILE:
        case ZV_PATH_NET_FILE:
            node = std::make_unique<zvPlainFileInfo>();
            break;
        default:
            return nullptr;
    }
    // The result is not checked: the caller gets a node even if the entry vanished after its kind
    // was read.
    node->Open(nullptr, p);
    return node;
}

void zvFileTraverse::Traverse(const std::wstring& path, int recursive) {
    std::unique_ptr<zvFileInfo> node = zvOpenFileInfo(path);
    if (node) TraverseFolder(node.get(), recursive);
}

void zvFileTraverse::TraverseFolder(zvFileInfo* folderNode, int recursive) {
    if (!folderNode) return;
    // Asking for the count is what loads the children, so it must come before GetChild. The stop
    // request is checked before each child, at every depth, so a stop inside a subfolder also ends
    // the loops above it.
    for (int i = 0; i < folderNode->GetChildCount(); ++i) {
        if (ShouldStop()) return;
        zvFileInfo* child = folderNode->GetChild(i);
        if (!child) continue;
        if (child->folder) {
            // A folder is reported before anything inside it.
            OnFolderFound(child);
            if (recursive) TraverseFolder(child, recursive);
        } else {
            OnFileFound(child);
        }
    }
}

int zvIsFolder(const std::wstring& path) {
    return IsDir(path) ? 1 : 0;
}

// ---- path functions ----

int zvGetPathKind(const std::wstring& path) {
    std::wstring p = path;
    zvTrimPathEnd(p);
    plat::FileStatus st;
    if (!plat::GetFileStatus(p, &st)) return ZV_PATH_NONE;
    return st.isFolder ? ZV_PATH_FOLDER : ZV_PATH_FILE;
}

int zvIsShareRoot(const std::wstring&) {
    return 0;
}

void zvTrimPathEnd(std::wstring& path) {
    // Spaces and slashes are cut in any mix: "/music/ /" becomes "/music", "//" becomes "/", and a
    // text of spaces only becomes empty.
    std::size_t end = path.size();
    while (end > 0 && (path[end - 1] == L' ' || path[end - 1] == L'/')) --end;
    // The root keeps its one separator.
    if (end == 0 && path.find(L'/') != std::wstring::npos) {
        path = L"/";
        return;
    }
    path.resize(end);
}

int zvGetPathExtension(const std::wstring& path, std::wstring& output) {
    output.clear();
    const std::size_t dot = path.rfind(L'.');
    // A dot followed later by a slash belongs to a folder name, so "/a.b/song" has no extension. A
    // path ending in a dot has one, but it is empty.
    if (dot == std::wstring::npos || path.find(L'/', dot) != std::wstring::npos) return 0;
    output = path.substr(dot + 1);
    return 1;
}

int zvStripExtension(const std::wstring& path, std::wstring& output) {
    std::wstring ext;
    if (!zvGetPathExtension(path, ext)) {
        output = path;
        return 0;
    }
    // The extra 1 is the dot: "a.mp3" has 5 characters, less 3 and 1 leaves "a".
    output = path.substr(0, path.size() - ext.size() - 1);
    return 1;
}

void zvSplitPath(const std::wstring& path, std::wstring* folder, std::wstring* name,
                 std::wstring* extension) {
    if (folder) folder->clear();
    if (name) name->clear();
    if (extension) extension->clear();
    std::wstring ext, rest;
    // The extension is cut off before the split, so "/music/a.b.mp3" gives "/music", "a.b" and
    // "mp3". Each output may be null when it is not wanted.
    if (zvGetPathExtension(path, ext)) {
        rest = path.substr(0, path.size() - ext.size() - 1);
        if (extension) *extension = ext;
    } else {
        rest = path;
    }
    zvTrimPathEnd(rest);
    const std::size_t slash = rest.rfind(L'/');
    if (slash == std::wstring::npos) return;
    if (folder) *folder = rest.substr(0, slash);
    if (name) *name = rest.substr(slash + 1);
}

void zvSplitFolderAndName(const std::wstring& path, std::wstring* folder, std::wstring* name) {
    std::wstring p = path;
    zvTrimPathEnd(p);
    const std::size_t slash = p.rfind(L'/');
    if (slash == std::wstring::npos) {
        if (folder) folder->clear();
        if (name) *name = path;
        return;
    }
    if (folder) *folder = p.substr(0, slash);
    if (name) *name = p.substr(slash + 1);
}

int zvHasPathSeparator(const std::wstring& text) {
    return text.find_first_of(L":\\/") != std::wstring::npos ? 1 : 0;
}

int zvHasExtension(const std::wstring& path, const std::wstring& extension) {
    const std::size_t dot = path.rfind(L'.');
    if (dot == std::wstring::npos) return 0;
    // Compares all the text after the last dot, with case counting, so the extension is passed
    // without its dot.
    return path.compare(dot + 1, std::wstring::npos, extension) == 0 ? 1 : 0;
}

int zvProbePath(std::wstring& path) {
    // The caller's string is trimmed in place. The result is 2 for nothing there, 1 for a folder
    // and 0 for a file.
    zvTrimPathEnd(path);
    switch (zvGetPathKind(path)) {
        case ZV_PATH_NONE:
            return 2;
        case ZV_PATH_FOLDER:
        case ZV_PATH_NET_FOLDER:
            return 1;
        default:
            return 0;
    }
}

int zvGetDocumentsFolder(std::wstring& output) {
    output = plat::DocumentsFolder();
    return 0;
}

void zvNormalizeSeparators(std::wstring& path, wchar_t character) {
    for (auto& c : path) {
        if (c == L'\\' || c == L'/') c = character;
    }
}

void zvCreateFolderChain(const std::wstring& path) {
    // Each missing folder is made by its full path; the process's current folder is never
    // changed (other threads resolve relative paths against it).
    if (path.empty() || Exists(path)) return;
    const std::size_t slash = path.rfind(L'/');
    // Parents come first: for "/a/b/c" with only "/a" present, the calls climb until "/a" is
    // found, then make "/a/b" and "/a/b/c". A slash at position 0 ends the climb, as only the root
    // is left.
    if (slash != std::wstring::npos && slash > 0) zvCreateFolderChain(path.substr(0, slash));
    plat::MakeFolder(path);
}

void zvEnsureFolder(std::wstring& path) {
    zvTrimPathEnd(path);
    if (path.empty()) return;
    std::wstring folderPart;
    if (Exists(path)) {
        if (IsDir(path)) return;
        zvSplitFolderAndName(path, &folderPart, nullptr);
        zvCreateFolderChain(folderPart);
        return;
    }
    std::wstring ext;
    // For a path that does not exist, an extension decides: "/a/b" is made as a folder, while
    // "/a/b.txt" is taken as a file name and only "/a" is made.
    if (!zvGetPathExtension(path, ext)) {
        zvCreateFolderChain(path);
        return;
    }
    zvSplitFolderAndName(path, &folderPart, nullptr);
    zvCreateFolderChain(folderPart);
}

// ---- text files ----

int zvGetByteOrderMark(const std::wstring& path) {
    std::FILE* f = std::fopen(Fs(path).c_str(), "rb");
    if (!f) return 5;
    unsigned char b[2] = {0, 0};
    const std::size_t n = std::fread(b, 1, 2, f);
    std::fclose(f);
    // A file too short to hold two bytes counts as having no mark, while 5 means it could not be
    // opened. Only the first two bytes are compared, also for the three-byte UTF-8 mark.
    if (n < 2) return 0;
    if (b[0] == 0xFF && b[1] == 0xFE) return 1;
    if (b[0] == 0xFE && b[1] == 0xFF) return 2;
    if (b[0] == 0xEF && b[1] == 0xBB) return 3;
    return 0;
}

std::unique_ptr<zvTextFile> zvOpenTextFile(const std::wstring& path, int mode) {
    const std::string p = Fs(path);
    static const char kMark[2] = {'\xFF', '\xFE'};
    switch (mode) {
        case 0: {
            const bool unicode = zvGetByteOrderMark(path) == 1;
            std::FILE* f = std::fopen(p.c_str(), "rb");
            if (!f) return nullptr;
            // Steps over the mark so that it does not turn up as the first character of the text.
            // Files without the UTF-16 little-endian mark are read from byte 0 through the ANSI
            // conversion.
            if (unicode) std::fseek(f, 2, SEEK_SET);
            return std::unique_ptr<zvTextFile>(new zvTextFile(f, unicode, false));
        }
        case 1:
        case 2: {
            std::FILE* f = std::fopen(p.c_str(), mode == 2 ? "ab" : "wb");
            if (!f) return nullptr;
            // The position of a file opened for appending is not certain before the first write,
            // so it is moved to the end to learn the size. Only an empty file gets the mark; one
            // added later would sit in the middle of the text.
            std::fseek(f, 0, SEEK_END);
            if (std::ftell(f) == 0 && std::fwrite(kMark, 1, 2, f) != 2) {
                std::fclose(f);
                return nullptr;
            }
            return std::unique_ptr<zvTextFile>(new zvTextFile(f, true, true));
        }
        default:
            return nullptr;
    }
}

zvTextFile::~zvTextFile() {
    Close();
}

void zvTextFile::Close() {
    if (f_) std::fclose(f_);
    f_ = nullptr;
}

bool zvTextFile::Write(std::wstring_view text) {
    if (!f_ || !writing_) return false;
    std::wstring out;
    out.reserve(text.size() + 8);
    for (wchar_t c : text) {
        // Each newline is stored as CR LF, so "a\nb" becomes four characters and eight bytes.
        // FillLine turns the pair back into one newline.
        if (c == L'\n') out.push_back(L'\r');
        out.push_back(c);
    }
    const std::string bytes = plat::WideToUtf16LE(out);
    return std::fwrite(bytes.data(), 1, bytes.size(), f_) == bytes.size();
}

bool zvTextFile::FillLine() {
    if (!f_ || writing_) return false;
    std::string raw;
    bool newline = false;
    if (unicode_) {
        int lo;
        while ((lo = std::fgetc(f_)) != EOF) {
            const int hi = std::fgetc(f_);
            raw.push_back(static_cast<char>(lo));
            if (hi == EOF) break;
            raw.push_back(static_cast<char>(hi));
            // Both bytes are tested because a low byte of 0x0A also occurs in other characters,
            // such as U+010A.
            if (lo == '\n' && hi == 0) {
                newline = true;
                break;
            }
        }
    } else {
        int c;
        while ((c = std::fgetc(f_)) != EOF) {
            raw.push_back(static_cast<char>(c));
            if (c == '\n') {
                newline = true;
                break;
            }
        }
    }
    if (raw.empty()) return false;
    std::wstring line = unicode_ ? plat::Utf16LEToWide(raw) : plat::AnsiToWide(raw);
    if (newline) {
        // Takes off the newline and a CR before it, then puts one newline back, so the readers see
        // the same line end for both styles. A last line without a newline is kept as read.
        line.pop_back();
        if (!line.empty() && line.back() == L'\r') line.pop_back();
        line.push_back(L'\n');
    }
    // Text already consumed is dropped before the new line is added, so the position must go back
    // to 0 with it. Code that calls this has to read the position again afterwards.
    buf_.erase(0, pos_);
    pos_ = 0;
    buf_ += line;
    return true;
}

bool zvTextFile::ReadLine(std::wstring& line) {
    line.clear();
    for (;;) {
        const std::size_t nl = buf_.find(L'\n', pos_);
        if (nl != std::wstring::npos) {
            line = buf_.substr(pos_, nl - pos_);
            pos_ = nl + 1;
            return true;
        }
        if (!FillLine()) break;
    }
    // What is left at the end of the file is a last line without a newline; it is returned once,
    // and the next call gives false.
    if (pos_ >= buf_.size()) return false;
    line = buf_.substr(pos_);
    pos_ = buf_.size();
    return true;
}

std::wstring zvTextFile::ReadAll() {
    while (FillLine()) {
    }
    std::wstring rest = buf_.substr(pos_);
    pos_ = buf_.size();
    return rest;
}

bool zvTextFile::ReadInt(int& value) {
    auto peek = [&](wchar_t& c) {
        // Fetches more lines only when the buffer is used up, so a number may stand on a later
        // line than the one where reading began.
        while (pos_ >= buf_.size()) {
            if (!FillLine()) return false;
        }
        c = buf_[pos_];
        return true;
    };
    wchar_t c;
    while (peek(c) && (c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\v' || c == L'\f'))
        ++pos_;
    if (!peek(c)) return false;
    bool negative = false;
    if (c == L'+' || c == L'-') {
        negative = c == L'-';
        ++pos_;
    }
    long long v = 0;
    bool any = false;
    while (peek(c) && c >= L'0' && c <= L'9') {
        any = true;
        // Digits stop counting once the value reaches ten thousand million, which is far outside
        // int, so a long run of them cannot overflow. They are still consumed, and the limits
        // below then apply: 99999999999999 ends as 2147483647.
        if (v < 10000000000LL) v = v * 10 + (c - L'0');
        ++pos_;
    }
    // Without a digit the value is left untouched, but the blanks and any sign have been consumed.
    if (!any) return false;
    if (negative) v = -v;
    // Out-of-range input saturates rather than wrapping.
    if (v > INT32_MAX) v = INT32_MAX;
    if (v < INT32_MIN) v = INT32_MIN;
    value = static_cast<int>(v);
    return true;
}

// ---- file times ----

int zvGetFileTimes(std::wstring& path, int64_t* creation, int64_t* access, int64_t* modification) {
    // Trims the caller's own string, which stays trimmed even when the call fails.
    zvTrimPathEnd(path);
    plat::FileStatus st;
    if (!plat::GetFileStatus(path, &st)) return 0;
    // The system keeps no creation time here: the status-change time stands in for it.
    if (creation) *creation = st.changeTime;
    if (access) *access = st.accessTime;
    if (modification) *modification = st.modificationTime;
    return 1;
}

int zvSetFileTimes(const std::wstring& path, int64_t access, int64_t modification) {
    return plat::SetFileTimes(path, access, modification) ? 1 : 0;
}

std::unique_ptr<zvTextFile> zvOpenDocumentsFile(const std::wstring& name, const std::wstring& modeText) {
    int mode;
    if (modeText.empty()) return nullptr;
    // Only the first letter decides, so "r" and "rb" open the same way.
    switch (modeText[0]) {
        case L'r':
            mode = 0;
            break;
        case L'w':
            mode = 1;
            break;
        case L'a':
            mode = 2;
            break;
        default:
            return nullptr;
    }
    return zvOpenTextFile(JoinPath(plat::DocumentsFolder(), name), mode);
}

std::unique_ptr<zvTextFile> zvOpenDocumentsFolderFile(const std::wstring& folder, const std::wstring& name,
                                                      int mode) {
    const std::wstring dir = JoinPath(plat::DocumentsFolder(), folder);
    // The folder is made for every mode, reading included, because the file open itself creates no
    // folders.
    if (!IsDir(dir)) zvCreateFolderChain(dir);
    return zvOpenTextFile(JoinPath(dir, name), mode);
}
