#include "zvFFMpeg/zvCueSheet.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <vector>

#include "foundation/zvFile.h"
#include "foundation/zvFileBytes.h"
#include "foundation/zvText.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace {

std::mutex g_sinkLock;
zvCueMessageSink g_sink;

bool IsTokenDelimiter(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\n';
}

// The next token of `s` (delimiters space, tab, line feed) and what follows the one delimiter
// after it; false when only delimiters are left.
bool NextToken(std::wstring_view s, std::wstring_view& token, std::wstring_view& rest) {
    std::size_t i = 0;
    while (i < s.size() && IsTokenDelimiter(s[i])) ++i;
    std::size_t j = i;
    while (j < s.size() && !IsTokenDelimiter(s[j])) ++j;
    token = s.substr(i, j - i);
    rest = j < s.size() ? s.substr(j + 1) : std::wstring_view();
    return !token.empty();
}

// A reader over a line in the manner of the C library's scanf: numbers skip leading white space.
class Scanner {
  public:
    explicit Scanner(std::wstring_view s) : s_(s) {}

    bool Int(int& value) {
        SkipSpace();
        std::size_t i = pos_;
        bool negative = false;
        if (i < s_.size() && (s_[i] == L'+' || s_[i] == L'-')) negative = s_[i++] == L'-';
        if (i >= s_.size() || s_[i] < L'0' || s_[i] > L'9') return false;
        int64_t v = 0;
        for (; i < s_.size() && s_[i] >= L'0' && s_[i] <= L'9'; ++i)
            v = std::min<int64_t>(v * 10 + (s_[i] - L'0'), 1LL << 32);
        v = negative ? -v : v;
        value = static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
        pos_ = i;
        return true;
    }
    bool Literal(wchar_t c) {
        if (pos_ >= s_.size() || s_[pos_] != c) return false;
        ++pos_;
        return true;
    }
    bool Word(std::wstring& word) {
        SkipSpace();
        std::size_t i = pos_;
        while (i < s_.size() && !IsSpace(s_[i])) ++i;
        if (i == pos_) return false;
        word.assign(s_.substr(pos_, i - pos_));
        pos_ = i;
        return true;
    }
    void SkipSpace() {
        while (pos_ < s_.size() && IsSpace(s_[pos_])) ++pos_;
    }

  private:
    static bool IsSpace(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }
    std::wstring_view s_;
    std::size_t pos_ = 0;
};

// "%d:%d:%d" read as minutes, seconds and CD frames.
bool ReadMsf(Scanner& in, int& mm, int& ss, int& ff) {
    return in.Int(mm) && in.Literal(L':') && in.Int(ss) && in.Literal(L':') && in.Int(ff);
}

// Milliseconds of mm:ss:ff; the frame part as single-precision ff x 1000 / 75, truncated.
int64_t MsfToMilliseconds(int mm, int ss, int ff) {
    const float frames = static_cast<float>(ff) * 1000.0f / 75.0f;
    const int64_t framePart = static_cast<int64_t>(std::clamp(frames, -2147483648.0f, 2147483520.0f));
    return int64_t{mm} * 60000 + int64_t{ss} * 1000 + framePart;
}

int ClampInt(int64_t v) {
    return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

bool IsFile(const std::wstring& path) {
    std::error_code ec;
    const auto st = std::filesystem::status(plat::ToFsPath(path), ec);
    return !ec && std::filesystem::exists(st) && !std::filesystem::is_directory(st);
}

// Looks up file names in one folder without regard to case, as the system the sheets are
// written on does; the folder is listed on first use only.
class FolderNames {
  public:
    explicit FolderNames(std::wstring folder) : folder_(std::move(folder)) {}

    // The path of an entry whose name equals `name` without regard to case, or empty.
    std::wstring Find(const std::wstring& name) {
        if (!listed_) List();
        for (const auto& entry : names_) {
            if (plat::EqualsNoCase(entry, name)) {
                std::wstring path = folder_.empty() ? entry : folder_ + L"/" + entry;
                if (IsFile(path)) return path;
            }
        }
        return {};
    }

  private:
    void List() {
        listed_ = true;
        std::error_code ec;
        std::filesystem::directory_iterator it(folder_.empty() ? "." : plat::ToFsPath(folder_), ec);
        for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
            names_.push_back(plat::FromFsPath(it->path().filename().string()));
        }
    }

    std::wstring folder_;
    bool listed_ = false;
    std::vector<std::wstring> names_;
};

// The path itself when it exists, else an entry of its folder that matches it without case.
std::wstring ExistingPath(const std::wstring& folder, const std::wstring& fileName, FolderNames& names) {
    const std::wstring path = folder.empty() ? fileName : folder + L"/" + fileName;
    if (IsFile(path)) return path;
    return names.Find(fileName);
}

// Decodes a sheet: UTF-16LE after its mark; otherwise UTF-8 (after an optional mark) when the
// bytes are well-formed UTF-8, else code page 1251.
std::wstring DecodeSheet(const std::vector<uint8_t>& bytes) {
    std::string_view s(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (s.size() >= 2 && s[0] == '\xFF' && s[1] == '\xFE') return plat::Utf16LEToWide(s.substr(2));
    if (s.size() >= 3 && s.substr(0, 3) == "\xEF\xBB\xBF") s.remove_prefix(3);
    return plat::IsValidUtf8(s) ? plat::Utf8ToWide(s) : plat::CodePageToWide(1251, s);
}

}  // namespace

void zvCueTrack::Reset() {
    number = 0;
    fileIndex = 0;
    title.reset();
    performer.reset();
    songwriter.reset();
    isrc.reset();
    type.reset();
    start = 0;
    startFrames = 0;
    end = 0;
    pregap = 0;
    sheet = nullptr;
}

void zvCueTrack::Clear() {
    Reset();
}

zvCueSheet::zvCueSheet() {
    for (auto& t : tracks) t.Reset();
    Init();
}

void zvCueSheet::Init() {
    cuePath.clear();
    folder.clear();
    name.clear();
    genre.clear();
    performer.clear();
    title.clear();
    discId.clear();
    songwriter.clear();
    fileCount = 0;
    for (auto& f : fileNames) f.clear();
    trackCount = 0;
    date = 0;
    currentTrack = nullptr;
    previousTrack = nullptr;
}

void zvCueSheet::SetMessageSink(zvCueMessageSink sink) {
    std::lock_guard<std::mutex> lock(g_sinkLock);
    g_sink = std::move(sink);
}

void zvCueSheet::Notify(const wchar_t* text, bool& notified) {
    // One message per sheet and kind: a sheet of thousands of extra lines is one mistake.
    if (notified) return;
    notified = true;
    zvCueMessageSink sink;
    {
        std::lock_guard<std::mutex> lock(g_sinkLock);
        sink = g_sink;
    }
    if (sink) sink(text, L"Error");
}

bool zvCueSheet::Load(const std::wstring& path) {
    std::vector<uint8_t> bytes;
    // The reader refuses files above kZvTextFileMaxBytes: a real sheet is a few kilobytes.
    if (!zvReadFileBinary(path, bytes)) return false;
    cuePath = path;
    zvSplitPath(path, &folder, &name, nullptr);
    notifiedTracks_ = false;
    notifiedFiles_ = false;

    const std::wstring text = DecodeSheet(bytes);
    bytes.clear();
    bytes.shrink_to_fit();
    std::wstring line;
    for (std::size_t pos = 0; pos < text.size();) {
        // One line as text mode reads it: CR LF becomes LF, which stays at the end of the line;
        // like a C string, the line ends at a NUL.
        line.clear();
        bool cut = false;
        while (pos < text.size()) {
            wchar_t c = text[pos++];
            if (c == L'\r' && pos < text.size() && text[pos] == L'\n') c = text[pos++];
            if (c == L'\0') cut = true;
            if (!cut) line.push_back(c);
            if (c == L'\n') break;
        }
        std::wstring_view keyword, rest;
        if (!NextToken(line, keyword, rest)) continue;
        if (plat::EqualsNoCase(keyword, L"REM") && !NextToken(rest, keyword, rest)) continue;
        ParseCommand(keyword, rest);
    }
    return true;
}

int zvCueSheet::ParseCommand(std::wstring_view keyword, std::wstring_view rest) {
    // REM fields (REM GENRE, REM DATE ...) are commands of their own; any number of REM words.
    while (plat::EqualsNoCase(keyword, L"REM")) {
        if (!NextToken(rest, keyword, rest)) return 1;
    }
    if (keyword.empty()) return 0;
    auto is = [&](const wchar_t* word) { return plat::EqualsNoCase(keyword, word); };
    if (is(L"TRACK")) {
        if (trackCount >= kMaxTracks) {
            Notify(L"Too many tracks in cue file", notifiedTracks_);
            return 1;
        }
        previousTrack = currentTrack;
        currentTrack = &tracks[trackCount++];
        currentTrack->Clear();
        currentTrack->sheet = this;
        Scanner in(rest);
        int number = 0;
        std::wstring type;
        if (in.Int(number) && in.Word(type)) {
            currentTrack->number = number;
            currentTrack->type = std::move(type);
        }
    } else if (is(L"TITLE")) {
        SetQuotedString(rest, currentTrack ? &currentTrack->title.emplace() : &title);
    } else if (is(L"ISRC")) {
        if (currentTrack) SetQuotedString(rest, &currentTrack->isrc);
    } else if (is(L"SONGWRITER") || is(L"COMPOSER")) {
        SetQuotedString(rest, currentTrack ? &currentTrack->songwriter.emplace() : &songwriter);
    } else if (is(L"PERFORMER")) {
        SetQuotedString(rest, currentTrack ? &currentTrack->performer.emplace() : &performer);
    } else if (is(L"PREGAP")) {
        Scanner in(rest);
        int mm, ss, ff;
        if (currentTrack && ReadMsf(in, mm, ss, ff))
            currentTrack->pregap = ClampInt(MsfToMilliseconds(mm, ss, ff));
    } else if (is(L"INDEX")) {
        Scanner in(rest);
        int n, mm, ss, ff;
        if (currentTrack && in.Int(n) && ReadMsf(in, mm, ss, ff) && n == 1) {
            currentTrack->fileIndex = fileCount - 1;
            currentTrack->start = MsfToMilliseconds(mm, ss, ff);
            currentTrack->startFrames = ClampInt(int64_t{mm} * 4500 + int64_t{ss} * 75 + ff);
            if (previousTrack && previousTrack->fileIndex == currentTrack->fileIndex) {
                previousTrack->end = currentTrack->start;
            }
        }
    } else if (is(L"GENRE")) {
        SetQuotedString(rest, &genre);
    } else if (is(L"DISCID")) {
        SetQuotedString(rest, &discId);
    } else if (is(L"DATE")) {
        Scanner in(rest);
        int value = 0;
        date = in.Int(value) ? value : 0;
    } else if (is(L"FILE")) {
        if (fileCount >= kMaxFiles) {
            Notify(L"Too many files in cue file", notifiedFiles_);
            return 1;
        }
        std::wstring& file = fileNames[fileCount++];
        SetQuotedString(rest, &file);
        // Sheets written on Windows separate folders with '\'.
        zvNormalizeSeparators(file, L'/');
    }
    return 1;
}

namespace {

std::wstring QuotedPart(std::wstring_view text) {
    text = text.substr(0, 4096);
    const std::size_t first = text.find(L'"');
    const std::size_t begin = first == std::wstring_view::npos ? 0 : first + 1;
    const std::size_t last = text.rfind(L'"');
    // One quote only: the value runs to the end of the text.
    const std::size_t end = (last == std::wstring_view::npos || last < begin) ? text.size() : last;
    return std::wstring(text.substr(begin, end - begin));
}

}  // namespace

void zvCueSheet::SetQuotedString(std::wstring_view text, std::wstring* field) {
    if (field) *field = QuotedPart(text);
}

void zvCueSheet::SetQuotedString(std::wstring_view text, std::optional<std::wstring>* field) {
    if (field) *field = QuotedPart(text);
}

std::wstring zvCueSheet::GetFilePath(int fileIndex) const {
    if (fileIndex < 0 || fileIndex >= fileCount) return {};
    return folder.empty() ? fileNames[fileIndex] : folder + L"/" + fileNames[fileIndex];
}

std::wstring zvCueSheet::GetTrackMediaPath(int index) const {
    const zvCueTrack* track = GetTrack(index);
    if (!track || track->fileIndex < 0 || track->fileIndex >= fileCount) return {};
    const std::wstring path = GetFilePath(track->fileIndex);
    std::wstring fileFolder, fileName;
    zvSplitFolderAndName(path, &fileFolder, &fileName);
    FolderNames names(fileFolder);
    if (std::wstring found = ExistingPath(fileFolder, fileName, names); !found.empty()) return found;

    // The same name with another audio extension (a sheet made for a WAV image, say, beside
    // the FLAC file it was converted to).
    std::wstring stemFolder, stem;
    zvSplitPath(path, &stemFolder, &stem, nullptr);
    if (stemFolder.empty()) return {};
    for (int i = 0; i < zvGetAudioExtensionCount(); ++i) {
        const wchar_t* ext = zvGetAudioExtension(i);
        if (!ext) break;
        if (std::wstring found = ExistingPath(stemFolder, stem + L"." + ext, names); !found.empty())
            return found;
    }
    return {};
}

int zvCueSheet::RemoveTrack(int index) {
    if (index < 0 || index >= trackCount) return trackCount;
    for (int i = index; i + 1 < trackCount; ++i) tracks[i] = std::move(tracks[i + 1]);
    tracks[trackCount - 1].Clear();
    --trackCount;
    return trackCount;
}

zvCueTrack* zvCueSheet::GetTrack(int index) {
    return index >= 0 && index < trackCount ? &tracks[index] : nullptr;
}

const zvCueTrack* zvCueSheet::GetTrack(int index) const {
    return index >= 0 && index < trackCount ? &tracks[index] : nullptr;
}
