#include "foundation/zvLog.h"


#include <atomic>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <utility>
#include <vector>

#include "foundation/zvFile.h"
#include "foundation/zvText.h"
#include "platform/localtime.h"
#include "platform/paths.h"

namespace {

struct LogState {
    std::once_flag once;
    std::atomic<bool> initialised{false};
    std::atomic<int> flags{0};
    zvLock lock;
    // Everything below is guarded by `lock`.
    std::wstring path;
    zvLogLines lines;
    std::vector<std::unique_ptr<zvLogOutput>> outputs;
    zvLogOutputMaker consoleMaker;
    zvLogOutputMaker lanMaker;
};

// Made on first use and deliberately never destroyed: threads that still log while the process
// exits (after static destructors have started) must find the lock and the lines intact.
LogState& State() {
    static LogState* state = new LogState;
    return *state;
}

// Set while this thread runs the outputs, so that an output that logs does not re-enter itself;
// its line is kept all the same and the next pass sees it.
thread_local bool tInOutputs = false;

class LockHold {
  public:
    explicit LockHold(zvLock& lock) : lock_(lock) { lock_.Lock(ZV_INFINITE); }
    ~LockHold() { lock_.Unlock(); }
    LockHold(const LockHold&) = delete;
    LockHold& operator=(const LockHold&) = delete;

  private:
    zvLock& lock_;
};

constexpr int kKeepFlags = ZV_LOG_LAN | ZV_LOG_CONSOLE;
constexpr int kOutputFlags = ZV_LOG_LAN | ZV_LOG_CONSOLE | ZV_LOG_FILE;

void AppendToFile(const std::wstring& path, const std::wstring& text) {
    std::unique_ptr<zvTextFile> file = zvOpenTextFile(path, 2);
    if (!file) return;  // a line that cannot be written is lost without a report
    std::wstring out = zvConsoleV2::FormatLocalTime();
    out += L'-';
    out += text;
    out += L'\n';
    file->Write(out);
    file->Close();
}

void InitOnce(int flags, const wchar_t* path, void* instance) {
    LogState& s = State();
    s.lock.Create();

    if ((flags & ZV_LOG_FILE) && path) {
        std::wstring resolved;
        zvLogResolvePath(resolved, path);
        // Opening once for appending tells whether the file output can work at all; without it
        // the output stays off for the whole process.
        bool usable = false;
        if (resolved.size() <= ZV_LOG_PATH_MAX) {
            if (std::FILE* f = std::fopen(plat::ToFsPath(resolved).c_str(), "a")) {
                std::fclose(f);
                usable = true;
            }
        }
        if (usable) {
            LockHold hold(s.lock);
            s.path = std::move(resolved);
        }
    }

    zvLogOutputMaker consoleMaker;
    zvLogOutputMaker lanMaker;
    {
        LockHold hold(s.lock);
        consoleMaker = s.consoleMaker;
        lanMaker = s.lanMaker;
    }
    if ((flags & ZV_LOG_CONSOLE) && instance && consoleMaker) consoleMaker(instance);

    s.flags.store(flags, std::memory_order_release);
    s.initialised.store(true, std::memory_order_release);

    // The LAN channel's discovery thread logs from its first step: the flag word and the
    // initialised flag are in place before it starts.
    if ((flags & ZV_LOG_LAN) && lanMaker) lanMaker(instance);
}

}  // namespace

// ---- zvLogLines

const std::wstring* zvLogLines::GetAt(int64_t index) {
    const std::wstring* line = Peek(index);
    if (line) current_ = index;
    return line;
}

const std::wstring* zvLogLines::Peek(int64_t index) const {
    if (index < first_ || index >= GetCount()) return nullptr;
    return &items_[static_cast<std::size_t>(index - first_)];
}

void zvLogLines::AppendRaw(std::wstring_view line) {
    if (line.empty()) return;
    if (items_.size() >= max_) {
        items_.pop_front();
        ++first_;
    }
    items_.emplace_back(line);
}

void zvLogLines::Reset() {
    items_.clear();
    first_ = 0;
    current_ = -1;
    send_ = -1;
}

void zvLogLines::Free() {
    first_ = GetCount();
    items_.clear();
    items_.shrink_to_fit();
}

// ---- cutting

void zvLogCutToUnits(std::wstring& text, std::size_t maxUnits) {
    // Each wchar_t is at most two UTF-16 units: short texts need no count.
    if (text.size() * 2 <= maxUnits) return;
    std::size_t units = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::size_t w = static_cast<uint32_t>(text[i]) > 0xFFFF ? 2 : 1;
        if (units + w > maxUnits) {
            text.resize(i);
            return;
        }
        units += w;
    }
}

// ---- zvConsoleV2

void zvConsoleV2::Init(int flags, const wchar_t* path, void* instance) {
    LogState& s = State();
    if (s.initialised.load(std::memory_order_acquire)) return;
    std::call_once(s.once, [&] { InitOnce(flags, path, instance); });
}

bool zvConsoleV2::Active() {
    LogState& s = State();
    if (!s.initialised.load(std::memory_order_acquire)) Init(0, nullptr, nullptr);
    return (s.flags.load(std::memory_order_acquire) & kOutputFlags) != 0;
}

bool zvConsoleV2::IsInitialized() {
    return State().initialised.load(std::memory_order_acquire);
}

int zvConsoleV2::GetFlags() {
    return State().flags.load(std::memory_order_acquire);
}

std::wstring zvConsoleV2::GetFilePath() {
    LogState& s = State();
    LockHold hold(s.lock);
    return s.path;
}

void zvConsoleV2::WriteLevel(std::wstring_view tag, std::wstring_view text, bool debug) {
    std::wstring line;
    line.reserve(tag.size() + text.size());
    line.append(tag);
    line.append(text);
    zvLogCutToUnits(line, ZV_LOG_LINE_MAX);
    Write(line);
    if (debug && (GetFlags() & ZV_LOG_DEBUG_TWICE)) Write(line);
}

void zvConsoleV2::Write(const std::wstring& line) {
    LogState& s = State();
    const int flags = s.flags.load(std::memory_order_acquire);
    if ((flags & kOutputFlags) == 0) return;  // no output: nothing is kept or written

    // The file line is built before the lock is taken; only keeping and writing are serialised.
    std::wstring fileText;
    if (flags & ZV_LOG_FILE) {
        fileText = std::to_wstring(flags);
        fileText += L" - ";
        fileText += line;
        zvLogCutToUnits(fileText, ZV_LOG_LINE_MAX);
    }

    LockHold hold(s.lock);
    if ((flags & kKeepFlags) && !line.empty()) {
        s.lines.AppendRaw(line);
        if (!tInOutputs) {
            tInOutputs = true;
            const int64_t index = s.lines.GetCount() - 1;
            // By index: an output may register another one while it runs.
            for (std::size_t i = 0; i < s.outputs.size(); ++i) s.outputs[i]->OnLogLine(s.lines, index);
            tInOutputs = false;
        }
    }
    if ((flags & ZV_LOG_FILE) && !s.path.empty()) AppendToFile(s.path, fileText);
}

void zvConsoleV2::WriteFileOnly(const std::wstring& line) {
    LogState& s = State();
    std::wstring path;
    {
        LockHold hold(s.lock);
        path = s.path;
    }
    if (!path.empty()) AppendToFile(path, line);
}

void zvConsoleV2::Shutdown() {
    LogState& s = State();
    std::vector<std::unique_ptr<zvLogOutput>> outputs;
    {
        LockHold hold(s.lock);
        outputs.swap(s.outputs);
    }
    // Outside the lock: an output may have to stop a thread that is waiting to log.
    for (auto& output : outputs) output->OnLogShutdown();
    outputs.clear();
}

void zvConsoleV2::ResolvePath(std::wstring& output, const wchar_t* path) {
    std::wstring p = path ? path : L"";
    if (!p.empty() && p[0] == L'/') {
        output = std::move(p);
        return;
    }
    output = plat::CurrentFolder() + L"/" + p;
}

void zvConsoleV2::AppendRaw(const std::wstring& line) {
    LogState& s = State();
    LockHold hold(s.lock);
    s.lines.AppendRaw(line);
}

void zvConsoleV2::AddLine(std::wstring& line) {
    zvTrimRight(line);
    zvCutAtLastNewline(line);
    AppendRaw(line);
}

zvLock& zvConsoleV2::GetLock() {
    return State().lock;
}

zvLogLines& zvConsoleV2::GetLines() {
    return State().lines;
}

void zvConsoleV2::AddOutput(std::unique_ptr<zvLogOutput> output) {
    if (!output) return;
    LogState& s = State();
    LockHold hold(s.lock);
    s.outputs.push_back(std::move(output));
}

void zvConsoleV2::SetOutputMaker(int flag, zvLogOutputMaker maker) {
    LogState& s = State();
    LockHold hold(s.lock);
    if (flag == ZV_LOG_CONSOLE) {
        s.consoleMaker = std::move(maker);
    } else if (flag == ZV_LOG_LAN) {
        s.lanMaker = std::move(maker);
    }
}

std::wstring zvConsoleV2::FormatLocalTime() {
    const plat::LocalTime now = plat::LocalTimeNow();
    wchar_t buf[32];
    std::swprintf(buf, 32, L"%02d:%02d:%02d:%03d", now.hour, now.minute, now.second, now.millisecond);
    return buf;
}

// ---- the system's entry points

void zvLogInit(int flags, const wchar_t* path, void* instance) {
    zvConsoleV2::Init(flags, path, instance);
}
void zvLogWrite(const std::wstring& line) {
    zvConsoleV2::Write(line);
}
void zvLogShutdown() {
    zvConsoleV2::Shutdown();
}
void zvLogResolvePath(std::wstring& output, const wchar_t* path) {
    zvConsoleV2::ResolvePath(output, path);
}
void zvLogWriteFileOnly(const std::wstring& line) {
    zvConsoleV2::WriteFileOnly(line);
}
void zvLogAppendRaw(const std::wstring& line) {
    zvConsoleV2::AppendRaw(line);
}
void zvLogAddLine(std::wstring& line) {
    zvConsoleV2::AddLine(line);
}
void zvLogAddOutput(std::unique_ptr<zvLogOutput> output) {
    zvConsoleV2::AddOutput(std::move(output));
}
void zvLogSetOutputMaker(int flag, zvLogOutputMaker maker) {
    zvConsoleV2::SetOutputMaker(flag, std::move(maker));
}
