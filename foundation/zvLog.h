// The process-wide diagnostic log.
//
// Every module writes lines through the four level functions with the system's own printf-style
// format texts; outside text is only ever an argument. One sink, zvLogWrite, hands each line to the
// outputs chosen once per process by the flag word given to zvLogInit: the daily log file (8), the
// log console window (4) and the LAN log channel (2). The console and the LAN channel live in
// other modules: they register an output maker before zvLogInit and receive every kept line
// through zvLogOutput under the log lock, so callers of the level functions never change.
//
// Nothing may log before the application's zvLogInit: the first level call initialises the
// facility with the flag word 0 and logging is then off for the whole run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/zvLock.h"
#include "platform/format.h"

// Bits of the flag word.
inline constexpr int ZV_LOG_DEBUG_TWICE = 1;  // zvLogDebug hands each line to the sink twice
inline constexpr int ZV_LOG_LAN = 2;
inline constexpr int ZV_LOG_CONSOLE = 4;
inline constexpr int ZV_LOG_FILE = 8;

// Message code of a log-line frame on the LAN channel.
inline constexpr uint32_t zvLogLineCode = 0x8A714F90u;

// A line (level line and file line alike) holds at most this many UTF-16 code units.
inline constexpr std::size_t ZV_LOG_LINE_MAX = 2047;
// Longest resolved log file path accepted (characters, without the terminator).
inline constexpr std::size_t ZV_LOG_PATH_MAX = 1023;
// The kept lines hold the newest this many lines.
inline constexpr std::size_t ZV_LOG_KEPT_MAX = 10000;

// The kept lines for the console window and the LAN channel. Indexes are line numbers counted
// from the first line ever kept, so an index a reader holds stays valid (or reads as null) when
// the oldest lines are dropped. Callers hold the log lock (zvConsoleV2::GetLock).
class zvLogLines {
  public:
    explicit zvLogLines(std::size_t maxKept = ZV_LOG_KEPT_MAX) : max_(maxKept ? maxKept : 1) {}

    // One past the newest index: the number of lines kept since the start (or the last Reset).
    int64_t GetCount() const { return first_ + static_cast<int64_t>(items_.size()); }
    // The oldest index still held.
    int64_t GetFirstIndex() const { return first_; }
    // The line at the index, null when it is not held; a line read makes its index the current one.
    const std::wstring* GetAt(int64_t index);
    // The same without touching the current index.
    const std::wstring* Peek(int64_t index) const;
    // Index of the line read last by GetAt, -1 before the first read.
    int64_t GetCurrentIndex() const { return current_; }
    // The LAN sender's own position: the index of the last line it has sent, -1 at start. Painting
    // the console moves the current index, never this one.
    int64_t GetSendCursor() const { return send_; }
    void SetSendCursor(int64_t index) { send_ = index; }

    // Adds a copy of the line (an empty line is not added), dropping the oldest line when full.
    void AppendRaw(std::wstring_view line);
    // Empty list, current index and send cursor -1.
    void Reset();
    // Frees every line; indexes keep counting on.
    void Free();

  private:
    std::deque<std::wstring> items_;
    int64_t first_ = 0;
    int64_t current_ = -1;
    int64_t send_ = -1;
    std::size_t max_;
};

// An output that receives every kept line (flag 2 or 4), called under the log lock right after
// the line was added at `index`. Implementations must not wait for a thread that logs.
class zvLogOutput {
  public:
    virtual ~zvLogOutput() = default;
    virtual void OnLogLine(zvLogLines& lines, int64_t index) = 0;
    // zvLogShutdown: called without the log lock, just before the output is deleted.
    virtual void OnLogShutdown() {}
};

// Builds the output of one flag bit (ZV_LOG_CONSOLE or ZV_LOG_LAN) when zvLogInit finds the bit
// set; it registers what it makes with zvLogAddOutput. The console maker runs only with a module
// instance handle, before the flag word is stored; the LAN maker after it.
using zvLogOutputMaker = std::function<void(void* instance)>;

// The facility. Its operations are class-wide over process-wide state, which is made on first
// use and never destroyed, so threads may log until the process ends.
class zvConsoleV2 {
  public:
    virtual ~zvConsoleV2() = default;

    static void Init(int flags, const wchar_t* path, void* instance);
    // Initialises with the flag word 0 when nothing has; true when any output is on.
    static bool Active();
    static bool IsInitialized();
    static int GetFlags();
    // The file the log appends to, empty without file output.
    static std::wstring GetFilePath();

    static void Write(const std::wstring& line);
    // A level line: tag and text, cut to the line limit, to the sink (twice for `debug` with bit 1).
    static void WriteLevel(std::wstring_view tag, std::wstring_view text, bool debug);
    static void WriteFileOnly(const std::wstring& line);
    static void Shutdown();
    static void ResolvePath(std::wstring& output, const wchar_t* path);
    static void AppendRaw(const std::wstring& line);
    static void AddLine(std::wstring& line);

    static zvLock& GetLock();
    static zvLogLines& GetLines();
    static void AddOutput(std::unique_ptr<zvLogOutput> output);
    static void SetOutputMaker(int flag, zvLogOutputMaker maker);

    // Local time as "%02d:%02d:%02d:%03d".
    static std::wstring FormatLocalTime();
};

// Holds the log lock for a scope (the console and the LAN channel read the kept lines so).
class zvLogLockHold {
  public:
    zvLogLockHold() { zvConsoleV2::GetLock().Lock(ZV_INFINITE); }
    ~zvLogLockHold() { zvConsoleV2::GetLock().Unlock(); }
    zvLogLockHold(const zvLogLockHold&) = delete;
    zvLogLockHold& operator=(const zvLogLockHold&) = delete;
};

void zvLogInit(int flags, const wchar_t* path, void* instance);
void zvLogWrite(const std::wstring& line);
void zvLogShutdown();
void zvLogResolvePath(std::wstring& output, const wchar_t* path);
void zvLogWriteFileOnly(const std::wstring& line);
void zvLogAppendRaw(const std::wstring& line);
void zvLogAddLine(std::wstring& line);
void zvLogAddOutput(std::unique_ptr<zvLogOutput> output);
void zvLogSetOutputMaker(int flag, zvLogOutputMaker maker);

// Cuts the text to at most `maxUnits` UTF-16 code units, never inside a character.
void zvLogCutToUnits(std::wstring& text, std::size_t maxUnits);

template <typename... A>
void zvLogError(std::wstring_view format, const A&... args) {
    if (zvConsoleV2::Active()) zvConsoleV2::WriteLevel(L"ERR: ", plat::Format(format, args...), false);
}

template <typename... A>
void zvLogWarning(std::wstring_view format, const A&... args) {
    if (zvConsoleV2::Active()) zvConsoleV2::WriteLevel(L"WRN: ", plat::Format(format, args...), false);
}

template <typename... A>
void zvLogNotify(std::wstring_view format, const A&... args) {
    if (zvConsoleV2::Active()) zvConsoleV2::WriteLevel(L"NFY: ", plat::Format(format, args...), false);
}

template <typename... A>
void zvLogDebug(std::wstring_view format, const A&... args) {
    if (zvConsoleV2::Active()) zvConsoleV2::WriteLevel(L"DBG: ", plat::Format(format, args...), true);
}
