/*
 * Names, starts and prunes the daily log, and finds the file to open among the program's
 * arguments. Starting the log also removes old ones, using the same path function for both so that
 * the names match. The raw arguments live in one process-wide list: KivoKeepRawArguments must fill
 * it before KivoRawArguments can hand them out as wide text.
 */
#include "app/KivoStartup.h"

#include <filesystem>

#include "foundation/gui/zvConsole.h"
#include "foundation/zvFile.h"
#include "foundation/zvLog.h"
#include "foundation/zvLogLan.h"
#include "platform/format.h"
#include "platform/localtime.h"
#include "platform/paths.h"

std::wstring KivoDailyLogPath(const std::wstring& documents, std::time_t when) {
    const plat::LocalTime local = plat::LocalTimeOf(when);
    return plat::Format(L"%s/KivoPlayer/%s-%02d-%02d-%02d.%s", documents, L"KivoPlayer", local.year, local.month,
                        local.day, L"log");
}

void KivoRemoveOldLogs(const std::wstring& documents, std::time_t now) {
    // A log can be deleted on any of seven days, so up to six days in a row without a start still
    // leave none behind.
    for (int days = 7; days <= 13; ++days) {
        const std::wstring path = KivoDailyLogPath(documents, now - static_cast<std::time_t>(days) * 86400);
        if (zvGetPathKind(path) != 0) {
            std::error_code ignored;
            std::filesystem::remove(plat::ToFsPath(path), ignored);
        }
    }
}

void KivoStartLog(int logMode, const std::wstring& documents, std::time_t now, void* instance) {
    if (logMode <= 0) return;
    const std::wstring path = KivoDailyLogPath(documents, now);
    zvLogUseConsoleWindow();
    zvLogUseLanChannel();
    zvLogInit(logMode, path.c_str(), instance);
    zvLogDebug(L"KivoPlayer Log was started ------------------------------------------------");
    KivoRemoveOldLogs(documents, now);
}

void KivoShowLogConsole(void* instance) {
    if (zvConsoleV2::GetFlags() & ZV_LOG_CONSOLE) zvLogShowConsole(true, instance);
}

// Only joins texts: "." and ".." stay in the path and the file need not exist. In folder "/home",
// "a.avi" gives "/home/a.avi"; the folder "/" gets no second slash.
std::wstring KivoAbsolutePath(const std::wstring& path) {
    if (path.empty() || path[0] == L'/') return path;
    std::wstring folder = plat::CurrentFolder();
    if (!folder.empty() && folder.back() != L'/') folder += L'/';
    return folder + path;
}

std::wstring KivoCommandLineFile(const std::vector<std::wstring>& arguments) {
    bool optionsEnded = false;
    for (const std::wstring& argument : arguments) {
        if (argument.empty()) continue;
        if (!optionsEnded) {
            if (argument == L"--") {
                optionsEnded = true;
                continue;
            }
            if (argument[0] == L'-') continue;
        }
        // The first match wins and later names are ignored. For "-x", "--", "-a.avi" the result is
        // "-a.avi" in the current folder.
        return KivoAbsolutePath(argument);
    }
    return {};
}

namespace {

std::vector<std::string>& RawArguments() {
    static std::vector<std::string> kept;
    return kept;
}
// Tells "kept, but no arguments were given" from "never kept", which an empty list alone cannot.
bool g_rawArgumentsKept = false;

}  // namespace

void KivoKeepRawArguments(int argc, char** argv) {
    RawArguments().clear();
    for (int i = 1; i < argc && argv && argv[i]; ++i) RawArguments().emplace_back(argv[i]);
    g_rawArgumentsKept = true;
}

bool KivoRawArguments(std::vector<std::wstring>& arguments) {
    // On false the caller's list is left untouched.
    if (!g_rawArgumentsKept) return false;
    arguments.clear();
    for (const std::string& argument : RawArguments()) arguments.push_back(plat::FromFsPath(argument));
    return true;
}
