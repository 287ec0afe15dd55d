// Downloads against a local HTTPS server with a test authority made at run time, detached
// signatures with keys made at run time, and starting a program without a shell.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "common/child_process.h"
#include "common/https_server.h"
#include "common/test_support.h"
#include "platform/download.h"
#include "platform/paths.h"
#include "platform/process_start.h"
#include "platform/signature.h"
#include "platform/text.h"

namespace {

using kptest::HttpReply;
using kptest::Reply;
using kptest::HttpsServer;
using kptest::TestAuthority;
using plat::DownloadLimits;
using plat::DownloadStatus;

// A trusted authority with its server running, the seam pointed at the authority.
class Download : public ::testing::Test {
  protected:
    // A failed assertion here keeps the test body from running. The server has to be started
    // before a test asks for its address through Url().
    void SetUp() override {
        ASSERT_TRUE(authority.ok());
        ASSERT_TRUE(server.Start());
        plat::SetDownloadAuthorityFile(authority.caFile());
    }
    // The authority file is set through a free function and would outlast the fixture, so it is
    // cleared for the tests that follow.
    void TearDown() override { plat::SetDownloadAuthorityFile(""); }
    std::string Url(const std::string& path) const { return server.Base() + path; }

    // The server keeps a pointer to the authority, so the authority must be declared first: it is
    // then built before the server and destroyed after it.
    TestAuthority authority;
    HttpsServer server{&authority};
    DownloadLimits limits;
};

TEST(DownloadUrl, OnlyHttpsWithAHostAndOneSlashBetweenBaseAndName) {
    EXPECT_TRUE(plat::IsHttpsUrl("https://example.org"));
    EXPECT_TRUE(plat::IsHttpsUrl("HTTPS://example.org/updates/"));
    // Besides other schemes, this refuses an address without a host and one with a leading space.
    // The scheme may be in capitals, as accepted above.
    for (const char* bad : {"", "https://", "https:///x", "http://example.org", "ftp://example.org", "example.org",
                            " https://example.org", "file:///etc/passwd"})
        EXPECT_FALSE(plat::IsHttpsUrl(bad)) << bad;
    EXPECT_EQ(plat::JoinUrl("https://h/a", "f.txt"), "https://h/a/f.txt");
    EXPECT_EQ(plat::JoinUrl("https://h/a/", "f.txt"), "https://h/a/f.txt");
}

TEST_F(Download, BodyArrivesFreshAndWithoutLengthToo) {
    server.Serve("/v.txt", Reply("12106\n"));
    std::string body;
    plat::DownloadResult r = plat::DownloadToMemory(Url("/v.txt"), limits, body);
    EXPECT_TRUE(r.Ok()) << r.message;
    EXPECT_EQ(r.httpCode, 200);
    EXPECT_EQ(body, "12106\n");
    bool noCache = false;
    // The request must carry this header so that a cache on the way checks with the server before
    // it answers with a stored copy.
    for (const std::string& h : server.LastHeaders()) noCache = noCache || h == "cache-control: no-cache";
    EXPECT_TRUE(noCache);

    // Without a length the total is unknown until the end.
    server.Serve("/open.bin", Reply(std::string(100000, 'x')).NoLength().Pieces(10000, 5));
    std::vector<std::pair<int64_t, int64_t>> seen;
    r = plat::DownloadToMemory(Url("/open.bin"), limits, body, [&](int64_t done, int64_t total) {
        seen.emplace_back(done, total);
    });
    EXPECT_TRUE(r.Ok()) << r.message;
    EXPECT_EQ(body.size(), 100000u);
    ASSERT_FALSE(seen.empty());
    // -1 stands for an unknown total, and it stays so in every report, the last one included.
    for (const auto& [done, total] : seen) EXPECT_EQ(total, -1);
    // The final report has to cover the whole body, so a progress display can reach its end.
    EXPECT_EQ(seen.back().first, 100000);

    // With a length, the total is known from the first report.
    server.Serve("/known.bin", Reply(std::string(50000, 'y')));
    // Cleared so that the first entry below belongs to this download.
    seen.clear();
    r = plat::DownloadToMemory(Url("/known.bin"), limits, body,
                               [&](int64_t done, int64_t total) { seen.emplace_back(done, total); });
    EXPECT_TRUE(r.Ok());
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().second, 50000);
}

TEST_F(Download, FailuresAreTold) {
    server.Serve("/big", Reply(std::string(5000, 'b')));
    // With a length the download can be refused from the header; without one the excess shows only
    // while the body is being counted. Both must give the same status.
    server.Serve("/big-open", Reply(std::string(5000, 'b')).NoLength());
    // The header promises 10 bytes and 3 arrive, so the end of the connection must not pass for
    // the end of the body.
    server.Serve("/short", Reply("abc").Announce(10));
    server.Serve("/error", Reply("oops").Code(500));
    struct Case {
        const char* path;
        int64_t maxBytes;
        DownloadStatus status;
    } cases[] = {
        {"/missing", 0, DownloadStatus::kHttpError}, {"/error", 0, DownloadStatus::kHttpError},
        {"/big", 4096, DownloadStatus::kTooLarge},   {"/big-open", 4096, DownloadStatus::kTooLarge},
        {"/short", 0, DownloadStatus::kTruncated},
    };
    for (const Case& c : cases) {
        DownloadLimits l;
        // A maximum of 0 sets no limit of zero bytes: /short sends 3 bytes under it and is
        // reported as truncated, not as too large.
        l.maxBytes = c.maxBytes;
        // The old content shows that a failure empties the body. Neither the earlier text, nor the
        // partial "abc", nor the error page "oops" may be left for the caller.
        std::string body = "left over";
        const plat::DownloadResult r = plat::DownloadToMemory(Url(c.path), l, body);
        EXPECT_EQ(r.status, c.status) << c.path << ": " << r.message;
        EXPECT_TRUE(body.empty()) << c.path;
    }
    std::string body;
    // The HTTP code is filled in for a failed request too.
    EXPECT_EQ(plat::DownloadToMemory(Url("/missing"), limits, body).httpCode, 404);
    // Exactly the limit is not too large.
    DownloadLimits exact;
    // /big-open sends exactly 5000 bytes, so this passes where 4096 failed.
    exact.maxBytes = 5000;
    EXPECT_TRUE(plat::DownloadToMemory(Url("/big-open"), exact, body).Ok());
}

TEST_F(Download, OnlyTheTrustedAuthorityAndOnlyHttps) {
    // This server has a certificate too, but from an authority that the client was not given.
    TestAuthority stranger("Somebody Else");
    HttpsServer other(&stranger);
    ASSERT_TRUE(other.Start());
    other.Serve("/v.txt", Reply("1"));
    std::string body;
    EXPECT_EQ(plat::DownloadToMemory(other.Base() + "/v.txt", limits, body).status, DownloadStatus::kUntrusted);
    // The system's store does not know the test authority either.
    plat::SetDownloadAuthorityFile("");
    server.Serve("/v.txt", Reply("1"));
    EXPECT_EQ(plat::DownloadToMemory(Url("/v.txt"), limits, body).status, DownloadStatus::kUntrusted);
    // The rest of the test uses the HTTPS server again and needs its authority back.
    plat::SetDownloadAuthorityFile(authority.caFile());

    // Without an authority the server speaks plain HTTP.
    HttpsServer plain(nullptr);
    ASSERT_TRUE(plain.Start());
    plain.Serve("/v.txt", Reply("1"));
    EXPECT_EQ(plat::DownloadToMemory(plain.Base() + "/v.txt", limits, body).status, DownloadStatus::kNotHttps);
    // A redirect to plain HTTP is not followed; redirects on HTTPS are, three at most.
    server.Serve("/down", Reply().Code(302).Header("Location: " + plain.Base() + "/v.txt"));
    EXPECT_EQ(plat::DownloadToMemory(Url("/down"), limits, body).status, DownloadStatus::kNotHttps);
    // The count covers both attempts above, the direct one and the redirect: each was refused
    // before a request was sent.
    EXPECT_EQ(plain.AllRequests(), 0);
    server.Serve("/r1", Reply().Code(302).Header("Location: /r2"));
    server.Serve("/r2", Reply().Code(302).Header("Location: /r3"));
    server.Serve("/r3", Reply().Code(301).Header("Location: /v.txt"));
    // /r1, /r2, /r3 and then /v.txt makes three redirects. Starting at /r0 adds a fourth, which
    // ends in kFailed.
    EXPECT_TRUE(plat::DownloadToMemory(Url("/r1"), limits, body).Ok());
    EXPECT_EQ(body, "1");
    server.Serve("/r0", Reply().Code(302).Header("Location: /r1"));
    EXPECT_EQ(plat::DownloadToMemory(Url("/r0"), limits, body).status, DownloadStatus::kFailed);
}

TEST_F(Download, StallsEndAtTheirLimitsAndCancelEndsAtOnce) {
    server.Serve("/silent", Reply().NeverAnswer());
    server.Serve("/stuck", Reply("part").Announce(100).StallAfterBody());
    server.Serve("/slow", Reply(std::string(200000, 's')).Pieces(100, 50));
    std::string body;
    DownloadLimits whole;
    // This limit covers the whole transfer, including the wait for a first byte that never comes.
    whole.totalTimeoutMs = 1000;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(plat::DownloadToMemory(Url("/silent"), whole, body).status, DownloadStatus::kTimedOut);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));

    DownloadLimits slow;
    // Less than 1 byte per second for 1 second ends the transfer. /stuck delivers 4 of the 100
    // announced bytes and then stops, so the connection stays open with nothing arriving.
    slow.lowSpeedBytesPerSecond = 1;
    slow.lowSpeedSeconds = 1;
    EXPECT_EQ(plat::DownloadToMemory(Url("/stuck"), slow, body).status, DownloadStatus::kTimedOut);

    plat::DownloadCancel cancel;
    // The delay lets the slow download get under way. The start time is taken again right before
    // the cancel, so the measured time runs from the cancel, not from the start of the download.
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        start = std::chrono::steady_clock::now();
        cancel.Cancel();
    });
    const plat::DownloadResult r = plat::DownloadToMemory(Url("/slow"), limits, body, {}, &cancel);
    // Taken before the join, so the end of the helper thread is not counted.
    const auto late = std::chrono::steady_clock::now() - start;
    canceller.join();
    EXPECT_EQ(r.status, DownloadStatus::kCancelled);
    EXPECT_LT(late, std::chrono::milliseconds(700));
}

TEST_F(Download, ToAFile) {
    server.Serve("/f.bin", Reply(std::string(70000, 'f') + "end"));
    kptest::TempDir dir;
    const std::string path = dir.Write("out.bin", "");
    // The caller opens the file and closes it afterwards; the download only writes to the
    // descriptor. There is no O_CREAT, so the file must exist already.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const plat::DownloadResult r = plat::DownloadToFile(Url("/f.bin"), fd, limits);
    ::close(fd);
    EXPECT_TRUE(r.Ok()) << r.message;
    // 70000 filler bytes and the 3 of "end".
    EXPECT_EQ(r.bytes, 70003);
    EXPECT_EQ(kptest::ReadFileBytes(path), std::string(70000, 'f') + "end");
}

// ---- signatures ----

TEST(Signature, Ed25519OverTheWholeFileWithTheRightKeyOnly) {
    kptest::Ed25519TestKey key, other;
    ASSERT_TRUE(key.ok());
    kptest::TempDir dir;
    const std::string bytes = "#!/bin/sh\necho install\n" + std::string(3000, '\x7f');
    const std::wstring file = plat::FromFsPath(dir.Write("setup", bytes));
    const std::string signature = key.Sign(bytes);
    // An Ed25519 signature is always 64 bytes, so the 63 bytes used further down are one too few.
    ASSERT_EQ(signature.size(), 64u);
    using plat::SignatureCheck;
    EXPECT_EQ(plat::VerifyFileSignature(file, signature, key.PublicPem()), SignatureCheck::kValid);
    // Two mismatches are tried: the right signature with another key, then another key's signature
    // with the right key.
    EXPECT_EQ(plat::VerifyFileSignature(file, signature, other.PublicPem()), SignatureCheck::kBadSignature);
    EXPECT_EQ(plat::VerifyFileSignature(file, other.Sign(bytes), key.PublicPem()), SignatureCheck::kBadSignature);
    EXPECT_EQ(plat::VerifyFileSignature(file, "", key.PublicPem()), SignatureCheck::kBadSignature);
    EXPECT_EQ(plat::VerifyFileSignature(file, signature.substr(0, 63), key.PublicPem()),
              SignatureCheck::kBadSignature);
    std::string changed = bytes;
    // One flipped bit in the middle of the file is enough to fail, so the check covers more than
    // the beginning.
    changed[bytes.size() / 2] ^= 1;
    const std::wstring changedFile = plat::FromFsPath(dir.Write("changed", changed));
    EXPECT_EQ(plat::VerifyFileSignature(changedFile, signature, key.PublicPem()), SignatureCheck::kBadSignature);
    // A file that cannot be read has its own result, so it is not mistaken for one that was
    // tampered with.
    EXPECT_EQ(plat::VerifyFileSignature(plat::FromFsPath(dir.path() + "/none"), signature, key.PublicPem()),
              SignatureCheck::kUnreadable);
    // An empty file is no special case: a signature over zero bytes is valid for it.
    const std::wstring empty = plat::FromFsPath(dir.Write("empty", ""));
    EXPECT_EQ(plat::VerifyFileSignature(empty, key.Sign(""), key.PublicPem()), SignatureCheck::kValid);

    // Keys: none, not a key, another type.
    EXPECT_EQ(plat::CheckPublicKey(key.PublicPem()), SignatureCheck::kValid);
    // Text of nothing but white space counts as no key, while a PEM frame around something that is
    // no key is a bad key.
    EXPECT_EQ(plat::CheckPublicKey(" \n"), SignatureCheck::kNoKey);
    EXPECT_EQ(plat::CheckPublicKey("-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n"),
              SignatureCheck::kBadKey);
    EXPECT_EQ(plat::CheckPublicKey(kptest::OtherTypePublicPem()), SignatureCheck::kBadKey);
    // The file and signature match, yet the result names the key: a key of another type is
    // reported as such, not as a bad signature.
    EXPECT_EQ(plat::VerifyFileSignature(file, signature, kptest::OtherTypePublicPem()), SignatureCheck::kBadKey);
    EXPECT_EQ(plat::VerifyFileSignature(file, signature, ""), SignatureCheck::kNoKey);
}

// ---- starting a program ----

TEST(ProcessStart, RunsTheProgramAloneInItsFolderAndSessionWithoutOurFiles) {
    kptest::TempDir dir;
    const std::string marker = dir.path() + "/marker";
    const std::string kept = dir.Write("kept", "x");
    const int fd = ::open(kept.c_str(), O_RDONLY);  // inheritable on purpose
    ASSERT_GE(fd, 0);
    // The script reports its path, argument count and folder. Fields 1 and 6 of /proc/PID/stat are
    // the process and session numbers; equal means it leads its own session. readlink fails if the
    // descriptor was not passed on, which prints "closed". The text goes to a .tmp file and is
    // then renamed, so the marker appears only when complete.
    const std::string script = dir.Write(
        "dir with space/setup.exe",
        "#!/bin/sh\n{ echo \"$0|$#|$(pwd)\"; awk '{print ($6 == $1) ? \"leader\" : \"member\"}' /proc/$$/stat; "
        "readlink /proc/$$/fd/" +
            std::to_string(fd) + " || echo closed; } > '" + marker + ".tmp'\nmv '" + marker + ".tmp' '" + marker +
            "'\n");
    // The program is executed directly, so the script needs the execute permission.
    ASSERT_EQ(::chmod(script.c_str(), 0700), 0);
    std::string error;
    ASSERT_TRUE(plat::StartDetachedProgram(plat::FromFsPath(script), plat::FromFsPath(dir.path()), &error)) << error;
    ::close(fd);
    // The program is detached and leaves nothing to wait on, so the marker file tells when it is
    // done.
    ASSERT_TRUE(kptest::WaitForPath(marker, 10000));
    const std::string text = kptest::ReadFileBytes(marker);
    // The space in the path must not split it: $0 is the full path and the argument count is 0.
    // The folder is compared in resolved form, in case the temporary path contains a link.
    EXPECT_EQ(text, script + "|0|" + std::filesystem::canonical(dir.path()).string() + "\nleader\nclosed\n");

    EXPECT_FALSE(plat::StartDetachedProgram(plat::FromFsPath(dir.path() + "/none"), L"/", &error));
    EXPECT_FALSE(error.empty());
    // This script is never made executable. Starting it must fail, not fall back on a shell that
    // would read it anyway.
    const std::string plain = dir.Write("plain", "#!/bin/sh\ntouch '" + dir.path() + "/ran'\n");
    EXPECT_FALSE(plat::StartDetachedProgram(plat::FromFsPath(plain), L"/", &error));
    ::usleep(200 * 1000);
    // The pause gives a program started by mistake the time to leave its trace.
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/ran"));
}

}  // namespace
