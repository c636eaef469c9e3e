// UI widgets: rectangles and screen-to-local points, pointer events reaching the element
// under the point, widget events, plain text from players, paths and the dump.
#include <gtest/gtest.h>

#include "platform/engine/input.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/canvas.h"
#include "platform/engine/ui/dropdown.h"
#include "platform/engine/ui/event_system.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/input_field.h"
#include "platform/engine/ui/rich_text.h"
#include "platform/engine/ui/scroll_rect.h"
#include "platform/engine/ui/slider.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/toggle.h"
#include "platform/engine/ui/ui_tree.h"
#include "platform/engine/world.h"

namespace {

using namespace engine::ui;
using engine::Vector2;

// The canvas has no scaler, so one unit is one pixel on the 800x600 screen and its centre is (400,
// 300); the pointer coordinates in the tests are worked out from that. The world is declared
// before the scope because the scope is built from it and has to end first.
class Ui : public ::testing::Test {
  protected:
    Ui() : world(engine::WorldOptions::ForTest("ui")), scope(world) {
        Screen::of(world) = {800, 600};
        canvas = &CreateCanvas(world, "Menu");
    }
    EventSystem& events() { return EventSystem::of(world); }
    // With the default anchors and pivot, the position is the offset of the widget's centre from
    // its parent's centre: {0, 0} with size {100, 100} covers x 350 to 450 and y 250 to 350.
    // Without a parent the widget goes on the canvas.
    template <class T>
    T& widget(const char* name, Vector2 at, Vector2 size, engine::GameObject* parent = nullptr) {
        T& w = CreateWidget<T>(parent ? *parent : *canvas, name);
        // The word template is needed because the type of w depends on T; without it the compiler
        // would read the angle bracket as less-than.
        w.gameObject().template GetComponent<RectTransform>()->place(at, size);
        return w;
    }
    engine::World world;
    engine::World::Scope scope;
    engine::GameObject* canvas;
};

TEST_F(Ui, RectanglesFollowAnchorsPivotAndParents) {
    auto& panel = CreatePanel(*canvas, "Panel");
    auto* pr = panel.GetComponent<RectTransform>();
    // The anchors span the left half of the screen, 400x600. A size delta is added to that span,
    // so -20 gives 380x580, and the centred pivot splits the difference evenly between the sides.
    pr->anchorMin = {0, 0};
    pr->anchorMax = {0.5f, 1};
    pr->sizeDelta = {-20, -20};  // 10 px margin on each side
    EXPECT_EQ(pr->screenRect(), (Rect{{10, 10}, {380, 580}}));
    auto& icon = widget<Image>("Icon", {0, 0}, {100, 50}, &panel);
    auto* ir = icon.rectTransform();
    // Moving the pivot to the lower-left corner puts that corner, not the icon's centre, on the
    // panel's centre: 10 + 380/2 = 200 and 10 + 580/2 = 300.
    ir->pivot = {0, 0};
    EXPECT_EQ(ir->screenRect(), (Rect{{200, 300}, {100, 50}}));
    EXPECT_EQ(ir->rect(), (Rect{{0, 0}, {100, 50}}));
    Vector2 local;
    // Local points are measured from the pivot, here (200, 300), so (250, 310) becomes (50, 10).
    ASSERT_TRUE(ScreenPointToLocalPointInRectangle(ir, {250, 310}, local));
    EXPECT_EQ(local, (Vector2{50, 10}));
    EXPECT_FALSE(ScreenPointToLocalPointInRectangle(nullptr, {0, 0}, local));
}

TEST_F(Ui, ClickReachesTheTopmostElementAndBubblesToItsButton) {
    auto& back = widget<Button>("Back", {0, 0}, {200, 200});
    // Created after Back on the same canvas, so it lies on top where the two overlap; the order of
    // these two lines matters to the test.
    auto& front = widget<Button>("Front", {0, 0}, {100, 100});
    auto& label = CreateWidget<Text>(front.gameObject(), "Label");
    label.raycastTarget = true;  // hit, but has no handler: the click goes up to Front
    int backClicks = 0, frontClicks = 0;
    back.onClick.AddListener([&] { ++backClicks; });
    front.onClick.AddListener([&] { ++frontClicks; });
    EXPECT_TRUE(events().Click(front.gameObject()));
    // The raycast names the element that was hit, the label, even though the click was handled by
    // the button above it.
    EXPECT_EQ(events().Raycast({400, 300}), &label.gameObject());
    // Front covers x 350 to 450 and Back 300 to 500, so 480 falls on Back alone.
    events().PointerDown(0, {480, 300});  // outside Front, inside Back
    events().PointerUp(0, {480, 300});
    EXPECT_EQ(frontClicks, 1);
    EXPECT_EQ(backClicks, 1);
    // A press that leaves the button before release is no click.
    events().PointerDown(0, {400, 300});
    // Front's count stays at 1 because press and release have to end on the same button to make a
    // click.
    events().PointerUp(0, {10, 10});
    EXPECT_EQ(frontClicks, 1);
}

// A press handler beside a button on one element: both hear the finger, and a disabled
// one hears nothing.
struct PressCounter : engine::Behaviour, IPointerDownHandler, IPointerUpHandler {
    int downs = 0, ups = 0;
    void OnPointerDown(PointerEventData&) override { ++downs; }
    void OnPointerUp(PointerEventData&) override { ++ups; }
};

TEST_F(Ui, EveryHandlerOnTheElementHearsThePointer) {
    auto& button = widget<Button>("Fire", {0, 0}, {100, 100});
    // Two components of one type on one object, to show that an event does not stop at the first
    // handler it finds.
    auto& first = button.gameObject().AddComponent<PressCounter>();
    auto& second = button.gameObject().AddComponent<PressCounter>();
    int clicks = 0;
    button.onClick.AddListener([&] { ++clicks; });
    events().PointerDown(2, {400, 300});
    events().PointerUp(2, {400, 300});
    EXPECT_EQ(clicks, 1);
    // Two counters with one press and one release each make 4.
    EXPECT_EQ(first.downs + first.ups + second.downs + second.ups, 4);
    // Disabling one component silences that one alone: the first counter goes on to 2, the second
    // stays at 1, and the button still clicks.
    second.setEnabled(false);
    events().PointerDown(2, {400, 300});
    events().PointerUp(2, {400, 300});
    EXPECT_EQ(first.downs, 2);
    EXPECT_EQ(second.downs, 1);
    EXPECT_EQ(clicks, 2);
}

TEST_F(Ui, MouseAndFingersOfTheWorldsInputReachTheUi) {
    auto& button = widget<Button>("Fire", {0, 0}, {100, 100});
    int clicks = 0;
    button.onClick.AddListener([&] { ++clicks; });
    events();  // the event system exists from here on and reads the input each frame
    engine::ScriptedInput& input = engine::Input::of(world).scripted();
    input.setMousePosition({400, 300});
    input.mouseButtonDown(0);
    // Press and release are set in separate frames so that the event system gets to read the
    // button as held before it reads it as let go.
    world.step();
    input.mouseButtonUp(0);
    world.stepFrames(2);
    EXPECT_EQ(clicks, 1);
    // The point (420, 320) lies within the button, which covers x 350 to 450 and y 250 to 350.
    input.touchBegin(3, {420, 320});
    world.step();
    // A touch is tracked under its own id from the frame that reads it until its release has been
    // processed; after that the lookup gives nullptr.
    EXPECT_NE(events().pointer(3), nullptr);
    input.touchEnd(3);
    world.stepFrames(2);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(events().pointer(3), nullptr);
    input.touchBegin(4, {10, 10});  // beside the button
    world.step();
    input.touchEnd(4);
    world.stepFrames(2);
    EXPECT_EQ(clicks, 2);
}

TEST_F(Ui, HigherCanvasCoversAndGroupsBlockOrDisable) {
    auto& button = widget<Button>("Play", {0, 0}, {100, 100});
    int clicks = 0;
    button.onClick.AddListener([&] { ++clicks; });
    // The sort order of 5 puts this canvas above the menu, and its 300x300 image covers the whole
    // 100x100 button.
    auto& overlay = CreateCanvas(world, "Overlay", 5);
    auto& cover = widget<Image>("Cover", {0, 0}, {300, 300}, &overlay);
    // Click fails when something else lies over the target: the cover takes the hit, and no click
    // is counted.
    EXPECT_FALSE(events().Click(button.gameObject()));
    auto& group = overlay.AddComponent<CanvasGroup>();
    // The group lets the pointer pass through the overlay while the cover stays active, so the
    // same click now lands on the button.
    group.blocksRaycasts = false;
    EXPECT_TRUE(events().Click(button.gameObject()));
    EXPECT_EQ(clicks, 1);
    cover.gameObject().SetActive(false);
    auto& menuGroup = canvas->AddComponent<CanvasGroup>();
    menuGroup.interactable = false;
    // The return value tells whether the target was hit, not whether it acted. Code that needs to
    // know if the button responded has to look at onClick or IsInteractable.
    EXPECT_TRUE(events().Click(button.gameObject()));
    EXPECT_EQ(clicks, 1);  // hit, but not interactable
    EXPECT_FALSE(button.IsInteractable());
}

TEST_F(Ui, TogglesInAGroupKeepOneOn) {
    auto& group = canvas->AddComponent<ToggleGroup>();
    auto& a = widget<Toggle>("A", {-100, 0}, {50, 50});
    auto& b = widget<Toggle>("B", {100, 0}, {50, 50});
    // Sitting under the canvas that holds the group is not relied on here; each toggle is joined
    // to it explicitly.
    a.setGroup(&group);
    b.setGroup(&group);
    std::vector<bool> heardA;
    a.onValueChanged.AddListener([&](bool on) { heardA.push_back(on); });
    a.setIsOn(true);
    // Turning B on makes the group turn A off, and A's listener hears that change although nobody
    // touched A.
    events().Click(b.gameObject());
    EXPECT_TRUE(b.isOn());
    EXPECT_FALSE(a.isOn());
    events().Click(b.gameObject());  // the last one on stays on
    EXPECT_TRUE(b.isOn());
    // Exactly two entries: A's own switch on and the switch off caused by B. The second click on B
    // sends A nothing.
    EXPECT_EQ(heardA, (std::vector<bool>{true, false}));
}

TEST_F(Ui, DropdownClampsItsChoiceAndShowsItInTheCaption) {
    auto& dd = widget<Dropdown>("Mode", {0, 0}, {200, 40});
    auto& caption = CreateWidget<Text>(dd.gameObject(), "Caption");
    dd.captionText = &caption;
    std::vector<int> heard;
    dd.onValueChanged.AddListener([&](int v) { heard.push_back(v); });
    dd.AddOptions(std::vector<std::string>{"TDM", "FFA", "CTF"});
    // Adding options to an empty list shows the first one, at index 0, without raising
    // onValueChanged.
    EXPECT_EQ(caption.text(), "TDM");
    // Three options give indices 0 to 2, so 9 is clamped to 2, and listeners hear the clamped
    // value.
    dd.setValue(9);
    EXPECT_EQ(dd.value(), 2);
    events().Click(dd.gameObject());
    EXPECT_TRUE(dd.expanded());
    // Choosing an entry sets the value, notifies listeners and closes the list that the click
    // opened.
    dd.Choose(1);
    EXPECT_FALSE(dd.expanded());
    EXPECT_EQ(caption.text(), "FFA");
    dd.SetValueWithoutNotify(0);
    // The 2 comes from setValue and the 1 from Choose. Neither the first caption nor the silent
    // reset to 0 is heard.
    EXPECT_EQ(heard, (std::vector<int>{2, 1}));
}

TEST_F(Ui, InputFieldFiltersLimitsAndEndsEditing) {
    auto& field = widget<InputField>("Name", {0, 0}, {200, 40});
    auto& shown = CreateWidget<Text>(field.gameObject(), "Text");
    field.setTextComponent(&shown);
    field.characterLimit = 5;
    std::vector<std::string> changes, ends, submits;
    field.onValueChanged.AddListener([&](const std::string& t) { changes.push_back(t); });
    field.onEndEdit.AddListener([&](const std::string& t) { ends.push_back(t); });
    field.onSubmit.AddListener([&](const std::string& t) { submits.push_back(t); });
    field.Type("ignored");  // not focused
    EXPECT_TRUE(field.text().empty());
    events().Click(field.gameObject());
    ASSERT_TRUE(field.isFocused());
    // Seven characters against a limit of five: the first five are kept and the rest dropped, and
    // angle brackets count like other characters.
    field.Type("Ana<b>X");
    EXPECT_EQ(field.text(), "Ana<b");
    EXPECT_EQ(shown.shownText(), "Ana<b");
    // Each backspace character removes one from the end, so "Ana<b" becomes "Ana".
    field.Type("\b\b");
    // Submitting raises onSubmit and also onEndEdit with the same text, then gives up the focus.
    field.Submit();
    EXPECT_EQ(submits, (std::vector<std::string>{"Ana"}));
    EXPECT_EQ(ends, (std::vector<std::string>{"Ana"}));
    EXPECT_FALSE(field.isFocused());
    field.contentType = InputField::ContentType::IntegerNumber;
    // Setting text from code passes through the content filter too, and needs no focus: the letter
    // goes, while the leading minus and the digits stay.
    field.setText("-12a3");
    EXPECT_EQ(field.text(), "-123");
}

TEST_F(Ui, TypedTextReachesOnlyTheFocusedFieldAndEnterSubmits) {
    auto& user = widget<InputField>("User", {0, 100}, {200, 40});
    auto& pass = widget<InputField>("Pass", {0, 0}, {200, 40});
    pass.contentType = InputField::ContentType::Password;
    auto& stars = CreateWidget<Text>(pass.gameObject(), "Text");
    pass.setTextComponent(&stars);
    std::vector<std::string> submits;
    pass.onSubmit.AddListener([&](const std::string& t) { submits.push_back(t); });
    engine::ScriptedInput& input = engine::Input::of(world).scripted();
    events().Click(user.gameObject());
    input.type("ann");
    // The step has to come before the focus moves, since typed text is handed out while the world
    // runs and goes to the field focused at that moment.
    world.step();
    events().Click(pass.gameObject());  // focus moves: the first field stops taking text
    EXPECT_FALSE(user.isFocused());
    // The x is typed and then erased by the backspace, leaving "pw1".
    input.type("pw1x\b");
    world.step();
    input.tap(engine::KeyCode::Return);
    world.stepFrames(2);
    EXPECT_EQ(user.text(), "ann");
    EXPECT_EQ(pass.text(), "pw1");
    // The field keeps the real text, while its text component gets one star per character.
    EXPECT_EQ(stars.text(), "***");
    EXPECT_EQ(submits, (std::vector<std::string>{"pw1"}));
    EXPECT_FALSE(pass.isFocused());
    input.type("late");  // nobody is focused now
    world.step();
    EXPECT_EQ(pass.text(), "pw1");
}

TEST_F(Ui, SliderFollowsThePointerAndClampsItsValue) {
    auto& s = widget<Slider>("Volume", {0, 0}, {200, 20});
    // With a range of 0 to 10 over 200 pixels, x = 350 gives 2.5, which rounds to 3, and x = 460
    // gives 8.
    s.setRange(0, 10);
    s.setWholeNumbers(true);
    std::vector<float> heard;
    s.onValueChanged.AddListener([&](float v) { heard.push_back(v); });
    events().PointerDown(0, {350, 300});  // a quarter along: x from 300 to 500
    events().PointerMove(0, {460, 300});
    events().PointerUp(0, {460, 300});
    EXPECT_EQ(s.value(), 8.0f);
    s.setValue(42);
    EXPECT_EQ(s.value(), 10.0f);
    // One event for each changed value: the press, the move and the clamped 42. The release at the
    // same point as the move adds none.
    EXPECT_EQ(heard, (std::vector<float>{3.0f, 8.0f, 10.0f}));
}

TEST_F(Ui, ScrollListMovesItsContentWithinBounds) {
    auto& scroll = widget<ScrollRect>("Rooms", {0, 0}, {200, 100});
    auto& content = CreatePanel(scroll.gameObject(), "Content");
    auto* cr = content.GetComponent<RectTransform>();
    // Anchors and pivot hold the content to the top edge of the view, so an anchored y of 0 shows
    // the top of the list and a growing y moves the content up.
    cr->anchorMin = {0, 1};
    cr->anchorMax = {1, 1};
    cr->pivot = {0.5f, 1};
    cr->sizeDelta = {0, 300};
    scroll.content = cr;
    auto& image = scroll.gameObject().AddComponent<Image>();  // takes the pointer
    (void)image;
    // The position runs from 1 at the top to 0 at the bottom. The room to scroll is 300 - 100 =
    // 200 units, which is the y expected for 0 below.
    EXPECT_FLOAT_EQ(scroll.verticalNormalizedPosition(), 1.0f);
    scroll.setVerticalNormalizedPosition(0.0f);
    EXPECT_FLOAT_EQ(cr->anchoredPosition.y, 200.0f);
    scroll.setVerticalNormalizedPosition(1.0f);
    // From the top, 100 of 200 units leaves 1 - 0.5 = 0.5. The later drag of 1000 stops at the end
    // of the room and does not overshoot.
    EXPECT_TRUE(events().Drag(scroll.gameObject(), {0, 100}));
    EXPECT_FLOAT_EQ(scroll.verticalNormalizedPosition(), 0.5f);
    EXPECT_TRUE(events().Drag(scroll.gameObject(), {0, 1000}));
    EXPECT_FLOAT_EQ(scroll.verticalNormalizedPosition(), 0.0f);
}

TEST_F(Ui, PlayerTextShowsItsTagsLiterally) {
    auto& line = widget<Text>("Line", {0, 0}, {300, 20});
    // The typed part holds a closing noparse tag and an opening bold tag of its own; both have to
    // come out as written, while the tags put around the name still work.
    line.setText("<b>Ana</b>: " + PlainText("<color=red>hi</color> </noparse><b>x"));
    EXPECT_EQ(line.shownText(), "Ana: <color=red>hi</color> </noparse><b>x");
    line.setText("Press [E] for pick up <color=#70ABFF>Rifle</color>");
    EXPECT_EQ(line.shownText(), "Press [E] for pick up Rifle");
    // With rich text off the same string is shown raw, colour tag included.
    line.richText = false;
    EXPECT_EQ(line.shownText(), "Press [E] for pick up <color=#70ABFF>Rifle</color>");
    // Spaced angle brackets and tags the parser does not know are kept as text.
    EXPECT_EQ(VisibleText("a < b > c <unknown>"), "a < b > c <unknown>");
}

TEST_F(Ui, PathsAreStableAndTheDumpShowsState) {
    auto& list = CreatePanel(*canvas, "List");
    for (int i = 0; i < 3; ++i) CreateWidget<Text>(list, "Row").setText("row " + std::to_string(i));
    auto& play = widget<Button>("Play", {0, -200}, {100, 40});
    play.interactable = false;
    // Siblings that share a name are told apart by a zero-based index. The first one carries no
    // suffix, so the third is Row[2].
    EXPECT_EQ(WidgetPath(list.transform().getChild(2)->gameObject()), "Menu/List/Row[2]");
    EXPECT_EQ(WidgetPath(list.transform().getChild(0)->gameObject()), "Menu/List/Row");
    engine::GameObject* found = FindWidget(world, "Menu/List/Row[1]");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetComponent<Text>()->text(), "row 1");
    EXPECT_EQ(FindWidget(world, "Menu/List/Row[3]"), nullptr);
    EXPECT_EQ(FindWidget(world, "Menu/Nothing"), nullptr);
    // Hiding the first row must not renumber the others: the second is still Row[1] in the dump,
    // as inactive siblings keep their place in the count.
    list.transform().getChild(0)->gameObject().SetActive(false);
    const std::string dump = DumpUi(world);
    EXPECT_NE(dump.find("Menu/List/Row[1] Text \"row 1\"\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("Menu/Play Button (not interactable)"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("row 0"), std::string::npos) << dump;
    // Including inactive elements brings the row back, marked as inactive at the end of its line.
    EXPECT_NE(DumpUi(world, true).find("Menu/List/Row Text \"row 0\" inactive"), std::string::npos);
}

}  // namespace
