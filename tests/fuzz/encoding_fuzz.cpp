// Text encoding detection: the strict UTF-8 test against the platform's decoder, the structural
// test, and the file sniffer on the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/text.h"
#include "tests/fuzz/fuzz_support.h"
#include "zvFFMpeg/zvSmiSubtitle.h"
#include "zvFFMpeg/zvTextEncoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const bool strict = utf8_is_valid_strict(data, size);
    if (strict != plat::IsValidUtf8(std::string_view(reinterpret_cast<const char*>(data), size)))
        std::abort();
    // Every well-formed text also passes the structural test.
    if (strict && !zvIsValidUtf8(data, size)) std::abort();

    const int code = sniff_text_encoding(plat::Utf8ToWide(kpfuzz::WriteFile("sub.srt", data, size)));
    if (code < 0 || code > 5) std::abort();
    bool high = false;
    for (size_t i = 0; i < size; ++i) high = high || data[i] >= 0x80;
    if (code == 3 && !strict) std::abort();
    if (code == 0 && (strict || !high)) std::abort();
    if (code == 1 && high) std::abort();
    return 0;
}
