/*
 * Turns SAMI text into timed cue lists, one track per class name. Reading a file picks an encoding
 * from its first bytes or its UTF-8 structure and decodes it to wide text. The parse then
 * normalizes line ends, locates the SYNC tags, splits the text between two tags into paragraphs by
 * class, cleans each paragraph of markup and appends it as a cue to that class's track. Cue times
 * come from the neighbouring tags, so a last pass per track sorts the cues and merges repeats. All
 * state is in the caller's table and strings.
 */
#include "zvFFMpeg/zvSmiSubtitle.h"

#include <algorithm>
#include <cerrno>

#include "platform/paths.h"
#include "platform/text.h"

namespace {

// The markup scanners below stand in for regular expressions: they match exactly what the
// ECMAScript expressions in their comments match, in linear time and without recursion, so that
// no file (a tag of a million characters, say) can exhaust the stack.

// ECMAScript \s: WhiteSpace and LineTerminator, which is Unicode white space without NEL and
// with the byte-order mark.
bool IsEcmaSpace(wchar_t c) {
    return c == 0xFEFF || (c != 0x85 && zvIsSpaceChar(c));
}

// ECMAScript \w, the characters \b looks at.
bool IsWordChar(wchar_t c) {
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'_';
}

bool IsAsciiAlnumOrUnderscore(wchar_t c) {
    return IsWordChar(c);
}

wchar_t AsciiUpper(wchar_t c) {
    return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - 32) : c;
}

// Case-insensitive match of a lower-case ASCII word at text[pos].
bool MatchWordNoCase(std::wstring_view text, std::size_t pos, std::wstring_view lower) {
    // A position at or past the end simply fails to match, so callers may pass p + 1 without
    // checking it first.
    if (pos + lower.size() > text.size()) return false;
    for (std::size_t k = 0; k < lower.size(); ++k) {
        if (AsciiUpper(text[pos + k]) != AsciiUpper(lower[k])) return false;
    }
    return true;
}

std::size_t SkipEcmaSpace(std::wstring_view text, std::size_t i) {
    while (i < text.size() && IsEcmaSpace(text[i])) ++i;
    return i;
}

// <br\s*/?>  (case-insensitive): the length of a match at text[i], or 0.
std::size_t MatchBreak(std::wstring_view text, std::size_t i) {
    // Gives 6 for "<br />" and 0 for "<br class=x>". The latter is left to RemoveTags, which drops
    // it without a line feed.
    if (!MatchWordNoCase(text, i, L"<br")) return 0;
    std::size_t j = SkipEcmaSpace(text, i + 3);
    if (j < text.size() && text[j] == L'/') ++j;
    return (j < text.size() && text[j] == L'>') ? j + 1 - i : 0;
}

// </p\s*>  (case-insensitive)
std::size_t MatchParagraphEnd(std::wstring_view text, std::size_t i) {
    if (!MatchWordNoCase(text, i, L"</p")) return 0;
    std::size_t j = SkipEcmaSpace(text, i + 3);
    return (j < text.size() && text[j] == L'>') ? j + 1 - i : 0;
}

// Puts one character in place of each match. A matcher returns the length it matched, and 0 means
// no match, so the loop moves forward by at least one character either way.
template <typename Matcher>
std::wstring ReplaceMatches(std::wstring_view text, Matcher match, wchar_t replacement) {
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = text[i] == L'<' ? match(text, i) : 0;
        if (n) {
            out.push_back(replacement);
            i += n;
        } else {
            out.push_back(text[i++]);
        }
    }
    return out;
}

// <[^>]*>  removed
std::wstring RemoveTags(std::wstring_view text) {
    std::wstring out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t lt = text.find(L'<', i);
        if (lt == std::wstring_view::npos) break;
        // The tag runs to the first ">" even across another "<", so "a<b<c>d" becomes "ad".
        const std::size_t gt = text.find(L'>', lt + 1);
        // An unclosed "<" stays in the text together with everything after it, appended below the
        // loop.
        if (gt == std::wstring_view::npos) break;  // no later '<' can close either
        out.append(text.substr(i, lt - i));
        i = gt + 1;
    }
    out.append(text.substr(std::min(i, text.size())));
    return out;
}

// Works in one pass from left to right and does not look at inserted text again. `from` must not
// be empty: an empty match would leave i where it is and the loop would not end.
void ReplaceAll(std::wstring& text, std::wstring_view from, std::wstring_view to) {
    if (text.find(from) == std::wstring::npos) return;
    std::wstring out;
    out.reserve(text.size());
    std::size_t i = 0;
    for (std::size_t k; (k = text.find(from, i)) != std::wstring::npos; i = k + from.size()) {
        out.append(text, i, k - i);
        out.append(to);
    }
    out.append(text, i);
    text.swap(out);
}

// "\r\n" and then every remaining "\r" become "\n".
std::wstring NormalizeLineEnds(std::wstring_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\r') {
            out.push_back(L'\n');
            // Skips the line feed of a "\r\n" pair so that it counts once: "a\r\r\nb" gives two
            // line feeds, not three.
            if (i + 1 < text.size() && text[i + 1] == L'\n') ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// Replacing "\n\n\n" by "\n\n" until none is left leaves every run of three or more line feeds
// as exactly two.
std::wstring CollapseLineFeeds(std::wstring_view text) {
    std::wstring out;
    out.reserve(text.size());
    std::size_t run = 0;
    for (wchar_t c : text) {
        run = c == L'\n' ? run + 1 : 0;
        if (run <= 2) out.push_back(c);
    }
    return out;
}

// Takes 64 bits so that a caller can add a duration to a start near INT32_MAX before the result is
// limited.
int32_t Clamp32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

// Maps one character to one character, so a position found in the result is also valid in the
// original. zvSplitSmiClasses depends on this.
std::wstring zvAsciiUpper(std::wstring_view text) {
    std::wstring out(text);
    for (auto& c : out) c = AsciiUpper(c);
    return out;
}

bool zvIsValidUtf8(const uint8_t* bytes, std::size_t length) {
    for (std::size_t i = 0; i < length;) {
        const uint8_t b = bytes[i];
        std::size_t more;
        if (b < 0x80) {
            more = 0;
        } else if ((b & 0xE0) == 0xC0) {
            more = 1;
        } else if ((b & 0xF0) == 0xE0) {
            more = 2;
        } else if ((b & 0xF8) == 0xF0) {
            more = 3;
        } else {
            return false;
        }
        // Since i < length the subtraction cannot wrap. A lead byte 0xE3 at the very end asks for
        // 2 more bytes with 0 left, so the text is refused before anything past the end is read.
        if (more > length - i - 1) return false;
        for (std::size_t k = 1; k <= more; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80) return false;
        }
        i += more + 1;
    }
    return true;
}

int zvDetectTextEncoding(const std::vector<uint8_t>& b) {
    const std::size_t n = b.size();
    // Byte-order marks are tested before the structure, because a mark decides the encoding
    // whatever bytes follow it.
    if (n >= 2) {
        if (n > 2 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) return ZV_SMI_ENCODING_UTF8;
        if (b[0] == 0xFF && b[1] == 0xFE) return ZV_SMI_ENCODING_UTF16LE;
        if (b[0] == 0xFE && b[1] == 0xFF) return ZV_SMI_ENCODING_UTF16BE;
    }
    // The structural test accepts zero bytes, so an empty file has to be singled out here.
    if (n == 0) return ZV_SMI_ENCODING_OTHER;
    return zvIsValidUtf8(b.data(), n) ? ZV_SMI_ENCODING_UTF8 : ZV_SMI_ENCODING_OTHER;
}

std::wstring zvDecodeUtf16BE(const uint8_t* bytes, std::size_t length) {
    if (length == 0 || length % 2) return {};
    // Swaps each pair of bytes and lets the little-endian decoder do the rest.
    std::string le(length, '\0');
    for (std::size_t i = 0; i < length; i += 2) {
        le[i] = static_cast<char>(bytes[i + 1]);
        le[i + 1] = static_cast<char>(bytes[i]);
    }
    return plat::Utf16LEToWide(le);
}

std::wstring zvDecodeTextBytes(const std::vector<uint8_t>& bytes, int encoding) {
    const char* data = reinterpret_cast<const char*>(bytes.data());
    const std::size_t n = bytes.size();
    switch (encoding) {
        case ZV_SMI_ENCODING_UTF8: {
            // The encoding code does not tell whether a mark was there, since plain valid UTF-8
            // gets the same code, so the mark is looked for again and kept out of the text.
            const bool mark = n > 2 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF;
            return mark ? plat::Utf8ToWide(std::string_view(data + 3, n - 3))
                        : plat::Utf8ToWide(std::string_view(data, n));
        }
        case ZV_SMI_ENCODING_UTF16LE: {
            if (n < 4) return {};
            // The 2 bytes of the mark do not count: a 7-byte file holds (7 - 2) / 2 = 2 units.
            std::size_t units = (n - 2) / 2;  // an odd last byte is ignored
            // One zero unit at the end is dropped, so a terminator saved with the text does not
            // become a character of it. The n < 4 test above guarantees that units is at least 1
            // here.
            if (bytes[2 + 2 * (units - 1)] == 0 && bytes[3 + 2 * (units - 1)] == 0) --units;
            return plat::Utf16LEToWide(std::string_view(data + 2, units * 2));
        }
        case ZV_SMI_ENCODING_UTF16BE:
            return n > 2 ? zvDecodeUtf16BE(bytes.data() + 2, n - 2) : std::wstring();
        default:
            return plat::CodePageToWide(949, std::string_view(data, n));
    }
}

bool zvReadTextFile(const std::wstring& path, std::wstring& text, int* encoding) {
    // After a failed read the text is empty, while *encoding keeps the value the caller gave it.
    text.clear();
    std::vector<uint8_t> bytes;
    if (!zvReadFileBinary(path, bytes)) return false;
    const int code = zvDetectTextEncoding(bytes);
    if (encoding) *encoding = code;
    text = zvDecodeTextBytes(bytes, code);
    return true;
}

std::wstring zvDecodeHtmlEntities(std::wstring_view text) {
    static const std::pair<std::wstring_view, std::wstring_view> kEntities[] = {
        {L"&nbsp;", L" "}, {L"&#160;", L" "},  {L"&amp;", L"&"},  {L"&lt;", L"<"},
        {L"&gt;", L">"},   {L"&quot;", L"\""}, {L"&apos;", L"'"},
    };
    std::wstring out(text);
    for (const auto& [from, to] : kEntities) ReplaceAll(out, from, to);
    return out;
}

bool zvIsSpaceChar(wchar_t c) {
    switch (c) {
        case 0x09:
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x20:
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            // The zero-width space U+200B and the byte-order mark are not counted as space here,
            // so trimming keeps them. IsEcmaSpace adds the mark for the markup scanners.
            return c >= 0x2000 && c <= 0x200A;
    }
}

bool zvIsBlankText(std::wstring_view text) {
    return std::all_of(text.begin(), text.end(), zvIsSpaceChar);
}

std::wstring zvTrimSpace(std::wstring_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e && zvIsSpaceChar(text[b])) ++b;
    while (e > b && zvIsSpaceChar(text[e - 1])) --e;
    return std::wstring(text.substr(b, e - b));
}

std::wstring zvCleanSmiText(std::wstring_view markup) {
    std::wstring s(markup);
    // Each step only when its text can occur: most paragraphs are a line or two of plain text.
    if (s.find(L'<') != std::wstring::npos) {
        // Breaks and paragraph ends must become line feeds before RemoveTags, which would delete
        // them like other tags.
        s = ReplaceMatches(s, MatchBreak, L'\n');
        s = ReplaceMatches(s, MatchParagraphEnd, L'\n');
        s = RemoveTags(s);
    }
    // Entities are decoded after the tags are gone, so "&lt;i&gt;" survives as the visible text
    // "<i>" instead of being removed as a tag.
    if (s.find(L'&') != std::wstring::npos) s = zvDecodeHtmlEntities(s);
    if (s.find(L'\r') != std::wstring::npos) s = NormalizeLineEnds(s);
    // Runs after the replacements above, which can create the runs themselves: "a<br><br><br>b"
    // ends up with two line feeds.
    if (s.find(L"\n\n\n") != std::wstring::npos) s = CollapseLineFeeds(s);
    return zvTrimSpace(s);
}

namespace {

// The class name a paragraph tag gives (the tag in upper case, from "<P" to ">").
std::wstring ParagraphClass(std::wstring_view tag, std::wstring_view upperTag) {
    const std::size_t cls = upperTag.find(L"CLASS");
    if (cls == std::wstring_view::npos) return L"DEFAULT";
    const std::size_t eq = upperTag.find(L'=', cls + 5);
    if (eq == std::wstring_view::npos) return L"DEFAULT";
    // The value still ends with the tag's ">". For an unquoted name the scan over letters, digits
    // and "_" stops there: "<P Class=KRCC>" gives "KRCC".
    const std::wstring value = zvTrimSpace(tag.substr(eq + 1));
    if (value.empty()) return L"DEFAULT";
    std::wstring name;
    if (value[0] == L'"' || value[0] == L'\'') {
        const std::size_t close = value.find(value[0], 1);
        name = value.substr(1, close == std::wstring::npos ? std::wstring::npos : close - 1);
    } else {
        std::size_t k = 0;
        while (k < value.size() && IsAsciiAlnumOrUnderscore(value[k])) ++k;
        if (k == 0) return L"DEFAULT";
        name = value.substr(0, k);
    }
    return zvAsciiUpper(zvTrimSpace(name));
}

}  // namespace

// Finds tags in an upper-case copy of the block and cuts the bodies from the block itself. Each
// body runs to the next "<P" or to the end of the block; text before the first "<P" is dropped.
// The map is emptied first, so the caller can reuse one map for block after block.
void zvSplitSmiClasses(std::wstring_view block, std::map<std::wstring, std::wstring>& classes) {
    classes.clear();
    const std::wstring upper = zvAsciiUpper(block);
    std::size_t p = upper.find(L"<P");
    // A block without paragraph tags counts as a whole as one "DEFAULT" paragraph.
    if (p == std::wstring::npos) {
        std::wstring text = zvCleanSmiText(block);
        if (!zvIsBlankText(text)) classes[L"DEFAULT"] = std::move(text);
        return;
    }
    while (p != std::wstring::npos) {
        const std::size_t gt = upper.find(L'>', p);
        // A paragraph tag that is not closed ends the split; paragraphs stored before it stay.
        if (gt == std::wstring::npos) return;
        const std::size_t next = upper.find(L"<P", gt + 1);
        const std::wstring name =
            ParagraphClass(block.substr(p, gt + 1 - p), std::wstring_view(upper).substr(p, gt + 1 - p));
        const std::size_t bodyEnd = next == std::wstring::npos ? block.size() : next;
        std::wstring text = zvCleanSmiText(block.substr(gt + 1, bodyEnd - gt - 1));
        if (!zvIsBlankText(text)) {
            // The text is passed as a copy, so it is still there to append when the class already
            // has a paragraph in this block. The two are then joined by a line feed.
            auto [it, inserted] = classes.try_emplace(name, text);
            if (!inserted) {
                it->second.push_back(L'\n');
                it->second.append(text);
            }
        }
        p = next;
    }
}

// Makes the track on first use. The reference stays valid while further tracks are added, because
// map nodes do not move. *firstClassName is written only while it is empty, so later calls leave
// it alone.
zvSmiTrack& zvGetSmiTrack(zvSmiTrackTable& table, const std::wstring& className,
                          std::wstring* firstClassName) {
    auto [it, inserted] = table.try_emplace(className);
    if (inserted) it->second.className = className;
    if (firstClassName && firstClassName->empty()) *firstClassName = className;
    return it->second;
}

std::vector<zvSmiSync> zvFindSmiSyncTags(std::wstring_view t) {
    std::vector<zvSmiSync> found;
    const std::size_t n = t.size();
    std::size_t pos = 0;
    while (pos < n) {
        const std::size_t p = t.find(L'<', pos);
        if (p == std::wstring_view::npos) break;
        // <sync\b
        if (!MatchWordNoCase(t, p + 1, L"sync") || (p + 5 < n && IsWordChar(t[p + 5]))) {
            pos = p + 1;
            continue;
        }
        const std::size_t q = t.find(L'>', p + 5);
        if (q == std::wstring_view::npos) break;  // no later tag can close either
        // [^>]* is greedy: the last "start" of the tag that completes the expression wins.
        bool matched = false;
        // Walks back from the ">" to find the last usable "start": "<SYNC Start=10 Start=20>"
        // gives 20. Since s stops at p + 5 or above, t[s - 1] exists and the unsigned counter does
        // not wrap.
        for (std::size_t s = q >= 5 ? q - 5 : 0; s >= p + 5 && s + 5 <= q && !matched; --s) {
            if (!MatchWordNoCase(t, s, L"start") || IsWordChar(t[s - 1])) continue;
            std::size_t j = SkipEcmaSpace(t, s + 5);
            // The ">" at q is not white space, so the skip cannot leave the tag; reaching q means
            // the tag ended before the "=".
            if (j >= q || t[j] != L'=') continue;
            j = SkipEcmaSpace(t, j + 1);
            if (j >= q || t[j] < L'0' || t[j] > L'9') continue;
            int64_t value = 0;
            for (; j < q && t[j] >= L'0' && t[j] <= L'9'; ++j) {
                // Limiting after each digit keeps the product within 64 bits however many digits
                // follow, and a huge number becomes INT32_MAX.
                value = std::min<int64_t>(value * 10 + (t[j] - L'0'), INT32_MAX);
            }
            found.push_back({static_cast<int32_t>(value), p, q + 1});
            matched = true;
        }
        // Without a match here no '<' before q can match either: its tag ends at the same '>'.
        pos = q + 1;
    }
    return found;
}

bool zvParseSmiDocument(std::wstring_view source, zvSmiTrackTable& table, std::wstring* firstClassName) {
    table.clear();
    if (firstClassName) firstClassName->clear();
    // Tag positions refer to this normalized copy, so blocks must be cut from it and not from
    // `source`.
    const std::wstring text = NormalizeLineEnds(source);
    const std::vector<zvSmiSync> syncs = zvFindSmiSyncTags(text);
    if (syncs.empty()) return false;
    std::map<std::wstring, std::wstring> classes;
    for (std::size_t i = 0; i < syncs.size(); ++i) {
        const bool last = i + 1 == syncs.size();
        const std::size_t blockEnd = last ? text.size() : syncs[i + 1].tagBegin;
        const int32_t start = syncs[i].start;
        // A cue lasts until the next tag, and the last one 3 seconds. When the next tag is not
        // later, the cue gets 2 seconds instead: tags at 1000, 1000 and 4000 give 1000-3000,
        // 1000-4000 and 4000-7000.
        const int32_t nextStart = last ? Clamp32(int64_t{start} + 3000) : syncs[i + 1].start;
        const int32_t end = start < nextStart ? nextStart : Clamp32(int64_t{start} + 2000);
        zvSplitSmiClasses(std::wstring_view(text).substr(syncs[i].tagEnd, blockEnd - syncs[i].tagEnd),
                          classes);
        for (auto& [name, body] : classes) {
            std::wstring cueText = zvTrimSpace(body);
            // A paragraph holding just "&nbsp;" adds no cue, yet its tag has already set the end
            // of the cue before it. This is how such a tag clears the screen.
            if (zvIsBlankText(cueText)) continue;
            // The classes of one block arrive in the map's name order, so the first class name is
            // the lowest one in the earliest block with text.
            zvGetSmiTrack(table, name, firstClassName).cues.push_back({start, end, std::move(cueText)});
        }
    }
    for (auto& [name, track] : table) {
        // Tags may stand out of time order in the document. The stable sort keeps document order
        // among cues with equal starts.
        std::stable_sort(track.cues.begin(), track.cues.end(),
                         [](const zvSmiCue& a, const zvSmiCue& b) { return a.start < b.start; });
        std::vector<zvSmiCue> merged;
        merged.reserve(track.cues.size());
        for (auto& cue : track.cues) {
            // Only neighbours are compared. With the same text at both tags, 1000-3000 and
            // 1000-4000 from the example above become one cue 1000-4000.
            if (!merged.empty() && merged.back().start == cue.start && merged.back().text == cue.text) {
                merged.back().end = std::max(merged.back().end, cue.end);
            } else {
                merged.push_back(std::move(cue));
            }
        }
        track.cues = std::move(merged);
    }
    // A document whose tags carry no visible text leaves the table empty and counts as a failure,
    // like one without SYNC tags.
    return !table.empty();
}
