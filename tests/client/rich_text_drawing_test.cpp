// Rich text as the window draws it: each run in its face, size and colour (ImGui draw lists,
// no display needed).
#include <gtest/gtest.h>
#include <imgui.h>

#include "apps/korvo-client/rich_text_drawer.h"

namespace {

class RichTextDrawing : public ::testing::Test {
  protected:
    RichTextDrawing() {
        ImGui::CreateContext();
        fonts = client::LoadFonts("/usr/share/fonts/truetype/dejavu");
        ImGuiIO& io = ImGui::GetIO();
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        io.DisplaySize = ImVec2(800, 600);
        io.DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
    }
    ~RichTextDrawing() override {
        ImGui::EndFrame();
        ImGui::DestroyContext();
    }
    // The size of a string as drawn, and the colours its vertices carry.
    ImVec2 drawn(const std::string& text, std::vector<ImU32>* colours = nullptr) {
        client::RichTextDrawer d(fonts);
        d.parse(text, true, engine::ui::TextStyle{});
        ImDrawList* list = ImGui::GetForegroundDrawList();
        list->_ResetForNewFrame();
        list->PushTextureID(ImGui::GetIO().Fonts->TexID);
        list->PushClipRectFullScreen();
        d.draw(*list, ImVec2(10, 10), 1.0f);
        if (colours)
            for (const ImDrawVert& v : list->VtxBuffer) colours->push_back(v.col);
        return d.measure();
    }
    client::Fonts fonts;
};

TEST_F(RichTextDrawing, BoldSizeAndColourRunsDrawAsTagged) {
    ASSERT_FALSE(fonts.builtIn) << "the DejaVu faces are installed by scripts/setup";
    const ImVec2 plain = drawn("Korvo");
    EXPECT_GT(drawn("<b>Korvo</b>").x, plain.x);  // the bold face is wider
    const ImVec2 big = drawn("<size=28>Korvo</size>");
    EXPECT_NEAR(big.x, plain.x * 2.0f, plain.x * 0.1f);
    EXPECT_NEAR(big.y, 28.0f, 0.5f);
    // Nested: the size holds over the colour and the bold run inside it.
    const ImVec2 nested = drawn("<size=28>a<color=#FF0000>b<b>c</b></color></size>d");
    EXPECT_NEAR(nested.y, 28.0f, 0.5f);

    std::vector<ImU32> colours;
    drawn("w<color=#FF0000>r</color><color=#00FF0080>g</color>", &colours);
    const ImU32 white = IM_COL32(255, 255, 255, 255), red = IM_COL32(255, 0, 0, 255),
                halfGreen = IM_COL32(0, 255, 0, 128);
    for (ImU32 c : {white, red, halfGreen})
        EXPECT_NE(std::find(colours.begin(), colours.end(), c), colours.end()) << std::hex << c;
    // An unknown tag is drawn as written: wider than the text without it.
    EXPECT_GT(drawn("<wave>Korvo").x, plain.x);
}

}  // namespace
