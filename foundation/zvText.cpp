/*
 * Classifies paths by extension, takes path texts apart, and converts numbers, dates, telephone
 * numbers and playing positions to and from text. The extension questions go through one table
 * walk that relies on the empty text at a table's end. Parsers read into locals and write their
 * outputs only once the text has been accepted, and results are built apart from the output so
 * that it may share storage with the input. The string list is the only type here that keeps state
 * between calls; its two ways of splitting share one loop.
 */
#include "foundation/zvText.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <cwctype>

#include "platform/format.h"
#include "platform/text.h"

// The tables are kept as the rest of the system knows them, duplicates and odd entries included:
// subtitle and some audio formats count as video on purpose.
const wchar_t* const zvVideoExtensions[] = {
    L"3g2",   L"3gp",  L"3gp2", L"amr",  L"amv",  L"asf", L"ass", L"avi", L"divx", L"dmskm", L"dpg", L"dpl",
    L"dvrms", L"eac3", L"evo",  L"f4v",  L"flv",  L"idx", L"ifo", L"k3g", L"lmp4", L"m1a",   L"m1v", L"m2a",
    L"m2t",   L"m2ts", L"m2v",  L"m4b",  L"m4p",  L"m4v", L"mkv", L"mod", L"mov",  L"mp2v",  L"mp4", L"mpe",
    L"mpeg",  L"mpg",  L"mpls", L"mpv2", L"mts",  L"mxf", L"nsr", L"nsv", L"ogm",  L"ogv",   L"qt",  L"ram",
    L"rm",    L"rmvb", L"rpm",  L"rt",   L"sbv",  L"skm", L"ssa", L"ssf", L"sub",  L"sup",   L"swf", L"tak",
    L"tp",    L"tpr",  L"trp",  L"ts",   L"timl", L"usf", L"vob", L"vtt", L"webm", L"wm",    L"wmp", L"wmv",
    L"wmx",   L"wtv",  L"wvx",  L"xss",  L"webm", L"y4m", L""};

const wchar_t* const zvAudioExtensions[] = {
    L"aac",  L"ac3", L"aiff", L"ape", L"cda", L"dff", L"dsd", L"dsf", L"dts", L"dtshd", L"eac3",
    L"flac", L"m1a", L"m2a",  L"m4a", L"mka", L"mod", L"mp2", L"mp3", L"mpa", L"mpc",   L"ogg",
    L"opus", L"ra",  L"tak",  L"tta", L"wav", L"wma", L"wv",  L"caf", L""};

const wchar_t* const zvImageExtensions[] = {
    L"arw", L"bmp", L"cmyk", L"cmyka", L"cr2",  L"crw", L"cur",  L"dcr", L"dcx", L"dds",  L"dib",
    L"dng", L"dot", L"emf",  L"eps",   L"epsi", L"exr", L"fax",  L"fig", L"gif", L"gray", L"hdr",
    L"ico", L"jpg", L"jng",  L"jpeg",  L"mono", L"mng", L"mpeg", L"mpc", L"mpr", L"mrw",  L"mvg",
    L"nef", L"orf", L"pbm",  L"pcd",   L"pcx",  L"png", L"pnm",  L"psb", L"psd", L"rgb",  L"rgba",
    L"rla", L"rle", L"sgi",  L"tga",   L"tiff", L"wmf", L"xbm",  L"xpm", L""};

const wchar_t* const zvSubtitleExtensions[] = {L"ass", L"smi", L"srt", L""};

namespace {

constexpr wchar_t kSep = L'/';

// Only A to Z are changed; an accented capital stays as it is and so does not match its small
// form.
wchar_t AsciiLower(wchar_t c) {
    return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c;
}

bool EqualsAsciiNoCase(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    }
    return true;
}

// The empty last entry is not counted. A table without it would be read past its end.
int TableCount(const wchar_t* const* table) {
    int n = 0;
    while (table[n][0] != L'\0') ++n;
    return n;
}

// The extension as a view into the path.
std::wstring_view ExtensionOf(std::wstring_view path) {
    // The dot is looked for only behind the last separator, so "a.b/file" has no extension.
    // "x.tar.gz" gives "gz", ".profile" gives "profile", and "file." gives an empty view.
    const std::size_t sep = path.rfind(kSep);
    const std::wstring_view last = sep == std::wstring_view::npos ? path : path.substr(sep + 1);
    const std::size_t dot = last.rfind(L'.');
    return dot == std::wstring_view::npos ? std::wstring_view() : last.substr(dot + 1);
}

bool IsTrimChar(wchar_t c) {
    return c == L'\t' || c == L'\r' || c == L'\n' || c == L' ';
}

bool IsDecimal(wchar_t c) {
    return c >= L'0' && c <= L'9';
}

bool IsHex(wchar_t c) {
    return IsDecimal(c) || (c >= L'A' && c <= L'F') || (c >= L'a' && c <= L'f');
}

// A blank ends the test only after the first character; a leading blank is tested as a digit and
// fails. With decimal digits "12 xy" gives 1 and " 12" gives 0.
template <typename Pred>
int AllDigitsToBlank(std::wstring_view text, Pred isDigit) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i > 0 && text[i] == L' ') break;
        if (!isDigit(text[i])) return 0;
    }
    return 1;
}

// A path with n separators gives n + 1 parts, empty ones included: "/a/b" becomes "", "a", "b".
// The parts are views, so the path's storage must outlive them.
std::vector<std::wstring_view> SplitComponents(std::wstring_view path) {
    std::vector<std::wstring_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t sep = path.find(kSep, start);
        if (sep == std::wstring_view::npos) {
            parts.push_back(path.substr(start));
            return parts;
        }
        parts.push_back(path.substr(start, sep - start));
        start = sep + 1;
    }
}

// swscanf needs a terminated text.
template <typename... P>
int Scan(std::wstring_view text, const wchar_t* format, P*... out) {
    const std::wstring t(text);
    // The result is the number of fields read, or EOF when the text ends before the first one.
    // Callers therefore compare it with the exact count they need.
    return std::swscanf(t.c_str(), format, out...);
}

// One code page: its Windows number for reference and glibc's iconv name (null: glibc has none).
struct CodePage {
    // Decoding compares this only with 65001, to send UTF-8 through its own check; the other pages
    // are opened by name.
    int number;
    const char* iconvName;
};

// Tried in this order; 1250, 1251, 1252 and 1255 stand twice, as in the list the program keeps.
constexpr CodePage kCodePages[] = {
    {65001, "UTF-8"},       {1250, "CP1250"},      {1251, "CP1251"},      {1252, "CP1252"},
    {1253, "CP1253"},       {1254, "CP1254"},      {1255, "CP1255"},      {1256, "CP1256"},
    {1257, "CP1257"},       {1258, "CP1258"},      {437, "CP437"},        {500, "IBM500"},
    {737, "CP737"},         {850, "CP850"},        {852, "CP852"},        {858, "IBM858"},
    {862, "CP862"},         {865, "CP865"},        {1250, "CP1250"},      {1251, "CP1251"},
    {1252, "CP1252"},       {1255, "CP1255"},      {10000, "MACINTOSH"},  {20105, nullptr},  // IA5 IRV
    {20106, "DIN_66003"},   {20127, "ASCII"},      {20261, "T.61-8BIT"},  {20269, "ISO_6937"},
    {28591, "ISO-8859-1"},  {28592, "ISO-8859-2"}, {28593, "ISO-8859-3"}, {28597, "ISO-8859-7"},
    {28605, "ISO-8859-15"}, {29001, nullptr},  // Europa 3
};

void FormatClock(std::wstring& output, int64_t position) {
    // A second is 10,000,000 units and a millisecond 10,000. Position 37234560000 is 3723 seconds
    // and 4560000 units over, written as "01:02:03:456".
    const int64_t totalSeconds = position / 10000000;
    output = plat::Format(L"%02d:%02d:%02d:%03d", static_cast<long long>(totalSeconds / 3600),
                          static_cast<long long>((totalSeconds / 60) % 60),
                          static_cast<long long>(totalSeconds % 60),
                          static_cast<long long>((position % 10000000) / 10000));
}

// Reads a floating-point number as "%g" would (leading white space and sign allowed), always
// with '.' as the decimal point.
bool ReadDouble(std::wstring_view text, double& value) {
    // std::from_chars accepts neither leading white space nor a '+', so both are skipped by hand.
    // Unlike the scanf family it ignores the locale, which keeps '.' as the decimal point.
    std::size_t i = 0;
    while (i < text.size() && std::iswspace(text[i])) ++i;
    std::string narrow;
    if (i < text.size() && text[i] == L'+') ++i;
    // Copying stops at the first character outside ASCII, since the cast to char would turn it
    // into some other byte.
    for (; i < text.size() && text[i] < 0x80; ++i) narrow.push_back(static_cast<char>(text[i]));
    // Parsing ends at the first character that cannot belong to the number, so the '%' in "12.5%"
    // does no harm.
    const auto r = std::from_chars(narrow.data(), narrow.data() + narrow.size(), value);
    return r.ec == std::errc();
}

}  // namespace

// ---- extension tests and tables

int zvHasExtensionIn(std::wstring_view path, const wchar_t* const* table) {
    const std::wstring_view ext = ExtensionOf(path);
    if (ext.empty()) return 0;
    for (int i = 0; table[i][0] != L'\0'; ++i) {
        if (EqualsAsciiNoCase(ext, table[i])) return 1;
    }
    return 0;
}

// The kinds overlap, so a path can pass more than one of these four tests: "eac3" and "tak" are
// both video and audio, "ass" both video and subtitle, "mpeg" both video and image. A caller that
// wants a single kind depends on the order in which it asks.
int zvIsVideoFile(std::wstring_view path) {
    return zvHasExtensionIn(path, zvVideoExtensions);
}
int zvIsAudioFile(std::wstring_view path) {
    return zvHasExtensionIn(path, zvAudioExtensions);
}
int zvIsSubtitleFile(std::wstring_view path) {
    return zvHasExtensionIn(path, zvSubtitleExtensions);
}
int zvIsImageFile(std::wstring_view path) {
    return zvHasExtensionIn(path, zvImageExtensions);
}

// Walks from the start instead of indexing directly, because the table's length is not known here
// and an index past the end must not be read.
const wchar_t* zvGetExtensionAt(const wchar_t* const* table, int index) {
    if (index < 0) return nullptr;
    for (int i = 0; table[i][0] != L'\0'; ++i) {
        if (i == index) return table[i];
    }
    return nullptr;
}

// The subtitle table gives "*.ass;*.smi;*.srt;" in filter form and ".ass;.smi;.srt;" otherwise.
// Entries that stand twice in a table, such as "webm", also come out twice.
void zvBuildExtensionList(std::wstring& output, const wchar_t* const* table, int filterForm) {
    output.clear();
    for (int i = 0; table[i][0] != L'\0'; ++i) {
        output += filterForm ? L"*." : L".";
        output += table[i];
        output += L';';
    }
}

// There is no count function for the video table; a loop over it ends at the null result.
const wchar_t* zvGetVideoExtension(int index) {
    return zvGetExtensionAt(zvVideoExtensions, index);
}
void zvBuildVideoFilter(std::wstring& output) {
    zvBuildExtensionList(output, zvVideoExtensions, 1);
}
void zvBuildVideoExtensionList(std::wstring& output) {
    zvBuildExtensionList(output, zvVideoExtensions, 0);
}

// Valid indexes for zvGetAudioExtension run from 0 to this count less one.
int zvGetAudioExtensionCount() {
    return TableCount(zvAudioExtensions);
}
const wchar_t* zvGetAudioExtension(int index) {
    return zvGetExtensionAt(zvAudioExtensions, index);
}
void zvBuildAudioFilter(std::wstring& output) {
    zvBuildExtensionList(output, zvAudioExtensions, 1);
}
void zvBuildAudioExtensionList(std::wstring& output) {
    zvBuildExtensionList(output, zvAudioExtensions, 0);
}

int zvGetImageExtensionCount() {
    return TableCount(zvImageExtensions);
}
const wchar_t* zvGetImageExtension(int index) {
    return zvGetExtensionAt(zvImageExtensions, index);
}
void zvBuildImageFilter(std::wstring& output) {
    zvBuildExtensionList(output, zvImageExtensions, 1);
}
void zvBuildImageExtensionList(std::wstring& output) {
    zvBuildExtensionList(output, zvImageExtensions, 0);
}

int zvGetSubtitleExtensionCount() {
    return TableCount(zvSubtitleExtensions);
}
const wchar_t* zvGetSubtitleExtension(int index) {
    return zvGetExtensionAt(zvSubtitleExtensions, index);
}
void zvBuildSubtitleFilter(std::wstring& output) {
    zvBuildExtensionList(output, zvSubtitleExtensions, 1);
}
void zvBuildSubtitleExtensionList(std::wstring& output) {
    zvBuildExtensionList(output, zvSubtitleExtensions, 0);
}

// ---- path texts

void zvGetFileExtension(std::wstring_view path, std::wstring& output) {
    // The text is copied into a temporary before the assignment, because the view may point into
    // output itself. The path functions below do the same.
    output = std::wstring(ExtensionOf(path));
}

void zvGetFileName(std::wstring_view path, std::wstring& output) {
    const std::size_t sep = path.rfind(kSep);
    output = std::wstring(sep == std::wstring_view::npos ? path : path.substr(sep + 1));
}

// The separator itself is dropped: "/a/b.txt" gives "/a". A file directly under the root gives an
// empty text, just as a name without a folder does.
void zvGetFolderPath(std::wstring_view path, std::wstring& output) {
    const std::size_t sep = path.rfind(kSep);
    output = std::wstring(sep == std::wstring_view::npos ? std::wstring_view() : path.substr(0, sep));
}

// Unlike the extension lookup this does not stop at the last component: "a.b/file" becomes "a".
void zvCutAtLastDot(std::wstring_view path, std::wstring& output) {
    const std::size_t dot = path.rfind(L'.');
    output = std::wstring(dot == std::wstring_view::npos ? path : path.substr(0, dot));
}

void zvSetExtension(std::wstring& path, std::wstring_view extension) {
    const std::size_t sep = path.rfind(kSep);
    const std::size_t start = sep == std::wstring::npos ? 0 : sep + 1;
    const std::size_t dot = path.rfind(L'.');
    const std::wstring ext(extension);  // the extension may be a view into the path
    // A dot before the last component belongs to a folder name and must stay. With "srt",
    // "a.b/film.avi" becomes "a.b/film.srt" and "a.b/film" becomes "a.b/film.srt" too. An empty
    // extension still leaves the dot.
    if (dot != std::wstring::npos && dot >= start) {
        path.resize(dot + 1);
    } else {
        path += L'.';
    }
    path += ext;
}

// A path that begins with the separator has an empty first component.
void zvGetFirstComponent(std::wstring_view path, std::wstring& output) {
    const std::size_t sep = path.find(kSep);
    output = std::wstring(sep == std::wstring_view::npos ? path : path.substr(0, sep));
}

// Looks for kSep, which is '/', whatever the name says; a text with only '\' in it gives 0.
int zvHasBackslash(std::wstring_view text) {
    return text.find(kSep) != std::wstring_view::npos ? 1 : 0;
}

int zvIsRootedPath(std::wstring_view text) {
    return !text.empty() && text[0] == kSep ? 1 : 0;
}

int zvSameDrive(std::wstring_view a, std::wstring_view b) {
    return zvIsRootedPath(a) && zvIsRootedPath(b) ? 1 : 0;
}

// Drops the leading components both paths share, goes up once for each folder component left, then
// down the rest of the target. "/m/b/f.txt" seen from "/m/a" shares "" and "m" and gives
// "../b/f.txt". Components are compared exactly, with case, and "." or ".." inside the paths is
// not resolved.
void zvMakeRelativePath(std::wstring_view target, std::wstring_view folder, std::wstring& output) {
    if (!zvHasBackslash(target) || !zvHasBackslash(folder) || !zvSameDrive(target, folder)) {
        output = std::wstring(target);
        return;
    }
    const std::vector<std::wstring_view> t = SplitComponents(target);
    std::vector<std::wstring_view> f = SplitComponents(folder);
    // Otherwise the empty last part would count as one more folder and add a "../" too many.
    if (f.size() > 1 && f.back().empty()) f.pop_back();  // a folder given with a trailing '/'
    // Whole components are compared, so "/ab" and "/abc" share only the root. The empty part
    // before the leading '/' matches at once, since both paths are rooted here.
    std::size_t common = 0;
    while (common < t.size() && common < f.size() && t[common] == f[common]) ++common;
    std::wstring result;
    for (std::size_t i = common; i < f.size(); ++i) result += L"../";
    // Nothing to go up means the target lies in or below the folder: "/m/a/x" from "/m/a" gives
    // "./x".
    if (result.empty()) result = L"./";
    for (std::size_t i = common; i < t.size(); ++i) {
        if (i > common) result += kSep;
        result += t[i];
    }
    output = std::move(result);
}

// ---- texts

void zvTrimRight(std::wstring& text) {
    // A text made up of such characters only ends up empty.
    std::size_t n = text.size();
    while (n > 0 && IsTrimChar(text[n - 1])) --n;
    text.resize(n);
}

void zvTrimLeft(std::wstring& text) {
    std::size_t n = 0;
    while (n < text.size() && IsTrimChar(text[n])) ++n;
    text.erase(0, n);
}

void zvCutAtLastNewline(std::wstring& text) {
    // Cuts at whichever of the two stands last, so "a\r\n" keeps its CR, while zvCutAtLastCR makes
    // it "a".
    const std::size_t pos = text.find_last_of(L"\r\n");
    if (pos != std::wstring::npos) text.resize(pos);
}

void zvCutAtLastCR(std::wstring& text) {
    const std::size_t pos = text.rfind(L'\r');
    if (pos != std::wstring::npos) text.resize(pos);
}

void zvKeepDigits(std::wstring_view text, std::wstring& output) {
    // Collected separately because text may be a view into output.
    std::wstring result;
    for (wchar_t c : text) {
        if (IsDecimal(c)) result += c;
    }
    output = std::move(result);
}

int zvParseGroupedInt(std::wstring_view text, int& output) {
    std::wstring plain;
    for (wchar_t c : text) {
        if (c == L',') continue;
        // The limit counts kept characters, not the commas skipped before it; whatever follows the
        // 63rd is ignored.
        if (plain.size() == 63) break;
        plain += c;
    }
    wchar_t* end = nullptr;
    errno = 0;
    // Leading white space and a sign are accepted, and reading stops at the first character that
    // is no digit: "1,234 KB" gives 1234. A number too big even for long long comes back as that
    // type's limit, so the clamp below still gives the right end of the int range.
    const long long v = std::wcstoll(plain.c_str(), &end, 10);
    // No digit was read; output must stay untouched.
    if (end == plain.c_str()) return 0;
    output = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
    return 1;
}

void zvSplitAtChar(std::wstring_view text, std::wstring* before, std::wstring* after, wchar_t character) {
    const std::size_t pos = text.find(character);
    // Both halves are copied before either output is written, since text may be a view into one of
    // them. Splitting "k=v=w" at '=' gives "k" and "v=w". A null pointer means that half is not
    // wanted.
    std::wstring b(pos == std::wstring_view::npos ? text : text.substr(0, pos));
    std::wstring a(pos == std::wstring_view::npos ? std::wstring_view() : text.substr(pos + 1));
    if (before) *before = std::move(b);
    if (after) *after = std::move(a);
}

int zvIsHexText(std::wstring_view text) {
    return AllDigitsToBlank(text, IsHex);
}
int zvIsDecimalText(std::wstring_view text) {
    return AllDigitsToBlank(text, IsDecimal);
}

void zvAnsiToUtf8(std::string& output, std::string_view text) {
    output = plat::WideToUtf8(plat::AnsiToWide(text));
}

int zvDecodeWithCodePages(std::wstring& output, std::string_view bytes) {
    // An empty text counts as decoded, without asking any code page.
    if (bytes.empty()) {
        output.clear();
        return 1;
    }
    // The order decides the result, as the first page that accepts the bytes wins. UTF-8 has to
    // lead: a single-byte page can also accept the bytes of a UTF-8 text and would turn each into
    // a character of its own.
    for (const CodePage& cp : kCodePages) {
        if (!cp.iconvName) continue;  // not available on this system
        if (cp.number == 65001) {
            // The platform check is strict about overlongs and surrogates, as the system's is.
            if (!plat::IsValidUtf8(bytes)) continue;
            output = plat::Utf8ToWide(bytes);
            return 1;
        }
        // The promise to leave output alone when no page fits rests on this call not changing it
        // on failure.
        if (plat::DecodeCodesetStrict(cp.iconvName, bytes, output)) return 1;
    }
    return 0;
}

// ---- zvDelemetedStringList

void zvDelemetedStringList::Split(std::wstring_view text) {
    SplitWith(text, false);
}

void zvDelemetedStringList::SplitQuoted(std::wstring_view text) {
    SplitWith(text, true);
}

// Appends to the items already there, so a second split adds to the first. With ',' as delimiter
// "a,,b," gives "a", "" and "b"; nothing is added for the end after the last comma. In quoted mode
// the delimiter is not used, and two blanks in a row give an empty piece.
void zvDelemetedStringList::SplitWith(std::wstring_view text, bool quoted) {
    std::wstring piece;
    bool inQuotes = false;
    for (wchar_t c : text) {
        // The quote is never part of a piece: x "b c" gives x and b c.
        if (quoted && c == L'"') {
            inQuotes = !inQuotes;
            continue;
        }
        // A line feed ends the piece even inside quotes, and the quoting state carries over into
        // the next piece.
        const bool ends = c == L'\n' || (quoted ? (c == L' ' && !inQuotes) : c == delimiter_);
        if (ends) {
            Add(piece);
            piece.clear();
            continue;
        }
        // Characters over the limit are dropped one by one while the scan goes on, so the next
        // piece still starts in the right place.
        if (piece.size() < kMaxPiece) piece += c;
    }
    if (!piece.empty()) Add(piece);
}

void zvDelemetedStringList::Add(std::wstring_view text) {
    // Unlike pieces made by splitting, a text added directly has no length limit.
    items_.emplace_back(text);
}

const std::wstring* zvDelemetedStringList::GetAt(int index) const {
    if (index < 0 || index >= GetCount()) return nullptr;
    // Points into the vector: adding or removing an item can leave it dangling.
    return &items_[static_cast<std::size_t>(index)];
}

void zvDelemetedStringList::RemoveAt(int index) {
    if (index < 0 || index >= GetCount()) return;
    // Later items move down by one, so a loop that removes while counting up must not advance
    // after a removal.
    items_.erase(items_.begin() + index);
}

// ---- formatters

void zvGroupThousands(std::wstring_view digits, std::wstring& output) {
    std::wstring_view body = digits;
    std::wstring result;
    if (!body.empty() && body[0] == L'-') {
        result += L'-';
        body.remove_prefix(1);
    }
    for (std::size_t i = 0; i < body.size(); ++i) {
        // A comma goes in wherever the number of digits left is a multiple of three: in "1234567"
        // before the digits at 1 and 4, giving "1,234,567". The test for i > 0 keeps "123" from
        // becoming ",123".
        if (i > 0 && (body.size() - i) % 3 == 0) result += L',';
        result += body[i];
    }
    output = std::move(result);
}

void zvFormatInt64Grouped(int64_t number, std::wstring& output) {
    // The sign is handled as text and the number never negated, so the smallest 64-bit value works
    // too.
    zvGroupThousands(plat::Format(L"%I64d", number), output);
}

void zvFormatIdNumber(std::wstring_view digits, std::wstring& output) {
    int a = 0, b = 0, c = 0;
    // The length is checked first because the scan would also accept shorter fields. "0120304567"
    // is read as 12, 3 and 4567, and the zero padding brings back "012-03-04567".
    if (digits.size() == 10 && Scan(digits, L"%03d%02d%05d", &a, &b, &c) == 3) {
        output = plat::Format(L"%03d-%02d-%05d", a, b, c);
    } else if (digits.size() == 13 && Scan(digits, L"%06d%07d", &a, &b) == 2) {
        output = plat::Format(L"%06d-%07d", a, b);
    } else {
        output.clear();
    }
}

void zvFormatCompactDate(std::wstring_view digits, std::wstring& output) {
    int y = 0, m = 0, d = 0;
    // Only the digits are read, with no check on month or day, and text after the eighth digit is
    // ignored: "20240131235959" gives "2024-01-31".
    if (Scan(digits, L"%04d%02d%02d", &y, &m, &d) == 3) {
        output = plat::Format(L"%04d-%02d-%02d", y, m, d);
    } else {
        output.clear();
    }
}

void zvFormatCompactTime(std::wstring_view digits, std::wstring& output) {
    int h = 0, m = 0, s = 0;
    // Fields are taken two digits at a time from the left, so the hour needs its leading zero:
    // "093015" gives "09:30:15". Ranges are not checked.
    if (Scan(digits, L"%02d%02d%02d", &h, &m, &s) == 3) {
        output = plat::Format(L"%02d:%02d:%02d", h, m, s);
    } else {
        output.clear();
    }
}

// The area part is two digits after "02", four after "050" or "030", and three after any other
// leading '0'; the last four digits form the last part. So "0212345678" gives "02-1234-5678",
// "01012345678" gives "010-1234-5678" and "05012345678" gives "0501-234-5678".
void zvFormatPhoneNumber(std::wstring_view digits, std::wstring& output) {
    constexpr std::size_t kPart = 31;
    // Each part is cut to its first 31 characters.
    auto part = [](std::wstring_view v) { return std::wstring(v.substr(0, kPart)); };
    if (digits.empty()) {
        output.clear();
        return;
    }
    if (digits[0] == L'0') {
        std::size_t areaLen = 3;
        if (digits.size() > 1 && digits[1] == L'2') {
            areaLen = 2;
        } else if (digits.substr(0, 3) == L"050" || digits.substr(0, 3) == L"030") {
            areaLen = 4;
        }
        // Short numbers take the parts from the left: the area first, then the last part.
        areaLen = std::min(areaLen, digits.size());
        // substr throws when its start lies past the end, which the limit on areaLen rules out.
        // With few digits left the middle part is empty: "0101" gives "010--1".
        const std::wstring_view rest = digits.substr(areaLen);
        const std::size_t lastLen = std::min<std::size_t>(4, rest.size());
        output = plat::Format(L"%s-%s-%s", part(digits.substr(0, areaLen)),
                              part(rest.substr(0, rest.size() - lastLen)),
                              part(rest.substr(rest.size() - lastLen)));
        return;
    }
    // Four digits or fewer leave the first part empty: "123" gives "-123".
    const std::size_t lastLen = std::min<std::size_t>(4, digits.size());
    output = plat::Format(L"%s-%s", part(digits.substr(0, digits.size() - lastLen)),
                          part(digits.substr(digits.size() - lastLen)));
}

void zvFormatDate(std::wstring& output, int year, int month, int day) {
    // Year 2024 is written as 24, while 1999 keeps four digits because %02d sets only a least
    // width.
    output = plat::Format(L"%02d-%02d-%02d", year > 2000 ? year % 100 : year, month, day);
}

void zvFormatTime(std::wstring& output, int hour, int minute, int second) {
    output = plat::Format(L"%02d:%02d:%02d", hour, minute, second);
}

int zvParseDate(std::wstring_view text, int& year, int& month, int& day) {
    int y = 0, m = 0, d = 0;
    if (Scan(text, L"%02d-%02d-%02d", &y, &m, &d) != 3) return 0;
    // The day is not checked against the month, so "24-02-31" passes. The outputs are still
    // untouched at this point.
    if (m < 1 || m > 12 || d < 1 || d > 31) return 0;
    year = y < 100 ? y + 2000 : y;
    month = m;
    day = d;
    return 1;
}

int zvParseTime(std::wstring_view text, int& hour, int& minute, int& second) {
    int h = 0, m = 0, s = 0;
    if (Scan(text, L"%02d:%02d:%02d", &h, &m, &s) != 3) return 0;
    // The tests below zero matter because %d also reads a sign, as in "-1:00:00". Text after the
    // seconds is not looked at.
    if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59) return 0;
    hour = h;
    minute = m;
    second = s;
    return 1;
}

void zvFormatPosition(int64_t position, std::wstring& output) {
    if (position < ZV_POSITION_PERCENT) {
        FormatClock(output, position);
        return;
    }
    // Undoes the encoding of zvParsePosition: 1000001251000 leaves 1250000, which is 12.5 and
    // prints as "012.50000%".
    const double p = static_cast<double>(position - ZV_POSITION_PERCENT - 1000) / 100000.0;
    output = plat::Format(L"%09.05f%%", p);
}

void zvFormatTimeOrPercent(int64_t position, std::wstring& output) {
    zvFormatPosition(position, output);
}

int64_t zvParsePosition(std::wstring_view text) {
    // A '%' anywhere in the text selects the percentage form.
    if (text.find(L'%') != std::wstring_view::npos) {
        double p = 0;
        // An unreadable number, an infinity or a NaN counts as 0 percent; llround has no defined
        // result for the last two.
        if (!ReadDouble(text, p) || !std::isfinite(p)) p = 0;
        // Clamped so that no text can overflow the 64-bit encoding.
        p = std::fmin(std::fmax(p, -1.0e6), 1.0e6);
        // Rounded, not cut off, because the product can fall just below the whole number and would
        // lose its fifth decimal.
        return ZV_POSITION_PERCENT + 1000 + std::llround(p * 100000.0);
    }
    int h = 0, m = 0, s = 0, ms = 0;
    // The count is ignored on purpose of the zero defaults: fields that are missing stay 0.
    // "01:30" is one hour and thirty minutes, 54000000000 units, and an empty text gives 0.
    Scan(text, L"%02d:%02d:%02d:%03d", &h, &m, &s, &ms);
    // The cast makes the whole sum 64-bit; ten hours are already 360000000000 units, far beyond an
    // int.
    return ((static_cast<int64_t>(h) * 3600 + m * 60 + s) * 1000 + ms) * 10000;
}

int64_t zvParseTimeOrPercent(std::wstring_view text) {
    return zvParsePosition(text);
}
