// The log's kept lines as a test reads them: all that are still held, under the log lock.
#pragma once

#include <string>
#include <vector>

#include "foundation/zvLog.h"

namespace kptest {

inline std::vector<std::wstring> KeptLogLines() {
    zvLogLockHold hold;
    std::vector<std::wstring> out;
    zvLogLines& lines = zvConsoleV2::GetLines();
    for (int64_t i = lines.GetFirstIndex(); i < lines.GetCount(); ++i) out.push_back(*lines.Peek(i));
    return out;
}

}  // namespace kptest
