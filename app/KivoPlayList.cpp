/*
 * Numbers the play-list records, keeps the factory for the list window, decides which paths may
 * become rows and puts paths in order. Two folder visitors append full paths to a vector that the
 * caller owns, both using the same media test, and one of them also takes cue sheets. The factory
 * reads as null until it is registered.
 */
#include "app/KivoPlayList.h"

#include <algorithm>

#include "foundation/zvLog.h"
#include "foundation/zvText.h"
#include "platform/text.h"
#include "zvFFMpeg/zvCueSheet.h"

std::atomic<int> PlayListItem::s_nextId{1};

// The atomic step gives each record its own id even when several threads make records; counting
// starts at 1, which leaves 0 for "none".
PlayListItem::PlayListItem() : id(s_nextId.fetch_add(1)) {}

PlayListItem::~PlayListItem() = default;

int PlayListItem::PeekNextId() {
    return s_nextId.load();
}

namespace {

KivoPlayListFactory g_factory = nullptr;

}  // namespace

void KivoSetPlayListFactory(KivoPlayListFactory factory) {
    g_factory = factory;
}

KivoPlayListFactory KivoGetPlayListFactory() {
    return g_factory;
}

int KivoPlayListMediaType(std::wstring_view path) {
    if (zvIsSubtitleFile(path)) return 0;
    if (zvIsVideoFile(path)) return PlayListItem::kVideo;
    if (zvIsAudioFile(path)) return PlayListItem::kAudio;
    return 0;
}

bool KivoIsCuePath(std::wstring_view path) {
    std::wstring extension;
    zvGetFileExtension(path, extension);
    return plat::EqualsNoCase(extension, L"cue");
}

int ComparePaths(const std::wstring& a, const std::wstring& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Compared as unsigned values, because wchar_t may be signed.
        const auto ca = static_cast<uint32_t>(a[i]);
        const auto cb = static_cast<uint32_t>(b[i]);
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    // One path is a prefix of the other here, and the shorter sorts first: "1.mp4" precedes
    // "10.mp4" by '.' against '0', but "ep1" precedes "ep10" by length.
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

int ComparePathsDescending(const std::wstring& a, const std::wstring& b) {
    return -ComparePaths(a, b);
}

void SortPaths(std::vector<std::wstring>& paths) {
    std::sort(paths.begin(), paths.end(),
              [](const std::wstring& a, const std::wstring& b) { return ComparePaths(a, b) < 0; });
}

void CFolderAction::OnFileFound(zvFileInfo* node) {
    std::wstring full;
    if (!node || !node->GetPath(full)) return;
    zvLogDebug(L"Found a File: (%s)", full);
    if (KivoPlayListMediaType(full) != 0 && output) {
        zvLogDebug(L"(%s) is the Video File: Add", full);
        output->push_back(std::move(full));
    }
}

void zvMediaFileCollector::OnFileFound(zvFileInfo* node) {
    if (!node || !output) return;
    // Tested on the bare name, so the full path is built only for files that are kept.
    if (KivoPlayListMediaType(node->name) == 0 && !KivoIsCuePath(node->name)) return;
    std::wstring full;
    if (node->GetPath(full)) output->push_back(std::move(full));
}

void zvMediaFileCollector::Collect(const std::wstring& path, std::vector<std::wstring>& paths) {
    output = &paths;
    Traverse(path, 1);
}
