// Start-up pieces that need no window: the daily log and its clean-up, the command line.
#pragma once

#include <ctime>
#include <string>
#include <vector>

// Documents/KivoPlayer/KivoPlayer-YYYY-MM-DD.log for the local date of `when`.
std::wstring KivoDailyLogPath(const std::wstring& documents, std::time_t when);
// Deletes the daily logs of 7 to 13 days before `now`; older ones are left alone.
void KivoRemoveOldLogs(const std::wstring& documents, std::time_t now);
// With a flag word above 0: starts the log on today's file (with the console window when an
// instance is given, and the LAN channel), writes the start line and removes the old logs.
// Nothing otherwise.
void KivoStartLog(int logMode, const std::wstring& documents, std::time_t now, void* instance = nullptr);
// With the console bit in the log's flag word: shows the console (once, after the main window).
void KivoShowLogConsole(void* instance);

// The file named on the command line, made absolute; empty without one. Before "--" the first
// argument that is not an option ("-x", "--x", "-") names it; after "--" the first argument of any
// form does.
std::wstring KivoCommandLineFile(const std::vector<std::wstring>& arguments);
// The program's arguments as the system gave them, kept by the entry point before the toolkit
// converts them (its conversion drops a name that is not UTF-8). The keeper takes argv as main
// receives it; the reader gives the lossless wide form of each argument after the program name,
// and false when nothing was kept.
void KivoKeepRawArguments(int argc, char** argv);
bool KivoRawArguments(std::vector<std::wstring>& arguments);
std::wstring KivoAbsolutePath(const std::wstring& path);
