// The per-file state's lifetime against the control interface, the bounded close of a read thread
// that is stuck outside FFmpeg's reach, and settings handed to the read thread while it reopens.
#include <fcntl.h>
#include <sys/socket.h>
#include <netinet/in.h>

#include "control_fixtures.h"

using namespace enginetest;

namespace {

// Clips that end while the caller is still busy right after the open.
std::string ShortAudio() {
    return Fixture("short.m4a",
                   "-f lavfi -i sine=frequency=500:sample_rate=44100 -t 0.3 -metadata title=Short "
                   "-metadata artist=Someone -metadata track=3/9 -metadata mood=calm -c:a aac");
}
std::string ShortVideo() {
    return Fixture("short.mp4",
                   "-f lavfi -i testsrc=size=160x120:rate=25 -f lavfi -i sine -t 0.4 -c:v libx264 "
                   "-preset ultrafast -pix_fmt yuv420p -c:a aac -metadata title=Clip -shortest");
}

// The entries of the control interface that look at the open file.
struct Entry {
    const char* name;
    void (*call)(zaZIDazoVezovoz*);
};
const Entry kFileEntries[] = {
    {"ReadMetadata", [](zaZIDazoVezovoz* p) { p->ReadMetadata(); }},
    {"HasSphericalVideo", [](zaZIDazoVezovoz* p) { (void)p->HasSphericalVideo(); }},
    {"HasSubtitleStream", [](zaZIDazoVezovoz* p) { (void)p->HasSubtitleStream(); }},
    {"GetPosition", [](zaZIDazoVezovoz* p) { (void)p->GetPosition(); }},
    {"GetState", [](zaZIDazoVezovoz* p) { (void)p->GetState(); }},
    {"IsPaused", [](zaZIDazoVezovoz* p) { (void)p->IsPaused(); }},
    {"SetVolume", [](zaZIDazoVezovoz* p) { p->SetVolume(100); }},
    {"StepVolume", [](zaZIDazoVezovoz* p) { (void)p->StepVolume(0); }},
    {"SetMute", [](zaZIDazoVezovoz* p) { p->SetMute(0); }},
    {"GetAudioTrackName",
     [](zaZIDazoVezovoz* p) {
         char name[256];
         p->GetAudioTrackName(0, name);
     }},
    {"GetAudioTrackNames", [](zaZIDazoVezovoz* p) { (void)p->GetAudioTrackNames(); }},
    {"ShowPreview", [](zaZIDazoVezovoz* p) { p->ShowPreview(100000); }},
    {"Display", [](zaZIDazoVezovoz* p) { p->Display(); }},
    {"GetDuration", [](zaZIDazoVezovoz* p) { (void)p->GetDuration(); }},
};

}  // namespace

// Each entry alone in a tight loop while a short file opens and ends on mainThread: none may see
// the state go away under it (ThreadSanitizer reports an entry that reads it without the lock).
TEST(EngineLifetime, ControlEntriesWhileShortFilesOpenAndEnd) {
    for (const Entry& entry : kFileEntries) {
        for (const std::string& file : {ShortAudio(), ShortVideo()}) {
            SCOPED_TRACE(std::string(entry.name) + " on " + file);
            MessageSink sink;
            auto p = MakePlayer(sink.wnd);
            p->SetPreviewEnabled(1);
            ASSERT_NE(p->OpenFile(plat::Utf8ToWide(file), 0), nullptr);
            auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            for (int n = 0; sink.Count(ZVFFMPEG_END_OF_VIDEO) == 0 && std::chrono::steady_clock::now() < end; n++) {
                entry.call(p.get());
                if (n % 64 == 0) plat::DispatchAppMessages();
            }
            EXPECT_EQ(sink.Count(ZVFFMPEG_END_OF_VIDEO), 1);
            entry.call(p.get());
            p->Close();
        }
    }
}

TEST(EngineLifetime, ContainerTagsReadAfterTheOpen) {
    MessageSink sink;
    auto p = MakePlayer(sink.wnd);
    ASSERT_NE(p->OpenFile(plat::Utf8ToWide(ShortAudio()), 0), nullptr);
    p->ReadMetadata();
    EXPECT_STREQ(p->GetMetadataText(9), "Short");
    EXPECT_STREQ(p->GetMetadataText(11), "Someone");
    EXPECT_EQ(p->GetMetadataNumber(8), 3);
    bool other = false;
    for (int i = 14; i <= 23; i++) other = other || std::string(p->GetMetadataText(i)) == "minor_version-512";
    EXPECT_TRUE(other);
    ASSERT_TRUE(sink.WaitFor(ZVFFMPEG_END_OF_VIDEO, 15000));
    // The tags stay readable once the file has ended.
    p->ReadMetadata();
    EXPECT_STREQ(p->GetMetadataText(9), "Short");
    p->Close();
}
