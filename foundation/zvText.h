// Text, path-text and number helpers of the library, and the media extension tables that decide
// throughout the program whether a path is a video, an audio, an image or a subtitle file.
//
// Path texts use '/' as the separator; '\' is an ordinary character. Extensions compare without
// regard to ASCII case (no locale involved). Outputs are std::wstring; an output may be the same
// object as an input. zvNormalizeSeparators lives in foundation/zvFile.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Lower-case extensions without the dot, each table ended by an empty text.
extern const wchar_t* const zvVideoExtensions[];
extern const wchar_t* const zvAudioExtensions[];
extern const wchar_t* const zvImageExtensions[];
extern const wchar_t* const zvSubtitleExtensions[];

// ---- extension tests and tables

// 1 when the extension of the path's last component equals an entry of the table.
int zvHasExtensionIn(std::wstring_view path, const wchar_t* const* table);
int zvIsVideoFile(std::wstring_view path);
int zvIsAudioFile(std::wstring_view path);
int zvIsSubtitleFile(std::wstring_view path);
int zvIsImageFile(std::wstring_view path);
// The entry at the index, null at or past the end (or below 0).
const wchar_t* zvGetExtensionAt(const wchar_t* const* table, int index);
// "*.ext;" per entry in filter form, else ".ext;" per entry (the last one included).
void zvBuildExtensionList(std::wstring& output, const wchar_t* const* table, int filterForm);

const wchar_t* zvGetVideoExtension(int index);
void zvBuildVideoFilter(std::wstring& output);
void zvBuildVideoExtensionList(std::wstring& output);

int zvGetAudioExtensionCount();
const wchar_t* zvGetAudioExtension(int index);
void zvBuildAudioFilter(std::wstring& output);
void zvBuildAudioExtensionList(std::wstring& output);

int zvGetImageExtensionCount();
const wchar_t* zvGetImageExtension(int index);
void zvBuildImageFilter(std::wstring& output);
void zvBuildImageExtensionList(std::wstring& output);

int zvGetSubtitleExtensionCount();
const wchar_t* zvGetSubtitleExtension(int index);
void zvBuildSubtitleFilter(std::wstring& output);
void zvBuildSubtitleExtensionList(std::wstring& output);

// ---- path texts

// Text after the last '.' of the last component (after the last '/'), empty when there is none.
void zvGetFileExtension(std::wstring_view path, std::wstring& output);
// Text after the last '/', or the whole text.
void zvGetFileName(std::wstring_view path, std::wstring& output);
// Text before the last '/', or an empty text.
void zvGetFolderPath(std::wstring_view path, std::wstring& output);
// Text up to its last '.' wherever it stands, or the whole text.
void zvCutAtLastDot(std::wstring_view path, std::wstring& output);
// Replaces the extension of the last component, or appends "." and the extension.
void zvSetExtension(std::wstring& path, std::wstring_view extension);
// Text before the first '/', or the whole text.
void zvGetFirstComponent(std::wstring_view path, std::wstring& output);
// 1 when the text holds the path separator.
int zvHasBackslash(std::wstring_view text);
// 1 when the text begins with the separator (an absolute path).
int zvIsRootedPath(std::wstring_view text);
// 1 when both paths are absolute: on this system every absolute path shares the one root.
int zvSameDrive(std::wstring_view a, std::wstring_view b);
// The target as seen from the folder ("../b/file.txt"), or the target unchanged when either has
// no separator or they do not share a root.
void zvMakeRelativePath(std::wstring_view target, std::wstring_view folder, std::wstring& output);

// ---- texts

// Removes trailing (leading) tabs, CR, LF and blanks.
void zvTrimRight(std::wstring& text);
void zvTrimLeft(std::wstring& text);
// Ends the text at its last CR or LF (at its last CR), if any.
void zvCutAtLastNewline(std::wstring& text);
void zvCutAtLastCR(std::wstring& text);
// Only the characters 0 to 9.
void zvKeepDigits(std::wstring_view text, std::wstring& output);
// The text without ',' (at most 63 characters) read as a signed decimal int, saturated to the int
// range. 1 when a number was read; the output is unchanged otherwise.
int zvParseGroupedInt(std::wstring_view text, int& output);
// The texts before and after the first `character`; without it the whole text and an empty one.
void zvSplitAtChar(std::wstring_view text, std::wstring* before, std::wstring* after, wchar_t character);
// 1 when every character up to the first blank after the first one is a hexadecimal (decimal)
// digit; 1 for an empty text.
int zvIsHexText(std::wstring_view text);
int zvIsDecimalText(std::wstring_view text);
// Bytes in the locale's codeset as UTF-8.
void zvAnsiToUtf8(std::string& output, std::string_view text);
// Decodes with the first code page of a fixed list (UTF-8 first, then Windows, DOS, Mac and ISO
// code pages) that takes the whole byte text without an invalid sequence. 1 on success; when
// none does the output is left as it was and the result is 0.
int zvDecodeWithCodePages(std::wstring& output, std::string_view bytes);

// ---- delimited string list

class zvDelemetedStringList {
  public:
    // A piece made by Split holds at most this many characters; the rest of it is dropped.
    static constexpr std::size_t kMaxPiece = 5120;

    explicit zvDelemetedStringList(wchar_t delimiter) : delimiter_(delimiter) {}
    virtual ~zvDelemetedStringList() = default;

    // Pieces between delimiters or LF (empty ones included); a non-empty last piece is added.
    virtual void Split(std::wstring_view text);
    // As Split, but pieces end at a blank outside double quotes; each '"' toggles quoting and is
    // dropped.
    void SplitQuoted(std::wstring_view text);
    void Add(std::wstring_view text);
    // Null outside 0 to count-1.
    const std::wstring* GetAt(int index) const;
    void RemoveAt(int index);
    int GetCount() const { return static_cast<int>(items_.size()); }
    wchar_t GetDelimiter() const { return delimiter_; }

  private:
    void SplitWith(std::wstring_view text, bool quoted);

    wchar_t delimiter_;
    std::vector<std::wstring> items_;
};

// ---- formatters

// ',' between groups of three digits from the right, never right after a leading '-'.
void zvGroupThousands(std::wstring_view digits, std::wstring& output);
void zvFormatInt64Grouped(int64_t number, std::wstring& output);
// 10 digits as "%03d-%02d-%05d", 13 digits as "%06d-%07d"; anything else gives an empty text.
void zvFormatIdNumber(std::wstring_view digits, std::wstring& output);
// "yyyymmdd" as "yyyy-mm-dd", "hhmmss" as "hh:mm:ss"; an empty text when they do not read.
void zvFormatCompactDate(std::wstring_view digits, std::wstring& output);
void zvFormatCompactTime(std::wstring_view digits, std::wstring& output);
// Telephone number in parts: "area-middle-last" for a number beginning with '0', else "first-last".
void zvFormatPhoneNumber(std::wstring_view digits, std::wstring& output);
// "%02d-%02d-%02d"; a year above 2000 is written with its last two digits.
void zvFormatDate(std::wstring& output, int year, int month, int day);
void zvFormatTime(std::wstring& output, int hour, int minute, int second);
// 1 when the text reads as "yy-mm-dd" with a valid month and day (years below 100 get 2000 added).
int zvParseDate(std::wstring_view text, int& year, int& month, int& day);
// 1 when the text reads as "hh:mm:ss" with hour 0-23 and minute and second 0-59.
int zvParseTime(std::wstring_view text, int& hour, int& minute, int& second);

// Positions are 100-ns counts. Below ZV_POSITION_PERCENT they are times ("hh:mm:ss:mmm", hours not
// limited to 24); from it on they encode a percentage p as ZV_POSITION_PERCENT + 1000 + p * 100000
// ("%09.05f%%").
inline constexpr int64_t ZV_POSITION_PERCENT = 1000000000000LL;
void zvFormatPosition(int64_t position, std::wstring& output);
void zvFormatTimeOrPercent(int64_t position, std::wstring& output);
int64_t zvParsePosition(std::wstring_view text);
int64_t zvParseTimeOrPercent(std::wstring_view text);
