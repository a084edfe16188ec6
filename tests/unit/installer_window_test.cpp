// The installer window TForm1 on the sim back end: its layout, the one-shot run trigger, closing
// before and during a run, failures, the finished display, dragging, the glyph, the outline, and
// the layout at other resolutions, and what a screen reader reads of it.
#include "app/foMain.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/bitmaps.h"
#include "platform/sim/backend.h"
#include "tests/unit/support/accessible_text.h"
#include "tests/unit/support/sandbox.h"
#include "tests/unit/support/test_system.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Used twice over: as the expected fill of the disc in the default scheme, and as the colour of
// every pixel but one in the test logos.
constexpr backend::Colour kDiscColour = backend::Rgb(233, 211, 23);
// The two marks differ from each other and from the disc colour's blue byte of 23, so the first
// byte of a drawn logo tells which resource it came from.
constexpr std::uint8_t kLogoMark = 0;
constexpr std::uint8_t kLogo2xMark = 255;

// A 24-bit bottom-up bitmap of that size in the disc's colour, with its top left pixel in the
// mark's colour (one grey level), so that the rows' order shows and which of the logos was drawn.
std::string LogoBitmap(int width, int height, std::uint8_t mark) {
  // Rows in a bitmap are padded to a multiple of four bytes. For the 142-pixel logo, 426 bytes of
  // pixels become 428; for the 284-pixel one, 852 is already a multiple and gets no padding.
  const int storedRow = (width * 3 + 3) / 4 * 4;
  // Starting from zeros lets the header fields that are not set below, the row padding and the
  // high bytes of the 16-bit fields stay 0. The data begins with the 40-byte info header, with no
  // file header before it.
  std::string dib(40 + storedRow * height, '\0');
  // Writes the low byte first whatever the host's own byte order. The shift binds tighter than the
  // mask, so each pass takes one byte: 284, which is 0x11C, becomes 1C 01 00 00.
  const auto put32 = [&](std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
      dib[at + i] = static_cast<char>(value >> (8 * i) & 0xFF);
    }
  };
  put32(0, 40);
  put32(4, width);
  put32(8, height);
  // One plane and 24 bits per pixel. Both are 16-bit fields, and their second bytes are already 0.
  dib[12] = 1;
  dib[14] = 24;
  for (int row = 0; row < height; ++row) {
    for (int x = 0; x < width; ++x) {
      // A positive height means the bottom row is stored first, so the top row of the picture is
      // the last one stored, at row height - 1.
      const bool topLeft = row == height - 1 && x == 0;
      const std::size_t at = 40 + row * storedRow + x * 3;
      // Each pixel is stored as blue, green, red. The mark is the same in all three, so it reads
      // the same in any channel order, while the disc's colour would show a swap.
      dib[at] = static_cast<char>(topLeft ? mark : backend::BlueOf(kDiscColour));
      dib[at + 1] = static_cast<char>(topLeft ? mark : backend::GreenOf(kDiscColour));
      dib[at + 2] = static_cast<char>(topLeft ? mark : backend::RedOf(kDiscColour));
    }
  }
  return dib;
}

// Adds the manifest and both logos to the payloads, so a caller lists just the files it wants
// written. A payload left out on purpose makes the run fail at that manifest line.
std::vector<TestResource> Pack(const std::string& manifest, std::vector<TestResource> files) {
  files.push_back({"TXT", "CONTENTS", manifest});
  files.push_back({"BITMAP", "LOGO", LogoBitmap(142, 111, kLogoMark)});
  files.push_back({"BITMAP", "LOGO2X", LogoBitmap(284, 222, kLogo2xMark)});
  return files;
}

// Three written entries and one that is only counted.
std::vector<TestResource> SmallPack() {
  // The zip's resource name is X followed by the file's name without braces and hyphen: {1A-2B} is
  // looked up as X1A2B. The line readme.txt has no resource here, yet the run passes it without an
  // error, without a pause, and counts it, so this pack gives four counted lines and three pauses.
  return Pack("bell.mp3\r\n{1A-2B}.zip\r\nreadme.txt\r\nchime.mp3\r\n",
              {{"MP3", "BELL", "bell bytes"},
               {"ZIP", "X1A2B", "skin bytes"},
               {"MP3", "CHIME", "chime bytes"}});
}

// The run of SmallPack starts at 1000 ms and lasts three pauses.
constexpr SimMillis kFirstTick = 1000;
// Three pauses of 100 ms each, one for each written entry; the counted readme.txt adds no time.
constexpr SimMillis kSmallRunEnd = kFirstTick + 300;

// The sim back end, the system services over the test's pack, and the application object; the
// system's pauses move the virtual clock on.
class Installer {
 public:
  explicit Installer(std::vector<TestResource> resources) : system(std::move(resources)) {
    // Without this the virtual clock would stand still during the run, and input scheduled for a
    // moment inside it would not fall due. The lambda holds this, so an Installer has to stay
    // where it was built; the tests keep it as a local.
    system.onSleep = [this](unsigned milliseconds) { sim.Advance(milliseconds); };
  }

  // The program's start-up up to its main loop.
  void Start() {
    Application->Initialize();
    Application->SetTitle("Quorvel Frostlark");
    Application->CreateForm(Form1);
  }

  // Meaningful after Start, which creates the form and with it the window.
  SimWindow& Window() const { return sim.LastWindow(); }

  // A press and release of the left button at one place.
  void ClickAt(SimMillis at, int x, int y) {
    // Both events carry the same time, and the sim delivers events of one time in the order they
    // were scheduled, so the press has to be scheduled first. The release passes no held buttons,
    // as the left one is up by then.
    sim.MouseDownAt(at, backend::MouseButton::left, x, y, backend::leftButton);
    sim.MouseUpAt(at, backend::MouseButton::left, x, y, 0);
  }

  // The application takes references to the other two, so it has to be declared after them: it is
  // then built last and destroyed first.
  SimBackend sim;
  TestSystem system;
  TApplication application{sim, system};
};

// Gives each test its own per-user data folder. The folder lasts for the whole test, so in tests
// that loop over cases the later cases find what the earlier ones wrote.
class InstallerWindowTest : public ::testing::Test {
 protected:
  std::string SkinsDir() const { return data.path() + "/Quorvel/skins"; }
  std::string SoundsDir() const { return data.path() + "/Quorvel/sounds"; }

  // Puts in place the two list files that a completed run deletes. Their absence afterwards shows
  // that a run got to its end, and their presence that none did.
  void PutListFiles() const {
    WriteFileContents(SkinsDir() + "/skinlist.html", "skins");
    WriteFileContents(SoundsDir() + "/sounds.html", "sounds");
  }
  bool ListFilesPresent() const {
    return std::filesystem::exists(SkinsDir() + "/skinlist.html") &&
           std::filesystem::exists(SoundsDir() + "/sounds.html");
  }
  // Not the opposite of ListFilesPresent: with just one of the two files left, both return false.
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
    // The empty braces stand for the end iterator, so the distance is the number of entries. The
    // iterator throws if the folder does not exist, so the form must have been built first. Files
    // put there by the test count as well and have to be removed before.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(SkinsDir()), {}), 0);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(SoundsDir()), {}), 0);
  }

  // Has to come before the variable below, whose value is this folder's path; on destruction the
  // variable is then dealt with before the folder.
  TemporaryFolder data;
  ScopedEnvironmentVariable dataHome{"XDG_DATA_HOME", data.path()};
};

std::vector<std::string> FinishedTexts() {
  // In drawing order, which is the order of the labels' creation and not from top to bottom. The
  // counter is missing because it is hidden at the end, and the first text is the close glyph, a
  // letter drawn in the Marlett font.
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

  // These are the values the window was created with; they do not follow later moves or resizes,
  // so they show that size, place and colour were right from the start.
  const backend::WindowParams& params = installer.Window().CreatedWith();
  EXPECT_EQ(params.clientWidth, 360);
  EXPECT_EQ(params.clientHeight, 360);
  // The ring's grey as one number, with red in the lowest byte: 105 + 106 * 256 + 103 * 65536 =
  // 6777449, the same as Rgb(105, 106, 103).
  EXPECT_EQ(params.background, 6777449u);
  EXPECT_EQ(params.text, "Form1");
  // The sim's default screen is 1920 by 1080, so the window opens at 780, 420.
  EXPECT_EQ(params.left, (1920 - 360) / 2);
  EXPECT_EQ(params.top, (1080 - 360) / 2);

  // The sim's scheme has black window text.
  const backend::Colour schemeText = backend::Rgb(0, 0, 0);
  const backend::Font window{"Tahoma", 11, schemeText};
  const backend::Font title{"Tahoma", 19, schemeText};
  struct Expected {
    DrawnOp::Kind kind;
    backend::Rect box;
    std::string text;
    backend::Font font;
    backend::TextAlign align;
  };
  using enum DrawnOp::Kind;
  using enum backend::TextAlign;
  // The order matters as much as the boxes: the disc comes first because everything after it is
  // painted over it. Its box lies 20 pixels inside the 360-pixel window on each side, which leaves
  // the ring. The progress bar is not in the list, as it is a control of its own.
  const Expected expected[] = {
      {ellipse, {20, 20, 320, 320}, "", {}, left},
      {text, {173, 39, 16, 16}, "r", {"Marlett", 16, schemeText}, left},
      {text, {101, 136, 153, 13}, "Extracting sounds and skins", window, centre},
      {picture, {115, 204, 142, 111}, "", {}, left},
      {text, {0, 70, 360, 23}, "Quorvel", title, centre},
      {text, {0, 99, 360, 23}, "Orvantide", title, centre},
      {text, {300, 174, 21, 13}, "0", window, left},
  };
  const std::vector<DrawnOp> ops = installer.Window().Paint();
  // Has to stop the test on a mismatch, since the loop below indexes both lists with the same
  // number.
  ASSERT_EQ(ops.size(), std::size(expected));
  for (std::size_t i = 0; i < ops.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ops[i].kind, expected[i].kind);
    EXPECT_EQ(ops[i].box, expected[i].box);
    EXPECT_EQ(ops[i].text, expected[i].text);
    EXPECT_EQ(ops[i].font, expected[i].font);
    EXPECT_EQ(ops[i].align, expected[i].align);
  }
  EXPECT_EQ(ops[0].fill, backend::Rgb(233, 211, 23));
  EXPECT_EQ(ops[0].outline, backend::Rgb(0, 0, 0));
  // The decoded picture has no row padding: 142 * 111 * 3 is 47286 bytes, where the stored rows
  // take 428 bytes each instead of 426.
  ASSERT_EQ(ops[3].picture.bgr.size(), 142u * 111u * 3u);
  // The marked pixel was stored in the last row, so finding it first shows that the decoder turned
  // the bottom-up rows over. The next pixel already has the disc's colour.
  EXPECT_THAT(std::vector<std::uint8_t>(ops[3].picture.bgr.begin(), ops[3].picture.bgr.begin() + 6),
              ElementsAre(0, 0, 0, backend::BlueOf(kDiscColour), backend::GreenOf(kDiscColour),
                          backend::RedOf(kDiscColour)));

  ASSERT_EQ(installer.Window().ProgressBars().size(), 1u);
  // The maximum of 100 is just the starting value; the run replaces it by the number of manifest
  // lines.
  const SimProgressState& bar = *installer.Window().ProgressBars()[0];
  EXPECT_EQ(bar.box, (backend::Rect{65, 174, 229, 17}));
  EXPECT_EQ(bar.minimum, 0);
  EXPECT_EQ(bar.maximum, 100);
  EXPECT_EQ(bar.position, 0);
  EXPECT_TRUE(bar.visible);
}

// The disc stays gold in a grey ring with a black outline unless the system's high contrast is on
// or the scheme's window text would stand on gold at less than 4.5:1 (grey 90 just reaches it,
// grey 91 does not); then the disc, the ring and the outline take the scheme's window, button-face
// and window-text colours. Every text stands on the disc at 4.5:1 or more, and the logo is drawn
// as it is.
TEST_F(InstallerWindowTest, DiscTakesTheSchemesColoursInHighContrastOrWhereGoldLetsTheTextFade) {
  struct Scheme {
    bool highContrast;
    backend::Colour windowText, window, buttonFace;
  };
  struct Case {
    const char* name;
    Scheme scheme;
    backend::Colour disc, ring, outline;
  };
  using backend::Rgb;
  const backend::Colour gold = kDiscColour, grey = Rgb(105, 106, 103), black = Rgb(0, 0, 0),
                        white = Rgb(255, 255, 255);
  // The two conditions are tested apart. White text without high contrast switches the colours by
  // its ratio alone, and black on white in high contrast switches them by the flag alone, as black
  // text on gold passes in the default scheme.
  const Case cases[] = {
      {"default scheme", {false, black, white, Rgb(240, 240, 240)}, gold, grey, black},
      {"dark blue text", {false, Rgb(0, 0, 128), white, Rgb(240, 240, 240)}, gold, grey, black},
      {"grey text of 4.53:1",
       {false, Rgb(90, 90, 90), white, Rgb(200, 200, 200)},
       gold,
       grey,
       black},
      {"grey text of 4.46:1",
       {false, Rgb(91, 91, 91), white, Rgb(200, 200, 200)},
       white,
       Rgb(200, 200, 200),
       Rgb(91, 91, 91)},
      {"white text without high contrast",
       {false, white, Rgb(30, 30, 40), Rgb(60, 60, 70)},
       Rgb(30, 30, 40),
       Rgb(60, 60, 70),
       white},
      {"high contrast white on black", {true, white, black, black}, black, black, white},
      {"high contrast black on white", {true, black, white, white}, white, white, black},
      {"high contrast yellow on navy",
       {true, Rgb(255, 255, 0), Rgb(0, 0, 96), Rgb(0, 0, 128)},
       Rgb(0, 0, 96),
       Rgb(0, 0, 128),
       Rgb(255, 255, 0)},
  };
  const std::string logoFile = LogoBitmap(142, 111, kLogoMark);
  // Decoded with the program's own decoder, so that the comparison below is between pictures of
  // the same form and fails if the logo is tinted along with the disc.
  const backend::Bitmap24 logo =
      DecodeBitmap24({reinterpret_cast<const unsigned char*>(logoFile.data()), logoFile.size()});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Installer installer(SmallPack());
    // The scheme has to be set before Start, because the ring's colour is among the values the
    // window is created with.
    installer.sim.SetHighContrast(c.scheme.highContrast);
    installer.sim.SetWindowTextColour(c.scheme.windowText);
    installer.sim.SetWindowColour(c.scheme.window);
    installer.sim.SetButtonFaceColour(c.scheme.buttonFace);
    installer.Start();

    EXPECT_EQ(installer.Window().CreatedWith().background, c.ring);
    const std::vector<DrawnOp> ops = installer.Window().Paint();
    ASSERT_EQ(ops.size(), 7u);
    ASSERT_EQ(ops[0].kind, DrawnOp::Kind::ellipse);
    EXPECT_EQ(ops[0].fill, c.disc);
    EXPECT_EQ(ops[0].outline, c.outline);
    for (const DrawnOp& op : ops) {
      if (op.kind == DrawnOp::Kind::text) {
        EXPECT_EQ(op.font.colour, c.scheme.windowText) << op.text;
        // Measured against the fill of the first operation, which was checked above to be the
        // disc. Texts whose boxes reach over the ring are measured against the disc too.
        EXPECT_GE(ContrastRatio(op.font.colour, ops[0].fill), 4.5) << op.text;
      } else if (op.kind == DrawnOp::Kind::picture) {
        EXPECT_EQ(op.picture.bgr, logo.bgr) << "the logo as it is";
      }
    }
  }
}

TEST_F(InstallerWindowTest, OutlineIsTheCircleOfTheWholeWindowAppliedWithRedrawBeforeShowing) {
  Installer installer(SmallPack());
  installer.Start();
  ASSERT_EQ(installer.sim.EllipticRegions().size(), 1u);
  const EllipticRegionRecord& region = installer.sim.EllipticRegions()[0];
  // Gathered into vectors so that a failure prints all four edges at once. The region covers the
  // whole client area, ring included, and not the smaller disc.
  EXPECT_EQ(std::vector<int>({region.left, region.top, region.right, region.bottom}),
            std::vector<int>({0, 0, 360, 360}));
  EXPECT_NE(region.handle, 0u);
  EXPECT_EQ(Form1->RegionHandle, region.handle);
  ASSERT_EQ(installer.Window().Regions().size(), 1u);
  EXPECT_EQ(installer.Window().Regions()[0].region, region.handle);
  EXPECT_TRUE(installer.Window().Regions()[0].redraw);
  // Showing is left to Run, which this test does not call, so an outline found here was set on a
  // window still hidden.
  EXPECT_FALSE(installer.Window().Shown());
}

TEST_F(InstallerWindowTest, RegionThatCannotBeMadeLeavesTheWindowSquare) {
  Installer installer(SmallPack());
  // Has to come before Start, as the region is made while the form is built. A handle of 0 means
  // that there is none, and then no region is applied to the window.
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
  // Both activations come after the run has finished at 1300 ms and counted four lines, so neither
  // may arm the timer again. The first tick stays at 1000 ms, counted from the loading at 0;
  // counted from the activation at 300 it would come at 1300.
  installer.sim.FocusEnteredAt(3000);
  installer.sim.FocusEnteredAt(6000);
  installer.application.Run();

  EXPECT_THAT(installer.sim.TickTimes(), ElementsAre(kFirstTick));
  EXPECT_THAT(installer.system.sleeps, ElementsAre(100, 100, 100));
  ExpectSmallPackWritten();
  EXPECT_TRUE(ListFilesGone());
  EXPECT_FALSE(Form1->Timer1->Enabled());
  EXPECT_THAT(installer.sim.PendingTicks(), IsEmpty());
  // Going idle means that the loop ended because the sim had nothing left to deliver. A loop ended
  // by a close does not go idle, so this tells a finished run from a closed window.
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
  // The maximum is the number of manifest lines, not of files written, so readme.txt counts here
  // and in the caption. The hidden bar and counter keep their last values.
  EXPECT_EQ(bar.maximum, 4);
  EXPECT_EQ(bar.position, 4);
  EXPECT_EQ(Form1->lblCount->Caption(), "4");
}

TEST_F(InstallerWindowTest, CloseBeforeTheFirstTickEndsWithoutARun) {
  struct Case {
    const char* name;
    std::function<void(Installer&)> close;
  };
  // All three ways fall at 500 ms, half a second before the tick would start the run. The click is
  // inside the glyph's box, which spans 173 to 188 across and 39 to 54 down.
  const Case cases[] = {
      {"close request", [](Installer& i) { i.sim.CloseRequestAt(500); }},
      {"glyph", [](Installer& i) { i.ClickAt(500, 180, 45); }},
      {"Escape", [](Installer& i) { i.sim.KeyDownAt(500, backend::Key::escape); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Installer installer(SmallPack());
    installer.Start();
    PutListFiles();
    c.close(installer);
    installer.application.Run();
    // The clock stands at the moment of the close, so the loop ended at once and did not wait for
    // the pending tick at 1000 ms.
    EXPECT_EQ(installer.sim.Now(), 500u);
    EXPECT_FALSE(installer.sim.WentIdle());
    EXPECT_THAT(installer.sim.TickTimes(), IsEmpty());
    // The list files put in above would count as entries of the folders in the check that follows.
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
  // 1050 ms lies in the run's first pause, from 1000 to 1100 ms. The run handles messages itself
  // between its entries, so the close arrives while entries are still to be written; it must not
  // cut the run short.
  const Case cases[] = {
      {"close request", [](Installer& i) { i.sim.CloseRequestAt(kFirstTick + 50); }},
      {"glyph", [](Installer& i) { i.ClickAt(kFirstTick + 50, 180, 45); }},
      {"Escape", [](Installer& i) { i.sim.KeyDownAt(kFirstTick + 50, backend::Key::escape); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Installer installer(SmallPack());
    installer.Start();
    PutListFiles();
    c.close(installer);
    installer.application.Run();
    EXPECT_TRUE(installer.application.Terminated());
    // The run goes on to 1300 ms, and the program ends at that same moment without another input.
    EXPECT_EQ(installer.sim.Now(), kSmallRunEnd);
    EXPECT_FALSE(installer.sim.WentIdle());
    ExpectSmallPackWritten();
    EXPECT_TRUE(ListFilesGone());
    EXPECT_EQ(installer.Window().PaintedTexts(), FinishedTexts());
  }
}

// Enter and Space close the window only once the run has returned, finished or stopped by a
// failure; before the first tick and during the run they change nothing, and the loop then goes
// on until the sim finds nothing more to do.
TEST_F(InstallerWindowTest, EnterAndSpaceCloseOnlyOnceTheRunHasReturned) {
  struct Case {
    const char* name;
    backend::Key key;
    SimMillis at;
    bool failingRun;
    bool closes;
  };
  using enum backend::Key;
  // Half a second after the longest run here, so a key at this time finds the run returned,
  // whether it finished or failed.
  constexpr SimMillis kAfterTheRun = kSmallRunEnd + 500;
  const Case cases[] = {
      {"Enter before the first tick", enter, 500, false, false},
      {"Space before the first tick", space, 500, false, false},
      {"Enter during the run", enter, kFirstTick + 150, false, false},
      {"Space during the run", space, kFirstTick + 150, false, false},
      {"Enter after the finished run", enter, kAfterTheRun, false, true},
      {"Space after the finished run", space, kAfterTheRun, false, true},
      {"Enter after a failed run", enter, kAfterTheRun, true, true},
      {"Space after a failed run", space, kAfterTheRun, true, true},
      {"Escape after the finished run", escape, kAfterTheRun, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The failing pack lacks its last sound: the run stops at the third line.
    Installer installer(c.failingRun
                            ? Pack("bell.mp3\r\n{1A-2B}.zip\r\nchime.mp3\r\n",
                                   {{"MP3", "BELL", "bell bytes"}, {"ZIP", "X1A2B", "skin bytes"}})
                            : SmallPack());
    installer.Start();
    installer.sim.KeyDownAt(c.at, c.key);
    installer.application.Run();

    EXPECT_EQ(installer.sim.ErrorBoxes().size(), c.failingRun ? 1u : 0u);
    EXPECT_THAT(installer.sim.TickTimes(), ElementsAre(kFirstTick));
    EXPECT_EQ(installer.sim.WentIdle(), !c.closes);
    if (c.closes) {
      // The key is the last thing scheduled, so the loop ending at the key's own time, without
      // going idle, shows that the key ended it.
      EXPECT_EQ(installer.sim.Now(), c.at);
    } else {
      ExpectSmallPackWritten();
      EXPECT_EQ(installer.Window().PaintedTexts(), FinishedTexts());
    }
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
  // An activation at 1500 ms arms the one-second trigger, so the second tick is due at 2500. The
  // line readme.txt writes no file but is counted, which is enough to prevent a second run.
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
    // Scheduled ahead of the activation of the same time, so it runs first: it notes whether the
    // first run deleted the list files, then puts them back so that a second run has something to
    // delete.
    installer.sim.At(1500, [&] {
      goneAfterFirstRun = ListFilesGone();
      PutListFiles();
    });
    installer.sim.FocusEnteredAt(1500);
    // Shows the limit of one repeat: with the empty manifest the second run has again counted
    // nothing, yet this activation must not start a third.
    installer.sim.FocusEnteredAt(5000);
    installer.application.Run();

    EXPECT_TRUE(goneAfterFirstRun);
    EXPECT_EQ(installer.sim.TickTimes(), c.ticks);
    EXPECT_EQ(ListFilesGone(), c.ticks.size() == 2) << "a second run deletes them again";
    EXPECT_TRUE(installer.sim.WentIdle());
  }
}

TEST_F(InstallerWindowTest, FailedRunShowsOneErrorBoxAndTheNextActivationStartsNoRun) {
  // With no resources at all, not even logos, the form is still built and the failure comes from
  // the run, when it looks for the manifest.
  Installer installer(std::vector<TestResource>{});
  installer.Start();
  // The failed run counted nothing, just like a run over an empty manifest, yet here the
  // activation must not arm the trigger again; otherwise the same error box would come up a second
  // time.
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
  // The message names the resource as the manifest line gives it, without the extension.
  EXPECT_EQ(installer.sim.ErrorBoxes()[0].text, "Resource chime not found.");
  EXPECT_EQ(FileContents(SoundsDir() + "/bell.mp3"), "bell bytes");
  EXPECT_EQ(FileContents(SkinsDir() + "/{1A-2B}.zip"), "skin bytes");
  // The list files are deleted only after the last entry has been written, so a run that fails on
  // the way leaves them.
  EXPECT_TRUE(ListFilesPresent());
  // Two of three lines were completed, so the counter and the bar stay at 2, and the status line
  // keeps its first text instead of the finished one.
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
  // Twelve pauses make the run last from 1000 to 2200 ms, so the tick armed at 1000 and due at
  // 2000 falls inside it. With ten entries or fewer the run would be over by then and the test
  // would show nothing.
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
  // A run started inside the run would write the entries again and add its own pauses to the
  // twelve.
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
// Measured from the disc's centre at 180, 180 this point is 120 left and 70 down, about 139 pixels
// away and so inside the radius of 160. It is also left of the logo, which starts at 115.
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
  // The title labels are as wide as the window, 360 pixels, and take a drag over their whole
  // width, so a press at x = 5 counts although the disc is not under it. The finished message and
  // the note are tested after the run because they are hidden before it.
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
    // The distance the sim moves the window in a drag, so a drag shows as exactly 25 and 40 pixels
    // of shift. The two numbers differ so that swapped axes would show.
    installer.sim.SetPointerTravel(25, 40);
    installer.Start();
    // Either 100 ms, well before the first tick, or 1400 ms, after the run has ended at 1300.
    const SimMillis at = c.finished ? kSmallRunEnd + 100 : 100;
    if (c.press) {
      installer.sim.MouseDownAt(at, *c.press, c.at.x, c.at.y, c.heldFlags);
    }
    // Moves first where the press was, then over the disc, with the button still held.
    installer.sim.MouseMoveAt(at, c.at.x + 1, c.at.y, c.heldFlags);
    // A press that began on another element must not turn into a drag when the pointer reaches the
    // disc with the button still down: the place of the press decides, not that of the move.
    installer.sim.MouseMoveAt(at, kOnDisc.x, kOnDisc.y, c.heldFlags);
    installer.sim.MouseMoveAt(at, kOnDisc.x + 1, kOnDisc.y + 1, c.heldFlags);
    if (c.press) {
      installer.sim.MouseUpAt(at, *c.press, kOnDisc.x + 1, kOnDisc.y + 1, 0);
    }
    // For the cases before the run this comes at 600 ms, ahead of the tick at 1000, so no run gets
    // mixed in.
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
  // The box starts at 173, 39 and is 16 pixels each way, so 188, 54 is the last pixel that belongs
  // to it, while y = 60 lies below it. The later close request at 900 ms ends the cases in which
  // the glyph does nothing.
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

// --- Display scale ---

// The window at one resolution: each place and size of the layout, the font heights, the client
// size and the logo, the values at 96 DPI times dpi / 96, rounded to the nearest, halves up.
struct ScaledLayout {
  int dpi;
  int client;  // also the outline's right and bottom
  backend::Rect disc, glyph, status, logo, name, subtitle, counter, bar;
  int windowFont, glyphFont, titleFont;
  std::uint8_t logoMark;  // which logo is drawn
};

// The base of the other three layouts, which are written out as numbers so that the tests do not
// repeat the program's own scaling.
const ScaledLayout kLayout96{96,
                             360,
                             {20, 20, 320, 320},
                             {173, 39, 16, 16},
                             {101, 136, 153, 13},
                             {115, 204, 142, 111},
                             {0, 70, 360, 23},
                             {0, 99, 360, 23},
                             {300, 174, 21, 13},
                             {65, 174, 229, 17},
                             11,
                             16,
                             19,
                             kLogoMark};
// The factor is 1.25: the glyph's left edge 173 gives 216.25 and so 216, the title's top 70 gives
// 87.5 and so 88. Width and position are rounded separately: the bar ends at 81 + 286 = 367,
// although its right edge of 294 would scale to 367.5 and round to 368.
const ScaledLayout kLayout120{120,
                              450,
                              {25, 25, 400, 400},
                              {216, 49, 20, 20},
                              {126, 170, 191, 16},
                              {144, 255, 178, 139},
                              {0, 88, 450, 29},
                              {0, 124, 450, 29},
                              {375, 218, 26, 16},
                              {81, 218, 286, 21},
                              14,
                              20,
                              24,
                              kLogoMark};
// At the factor 1.5 every odd value ends in a half and goes up: 173 gives 259.5 and so 260, the
// font height 11 gives 16.5 and so 17. The logo is still the small one, enlarged to 213 by 167.
const ScaledLayout kLayout144{144,
                              540,
                              {30, 30, 480, 480},
                              {260, 59, 24, 24},
                              {152, 204, 230, 20},
                              {173, 306, 213, 167},
                              {0, 105, 540, 35},
                              {0, 149, 540, 35},
                              {450, 261, 32, 20},
                              {98, 261, 344, 26},
                              17,
                              24,
                              29,
                              kLogoMark};
// Everything is doubled, with nothing to round. The logo's box is then 284 by 222, exactly the
// size of LOGO2X, and that is the one drawn.
const ScaledLayout kLayout192{192,
                              720,
                              {40, 40, 640, 640},
                              {346, 78, 32, 32},
                              {202, 272, 306, 26},
                              {230, 408, 284, 222},
                              {0, 140, 720, 46},
                              {0, 198, 720, 46},
                              {600, 348, 42, 26},
                              {130, 348, 458, 34},
                              22,
                              32,
                              38,
                              kLogo2xMark};

// What the window draws and where its bar and outline are, against the layout.
void ExpectWindowLaidOutAs(Installer& installer, const ScaledLayout& layout) {
  SCOPED_TRACE(std::to_string(layout.dpi) + " DPI");
  const SimWindow& window = installer.Window();
  EXPECT_EQ(window.Bounds().width, layout.client);
  EXPECT_EQ(window.Bounds().height, layout.client);

  const std::vector<DrawnOp> ops = installer.Window().Paint();
  ASSERT_EQ(ops.size(), 7u);
  // In paint order, each box with its font height; the disc and the logo have no font, and their
  // height stays 0.
  const std::pair<backend::Rect, int> drawn[] = {
      {layout.disc, 0},
      {layout.glyph, layout.glyphFont},
      {layout.status, layout.windowFont},
      {layout.logo, 0},
      {layout.name, layout.titleFont},
      {layout.subtitle, layout.titleFont},
      {layout.counter, layout.windowFont},
  };
  for (std::size_t i = 0; i < ops.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ops[i].box, drawn[i].first);
    EXPECT_EQ(ops[i].font.pixelHeight, drawn[i].second);
  }
  const backend::Bitmap24& logo = ops[3].picture;
  EXPECT_EQ(logo.width, layout.logo.width);
  EXPECT_EQ(logo.height, layout.logo.height);
  ASSERT_EQ(logo.bgr.size(), static_cast<std::size_t>(logo.width) * logo.height * 3);
  // The corner pixel must keep its mark through the scaling, so this byte is 0 for the small logo
  // and 255 for the large one.
  EXPECT_EQ(logo.bgr[0], layout.logoMark);
  EXPECT_THAT(std::vector<std::uint8_t>(logo.bgr.end() - 3, logo.bgr.end()),
              ElementsAre(backend::BlueOf(kDiscColour), backend::GreenOf(kDiscColour),
                          backend::RedOf(kDiscColour)))
      << "gold at the bottom right corner";

  ASSERT_EQ(window.ProgressBars().size(), 1u);
  EXPECT_EQ(window.ProgressBars()[0]->box, layout.bar);

  ASSERT_FALSE(installer.sim.EllipticRegions().empty());
  // The last one made, as a change of resolution makes a new region; the form's handle and the
  // window's outline must both refer to it.
  const EllipticRegionRecord& region = installer.sim.EllipticRegions().back();
  EXPECT_EQ(std::vector<int>({region.left, region.top, region.right, region.bottom}),
            std::vector<int>({0, 0, layout.client, layout.client}));
  ASSERT_FALSE(window.Regions().empty());
  EXPECT_EQ(window.Regions().back().region, region.handle);
  EXPECT_EQ(Form1->RegionHandle, region.handle);
}

// What a paint drew: the disc, the logo, and the texts as themselves.
std::vector<std::string> DrawnItems(const SimPaint& paint) {
  std::vector<std::string> items;
  for (const DrawnOp& op : paint.ops) {
    items.push_back(op.kind == DrawnOp::Kind::ellipse   ? "disc"
                    : op.kind == DrawnOp::Kind::picture ? "logo"
                                                        : op.text);
  }
  return items;
}

// The window is painted whole when shown and then at each of the run's pauses, as the pump before
// a pause leaves it. A step of the bar and the counter repaints the counter's box alone (the bar
// is a control of its own), with the disc beneath it, never the logo or the titles; the finished
// display repaints the span of the boxes that changed, at every scale; the outline stays as set.
TEST_F(InstallerWindowTest, RunRepaintsOnlyTheCounterAndAtTheEndTheBoxesThatChanged) {
  for (const int dpi : {96, 144}) {
    SCOPED_TRACE(std::to_string(dpi) + " DPI");
    Installer installer(SmallPack());
    installer.sim.SetPrimaryScreen({1920, 1080, 0, 0, dpi});
    installer.Start();
    // Takes care of the first full painting, so that the pauses below show just what the run
    // itself made invalid.
    installer.Window().Paint();
    std::vector<SimPaint> paints;
    // Replaces the handler that Installer set, so it has to move the clock on itself before it
    // records what would be repainted in that pause.
    installer.system.onSleep = [&](unsigned milliseconds) {
      installer.sim.Advance(milliseconds);
      paints.push_back(installer.Window().PaintInvalidated());
    };
    installer.application.Run();
    const auto scaled = [dpi](const backend::Rect& box) { return ScaleToDpi(box, dpi); };

    ASSERT_EQ(paints.size(), 3u);
    EXPECT_TRUE(paints[0].box.Empty()) << "the bar's range and position are the bar's own";
    const backend::Rect counter = scaled({300, 174, 21, 13});
    EXPECT_EQ(paints[1].box, counter);
    EXPECT_THAT(DrawnItems(paints[1]), ElementsAre("disc", "1"));
    EXPECT_EQ(paints[2].box, counter);
    // The counter reads 3 and not 2, because readme.txt is counted between the second and the
    // third pause without a pause of its own.
    EXPECT_THAT(DrawnItems(paints[2]), ElementsAre("disc", "3"));

    const SimPaint finished = installer.Window().PaintInvalidated();
    backend::Rect changed;
    // The status line, the finished message, the counter, the per-user note and the bar. At 96 DPI
    // their span is 65, 136 with a size of 256 by 55: it starts below the subtitle, which ends at
    // 122, and ends at 191, above the logo at 204, so neither is drawn again.
    for (const backend::Rect& box :
         {backend::Rect{101, 136, 153, 13}, backend::Rect{65, 155, 229, 13},
          backend::Rect{300, 174, 21, 13}, backend::Rect{84, 174, 173, 13},
          backend::Rect{65, 174, 229, 17}}) {
      changed = backend::Span(changed, scaled(box));
    }
    EXPECT_EQ(finished.box, changed);
    EXPECT_THAT(DrawnItems(finished),
                ElementsAre("disc", "Finished!", "Skins and Sound Effects are now ready for use!",
                            "(This file must be run once per user)"));
    // A new outline would repaint the whole window on every back end.
    EXPECT_EQ(installer.Window().Regions().size(), 1u) << "the outline is set at the start alone";
  }
}

TEST_F(InstallerWindowTest, OpensScaledToThePrimaryScreensResolutionAndCentred) {
  for (const ScaledLayout& layout : {kLayout96, kLayout120, kLayout144, kLayout192}) {
    Installer installer(SmallPack());
    installer.sim.SetPrimaryScreen({1920, 1080, 0, 0, layout.dpi});
    installer.Start();
    ExpectWindowLaidOutAs(installer, layout);
    const backend::WindowParams& params = installer.Window().CreatedWith();
    EXPECT_EQ(params.left, (1920 - layout.client) / 2);
    EXPECT_EQ(params.top, (1080 - layout.client) / 2);
    // One region means that the window was built at its final size at once, and not at 96 DPI and
    // then rescaled.
    EXPECT_EQ(installer.sim.EllipticRegions().size(), 1u);
  }
}

// Each change scales from the values at 96 DPI, so going through other resolutions and back
// gives exactly the first layout again.
TEST_F(InstallerWindowTest, DpiChangeRescalesTakesTheSuggestedRectangleAndANewOutline) {
  Installer installer(SmallPack());
  installer.Start();
  SimMillis at = 100;
  // The order would expose scaling from the previous size. Going from 120 to 144 DPI, the glyph's
  // left edge of 216 would give 259.2 and so 259, while 173 * 1.5 = 259.5 gives the expected 260.
  for (const ScaledLayout& layout : {kLayout192, kLayout120, kLayout144, kLayout96}) {
    // The left edge differs at each resolution, so a window that kept its old place would fail the
    // comparison of bounds.
    const backend::Rect suggested{300 + layout.dpi, 200, layout.client, layout.client};
    installer.sim.DpiChangeAt(at, layout.dpi, suggested);
    installer.sim.Advance(100);
    at += 100;
    // The main loop is not running in this test, so the change has to be dispatched by hand. The
    // four steps end at 400 ms, before the first tick, and the display stays the initial one.
    installer.application.ProcessMessages();
    ExpectWindowLaidOutAs(installer, layout);
    EXPECT_EQ(installer.Window().Bounds(), suggested);
    EXPECT_EQ(installer.Window().Invalidations().back(),
              (backend::Rect{0, 0, layout.client, layout.client}));
    EXPECT_TRUE(installer.Window().Regions().back().redraw);
  }
  EXPECT_EQ(installer.sim.EllipticRegions().size(), 5u) << "one at the start, one for each change";
  EXPECT_EQ(installer.Window().Regions().size(), 5u);
}

// At 192 DPI: the scaled boxes take the mouse in client pixels of that scale.
TEST_F(InstallerWindowTest, AtTwiceTheResolutionDragAndGlyphWorkOnTheScaledBoxes) {
  struct Case {
    const char* name;
    Point at;
    bool drags;
  };
  const Case cases[] = {
      {"disc", {120, 500}, true},     {"product name over the ring", {10, 160}, true},
      {"subtitle", {360, 220}, true}, {"logo", {360, 500}, false},
      {"ring", {20, 360}, false},     {"counter", {610, 360}, false},
      {"glyph", {360, 90}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Installer installer(SmallPack());
    installer.sim.SetPrimaryScreen({1920, 1080, 0, 0, 192});
    installer.sim.SetPointerTravel(25, 40);
    installer.Start();
    installer.sim.MouseDownAt(100, backend::MouseButton::left, c.at.x, c.at.y, backend::leftButton);
    // Each case moves to and releases at the same point on the disc, twice that of kOnDisc, so the
    // place of the press alone makes the difference. The glyph pressed here is released outside
    // its box and closes nothing.
    installer.sim.MouseMoveAt(100, 120, 500, backend::leftButton);
    installer.sim.MouseUpAt(100, backend::MouseButton::left, 120, 500, 0);
    installer.sim.CloseRequestAt(600);
    installer.application.Run();
    EXPECT_EQ(installer.Window().WindowMoves(), c.drags ? 1 : 0);
    EXPECT_EQ(installer.sim.Now(), 600u) << "nothing but the close request ended the loop";
  }

  // The scaled box starts at 346, 78 and is 32 pixels each way, so 377, 109 is its last pixel and
  // x = 378 is already outside. The last case shows that the unscaled box no longer takes clicks.
  const std::tuple<Point, Point, bool> glyphClicks[] = {
      {{346, 78}, {377, 109}, true},   // the scaled box's corners
      {{346, 78}, {378, 100}, false},  // released just right of it
      {{180, 45}, {180, 45}, false},   // the box at 96 DPI, on the disc at 192
  };
  for (const auto& [down, up, terminates] : glyphClicks) {
    Installer installer(SmallPack());
    installer.sim.SetPrimaryScreen({1920, 1080, 0, 0, 192});
    installer.Start();
    installer.sim.MouseDownAt(200, backend::MouseButton::left, down.x, down.y, backend::leftButton);
    installer.sim.MouseUpAt(200, backend::MouseButton::left, up.x, up.y, 0);
    installer.sim.CloseRequestAt(900);
    installer.application.Run();
    EXPECT_EQ(installer.sim.Now(), terminates ? 200u : 900u);
  }
}

// With text wider than the boxes (the sim's at one and a half times the font's height per
// byte), the glyph and the finished message grow to their text from their left edge, and the
// glyph takes the click over its grown part; the per-user note grows about its centre, and the
// status line, whose "Finished!" fits, keeps its box.
TEST_F(InstallerWindowTest, LabelsGrowToTheirTextLeftAlignedToTheRightCentredAboutTheirCentre) {
  Installer installer(SmallPack());
  installer.sim.SetPrimaryScreen({1920, 1080, 0, 0, 192});
  installer.sim.SetTextAdvance(150);
  installer.Start();
  installer.application.Run();
  // Looks the boxes up by text. A text that was not drawn gives an empty box here and so fails its
  // comparison.
  std::map<std::string, backend::Rect> boxes;
  for (const DrawnOp& op : installer.Window().Paint()) {
    boxes[op.text] = op.box;
  }
  // One byte at a font height of 32 is 48 pixels wide, so the box grows from 32 to 48 and keeps
  // its left edge.
  EXPECT_EQ(boxes["r"], (backend::Rect{346, 78, 48, 32}));
  // 46 bytes at 33 pixels, one and a half times the font height of 22, make 1518. The text runs
  // far past the window's right edge and is not cut to it.
  EXPECT_EQ(boxes["Skins and Sound Effects are now ready for use!"],
            (backend::Rect{130, 310, 1518, 26}));
  EXPECT_EQ(boxes["(This file must be run once per user)"], (backend::Rect{-269, 348, 1221, 26}))
      << "37 bytes 33 pixels wide, centred about 341";
  // Nine bytes take 297 of the 306 pixels. The earlier text of 27 bytes needed 891, so the box
  // must be worked out again from the layout and not stay at the size it had grown to.
  EXPECT_EQ(boxes["Finished!"], (backend::Rect{202, 272, 306, 26}));

  // The grown glyph covers 346 to 393, so these are its last pixel and the first one beyond it;
  // both lie outside the box of 32 pixels.
  for (const auto& [x, terminates] : {std::pair{393, true}, std::pair{394, false}}) {
    SCOPED_TRACE(x);
    Installer clicked(SmallPack());
    clicked.sim.SetPrimaryScreen({1920, 1080, 0, 0, 192});
    clicked.sim.SetTextAdvance(150);
    clicked.Start();
    clicked.ClickAt(200, x, 90);
    clicked.sim.CloseRequestAt(900);
    clicked.application.Run();
    EXPECT_EQ(clicked.sim.Now(), terminates ? 200u : 900u);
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
    // DoClose changes its argument in place, so each round hands it a fresh copy. Going through
    // four starting values, caFree among them, shows that the result does not depend on what came
    // in.
    TCloseAction action = given;
    form->DoClose(action);
    EXPECT_EQ(action, caFree);
  }
}

// --- Screen readers ---

// The children of the window's accessible tree, in creation order; the disc carries no meaning.
enum AccessibleChild : std::size_t {
  closeButton,
  statusLine,
  finishedMessage,
  logo,
  productName,
  subtitle,
  counter,
  perUserNote,
  bar
};

TEST_F(InstallerWindowTest, AccessibleTreeNamesTheWindowByTheTitleAndTheGlyphByWhatItDoes) {
  Installer installer(SmallPack());
  installer.Start();
  const backend::AccessibleTree tree = installer.Window().Events().Accessible();
  // A reader hears the application's title, although the window's own text stays Form1.
  EXPECT_EQ(tree.name, "Quorvel Frostlark");
  EXPECT_EQ(installer.Window().CreatedWith().text, "Form1");
  EXPECT_THAT(
      AccessibleTexts(tree),
      ElementsAre("pushButton 'Close' action='Press' focusable",
                  "staticText 'Extracting sounds and skins'",
                  "staticText 'Skins and Sound Effects are now ready for use!' hidden",
                  "graphic 'Quorvel logo'", "staticText 'Quorvel'", "staticText 'Orvantide'",
                  "staticText '0'", "staticText '(This file must be run once per user)' hidden",
                  "progressBar '' value='0 of 100'"));
  ASSERT_EQ(tree.children.size(), 9u);
  EXPECT_EQ(tree.children[closeButton].box, (backend::Rect{173, 39, 16, 16}));
  EXPECT_EQ(tree.children[logo].box, (backend::Rect{115, 204, 142, 111}));
  EXPECT_EQ(installer.Window().Events().AccessibleChildAt(180, 45), closeButton);
  // This point also lies in the box of the per-user note, which spans 174 to 186 down. The note is
  // still hidden and must not be found in the bar's place.
  EXPECT_EQ(installer.Window().Events().AccessibleChildAt(180, 182), bar);
  EXPECT_EQ(installer.Window().Events().AccessibleChildAt(60, 250), std::nullopt) << "the disc";
}

TEST_F(InstallerWindowTest, RunAnnouncesTheBarTheCounterTheFinishedDisplayAndFocusOnClose) {
  Installer installer(SmallPack());
  installer.Start();
  installer.application.Run();
  std::vector<std::string> expected = {"value 8"};  // the maximum of 4 in place of 100
  for (int step = 1; step <= 4; ++step) {
    // Each counted line moves the bar first and then changes the counter's text, four times with
    // readme.txt included.
    expected.insert(expected.end(), {"value 8", "name 6"});
  }
  expected.insert(expected.end(),
                  {"name 1", "shown 7", "hidden 8", "hidden 6", "shown 2", "focus 0"});
  EXPECT_EQ(AccessibleChangeTexts(installer.Window().AccessibleChanges()), expected);
  EXPECT_THAT(
      AccessibleTexts(installer.Window().Events().Accessible()),
      ElementsAre("pushButton 'Close' action='Press' focusable focused", "staticText 'Finished!'",
                  "staticText 'Skins and Sound Effects are now ready for use!'",
                  "graphic 'Quorvel logo'", "staticText 'Quorvel'", "staticText 'Orvantide'",
                  "staticText '4' hidden", "staticText '(This file must be run once per user)'",
                  "progressBar '' value='4 of 4' hidden"));
}

TEST_F(InstallerWindowTest, FailedRunLeavesTheFocusWhereItWas) {
  // The second line has no resource, so the run fails after one completed line.
  Installer installer(Pack("bell.mp3\r\nmissing.mp3\r\n", {{"MP3", "BELL", "bell bytes"}}));
  installer.Start();
  installer.application.Run();
  ASSERT_EQ(installer.sim.ErrorBoxes().size(), 1u);
  EXPECT_EQ(Form1->FocusedControl(), nullptr);
  const std::vector<std::string> changes =
      AccessibleChangeTexts(installer.Window().AccessibleChanges());
  // The bar's new maximum and one completed line, with none of the finished display's changes
  // after them and no move of the focus.
  EXPECT_THAT(changes, ElementsAre("value 8", "value 8", "name 6"));
}

TEST_F(InstallerWindowTest, PressingCloseEndsTheProgramAsTheGlyphDoes) {
  struct Case {
    const char* name;
    SimMillis at;
  };
  // The first press comes ahead of the tick at 1000 ms, the second at 1800 ms, after the run has
  // ended at 1300.
  const Case cases[] = {{"before the run", 200}, {"after the run", kSmallRunEnd + 500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Installer installer(SmallPack());
    installer.Start();
    installer.sim.At(c.at,
                     [&] { installer.Window().Events().AccessibleDefaultAction(closeButton); });
    // Comes five seconds later, so a press that had no effect would show as a later end time.
    installer.sim.CloseRequestAt(c.at + 5000);
    installer.application.Run();
    EXPECT_EQ(installer.sim.Now(), c.at);
  }
}

}  // namespace
