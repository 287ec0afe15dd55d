// Reading single values of the history database in tests.
#pragma once

#include <string>

#include "app/KivoHistory.h"

namespace apptest {

// The first column of the first row as an integer; -1 without a row.
inline int QueryInt(CKivoHistoryStore& store, const std::wstring& sql, const zvSqliteParams& params = {}) {
    int value = -1;
    store.Execute(sql, params, [&](int, int, zvSqliteField* fields, void*) {
        value = static_cast<int>(fields[0].AsInt64());
        return 0;
    });
    return value;
}

}  // namespace apptest
