// The short messages of the update and capture dialogs: a message box with a warning icon, or,
// while a test has replaced it, whatever the replacement does.
#pragma once

#include <functional>
#include <string>

using KivoDialogMessageSeam = std::function<void(const std::wstring& text, const std::wstring& caption)>;

void KivoShowDialogMessage(const std::wstring& text, const std::wstring& caption);
// Null puts the message box back.
void KivoSetDialogMessageSeam(KivoDialogMessageSeam seam);
