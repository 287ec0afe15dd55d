// SMI to SRT conversion throughput (MB/s of ".smi" input) on a generated file of 20,000 SYNC
// blocks in two classes, from the file on disk to the temporary SRT file the engine hands to its
// subtitle filter. The reference is a plain UTF-8 round trip of the same bytes (the least any
// conversion costs: every byte decoded once and encoded once), measured in the same run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>

#include "platform/format.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "zvFFMpeg/zvSmiSubtitleCache.h"

namespace {

// The pattern is fixed, so the same block count gives the same bytes in every run and the rates
// stay comparable.
std::string MakeDocument(int blocks) {
    std::string doc =
        "<SAMI>\r\n<HEAD><TITLE>bench</TITLE><STYLE TYPE=\"text/css\"><!--\r\n"
        "P { margin-left:8pt; font-size:20pt; }\r\n.KRCC { Name:Korean; lang:ko-KR; }\r\n"
        ".ENCC { Name:English; lang:en-US; }\r\n--></STYLE></HEAD>\r\n<BODY>\r\n";
    for (int i = 0; i < blocks; ++i) {
        // Start is in milliseconds, so block 2 begins at 3000. The last of 20,000 blocks gets
        // 29,998,500, which still fits an int.
        doc += plat::FormatA("<SYNC Start=%d><P Class=KRCC>\r\n", i * 1500);
        if (i % 7 == 6) {
            doc += "&nbsp;\r\n";  // a clearing block
        } else {
            doc += plat::FormatA(
                "<font color=\"#ffff00\">\xEC\x9E\x90\xEB\xA7\x89 %d</font><br>"
                "\xEB\x91\x90 \xEB\xB2\x88\xEC\xA7\xB8 \xEC\xA4\x84 &amp; &lt;b&gt;\r\n"
                "<P Class=ENCC>Subtitle line %d<BR/>second &quot;line&quot;\r\n",
                i, i);
        }
    }
    doc += "</BODY>\r\n</SAMI>\r\n";
    return doc;
}

// The static is built on the first call and shared afterwards. The benchmarks call this ahead of
// their timed loops, so generating the text is not measured.
const std::string& Document() {
    static const std::string doc = MakeDocument(20000);
    return doc;
}

std::map<std::string, double> g_rates;

void BM_SmiFileToSrtFile(benchmark::State& state) {
    const std::string& doc = Document();
    const std::wstring smi = plat::MakeTempFile(L"kp-bench-", L".smi");
    const std::wstring srt = plat::MakeTempFile(L"SRT", L".srt");
    if (smi.empty() || srt.empty()) {
        state.SkipWithError("no temporary file");
        return;
    }
    if (std::FILE* f = std::fopen(plat::ToFsPath(smi).c_str(), "wb")) {
        std::fwrite(doc.data(), 1, doc.size(), f);
        std::fclose(f);
    }
    for (auto _ : state) {
        // A new cache in each iteration makes Load start from nothing, so no parsed tracks carry
        // over.
        zvSmiSubtitleCache cache;
        cache.Load(smi);
        if (!cache.WriteSrt(L"KRCC", srt, nullptr)) state.SkipWithError("write failed");
        benchmark::DoNotOptimize(cache.tracks.size());
    }
    // Counts input bytes, not SRT bytes, as the other two benchmarks do, which lets their rates be
    // divided by one another. The library turns the count into the bytes_per_second counter that
    // RateReporter looks for.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
    ::unlink(plat::ToFsPath(smi).c_str());
    ::unlink(plat::ToFsPath(srt).c_str());
}

void BM_SmiTextToSrtText(benchmark::State& state) {
    const std::string& doc = Document();
    // Copied before the loop, so the timing covers detecting the encoding, decoding, loading and
    // building the SRT text, but no file access.
    const std::vector<uint8_t> bytes(doc.begin(), doc.end());
    for (auto _ : state) {
        zvSmiSubtitleCache cache;
        cache.LoadText(zvDecodeTextBytes(bytes, zvDetectTextEncoding(bytes)));
        // The result of FindTrack is used directly, so KRCC must stay a class that MakeDocument
        // writes.
        std::string out = zvToUtf8(zvBuildSrtText(*cache.FindTrack(L"KRCC")));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

void BM_Utf8RoundTripReference(benchmark::State& state) {
    const std::string& doc = Document();
    for (auto _ : state) {
        std::string out = plat::WideToUtf8(plat::Utf8ToWide(doc));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

// Prints the usual table and keeps each benchmark's MB/s for the ratio line.
class RateReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs) {
            // Runs without a byte count are passed over. The value is already per second here, so
            // 250,000,000 is kept as 250.
            if (auto it = r.counters.find("bytes_per_second"); it != r.counters.end()) {
                g_rates[r.benchmark_name()] = it->second.value / 1e6;
            }
        }
    }
};

}  // namespace

BENCHMARK(BM_SmiFileToSrtFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmiTextToSrtText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Utf8RoundTripReference)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // operator[] yields 0 when a filter left the reference out, and the ref > 0 test below then
    // drops the comparison lines instead of dividing by zero.
    const double ref = g_rates["BM_Utf8RoundTripReference"];
    std::printf("input: %.2f MB of SMI, 20000 SYNC blocks\n", Document().size() / 1e6);
    for (const char* name : {"BM_SmiFileToSrtFile", "BM_SmiTextToSrtText"}) {
        if (g_rates.count(name) && ref > 0) {
            // 120 MB/s against a reference of 400 MB/s prints 0.300. Higher is better here, unlike
            // in a ratio of times.
            std::printf("%s: %.1f MB/s, %.3f of the UTF-8 round trip (%.1f MB/s)\n", name, g_rates[name],
                        g_rates[name] / ref, ref);
        }
    }
    return 0;
}
