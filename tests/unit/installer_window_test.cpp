// The installer window TForm1 on the sim back end: its layout, the one-shot run trigger, closing
// before and during a run, failures, the finished display, dragging, the glyph and the outline.
#include "app/foMain.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/sim/backend.h"
#include "tests/unit/support/sandbox.h"
#include "tests/unit/support/test_system.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

constexpr backend::Colour kDiscColour = backend::Rgb(233, 211, 23);

// A 24-bit bottom-up bitmap of the logo's size in the disc's colour, with its top left pixel
// black, so that the rows' order shows.
std::string LogoBitmap() {
  constexpr int kWidth = 142, kHeight = 111;
  constexpr int kStoredRow = (kWidth * 3 + 3) / 4 * 4;
  std::string dib(40 + kStoredRow * kHeight, '\0');
  const auto put32 = [&](std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
      dib[at + i] = static_cast<char>(value >> (8 * i) & 0xFF);
    }
  };
  put32(0, 40);
  put32(4, kWidth);
  put32(8, kHeight);
  dib[12] = 1;
  dib[14] = 24;
  for (int row = 0; row < kHeight; ++row) {
    for (int x = 0; x < kWidth; ++x) {
      const bool topLeft = row == kHeight - 1 && x == 0;
      const std::size_t at = 40 + row * kStoredRow + x * 3;
      dib[at] = static_cast<char>(topLeft ? 0 : backend::BlueOf(kDiscColour));
      dib[at + 1] = static_cast<char>(topLeft ? 0 : backend::GreenOf(kDiscColour));
      dib[at + 2] = static_cast<char>(topLeft ? 0 : backend::RedOf(kDiscColour));
    }
  }
  return dib;
}

std::vector<TestResource> Pack(const std::string& manifest, std::vector<TestResource> files) {
  files.push_back({"TXT", "CONTENTS", manifest});
  files.push_back({"BITMAP", "LOGO", LogoBitmap()});
  return files;
}

// Three written entries and one that is only counted.
std::vector<TestResource> SmallPack() {
  return Pack("bell.mp3\r\n{1A-2B}.zip\r\nreadme.txt\r\nchime.mp3\r\n",
              {{"MP3", "BELL", "bell bytes"},
               {"ZIP", "X1A2B", "skin bytes"},
               {"MP3", "CHIME", "chime bytes"}});
}

// The run of SmallPack starts at 1000 ms and lasts three pauses.
constexpr SimMillis kFirstTick = 1000;
constexpr SimMillis kSmallRunEnd = kFirstTick + 300;

// The sim back end, the system services over the test's pack, and the application object; the
// system's pauses move the virtual clock on.
class Installer {
 public:
  explicit Installer(std::vector<TestResource> resources) : system(std::move(resources)) {
    system.onSleep = [this](unsigned milliseconds) { sim.Advance(milliseconds); };
  }

  // The program's start-up up to its main loop.
  void Start() {
    Application->Initialize();
    Application->SetTitle("Quorvel Frostlark");
    Application->CreateForm(Form1);
  }

  SimWindow& Window() const { return sim.LastWindow(); }

  // A press and release of the left button at one place.
  void ClickAt(SimMillis at, int x, int y) {
    sim.MouseDownAt(at, backend::MouseButton::left, x, y, backend::leftButton);
    sim.MouseUpAt(at, backend::MouseButton::left, x, y, 0);
  }

  SimBackend sim;
  TestSystem system;
  TApplication application{sim, system};
};

class InstallerWindowTest : public ::testing::Test {
 protected:
  std::string SkinsDir() const { return data.path() + "/Quorvel/skins"; }
  std::string SoundsDir() const { return data.path() + "/Quorvel/sounds"; }

  void PutListFiles() const {
    WriteFileContents(SkinsDir() + "/skinlist.html", "skins");
    WriteFileContents(SoundsDir() + "/sounds.html", "sounds");
  }
  bool ListFilesPresent() const {
    return std::filesystem::exists(SkinsDir() + "/skinlist.html") &&
           std::filesystem::exists(SoundsDir() + "/sounds.html");
  }
  bool ListFilesGone() const {
    return !std::filesystem::exists(SkinsDir() + "/skinlist.html") &&
           !std::filesystem::exists(SoundsDir() + "/sounds.html");
  }

  void ExpectSmallPackWritten() const {
    EXPECT_EQ(FileContents(SoundsDir() + "/bell.mp3"), "bell bytes");
    EXPECT_EQ(FileContents(SkinsDir() + "/{1A-2B}.zip"), "skin bytes");
    EXPECT_EQ(FileContents(SoundsDir() + "/chime.mp3"), "chime bytes");
  }

  void ExpectNothingWritten() const {
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(SkinsDir()), {}), 0);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(SoundsDir()), {}), 0);
  }

  TemporaryFolder data;
  ScopedEnvironmentVariable dataHome{"XDG_DATA_HOME", data.path()};
};

std::vector<std::string> FinishedTexts() {
  return {"r",       "Finished!", "Skins and Sound Effects are now ready for use!",
          "Quorvel", "Orvantide", "(This file must be run once per user)"};
}

// --- Layout ---

TEST_F(InstallerWindowTest, LayoutBuildsTheRoundWindowWithItsInitialDisplay) {
  Installer installer(SmallPack());
  installer.Start();
  EXPECT_EQ(installer.sim.ApplicationTitle(), "Quorvel Frostlark");
  EXPECT_EQ(Form1->SkinsDir, SkinsDir());
  EXPECT_EQ(Form1->SoundsDir, SoundsDir());
  EXPECT_TRUE(std::filesystem::is_directory(SkinsDir()));
  EXPECT_TRUE(std::filesystem::is_directory(SoundsDir()));

  const backend::WindowParams& params = installer.Window().CreatedWith();
  EXPECT_EQ(params.clientWidth, 360);
  EXPECT_EQ(params.clientHeight, 360);
  EXPECT_EQ(params.background, 6777449u);
  EXPECT_EQ(params.text, "Form1");
  EXPECT_EQ(params.left, (1920 - 360) / 2);
  EXPECT_EQ(params.top, (1080 - 360) / 2);

  const backend::Font window{"Tahoma", 11, clWindowText};
  const backend::Font title{"Tahoma", 19, clWindowText};
  struct Expected {
    DrawnOp::Kind kind;
    backend::Rect box;
    std::string text;
    backend::Font font;
    backend::TextAlign align;
  };
  using enum DrawnOp::Kind;
  using enum backend::TextAlign;
  const Expected expected[] = {
      {ellipse, {20, 20, 320, 320}, "", {}, left},
      {text, {173, 39, 16, 16}, "r", {"Marlett", 16, clWindowText}, left},
      {text, {101, 136, 153, 13}, "Extracting sounds and skins", window, centre},
      {picture, {115, 204, 142, 111}, "", {}, left},
      {text, {0, 70, 360, 23}, "Quorvel", title, centre},
      {text, {0, 99, 360, 23}, "Orvantide", title, centre},
      {text, {300, 174, 21, 13}, "0", window, left},
  };
  const std::vector<DrawnOp> ops = installer.Window().Paint();
  ASSERT_EQ(ops.size(), std::size(expected));
  for (std::size_t i = 0; i < ops.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ops[i].kind, expected[i].kind);
    EXPECT_EQ(ops[i].box, expected[i].box);
    EXPECT_EQ(ops[i].text, expected[i].text);
    EXPECT_EQ(ops[i].font, expected[i].font);
    EXPECT_EQ(ops[i].align, expected[i].align);
  }
  EXPECT_EQ(ops[0].fill, 1561577u);
  EXPECT_EQ(ops[0].outline, backend::Rgb(0, 0, 0));
  ASSERT_EQ(ops[3].picture.bgr.size(), 142u * 111u * 3u);
  EXPECT_THAT(std::vector<std::uint8_t>(ops[3].picture.bgr.begin(), ops[3].picture.bgr.begin() + 6),
              ElementsAre(0, 0, 0, backend::BlueOf(kDiscColour), backend::GreenOf(kDiscColour),
                          backend::RedOf(kDiscColour)));

  ASSERT_EQ(installer.Window().ProgressBars().size(), 1u);
  const SimProgressState& bar = *installer.Window().ProgressBars()[0];
  EXPECT_EQ(bar.box, (backend::Rect{65, 174, 229, 17}));
  EXPECT_EQ(bar.minimum, 0);
  EXPECT_EQ(bar.maximum, 100);
  EXPECT_EQ(bar.position, 0);
  EXPECT_TRUE(bar.visible);
}

TEST_F(InstallerWindowTest, OutlineIsTheCircleOfTheWholeWindowAppliedWithRedrawBeforeShowing) {
  Installer installer(SmallPack());
  installer.Start();
  ASSERT_EQ(installer.sim.EllipticRegions().size(), 1u);
  const EllipticRegionRecord& region = installer.sim.EllipticRegions()[0];
  EXPECT_EQ(std::vector<int>({region.left, region.top, region.right, region.bottom}),
            std::vector<int>({0, 0, 360, 360}));
  EXPECT_NE(region.handle, 0u);
  EXPECT_EQ(Form1->RegionHandle, region.handle);
  ASSERT_EQ(installer.Window().Regions().size(), 1u);
  EXPECT_EQ(installer.Window().Regions()[0].region, region.handle);
  EXPECT_TRUE(installer.Window().Regions()[0].redraw);
  EXPECT_FALSE(installer.Window().Shown());
}

TEST_F(InstallerWindowTest, RegionThatCannotBeMadeLeavesTheWindowSquare) {
  Installer installer(SmallPack());
  installer.sim.FailRegions();
  installer.Start();
  EXPECT_EQ(Form1->RegionHandle, 0u);
  EXPECT_THAT(installer.Window().Regions(), IsEmpty());
}

// --- Run trigger ---

TEST_F(InstallerWindowTest, FirstTickComesOneSecondAfterTheLayoutLoadedAndRunsOnce) {
  Installer installer(SmallPack());
  installer.Start();
  PutListFiles();
  installer.sim.Advance(300);  // start-up before showing; the activation then comes at 300 ms
  installer.sim.FocusEnteredAt(3000);
  installer.sim.FocusEnteredAt(6000);
  installer.application.Run();

  EXPECT_THAT(installer.sim.TickTimes(), ElementsAre(kFirstTick));
  EXPECT_THAT(installer.system.sleeps, ElementsAre(100, 100, 100));
  ExpectSmallPackWritten();
  EXPECT_TRUE(ListFilesGone());
  EXPECT_FALSE(Form1->Timer1->Enabled());
  EXPECT_THAT(installer.sim.PendingTicks(), IsEmpty());
  EXPECT_TRUE(installer.sim.WentIdle()) << "the loop waited on after the run";
  EXPECT_THAT(installer.sim.ErrorBoxes(), IsEmpty());
}

TEST_F(InstallerWindowTest, FinishedDisplayShowsTheThreeLinesWithoutBarOrCounter) {
  Installer installer(SmallPack());
  installer.Start();
  installer.application.Run();
  EXPECT_EQ(installer.Window().PaintedTexts(), FinishedTexts());
  const SimProgressState& bar = *installer.Window().ProgressBars()[0];
  EXPECT_FALSE(bar.visible);
  EXPECT_EQ(bar.maximum, 4);
  EXPECT_EQ(bar.position, 4);
  EXPECT_EQ(Form1->lblCount->Caption(), "4");
}

TEST_F(InstallerWindowTest, CloseBeforeTheFirstTickEndsWithoutARun) {
  struct Case {
    const char* name;
    std::function<void(Installer&)> close;
  };
  const Case cases[] = {
      {"close request", [](Installer& i) { i.sim.CloseRequestAt(500); }},
      {"glyph", [](Installer& i) { i.ClickAt(500, 180, 45); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Installer installer(SmallPack());
    installer.Start();
    PutListFiles();
    c.close(installer);
    installer.application.Run();
    EXPECT_EQ(installer.sim.Now(), 500u);
    EXPECT_FALSE(installer.sim.WentIdle());
    EXPECT_THAT(installer.sim.TickTimes(), IsEmpty());
    std::filesystem::remove(SkinsDir() + "/skinlist.html");
    std::filesystem::remove(SoundsDir() + "/sounds.html");
    ExpectNothingWritten();
  }
}

TEST_F(InstallerWindowTest, CloseDuringTheRunLetsItFinishAndEndsRightAfter) {
  struct Case {
    const char* name;
    std::function<void(Installer&)> close;
  };
  const Case cases[] = {
      {"close request", [](Installer& i) { i.sim.CloseRequestAt(kFirstTick + 50); }},
      {"glyph", [](Installer& i) { i.ClickAt(kFirstTick + 50, 180, 45); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Installer installer(SmallPack());
    installer.Start();
    PutListFiles();
    c.close(installer);
    installer.application.Run();
    EXPECT_TRUE(installer.application.Terminated());
    EXPECT_EQ(installer.sim.Now(), kSmallRunEnd);
    EXPECT_FALSE(installer.sim.WentIdle());
    ExpectSmallPackWritten();
    EXPECT_TRUE(ListFilesGone());
    EXPECT_EQ(installer.Window().PaintedTexts(), FinishedTexts());
  }
}

// Shown without activation, the window is activated only after the first run: that activation
// arms the trigger again when the run counted nothing, and once only.
TEST_F(InstallerWindowTest, LateActivationRunsAgainOnlyAfterARunThatCountedNothing) {
  struct Case {
    const char* name;
    std::string manifest;
    std::vector<SimMillis> ticks;
  };
  const Case cases[] = {
      {"empty manifest", "", {kFirstTick, 2500}},
      {"finished run", "readme.txt\r\n", {kFirstTick}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Installer installer(Pack(c.manifest, {}));
    installer.sim.SetShowMode(SimShowMode::withoutActivation);
    installer.Start();
    PutListFiles();
    bool goneAfterFirstRun = false;
    installer.sim.At(1500, [&] {
      goneAfterFirstRun = ListFilesGone();
      PutListFiles();
    });
    installer.sim.FocusEnteredAt(1500);
    installer.sim.FocusEnteredAt(5000);
    installer.application.Run();

    EXPECT_TRUE(goneAfterFirstRun);
    EXPECT_EQ(installer.sim.TickTimes(), c.ticks);
    EXPECT_EQ(ListFilesGone(), c.ticks.size() == 2) << "a second run deletes them again";
    EXPECT_TRUE(installer.sim.WentIdle());
  }
}

TEST_F(InstallerWindowTest, FailedRunShowsOneErrorBoxAndTheNextActivationStartsNoRun) {
  Installer installer(std::vector<TestResource>{});
  installer.Start();
  installer.sim.FocusEnteredAt(3000);
  installer.application.Run();

  EXPECT_THAT(installer.sim.TickTimes(), ElementsAre(kFirstTick));
  ASSERT_EQ(installer.sim.ErrorBoxes().size(), 1u);
  const ErrorBoxRecord& box = installer.sim.ErrorBoxes()[0];
  EXPECT_EQ(box.caption, "Quorvel Frostlark");
  EXPECT_EQ(box.text, "Resource contents not found.");
  EXPECT_EQ(box.owner, &installer.Window());
  EXPECT_EQ(box.at, kFirstTick);
  EXPECT_FALSE(Form1->Timer1->Enabled());
  EXPECT_TRUE(installer.sim.WentIdle());
}

TEST_F(InstallerWindowTest, FailureKeepsTheDisplayOfTheLastCompletedLine) {
  Installer installer(Pack("bell.mp3\r\n{1A-2B}.zip\r\nchime.mp3\r\n",
                           {{"MP3", "BELL", "bell bytes"}, {"ZIP", "X1A2B", "skin bytes"}}));
  installer.Start();
  PutListFiles();
  installer.application.Run();

  ASSERT_EQ(installer.sim.ErrorBoxes().size(), 1u);
  EXPECT_EQ(installer.sim.ErrorBoxes()[0].text, "Resource chime not found.");
  EXPECT_EQ(FileContents(SoundsDir() + "/bell.mp3"), "bell bytes");
  EXPECT_EQ(FileContents(SkinsDir() + "/{1A-2B}.zip"), "skin bytes");
  EXPECT_TRUE(ListFilesPresent());
  EXPECT_THAT(installer.Window().PaintedTexts(),
              ElementsAre("r", "Extracting sounds and skins", "Quorvel", "Orvantide", "2"));
  EXPECT_EQ(installer.Window().ProgressBars()[0]->position, 2);
  EXPECT_TRUE(installer.Window().ProgressBars()[0]->visible);
}

// An activation while the run writes its first entry finds the bar at 0 and arms Timer1 again;
// its tick, dispatched by the run's own pump a second later, starts no run inside the run.
TEST_F(InstallerWindowTest, TickDuringTheRunIsDroppedAndLeavesTheTimerDisabled) {
  std::string manifest;
  std::vector<TestResource> sounds;
  for (int i = 0; i < 12; ++i) {
    // Appended piece by piece: GCC 12 warns wrongly about "literal" + std::string at -O3.
    const std::string number = std::to_string(i);
    manifest.append("s").append(number).append(".mp3\r\n");
    sounds.push_back(
        {"MP3", std::string("S").append(number), std::string("sound ").append(number)});
  }
  Installer installer(Pack(manifest, sounds));
  installer.sim.SetShowMode(SimShowMode::withoutActivation);
  installer.Start();
  installer.sim.FocusEnteredAt(kFirstTick);  // after the tick due then, as scheduled later
  installer.application.Run();

  EXPECT_THAT(installer.sim.TickTimes(), ElementsAre(kFirstTick, kFirstTick + 1000));
  EXPECT_EQ(installer.system.sleeps.size(), 12u) << "one run";
  EXPECT_FALSE(Form1->Timer1->Enabled());
  EXPECT_THAT(installer.sim.PendingTicks(), IsEmpty());
  EXPECT_THAT(installer.sim.ErrorBoxes(), IsEmpty());
  EXPECT_EQ(FileContents(SoundsDir() + "/s11.mp3"), "sound 11");
  EXPECT_EQ(installer.Window().PaintedTexts(), FinishedTexts());
}

// --- Mouse ---

// Points of the layout: on the disc away from every other element, on the title lines (also in
// the ring beyond the disc), and on elements that take a press without dragging.
struct Point {
  int x, y;
};
constexpr Point kOnDisc{60, 250};

TEST_F(InstallerWindowTest, DragStartsOnlyFromTheDiscOrTheTitleLinesWithTheLeftButton) {
  struct Case {
    const char* name;
    bool finished;  // after the run
    std::optional<backend::MouseButton> press;
    Point at;
    unsigned heldFlags;
    bool drags;
  };
  using enum backend::MouseButton;
  constexpr unsigned kLeft = backend::leftButton;
  const Case cases[] = {
      {"disc", false, left, kOnDisc, kLeft, true},
      {"product name", false, left, {180, 80}, kLeft, true},
      {"product name over the ring", false, left, {5, 80}, kLeft, true},
      {"subtitle", false, left, {180, 110}, kLeft, true},
      {"subtitle over the ring", false, left, {5, 110}, kLeft, true},
      {"disc in the finished state", true, left, kOnDisc, kLeft, true},
      {"logo", false, left, {180, 250}, kLeft, false},
      {"status line", false, left, {180, 140}, kLeft, false},
      {"counter", false, left, {305, 180}, kLeft, false},
      {"progress bar", false, left, {100, 180}, kLeft, false},
      {"glyph", false, left, {180, 45}, kLeft, false},
      {"ring", false, left, {10, 180}, kLeft, false},
      {"finished message", true, left, {100, 160}, kLeft, false},
      {"per-user note", true, left, {180, 180}, kLeft, false},
      {"right button on the disc", false, right, kOnDisc, backend::rightButton, false},
      {"no button over the disc", false, std::nullopt, kOnDisc, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Installer installer(SmallPack());
    installer.sim.SetPointerTravel(25, 40);
    installer.Start();
    const SimMillis at = c.finished ? kSmallRunEnd + 100 : 100;
    if (c.press) {
      installer.sim.MouseDownAt(at, *c.press, c.at.x, c.at.y, c.heldFlags);
    }
    // Moves first where the press was, then over the disc, with the button still held.
    installer.sim.MouseMoveAt(at, c.at.x + 1, c.at.y, c.heldFlags);
    installer.sim.MouseMoveAt(at, kOnDisc.x, kOnDisc.y, c.heldFlags);
    installer.sim.MouseMoveAt(at, kOnDisc.x + 1, kOnDisc.y + 1, c.heldFlags);
    if (c.press) {
      installer.sim.MouseUpAt(at, *c.press, kOnDisc.x + 1, kOnDisc.y + 1, 0);
    }
    installer.sim.CloseRequestAt(at + 500);
    installer.application.Run();

    const SimWindow& window = installer.Window();
    EXPECT_EQ(window.WindowMoves(), c.drags ? 1 : 0);
    EXPECT_EQ(window.Left(), window.CreatedWith().left + (c.drags ? 25 : 0));
    EXPECT_EQ(window.Top(), window.CreatedWith().top + (c.drags ? 40 : 0));
    EXPECT_FALSE(window.MouseCaptured());
    EXPECT_EQ(installer.sim.Now(), at + 500) << "nothing but the close request ended the loop";
  }
}

TEST_F(InstallerWindowTest, GlyphTerminatesOnlyWhenPressedAndReleasedInsideIt) {
  struct Case {
    const char* name;
    Point down, up;
    bool terminates;
  };
  const Case cases[] = {
      {"inside", {180, 45}, {188, 54}, true},
      {"released outside", {180, 45}, {180, 60}, false},
      {"pressed outside", {180, 60}, {180, 45}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Installer installer(SmallPack());
    installer.Start();
    installer.sim.MouseDownAt(200, backend::MouseButton::left, c.down.x, c.down.y,
                              backend::leftButton);
    installer.sim.MouseUpAt(200, backend::MouseButton::left, c.up.x, c.up.y, 0);
    installer.sim.CloseRequestAt(900);
    installer.application.Run();
    EXPECT_EQ(installer.sim.Now(), c.terminates ? 200u : 900u);
  }
}

// --- Closing ---

class TForm1Probe : public TForm1 {
 public:
  using TForm1::DoClose;
};

TEST_F(InstallerWindowTest, DoCloseSetsFreeWhateverItIsGiven) {
  Installer installer(SmallPack());
  TForm1Probe* form = nullptr;
  Application->CreateForm(form);
  for (TCloseAction given : {caNone, caHide, caFree, caMinimize}) {
    TCloseAction action = given;
    form->DoClose(action);
    EXPECT_EQ(action, caFree);
  }
}

}  // namespace
