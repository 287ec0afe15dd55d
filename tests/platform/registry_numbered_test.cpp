// The store's numbered values ("0", "1", …) read and replaced as one list.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "common/test_support.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace {

using namespace plat;

constexpr std::wstring_view kKey = L"SOFTWARE\\Vantrel\\KivoPlayer\\PlayList";

// Data of a REG_SZ value: UTF-16LE followed by a two-byte zero terminator, so "a" becomes 61 00 00
// 00.
std::string Sz(std::wstring_view text) {
    std::string d = WideToUtf16LE(text);
    d.append(2, '\0');
    return d;
}

// Lists the value names in stored order by counting the index up until the store reports an error.
// A missing key therefore gives an empty list, just like a key without values.
std::vector<std::wstring> Names(RegistryStore& store) {
    std::vector<std::wstring> names;
    std::wstring n;
    for (std::size_t i = 0; store.EnumValueName(kKey, i, &n) == ERROR_SUCCESS; ++i) names.push_back(n);
    return names;
}

TEST(RegistryNumbered, ReplaceLeavesWhatDeleteThenWriteWould) {
    struct Case {
        const char* name;
        std::vector<std::wstring> before;  // value names, in order
        std::size_t written;
        std::vector<std::wstring> after;
    };
    // Survivors keep their order and the new values follow them, which is why "Other" and "5" come
    // before "0" in the third case. Names such as "00" or "+1" do not count as numbers, because
    // they are not how %d would print one.
    const std::vector<Case> cases = {
        {"longer list", {L"0", L"1", L"2"}, 2, {L"0", L"1"}},
        {"shorter list", {L"0"}, 3, {L"0", L"1", L"2"}},
        // n counts every value: "0" to "3" go, "5" and the other names stay.
        {"other names", {L"0", L"Other", L"1", L"5"}, 2, {L"Other", L"5", L"0", L"1"}},
        {"not a %d name", {L"00", L"007", L"+1"}, 1, {L"00", L"007", L"+1", L"0"}},
        {"empty list", {L"0", L"x"}, 0, {L"x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kptest::TempDir dir;
        RegistryStore store(Utf8ToWide(dir.path() + "/registry.reg"));
        for (const std::wstring& n : c.before) ASSERT_EQ(store.SetValue(kKey, n, REG_SZ, Sz(L"old"), true), ERROR_SUCCESS);
        std::vector<std::string> data;
        for (std::size_t i = 0; i < c.written; ++i) data.push_back(Sz(L"new" + std::to_wstring(i)));
        ASSERT_EQ(store.ReplaceNumberedValues(kKey, REG_SZ, data), ERROR_SUCCESS);
        // A second object on the same file shows what was really saved, not what the first one
        // holds in memory.
        RegistryStore reread(store.File());
        EXPECT_EQ(Names(reread), c.after);
        for (std::size_t i = 0; i < c.written; ++i) {
            std::string d;
            ASSERT_EQ(reread.QueryValue(kKey, std::to_wstring(i), nullptr, &d), ERROR_SUCCESS);
            EXPECT_EQ(d, data[i]);
        }
    }
}

TEST(RegistryNumbered, QueryReadsNumbersUpToTheValueCount) {
    kptest::TempDir dir;
    RegistryStore store(Utf8ToWide(dir.path() + "/registry.reg"));
    std::vector<std::string> data;
    EXPECT_EQ(store.QueryNumberedValues(kKey, &data), ERROR_FILE_NOT_FOUND);
    // Nothing to write makes no key.
    ASSERT_EQ(store.ReplaceNumberedValues(kKey, REG_SZ, {}), ERROR_SUCCESS);
    // Checked before the first SetValue below, whose last argument creates the key.
    EXPECT_FALSE(store.KeyExists(kKey));
    store.SetValue(kKey, L"1", REG_SZ, Sz(L"one"), true);
    store.SetValue(kKey, L"x", REG_SZ, Sz(L"other"), true);
    store.SetValue(kKey, L"9", REG_SZ, Sz(L"nine"), true);
    ASSERT_EQ(store.QueryNumberedValues(kKey, &data), ERROR_SUCCESS);
    // "0" is absent and comes back as an empty string, so positions still match numbers; "9" lies
    // past the count and is left out.
    EXPECT_EQ(data, (std::vector<std::string>{"", Sz(L"one"), ""}));  // three values: "0" to "2"
}

TEST(RegistryNumbered, TwoInstancesSavingAtOnceNeverMixTheirLists) {
    kptest::TempDir dir;
    const std::wstring file = Utf8ToWide(dir.path() + "/registry.reg");
    // The tag and the length differ between the two lists (40 and 25 entries), so both mixed
    // entries and a tail left over from the longer list would show.
    const auto list = [](wchar_t tag, std::size_t n) {
        std::vector<std::string> d;
        for (std::size_t i = 0; i < n; ++i) d.push_back(Sz(std::wstring(1, tag) + std::to_wstring(i)));
        return d;
    };
    const std::vector<std::string> a = list(L'A', 40), b = list(L'B', 25);
    std::atomic<bool> go{true};
    std::atomic<int> mixed{0}, reads{0};
    std::thread reader([&] {
        RegistryStore store(file);
        std::vector<std::string> seen;
        // At least one look after the writers are done, however the threads were scheduled.
        for (int after = 0; go || (reads.load() == 0 && after < 100); after += go ? 0 : 1) {
            // Until the first writer has saved, the key does not exist; such a look is not counted
            // as a read.
            if (store.QueryNumberedValues(kKey, &seen) != ERROR_SUCCESS) continue;
            ++reads;
            if (seen != a && seen != b) ++mixed;
        }
    });
    std::vector<std::thread> writers;
    for (const auto* own : {&a, &b}) {
        writers.emplace_back([&, own] {
            RegistryStore store(file);  // an instance of its own, with its own lock
            for (int i = 0; i < 60; ++i) ASSERT_EQ(store.ReplaceNumberedValues(kKey, REG_SZ, *own), ERROR_SUCCESS);
        });
    }
    // The writers are joined before go is cleared, so the reader keeps looking during every save.
    // The reader is joined before the counters are checked, so they are final.
    for (auto& w : writers) w.join();
    go = false;
    reader.join();
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(mixed.load(), 0);
}

}  // namespace
