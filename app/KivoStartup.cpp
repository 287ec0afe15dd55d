#include "app/KivoStartup.h"

#include <filesystem>

#include "foundation/gui/zvConsole.h"
#include "foundation/zvFile.h"
#include "foundation/zvLog.h"
#include "foundation/zvLogLan.h"
#include "platform/format.h"
#include "platform/paths.h"

std::wstring KivoDailyLogPath(const std::wstring& documents, std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    return plat::Format(L"%s/KivoPlayer/%s-%02d-%02d-%02d.%s", documents, L"KivoPlayer", local.tm_year + 1900,
                        local.tm_mon + 1, local.tm_mday, L"log");
}

void KivoRemoveOldLogs(const std::wstring& documents, std::time_t now) {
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

std::wstring KivoAbsolutePath(const std::wstring& path) {
    if (path.empty() || path[0] == L'/') return path;
    std::wstring folder = plat::CurrentFolder();
    if (!folder.empty() && folder.back() != L'/') folder += L'/';
    return folder + path;
}

std::wstring KivoCommandLineFile(const std::vector<std::wstring>& arguments) {
    for (const std::wstring& argument : arguments) {
        if (argument.empty() || argument[0] == L'-') continue;
        return KivoAbsolutePath(argument);
    }
    return {};
}
