// The skin images of the control panel and the title bar, as the build made them.
#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include <cstdint>
#include <string>

#include "platform/resource.h"
#include "res/kp_resources.h"

namespace {

wxImage Decode(std::uint32_t id) {
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    auto res = plat::LoadImage(L"PNG", id);
    if (!res) return wxImage();
    wxMemoryInputStream in(res->bytes.data(), res->bytes.size());
    wxImage img;
    img.LoadFile(in, wxBITMAP_TYPE_PNG);
    return img;
}

// The colour of every opaque pixel, in order, and how many there are.
std::string OpaqueColours(const wxImage& img, int* count) {
    std::string s;
    *count = 0;
    for (int y = 0; y < img.GetHeight(); ++y)
        for (int x = 0; x < img.GetWidth(); ++x)
            if (img.GetAlpha(x, y) == 255) {
                ++*count;
                s += static_cast<char>(img.GetRed(x, y));
                s += static_cast<char>(img.GetGreen(x, y));
                s += static_cast<char>(img.GetBlue(x, y));
            }
    return s;
}

TEST(SkinImages, EveryPanelAndTitleBarImageIsATransparentGlyphInThreeLooks) {
    ASSERT_TRUE(kpres::InstallOwnResources());
    plat::SetResourceModule(nullptr);
    for (std::uint32_t base = 339; base <= 378; base += 3) {
        SCOPED_TRACE(base);
        // Panel buttons are drawn at twice 42 x 39, the small title-bar buttons at twice 26 x 24 and
        // the Menu button at twice 131 x 24.
        const wxSize want = base <= 363 ? wxSize(84, 78) : base == 378 ? wxSize(262, 48) : wxSize(52, 48);
        std::string looks[3];
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t id = base + k;
            EXPECT_TRUE(plat::FindResource(plat::ResourceType::Image, id, L"PNG")) << id;
            const wxImage img = Decode(id);
            ASSERT_TRUE(img.IsOk()) << id;
            ASSERT_TRUE(img.HasAlpha()) << id;
            EXPECT_EQ(img.GetSize(), want) << id;
            const int w = img.GetWidth() - 1, h = img.GetHeight() - 1;
            for (const auto& [x, y] : {std::pair{0, 0}, {w, 0}, {0, h}, {w, h}})
                EXPECT_EQ(img.GetAlpha(x, y), 0) << id << " corner " << x << "," << y;
            int opaque = 0;
            looks[k] = OpaqueColours(img, &opaque);
            EXPECT_GT(opaque, img.GetWidth() * img.GetHeight() / 40) << id;
        }
        EXPECT_NE(looks[0], looks[1]);
        EXPECT_NE(looks[1], looks[2]);
        EXPECT_NE(looks[0], looks[2]);
    }
    // The glyphs differ from one another (each normal image once).
    for (std::uint32_t a = 339; a <= 378; a += 3)
        for (std::uint32_t b = a + 3; b <= 378; b += 3) {
            const wxImage ia = Decode(a), ib = Decode(b);
            if (ia.GetSize() != ib.GetSize()) continue;
            EXPECT_NE(
                std::string(reinterpret_cast<const char*>(ia.GetAlpha()), ia.GetWidth() * ia.GetHeight()),
                std::string(reinterpret_cast<const char*>(ib.GetAlpha()), ib.GetWidth() * ib.GetHeight()))
                << a << " " << b;
        }
}

}  // namespace
