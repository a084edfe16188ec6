// The form layer on the sim back end: error box text, timer arming, form creation, activation,
// the close sequence, the pump, painting, mouse routing, placement, progress bar, images and
// labels sized to their text, the accessible tree.
#include "platform/forms.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/sim/backend.h"
#include "tests/unit/support/accessible_text.h"
#include "tests/unit/support/grey_pictures.h"
#include "tests/unit/support/test_system.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// A form with overlapping elements: a shape under everything, a label on it, a progress bar
// that partly covers the label, a label created after the bar that overlaps it, and a hidden
// label.
class ProbeForm : public TForm {
 public:
  // The elements exist as soon as the constructor is done, hence before OnCreate is raised and
  // before there is a window. Their order of creation matters to the tests: it is the paint order
  // and the order of the accessible children, where the label is 0, the bar 1, "after" 2 and
  // "hidden" 3.
  ProbeForm() {
    ClientWidth = 100;
    ClientHeight = 80;
    Color = backend::Rgb(1, 2, 3);
    Caption = "Probe";
    // The static function is looked at here and nowhere else, so a test has to set it before it
    // creates the form. The check keeps OnCreate empty for the other tests.
    if (onCreate) {
      OnCreate = [this](TObject*) { onCreate(*this); };
    }
    back = Create<TShape>({0, 0, 100, 80});
    label = Create<TLabel>({10, 10, 50, 20});
    label->SetCaption("label");
    bar = Create<TProgressBar>({40, 15, 30, 10});
    after = Create<TLabel>({65, 20, 20, 8});
    after->SetCaption("after");
    hidden = Create<TLabel>({60, 40, 30, 30});
    hidden->SetCaption("hidden");
    hidden->SetVisible(false);
  }

  // Records the action that the close sequence proposes before replacing it with the test's
  // choice. The base class is not called, so the outcome depends on actionToSet alone.
  void DoClose(TCloseAction& Action) override {
    passedActions.push_back(Action);
    Action = actionToSet;
  }

  using TForm::BeginWindowMove;
  using TForm::ReleaseCapture;

  // Raised as OnCreate by the forms created while it is set.
  static inline std::function<void(ProbeForm&)> onCreate;

  TShape* back;
  TLabel* label;
  TProgressBar* bar;
  TLabel* after;
  TLabel* hidden;
  // With this default a close request to the main form terminates the application; a test that
  // wants the form to stay sets caNone.
  TCloseAction actionToSet = caFree;
  std::vector<TCloseAction> passedActions;
};

// A sim back end with its application object.
struct SimApplication {
  // CreateForm fills in the pointer through a reference. The first form made this way becomes the
  // main form, later ones do not.
  ProbeForm* CreateProbe() {
    ProbeForm* form = nullptr;
    application.CreateForm(form);
    return form;
  }

  // The application is constructed from references to the other two, so it comes last in the
  // declaration and is destroyed first.
  SimBackend sim;
  TestSystem system;
  TApplication application{sim, system};
};

class FormLayerTest : public ::testing::Test, protected SimApplication {
 protected:
  // The function is static and outlives the test, while the lambdas put into it capture the test's
  // locals by reference. Left set, it would be called by the next test's form with dangling
  // references.
  ~FormLayerTest() override { ProbeForm::onCreate = nullptr; }
};

// --- Error box ---

TEST_F(FormLayerTest, ErrorBoxTextGetsAFullStopOnlyAfterACharacterAboveTheStop) {
  struct Case {
    std::string message, shown;
  };
  // The last character decides by its code: "!", ")", space and "," sort below "." and get no
  // stop, nor does "." itself; "5" and "?" sort above it and get one. An empty message has no last
  // character and stays empty.
  const Case cases[] = {
      {"Done!", "Done!"},
      {"Resource x not found", "Resource x not found."},
      {"(see above)", "(see above)"},
      {"trailing blank ", "trailing blank "},
      {"ends in a stop.", "ends in a stop."},
      {"ends in a comma,", "ends in a comma,"},
      {"code 5", "code 5."},
      {"why?", "why?."},
      {"", ""},
      // Letters beyond ASCII, in UTF-8: two and three bytes.
      {"C:\\Users\\\xC5\x81ukasz", "C:\\Users\\\xC5\x81ukasz."},
      {"\xE7\x8E\x8B\xE4\xBC\x9F", "\xE7\x8E\x8B\xE4\xBC\x9F."},
      // An ellipsis sorts after "." as every character beyond ASCII does.
      {"wait\xE2\x80\xA6", "wait\xE2\x80\xA6."},
      // The last byte of "伟" would lead a double-byte character in Shift-JIS; in UTF-8 the "!"
      // after it is a character of its own.
      {"\xE4\xBC\x9F!", "\xE4\xBC\x9F!"},
  };
  application.SetTitle("Title");
  for (const Case& c : cases) {
    application.ShowException(std::runtime_error(c.message));
  }
  // One box per exception, the empty message included. The assertion stops the test here, since
  // the loop below indexes the boxes by case.
  ASSERT_EQ(sim.ErrorBoxes().size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].message);
    EXPECT_EQ(sim.ErrorBoxes()[i].text, cases[i].shown);
    EXPECT_EQ(sim.ErrorBoxes()[i].caption, "Title");
    // No form has been created, so there is no window that could own the box.
    EXPECT_EQ(sim.ErrorBoxes()[i].owner, nullptr);
  }
}

TEST_F(FormLayerTest, ErrorBoxIsOwnedByTheMainFormsWindowAndGuardedSwallowsTheFailure) {
  CreateProbe();
  // The exception must end up in the box and not reach the caller.
  EXPECT_NO_THROW(application.Guarded([] { throw std::runtime_error("broken"); }));
  ASSERT_EQ(sim.ErrorBoxes().size(), 1u);
  EXPECT_EQ(sim.ErrorBoxes()[0].text, "broken.");
  EXPECT_EQ(sim.ErrorBoxes()[0].owner, &sim.LastWindow());
}

// --- Timer ---

TEST(TimerTest, ArmsOnlyWithAHandlerAndRestartsOnlyOnAChange) {
  struct Case {
    const char* name;
    std::function<void(TTimer&)> change;  // made at 400 ms, the timer armed at 0
    std::vector<SimMillis> pending;
  };
  // Captured by reference by one of the cases below, so it has to live as long as the table.
  const TNotifyEvent otherHandler = [](TObject*) {};
  const Case cases[] = {
      {"Enabled to the value it has", [](TTimer& t) { t.SetEnabled(true); }, {1000}},
      {"Enabled to false", [](TTimer& t) { t.SetEnabled(false); }, {}},
      {"Enabled off and on",
       [](TTimer& t) {
         t.SetEnabled(false);
         t.SetEnabled(true);
       },
       {1400}},
      {"Interval to the value it has", [](TTimer& t) { t.SetInterval(1000); }, {1000}},
      {"Interval to another value", [](TTimer& t) { t.SetInterval(500); }, {900}},
      {"Interval to 0", [](TTimer& t) { t.SetInterval(0); }, {}},
      {"another handler attached", [&](TTimer& t) { t.SetOnTimer(otherHandler); }, {1400}},
      {"handler removed", [](TTimer& t) { t.SetOnTimer(nullptr); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new back end for each case starts the clock at 0 again, which the expected times rely on.
    // The timer is declared after it and is therefore destroyed before it.
    SimApplication app;
    TTimer timer;
    EXPECT_EQ(timer.Interval(), 1000u);
    EXPECT_TRUE(timer.Enabled());
    EXPECT_THAT(app.sim.PendingTicks(), IsEmpty()) << "no handler, no timer";
    timer.SetOnTimer([](TObject*) {});
    EXPECT_THAT(app.sim.PendingTicks(), ElementsAre(1000));
    // A timer armed anew at 400 ms with its interval of 1000 is due at 1400, and with 500 at 900.
    // One whose setting did not really change keeps its tick at 1000, which tells a restart from
    // no restart.
    app.sim.Advance(400);
    c.change(timer);
    EXPECT_EQ(app.sim.PendingTicks(), c.pending);
  }
}

TEST_F(FormLayerTest, TimerWithoutSystemTimersFailsToArm) {
  sim.LimitTimers(0);
  TTimer timer;
  try {
    // Attaching the handler is what arms the timer, so the failure comes out of this call and not
    // out of the constructor.
    timer.SetOnTimer([](TObject*) {});
    FAIL() << "arming succeeded";
  } catch (const Failure& failure) {
    EXPECT_STREQ(failure.what(), "Not enough timers available");
  }
}

TEST_F(FormLayerTest, FailingTickGoesToTheErrorBoxAndTheTimerStaysAsTheHandlerLeftIt) {
  TTimer running;
  running.SetOnTimer([](TObject*) { throw std::runtime_error("tick failed"); });
  TTimer disabling;
  disabling.SetInterval(300);
  // The handler switches the timer off before it throws. The failure must not undo that, just as
  // it must not stop the other timer, whose handler leaves it enabled.
  disabling.SetOnTimer([&](TObject*) {
    disabling.SetEnabled(false);
    throw std::runtime_error("stopped");
  });
  // Both ticks are due by now, at 300 and at 1000, and the pump delivers them in that order, which
  // gives the order of the boxes below. The running timer is next due at 2000; the disabled one
  // has no pending tick.
  sim.Advance(1000);
  application.ProcessMessages();
  ASSERT_EQ(sim.ErrorBoxes().size(), 2u);
  EXPECT_EQ(sim.ErrorBoxes()[0].text, "stopped.");
  EXPECT_EQ(sim.ErrorBoxes()[1].text, "tick failed.");
  EXPECT_THAT(sim.PendingTicks(), ElementsAre(2000));
  EXPECT_FALSE(disabling.Enabled());
}

TEST_F(FormLayerTest, FatalStartUpFailureShowsTheApplicationErrorBox) {
  // Works on the back end alone, without the application object. The caption is fixed, the text
  // gets no full stop although it ends in a letter, and the return value is 1.
  EXPECT_EQ(ShowFatalError(sim, std::runtime_error("Not enough timers available")), 1);
  ASSERT_EQ(sim.ErrorBoxes().size(), 1u);
  EXPECT_EQ(sim.ErrorBoxes()[0].caption, "Application Error");
  EXPECT_EQ(sim.ErrorBoxes()[0].text, "Not enough timers available");
}

// --- Creation, activation, closing, pump ---

TEST_F(FormLayerTest, CreateFormRaisesOnCreateBeforeTheWindowAndGoesOnAfterAFailure) {
  std::vector<std::string> seen;
  // The label's caption can be read here because the constructor has already made the elements.
  // LastWindow throws as long as no window exists, which shows that OnCreate runs before the
  // window is made.
  ProbeForm::onCreate = [&](ProbeForm& form) {
    seen.push_back(form.label->Caption());
    EXPECT_THROW(sim.LastWindow(), std::logic_error) << "window made before OnCreate";
    throw std::runtime_error("create failed");
  };
  ProbeForm* form = CreateProbe();
  EXPECT_THAT(seen, ElementsAre("label"));
  ASSERT_EQ(sim.ErrorBoxes().size(), 1u);
  EXPECT_EQ(sim.ErrorBoxes()[0].text, "create failed.");
  // The failing OnCreate does not undo the creation: the form is the main form and its window
  // exists. The window stays hidden, because showing it is left to Run.
  EXPECT_EQ(application.MainForm(), form);
  EXPECT_EQ(sim.LastWindow().CreatedWith().text, "Probe");
  EXPECT_FALSE(sim.LastWindow().Shown());
}

TEST_F(FormLayerTest, OnActivateIsRaisedOnTheFirstFocusOnly) {
  ProbeForm* form = CreateProbe();
  int activations = 0;
  form->OnActivate = [&](TObject*) { ++activations; };
  sim.FocusEnteredAt(0);
  sim.FocusEnteredAt(10);
  sim.FocusEnteredAt(20);
  // Focus enters three times, at 0, 10 and 20 ms. The clock has to reach 20 for the pump to
  // deliver the last of them.
  sim.Advance(20);
  application.ProcessMessages();
  EXPECT_EQ(activations, 1);
}

TEST(CloseSequenceTest, PassesHideAndTerminatesUnlessTheActionIsNone) {
  struct Case {
    TCloseAction set;
    bool terminates;
  };
  for (const Case c :
       {Case{caNone, false}, Case{caHide, true}, Case{caFree, true}, Case{caMinimize, true}}) {
    SCOPED_TRACE(c.set);
    SimApplication app;
    ProbeForm* form = app.CreateProbe();
    form->actionToSet = c.set;
    // The request proposes caHide whatever the form then sets. With caNone the application goes
    // on; the three other actions end it, since this form is the main form.
    app.sim.CloseRequestAt(0);
    app.application.ProcessMessages();
    EXPECT_THAT(form->passedActions, ElementsAre(caHide));
    EXPECT_EQ(app.application.Terminated(), c.terminates);
  }
}

// The key goes to OnKeyDown with the form as sender; a failure there goes to the error box.
TEST_F(FormLayerTest, KeyDownReachesOnKeyDownAndAFailureThereTheErrorBox) {
  ProbeForm* form = CreateProbe();
  std::vector<backend::Key> keys;
  form->OnKeyDown = [&](TObject* Sender, backend::Key Key) {
    EXPECT_EQ(Sender, form);
    keys.push_back(Key);
    // The failure belongs to the second of three keys. Enter must still arrive after it, so a
    // throwing handler does not stop the pump.
    if (Key == backend::Key::space) {
      throw std::runtime_error("space failed");
    }
  };
  sim.KeyDownAt(0, backend::Key::escape);
  sim.KeyDownAt(0, backend::Key::space);
  sim.KeyDownAt(0, backend::Key::enter);
  application.ProcessMessages();
  EXPECT_THAT(keys, ElementsAre(backend::Key::escape, backend::Key::space, backend::Key::enter));
  ASSERT_EQ(sim.ErrorBoxes().size(), 1u);
  EXPECT_EQ(sim.ErrorBoxes()[0].text, "space failed.");
  EXPECT_THAT(form->passedActions, IsEmpty()) << "a key alone closes nothing";
}

// Close, called by the program, runs the same sequence as a close request of the system.
TEST_F(FormLayerTest, CloseRunsTheCloseSequence) {
  ProbeForm* form = CreateProbe();
  // The form's DoClose has run by the time the call returns. The terminated flag is checked after
  // a pump, because the quit is only posted and has to be dispatched first.
  form->Close();
  EXPECT_THAT(form->passedActions, ElementsAre(caHide));
  application.ProcessMessages();
  EXPECT_TRUE(application.Terminated());
}

TEST_F(FormLayerTest, ClosingAFormOtherThanTheMainFormDoesNotTerminate) {
  // The first form becomes the main form and stays so; the second goes through the same close
  // sequence, but its action caFree does not end the application.
  CreateProbe();
  ProbeForm* second = CreateProbe();
  EXPECT_NE(application.MainForm(), second);
  sim.CloseRequestAt(0);  // goes to the most recent window, the second form's
  application.ProcessMessages();
  EXPECT_THAT(second->passedActions, ElementsAre(caHide));
  EXPECT_FALSE(application.Terminated());
}

TEST_F(FormLayerTest, PumpSetsTerminatedOnAQuitAndGoesOn) {
  bool afterQuit = false;
  application.Terminate();
  // Due at the same time as the quit but queued after it. The callback must still run: the pump
  // notes the quit and empties the queue instead of returning at once.
  sim.At(0, [&] { afterQuit = true; });
  EXPECT_FALSE(application.Terminated()) << "Terminate only posts";
  application.ProcessMessages();
  EXPECT_TRUE(application.Terminated());
  EXPECT_TRUE(afterQuit);
}

TEST_F(FormLayerTest, RunShowsTheMainFormAndEndsAfterTheDispatchThatTerminates) {
  ProbeForm* form = CreateProbe();
  bool shownAtFirstDispatch = false;
  // The earliest event checks that the window is already visible when the loop dispatches for the
  // first time.
  sim.At(50, [&] { shownAtFirstDispatch = sim.LastWindow().Shown(); });
  sim.At(100, [&] { application.Terminate(); });
  // Unlike ProcessMessages, Run must leave the loop once the dispatch at 100 ms has terminated the
  // application. The clock therefore stands at 100 and this event is not reached.
  sim.At(200, [&] { ADD_FAILURE() << "dispatched after the quit"; });
  int activations = 0;
  // The test sends no focus event itself: showing the form in Run has to bring the one activation.
  form->OnActivate = [&](TObject*) { ++activations; };
  application.Run();
  EXPECT_TRUE(shownAtFirstDispatch);
  EXPECT_EQ(activations, 1);
  EXPECT_EQ(sim.Now(), 100u);
  EXPECT_FALSE(sim.WentIdle());
}

// --- Painting ---

TEST_F(FormLayerTest, PaintDrawsShownElementsInCreationOrderWithoutTheBar) {
  sim.SetWindowTextColour(backend::Rgb(1, 2, 3));
  ProbeForm* form = CreateProbe();
  form->back->BrushColor = backend::Rgb(9, 8, 7);
  form->label->Alignment = taCenter;
  const std::vector<DrawnOp> ops = sim.LastWindow().Paint();
  // The form has five elements, but the hidden label is skipped and the bar is a control of its
  // own that the form does not draw. This leaves the shape, the label and "after".
  ASSERT_EQ(ops.size(), 3u);
  EXPECT_EQ(ops[0].kind, DrawnOp::Kind::ellipse);
  EXPECT_EQ(ops[0].box, (backend::Rect{0, 0, 100, 80}));
  EXPECT_EQ(ops[0].fill, backend::Rgb(9, 8, 7));
  EXPECT_EQ(ops[0].outline, backend::Rgb(0, 0, 0));
  EXPECT_EQ(ops[1].kind, DrawnOp::Kind::text);
  EXPECT_EQ(ops[1].text, "label");
  EXPECT_EQ(ops[1].box, (backend::Rect{10, 10, 50, 20}));
  EXPECT_EQ(ops[1].font, (backend::Font{"Tahoma", 11, backend::Rgb(1, 2, 3)}))
      << "the form's font, in the scheme's window-text colour";
  EXPECT_EQ(ops[1].align, backend::TextAlign::centre);

  // Once shown, the label takes its place by creation, after the others, and not by the time it
  // was shown.
  form->hidden->SetVisible(true);
  EXPECT_THAT(sim.LastWindow().PaintedTexts(), ElementsAre("label", "after", "hidden"));
}

TEST_F(FormLayerTest, OnlyTheSystemColoursAreTakenFromTheScheme) {
  struct Case {
    TColor font, drawn;
  };
  // The first three are looked up in the scheme set below. The last two are ordinary colours and
  // must come out as given: black stays black although the scheme's window text is red.
  const Case cases[] = {
      {clWindowText, backend::Rgb(255, 0, 0)},
      {clWindow, backend::Rgb(0, 255, 0)},
      {clBtnFace, backend::Rgb(0, 0, 255)},
      {backend::Rgb(0, 0, 0), backend::Rgb(0, 0, 0)},
      {backend::Rgb(8, 0, 0), backend::Rgb(8, 0, 0)},
  };
  sim.SetWindowTextColour(backend::Rgb(255, 0, 0));
  sim.SetWindowColour(backend::Rgb(0, 255, 0));
  sim.SetButtonFaceColour(backend::Rgb(0, 0, 255));
  ProbeForm* form = CreateProbe();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.font);
    form->label->Font.colour = c.font;
    const std::vector<DrawnOp> ops = sim.LastWindow().Paint();
    // The shape is drawn first and "after" last, so the label, whose font is changed, is the
    // middle operation.
    ASSERT_EQ(ops.size(), 3u);
    EXPECT_EQ(ops[1].font.colour, c.drawn);
  }
}

// A shape's colours are looked up when it is drawn, the window's background when the window is
// made.
TEST_F(FormLayerTest, ShapeAndWindowBackgroundTakeSystemColoursFromTheScheme) {
  sim.SetWindowTextColour(backend::Rgb(1, 1, 1));
  sim.SetWindowColour(backend::Rgb(2, 2, 2));
  sim.SetButtonFaceColour(backend::Rgb(3, 3, 3));
  // Set in OnCreate because the background is resolved when the window is made, right after it. A
  // change once CreateProbe has returned would come too late for CreatedWith.
  ProbeForm::onCreate = [](ProbeForm& form) { form.Color = clBtnFace; };
  ProbeForm* form = CreateProbe();
  EXPECT_EQ(sim.LastWindow().CreatedWith().background, backend::Rgb(3, 3, 3));
  form->back->BrushColor = clWindow;
  form->back->PenColor = clWindowText;
  std::vector<DrawnOp> ops = sim.LastWindow().Paint();
  EXPECT_EQ(ops[0].fill, backend::Rgb(2, 2, 2));
  EXPECT_EQ(ops[0].outline, backend::Rgb(1, 1, 1));
  // Only the scheme changes here, not BrushColor. The next paint must show the new colour, so the
  // shape has to keep the system colour itself and not the value it once resolved to.
  sim.SetWindowColour(backend::Rgb(4, 4, 4));
  ops = sim.LastWindow().Paint();
  EXPECT_EQ(ops[0].fill, backend::Rgb(4, 4, 4));
}

TEST(ContrastRatioTest, FollowsTheRelativeLuminanceOfWcag2) {
  struct Case {
    TColor first, second;
    double ratio;
  };
  using backend::Rgb;
  // The ratio is (lighter + 0.05) / (darker + 0.05) in relative luminance, so white and black give
  // 1.05 / 0.05 = 21 in either order. Pure red on black gives (0.2126 + 0.05) / 0.05 = 5.252.
  const Case cases[] = {
      {Rgb(0, 0, 0), Rgb(255, 255, 255), 21.0},
      {Rgb(255, 255, 255), Rgb(0, 0, 0), 21.0},
      {Rgb(119, 119, 119), Rgb(119, 119, 119), 1.0},
      {Rgb(255, 255, 255), Rgb(233, 211, 23), 1.522},  // white on the installer's gold
      {Rgb(0, 0, 0), Rgb(233, 211, 23), 13.795},
      {Rgb(118, 118, 118), Rgb(255, 255, 255), 4.542},  // the lightest grey that passes on white
      {Rgb(255, 0, 0), Rgb(0, 0, 0), 5.252},            // red weighs 0.2126
      {Rgb(0, 255, 0), Rgb(0, 0, 0), 15.304},           // green 0.7152
      {Rgb(0, 0, 255), Rgb(0, 0, 0), 2.444},            // blue 0.0722
      {Rgb(10, 10, 10), Rgb(0, 0, 0), 1.061},           // linear below the knee: 10/255/12.92
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.first << " on " << c.second);
    EXPECT_NEAR(ContrastRatio(c.first, c.second), c.ratio, 0.001);
  }
}

// Every level of a channel against the formula with the library's power function: the ratio of a
// grey to black is (L + 0.05) / 0.05, L the level's linear value.
TEST(ContrastRatioTest, AgreesWithThePowerFunctionAtEveryLevel) {
  for (unsigned level = 0; level <= 255; ++level) {
    const double share = level / 255.0;
    // The linear piece applies up to level 10, as 10/255 is about 0.0392 and 11/255 about 0.0431,
    // so the loop covers both sides of the knee.
    const double linear = share <= 0.04045 ? share / 12.92 : std::pow((share + 0.055) / 1.055, 2.4);
    const double expected = (linear + 0.05) / 0.05;
    // The tolerance is relative, because the expected ratio grows from 1 for black to 21 for
    // white.
    EXPECT_NEAR(ContrastRatio(backend::Rgb(level, level, level), backend::Rgb(0, 0, 0)), expected,
                expected * 1e-12)
        << "level " << level;
  }
}

TEST_F(FormLayerTest, ChangesOfCaptionOrVisibilityInvalidateTheElementsBox) {
  ProbeForm* form = CreateProbe();
  const SimWindow& window = sim.LastWindow();
  // Setting the values that the label already has must not cause a repaint. This has to come
  // first, while the list of invalidated boxes is still empty.
  form->label->SetCaption("label");
  form->label->SetVisible(true);
  EXPECT_THAT(window.Invalidations(), IsEmpty()) << "same values";
  form->label->SetCaption("new");
  form->hidden->SetVisible(true);
  EXPECT_THAT(window.Invalidations(),
              ElementsAre(backend::Rect{10, 10, 50, 20}, backend::Rect{60, 40, 30, 30}));
}

// What a paint drew: "shape" for an ellipse, "picture" for a picture, a text as itself.
std::vector<std::string> DrawnItems(const SimPaint& paint) {
  std::vector<std::string> items;
  for (const DrawnOp& op : paint.ops) {
    // Maps the operations to short names in drawing order, so a case can list what it expects to
    // see without boxes, fonts or colours.
    switch (op.kind) {
      case DrawnOp::Kind::ellipse:
        items.push_back("shape");
        break;
      case DrawnOp::Kind::picture:
        items.push_back("picture");
        break;
      case DrawnOp::Kind::text:
        items.push_back(op.text);
        break;
    }
  }
  return items;
}

// After a paint of the whole window, each change is repainted in the box that it changed and no
// more: the elements that reach into that box draw again (the back end clips them to it and has
// filled it), the others not at all. A hidden element draws nothing; a caption that grew about
// its centre, and one that shrank back, repaint both extents.
TEST_F(FormLayerTest, PaintAfterAChangeDrawsOnlyTheElementsInTheChangedBox) {
  struct Case {
    const char* name;
    std::function<void(ProbeForm&, SimWindow&)> change;
    backend::Rect box;
    std::vector<std::string> drawn;
  };
  // The drawn lists follow from the overlaps. The label's box ends at x = 60 and "after" starts at
  // 65, so a new caption of the same extent redraws the shape and the label only. The bar updates
  // its own control and leaves the form with an empty box.
  const Case cases[] = {
      {"nothing changed", [](ProbeForm&, SimWindow&) {}, {}, {}},
      {"caption",
       [](ProbeForm& f, SimWindow&) { f.label->SetCaption("new"); },
       {10, 10, 50, 20},
       {"shape", "new"}},
      {"hidden",
       [](ProbeForm& f, SimWindow&) { f.after->SetVisible(false); },
       {65, 20, 20, 8},
       {"shape"}},
      {"shown",
       [](ProbeForm& f, SimWindow&) { f.hidden->SetVisible(true); },
       {60, 40, 30, 30},
       {"shape", "hidden"}},
      {"bar", [](ProbeForm& f, SimWindow&) { f.bar->SetPosition(50); }, {}, {}},
      // 21 letters at 4.4 pixels: 92 pixels, 21 beyond each side of the 50 laid out.
      {"grown about its centre",
       [](ProbeForm& f, SimWindow&) {
         // The excess is 92 - 50 = 42, so the text runs from 10 - 21 = -11 to 60 + 21 = 81. Cut
         // off at the window's edge this is 0 to 81, which now reaches into "after" at 65.
         f.label->Alignment = taCenter;
         f.label->SetCaption("a much longer caption");
       },
       {0, 10, 81, 20},
       {"shape", "a much longer caption", "after"}},
      {"shrunk back",
       [](ProbeForm& f, SimWindow& w) {
         f.label->Alignment = taCenter;
         f.label->SetCaption("a much longer caption");
         // Paints the long caption first, so that the box expected next comes from the shrinking
         // alone. It must still cover the long text, although the new "x" fits into the 50 pixels
         // laid out.
         w.PaintInvalidated();
         f.label->SetCaption("x");
       },
       {0, 10, 81, 20},
       {"shape", "x", "after"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProbeForm* form = CreateProbe();
    SimWindow& window = sim.LastWindow();
    // Paints the whole window first, so that nothing is left over from the creation and the next
    // paint shows the effect of the change by itself.
    window.Paint();
    c.change(*form, window);
    const SimPaint paint = window.PaintInvalidated();
    EXPECT_EQ(paint.box, c.box);
    EXPECT_EQ(DrawnItems(paint), c.drawn);
    // A paint uses up the invalidated box. Were it kept, the same area would be drawn again with
    // each later paint.
    EXPECT_TRUE(window.PaintInvalidated().box.Empty()) << "painted once";
  }
}

// --- Mouse ---

class MouseRoutingTest : public FormLayerTest {
 protected:
  void SetUp() override {
    form = CreateProbe();
    // Maps each element back to its name, so that a handler can check that the sender it gets is
    // the element it was attached to.
    names = {{form->back, "back"},
             {form->label, "label"},
             {form->bar, "bar"},
             {form->after, "after"},
             {form->hidden, "hidden"}};
    for (const auto& entry : names) {
      TControl* element = entry.first;
      // A copy, because the handlers capture the name by value and are called long after this loop
      // has ended.
      const std::string name = entry.second;
      element->OnMouseMove = [this, name](TObject* sender, TShiftState shift, int x, int y) {
        EXPECT_EQ(names.at(static_cast<TControl*>(sender)), name);
        // Coordinates are logged as the handler gets them, relative to the element, with " left"
        // added while the shift state holds the left button.
        log.push_back("move " + name + " " + std::to_string(x) + "," + std::to_string(y) +
                      (shift.Contains(ssLeft) ? " left" : ""));
      };
      element->OnClick = [this, name](TObject*) { log.push_back("click " + name); };
    }
  }

  void Dispatch() {
    // Moves the clock far enough that the events queued by the test, at 0 or at the present time,
    // are due when the pump runs.
    sim.Advance(1000);
    application.ProcessMessages();
  }

  ProbeForm* form = nullptr;
  std::map<TControl*, std::string> names;
  std::vector<std::string> log;
};

TEST_F(MouseRoutingTest, MoveWithoutButtonGoesToTheTopmostShownElementWithItsOwnCoordinates) {
  struct Case {
    int x, y;
    const char* reaches;
  };
  // Boxes hold their left and top edge but not the right and bottom one: the label spans x 10 to
  // 59 and y 10 to 29, so (59,29) is its last pixel, and (100,40) is outside the window. At
  // (65,45) lies the hidden label, which lets the move through to the shape. Coordinates are
  // relative to the box: (12,13) minus (10,10) is 2,3.
  const Case cases[] = {
      {5, 5, "move back 5,5"},
      {12, 13, "move label 2,3"},
      {45, 20, "move bar 5,5"},
      {65, 45, "move back 65,45"},
      {99, 79, "move back 99,79"},
      {100, 40, nullptr},
      {59, 29, "move label 49,19"},
      {39, 15, "move label 29,5"},
      // The bar, a child window, lies above the label created after it.
      {67, 22, "move bar 27,7"},
      {67, 26, "move after 2,6"},
      {80, 22, "move after 15,2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    log.clear();
    sim.MouseMoveAt(sim.Now(), c.x, c.y, 0);
    application.ProcessMessages();
    if (c.reaches == nullptr) {
      EXPECT_THAT(log, IsEmpty());
    } else {
      EXPECT_THAT(log, ElementsAre(c.reaches));
    }
  }
}

TEST_F(MouseRoutingTest, PressCapturesTheElementUntilThatButtonIsReleased) {
  // The right button makes the label hold the mouse, so the move to (5,70) reaches it as 5 - 10,
  // 70 - 10 = -5,60, outside its own box. The left button pressed and released in between neither
  // takes the mouse over nor ends the hold, and gives no click.
  sim.MouseDownAt(0, backend::MouseButton::right, 12, 12, backend::rightButton);
  sim.MouseMoveAt(0, 5, 70, backend::rightButton);
  sim.MouseDownAt(0, backend::MouseButton::left, 5, 70, backend::rightButton | backend::leftButton);
  sim.MouseUpAt(0, backend::MouseButton::left, 5, 70, backend::rightButton);
  sim.MouseMoveAt(0, 5, 71, backend::rightButton);
  Dispatch();
  EXPECT_THAT(log, ElementsAre("move label -5,60", "move label -5,61"));
  EXPECT_TRUE(sim.LastWindow().MouseCaptured());

  log.clear();
  // Releasing the button that began the press ends the capture, and the next move goes to the
  // element under the pointer again.
  sim.MouseUpAt(sim.Now(), backend::MouseButton::right, 5, 71, 0);
  sim.MouseMoveAt(sim.Now(), 5, 72, 0);
  Dispatch();
  EXPECT_THAT(log, ElementsAre("move back 5,72"));
  EXPECT_FALSE(sim.LastWindow().MouseCaptured());
}

TEST_F(MouseRoutingTest, PressOutsideEveryElementHoldsTheMouseForTheWindowItself) {
  // Without the shape the point (90,5) belongs to no element. The press still holds the mouse, so
  // the move and the release over the label at (12,12) must not reach the label.
  form->back->SetVisible(false);
  sim.MouseDownAt(0, backend::MouseButton::left, 90, 5, backend::leftButton);
  sim.MouseMoveAt(0, 12, 12, backend::leftButton);
  sim.MouseUpAt(0, backend::MouseButton::left, 12, 12, 0);
  Dispatch();
  EXPECT_THAT(log, IsEmpty());
}

TEST_F(MouseRoutingTest, ClickIsALeftPressAndReleaseInsideTheSameElementsBox) {
  struct Case {
    const char* name;
    backend::MouseButton button;
    int downX, downY, upX, upY;
    const char* click;  // none: no click
  };
  // A click depends on the element that got the press and on whether the release lies in that
  // element's box, not on what is topmost there. The label's last column is 59, so a release at x
  // = 60 is already outside.
  const Case cases[] = {
      {"inside", backend::MouseButton::left, 12, 12, 59, 29, "click label"},
      {"released outside", backend::MouseButton::left, 12, 12, 60, 12, nullptr},
      // The shape got the press, and its box holds the label's.
      {"pressed beside, released on the label", backend::MouseButton::left, 5, 5, 12, 12,
       "click back"},
      {"released outside the window", backend::MouseButton::left, 5, 5, 100, 5, nullptr},
      {"right button", backend::MouseButton::right, 12, 12, 12, 12, nullptr},
      // Released inside the label's box, though the bar covers that point.
      {"released under the bar", backend::MouseButton::left, 12, 12, 45, 20, "click label"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    // No move is sent in between, so the log holds clicks and nothing else.
    sim.MouseDownAt(sim.Now(), c.button, c.downX, c.downY, 0);
    sim.MouseUpAt(sim.Now(), c.button, c.upX, c.upY, 0);
    Dispatch();
    if (c.click != nullptr) {
      EXPECT_THAT(log, ElementsAre(c.click));
    } else {
      EXPECT_THAT(log, IsEmpty());
    }
  }
}

TEST_F(MouseRoutingTest, ReleaseCaptureEndsThePressWithoutAClick) {
  // Replaces the handler of the fixture. The first move ends the press from inside its own
  // handler, so the router has to cope with the capture vanishing while it delivers the event.
  form->label->OnMouseMove = [this](TObject*, TShiftState, int, int) {
    log.push_back("release capture");
    form->ReleaseCapture();
  };
  sim.MouseDownAt(0, backend::MouseButton::left, 12, 12, backend::leftButton);
  sim.MouseMoveAt(0, 13, 12, backend::leftButton);
  // The shape gets this move, as the label no longer holds the mouse, with " left" because the
  // button is still down. The release that follows lies over the label and must give no click,
  // since the press was given up.
  sim.MouseMoveAt(0, 5, 5, backend::leftButton);
  sim.MouseUpAt(0, backend::MouseButton::left, 14, 12, 0);
  Dispatch();
  EXPECT_THAT(log, ElementsAre("release capture", "move back 5,5 left"));
  EXPECT_FALSE(sim.LastWindow().MouseCaptured());
}

TEST_F(MouseRoutingTest, WindowMoveLastsUntilTheReleaseAndEndsThePress) {
  // How far the pointer carries the window during the move; the window's final position below is
  // checked against it.
  sim.SetPointerTravel(30, -20);
  form->label->OnMouseMove = [this](TObject*, TShiftState, int, int) {
    log.push_back("move starts");
    form->BeginWindowMove();
  };
  sim.MouseDownAt(0, backend::MouseButton::left, 12, 12, backend::leftButton);
  sim.MouseMoveAt(0, 13, 12, backend::leftButton);
  // Falls into the window move that the handler has started and therefore must not reach the
  // label. The move lasts until the release at 80 ms, which is why the clock stands at 80 although
  // the test does not advance it.
  sim.MouseMoveAt(50, 13, 12, backend::leftButton);
  sim.MouseUpAt(80, backend::MouseButton::left, 13, 12, 0);
  application.ProcessMessages();
  EXPECT_THAT(log, ElementsAre("move starts"));
  EXPECT_EQ(sim.Now(), 80u);
  const SimWindow& window = sim.LastWindow();
  EXPECT_EQ(window.WindowMoves(), 1);
  EXPECT_EQ(window.Left(), window.CreatedWith().left + 30);
  EXPECT_EQ(window.Top(), window.CreatedWith().top - 20);

  // A window system that still delivers the release afterwards gets no click from it.
  log.clear();
  // The press ended with the window move, so this late release over the label finds none to
  // complete. The next move goes to the shape, with no button reported.
  sim.MouseUpAt(80, backend::MouseButton::left, 13, 12, 0);
  sim.MouseMoveAt(80, 5, 5, 0);
  application.ProcessMessages();
  EXPECT_THAT(log, ElementsAre("move back 5,5"));
}

// --- Placement, progress bar, picture ---

TEST(PlacementTest, WindowIsCentredOnThePrimaryScreenButNotBeyondTheDesktopsCorner) {
  struct Case {
    backend::ScreenArea screen;
    int left, top;
  };
  // For the first, (1920 - 100) / 2 = 910 and (1080 - 80) / 2 = 500. On the 60 x 50 screen with
  // the desktop's corner at (-100,-10), -20 is kept, but (50 - 80) / 2 = -15 is raised to -10.
  // Rounding goes down also below zero: (61 - 100) / 2 = -19.5 gives -20.
  const Case cases[] = {
      {{1920, 1080, 0, 0}, 910, 500},
      {{1025, 769, 0, 0}, 462, 344},  // halves rounded down
      {{60, 50, 0, 0}, 0, 0},         // larger than the screen: held at the corner
      {{60, 50, -100, -10}, -20, -10},
      {{61, 49, -100, -100}, -20, -16},  // rounded down, not towards zero
      // a primary monitor right of the desktop's corner, its own edges the desktop's
      {{800, 600, 1024, 0, 96, 1024, 0}, 1374, 260},
      {{60, 50, 1024, 100, 96, 1024, 100}, 1024, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.screen.width) + "x" + std::to_string(c.screen.height));
    SimApplication app;
    // Has to be set before the form is created, because the placement is worked out for the
    // window's creation parameters.
    app.sim.SetPrimaryScreen(c.screen);
    app.CreateProbe();
    const backend::WindowParams& params = app.sim.LastWindow().CreatedWith();
    EXPECT_EQ(params.left, c.left);
    EXPECT_EQ(params.top, c.top);
    EXPECT_EQ(params.clientWidth, 100);
    EXPECT_EQ(params.clientHeight, 80);
    EXPECT_EQ(params.background, backend::Rgb(1, 2, 3));
  }
}

TEST_F(FormLayerTest, ProgressBarHoldsItsPositionWithinItsRangeAndDrivesItsControl) {
  ProbeForm* form = CreateProbe();
  ASSERT_EQ(sim.LastWindow().ProgressBars().size(), 1u);
  // A reference to the live state of the control, not a copy, so the checks at the end see what
  // the setters have done to it.
  const SimProgressState& control = *sim.LastWindow().ProgressBars()[0];
  EXPECT_EQ(control.box, (backend::Rect{40, 15, 30, 10}));
  EXPECT_EQ(control.maximum, 100);
  EXPECT_TRUE(control.visible);

  form->bar->SetMax(3);
  form->bar->SetPosition(5);
  EXPECT_EQ(form->bar->Position(), 3);
  form->bar->SetPosition(-1);
  EXPECT_EQ(form->bar->Position(), 0);
  form->bar->SetPosition(2);
  // Lowering the maximum below the position pulls the position along, here from 2 to 1, and the
  // control must follow in both values.
  form->bar->SetMax(1);
  EXPECT_EQ(form->bar->Position(), 1);
  form->bar->SetVisible(false);
  EXPECT_EQ(control.maximum, 1);
  EXPECT_EQ(control.position, 1);
  EXPECT_FALSE(control.visible);
}

// --- Display scale ---

TEST(ScaleToDpiTest, MultipliesByDpiOver96AndRoundsHalvesAwayFromZero) {
  struct Case {
    int value, dpi, scaled;
  };
  // For 111 at 120 DPI, 111 * 120 / 96 = 138.75 gives 139. Halves move away from zero on both
  // sides: 1.5 becomes 2 and -1.5 becomes -2.
  const Case cases[] = {
      {360, 96, 360},  {360, 144, 540}, {360, 192, 720}, {1, 144, 2},  // 1.5
      {3, 144, 5},                                                     // 4.5
      {111, 120, 139},                                                 // 138.75
      {101, 120, 126},                                                 // 126.25
      {-1, 144, -2},                                                   // -1.5
      {-3, 120, -4},                                                   // -3.75
      {0, 192, 0},     {5, 72, 4},                                     // 3.75
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScaleToDpi(c.value, c.dpi), c.scaled) << c.value << " at " << c.dpi;
  }
  // Each of the four numbers is scaled by itself: 1.25 to 1, 3.75 to 4, 126.25 to 126 and 138.75
  // to 139. The size is not derived from scaled edges, which could differ by a pixel.
  EXPECT_EQ(ScaleToDpi(backend::Rect{1, 3, 101, 111}, 120), (backend::Rect{1, 4, 126, 139}));
}

// A form at the resolution that the primary screen reports, holding an image of 4 x 2 with a
// picture of 4 x 2 and, unless told otherwise, one of 8 x 4.
class ScaledImageTest : public FormLayerTest {
 protected:
  DrawnOp PaintedPicture(int dpi, bool with2x = true) {
    // The form takes its resolution from the primary screen when it is made, so this comes before
    // the creation.
    sim.SetPrimaryScreen({1920, 1080, 0, 0, dpi});
    ProbeForm* form = CreateProbe();
    image = form->Create<TImage>({2, 4, 4, 2});
    // The two pictures are plain greys of different levels, 10 here and 20 for the double-sized
    // one. The level found in the painted picture thus tells which of them it was made from.
    image->Picture = Greys(4, 2, std::vector<std::uint8_t>(8, 10));
    if (with2x) {
      image->Picture2x = Greys(8, 4, std::vector<std::uint8_t>(32, 20));
    }
    // The bar is not drawn by the form and the last label is hidden already, so with these three
    // gone the picture is the only operation left.
    for (TControl* element : std::vector<TControl*>{form->back, form->label, form->after}) {
      element->SetVisible(false);
    }
    const std::vector<DrawnOp> ops = sim.LastWindow().Paint();
    EXPECT_EQ(ops.size(), 1u);
    // The expectation above does not stop the test, so an empty list must not be indexed here.
    return ops.empty() ? DrawnOp{} : ops[0];
  }

  TImage* image = nullptr;
};

TEST_F(ScaledImageTest, DrawsThePictureFromTheSecondOneOnlyAbove144DpiAtTheScaledBox) {
  struct Case {
    int dpi;
    backend::Rect box;
    std::uint8_t level;
  };
  // At 120 DPI the box {2,4,4,2} becomes 2.5, 5, 5, 2.5 and hence {3,5,5,3}. The boxes at 144 and
  // 145 DPI are the same, so this pair shows that the choice of the picture changes just above
  // 144.
  const Case cases[] = {
      {96, {2, 4, 4, 2}, 10},  {120, {3, 5, 5, 3}, 10}, {144, {3, 6, 6, 3}, 10},
      {145, {3, 6, 6, 3}, 20}, {192, {4, 8, 8, 4}, 20}, {288, {6, 12, 12, 6}, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dpi);
    const DrawnOp op = PaintedPicture(c.dpi);
    EXPECT_EQ(op.box, c.box);
    EXPECT_EQ(LevelsOf(op.picture), std::vector<std::uint8_t>(c.box.width * c.box.height, c.level));
  }
}

TEST_F(ScaledImageTest, WithoutTheSecondPictureDrawsTheFirstScaledAtAnyResolution) {
  // At this resolution the second picture would be used if there were one. The painted level 10
  // shows that the first was enlarged from 4 x 2 to 8 x 4 instead.
  const DrawnOp op = PaintedPicture(192, false);
  EXPECT_EQ(op.box, (backend::Rect{4, 8, 8, 4}));
  EXPECT_EQ(LevelsOf(op.picture), std::vector<std::uint8_t>(32, 10));
}

// The scaled picture is kept between paints: each paint must still draw the picture that the
// image holds at the resolution that the window has then.
TEST_F(ScaledImageTest, APaintAfterANewPictureOrResolutionDrawsThatPictureAtThatScale) {
  // Fills the cache with level 10 at 120 DPI. The steps then change nothing, the picture, the
  // resolution, and the resolution back again, so a scaled picture kept under too weak a condition
  // would show up in level or box.
  PaintedPicture(120, false);
  int dpi = 120;
  struct Step {
    int dpi;
    std::uint8_t level;
    backend::Rect box;
  };
  const Step steps[] = {{120, 10, {3, 5, 5, 3}},
                        {120, 30, {3, 5, 5, 3}},
                        {144, 30, {3, 6, 6, 3}},
                        {120, 30, {3, 5, 5, 3}}};
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::Message() << step.dpi << " DPI, level " << int{step.level});
    if (step.dpi != dpi) {
      dpi = step.dpi;
      sim.DpiChangeAt(sim.Now(), dpi, {0, 0, 100, 100});
      application.ProcessMessages();
    }
    // Assigned at each step, also with the level it had: the image must notice a new picture by
    // itself, as there is no call that announces it.
    image->Picture = Greys(4, 2, std::vector<std::uint8_t>(8, step.level));
    const std::vector<DrawnOp> ops = sim.LastWindow().Paint();
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0].box, step.box);
    EXPECT_EQ(LevelsOf(ops[0].picture),
              std::vector<std::uint8_t>(step.box.width * step.box.height, step.level));
  }
}

TEST_F(FormLayerTest, ImageWithoutItsBitmapResourceDrawsNothing) {
  ProbeForm* form = CreateProbe();
  TImage* image = form->Create<TImage>({0, 0, 10, 10});
  image->LoadBitmapResource("LOGO");
  // A resource that cannot be found leaves an empty picture and raises nothing, and the paint then
  // skips the image.
  EXPECT_EQ(image->Picture.width, 0);
  for (TControl* element : std::vector<TControl*>{form->back, form->label, form->after}) {
    element->SetVisible(false);
  }
  EXPECT_THAT(sim.LastWindow().Paint(), IsEmpty());
}

// --- Labels sized to their text ---

// Three labels with the same box, one sized to its text, one fixed and one centred, above a shape
// that takes the mouse around them. The sim's text is as wide as half the font's height per byte:
// at 96 DPI 8 bytes in the 10-pixel font fill the 40-pixel box exactly.
class SizedLabelForm : public TForm {
 public:
  // The text comes from the static caption, as CreateForm takes no arguments for the constructor.
  // A test therefore sets the caption before it creates the form.
  SizedLabelForm() {
    ClientWidth = 200;
    ClientHeight = 100;
    Font = {"Tahoma", 10, clWindowText};
    back = Create<TShape>({0, 0, 200, 100});
    sized = Create<TLabel>({10, 10, 40, 12});
    sized->AutoSize = true;
    sized->SetCaption(caption);
    fixed = Create<TLabel>({10, 40, 40, 12});
    fixed->SetCaption(caption);
    centred = Create<TLabel>({10, 70, 40, 12});
    centred->Alignment = taCenter;
    centred->SetCaption(caption);
  }

  // The captions of the forms created while it is set.
  static inline std::string caption;

  TShape* back;
  TLabel* sized;
  TLabel* fixed;
  TLabel* centred;
};

class SizedLabelTest : public FormLayerTest {
 protected:
  // Half the font's height per byte: 5 pixels at 96 DPI with the 10-pixel font, 7.5 at 144 and 10
  // at 192. The widths expected in these tests rest on this value.
  SizedLabelTest() { sim.SetTextAdvance(50); }

  SizedLabelForm* CreateAt(int dpi, const std::string& caption) {
    // Resolution and caption are both read while the form is being made, so they are set before
    // CreateForm.
    sim.SetPrimaryScreen({1920, 1080, 0, 0, dpi});
    SizedLabelForm::caption = caption;
    SizedLabelForm* form = nullptr;
    application.CreateForm(form);
    return form;
  }

  // The boxes that a paint draws the captions in: the sized label's, the fixed one's, the centred
  // one's.
  std::vector<backend::Rect> PaintedTextBoxes() {
    std::vector<backend::Rect> boxes;
    for (const DrawnOp& op : sim.LastWindow().Paint()) {
      // Leaves out the ellipse of the shape behind the labels, so that the boxes line up with the
      // three captions.
      if (op.kind == DrawnOp::Kind::text) {
        boxes.push_back(op.box);
      }
    }
    return boxes;
  }

  void ChangeDpi(int dpi) {
    // The event also carries a window rectangle, here the form's 200 x 100 at the new scale. The
    // form takes the change over when the pump dispatches the event.
    sim.DpiChangeAt(sim.Now(), dpi, {0, 0, ScaleToDpi(200, dpi), ScaleToDpi(100, dpi)});
    application.ProcessMessages();
  }
};

// The sized label grows to the right, the centred one by half the excess on each side with the
// odd pixel on the right; the fixed left-aligned one is clipped; text that fits leaves every box
// as laid out.
TEST_F(SizedLabelTest, SizedAndCentredLabelsAreAsWideAsTheWiderOfTheirScaledBoxAndTheirCaption) {
  struct Case {
    int dpi;
    const char* caption;
    backend::Rect sized, fixed, centred;
  };
  // Nine characters take 45 pixels, 5 more than the box: 2 go to the left and 3 to the right, so
  // the centred label starts at 10 - 2 = 8. At 144 DPI ten take 75 in a box of 60, and the 15 over
  // are split into 7 and 8, so it starts at 15 - 7 = 8.
  const Case cases[] = {
      {96, "12345678", {10, 10, 40, 12}, {10, 40, 40, 12}, {10, 70, 40, 12}},
      {96, "1234567890", {10, 10, 50, 12}, {10, 40, 40, 12}, {5, 70, 50, 12}},
      {96, "123456789", {10, 10, 45, 12}, {10, 40, 40, 12}, {8, 70, 45, 12}},
      {96, "", {10, 10, 40, 12}, {10, 40, 40, 12}, {10, 70, 40, 12}},
      {144, "1234567890", {15, 15, 75, 18}, {15, 60, 60, 18}, {8, 105, 75, 18}},
      {192, "12345678", {20, 20, 80, 24}, {20, 80, 80, 24}, {20, 140, 80, 24}},
      {192, "123", {20, 20, 80, 24}, {20, 80, 80, 24}, {20, 140, 80, 24}},
      {192, "1234567890", {20, 20, 100, 24}, {20, 80, 80, 24}, {10, 140, 100, 24}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dpi) + " DPI, \"" + c.caption + "\"");
    const SizedLabelForm* form = CreateAt(c.dpi, c.caption);
    EXPECT_EQ(form->sized->BoundsRect(), c.sized);
    EXPECT_EQ(form->fixed->BoundsRect(), c.fixed);
    EXPECT_EQ(form->centred->BoundsRect(), c.centred);
    // The captions must be painted in the same boxes that BoundsRect reports, or the mouse and the
    // repaint would work on another area than the one seen.
    EXPECT_THAT(PaintedTextBoxes(), ElementsAre(c.sized, c.fixed, c.centred));
  }
}

// The repainted box spans the old and the new text, which lie on both sides of the box's centre.
TEST_F(SizedLabelTest, CentredLabelRepaintsWhereItsOldAndItsNewCaptionLie) {
  SizedLabelForm* form = CreateAt(96, "1234");
  const SimWindow& window = sim.LastWindow();
  // Twelve characters take 60 pixels, 20 more than the box, so the label grows from 10..49 to
  // 0..59. With five it falls back to its laid-out box, but the repaint still covers 0..59, or the
  // ends of the old text would stay on the screen.
  form->centred->SetCaption("123456789012");
  EXPECT_EQ(form->centred->BoundsRect(), (backend::Rect{0, 70, 60, 12}));
  EXPECT_EQ(window.Invalidations().back(), (backend::Rect{0, 70, 60, 12}));
  form->centred->SetCaption("12345");
  EXPECT_EQ(form->centred->BoundsRect(), (backend::Rect{10, 70, 40, 12}));
  EXPECT_EQ(window.Invalidations().back(), (backend::Rect{0, 70, 60, 12}));
  // Fifty pixels centred on the same box start at 5. The previous caption lay within them, so the
  // repaint needs no more than the new box.
  form->centred->SetCaption("1234567890");
  EXPECT_EQ(window.Invalidations().back(), (backend::Rect{5, 70, 50, 12}));
}

// A wider box is repainted in full; a narrower one where the wider text was.
TEST_F(SizedLabelTest, SizedLabelIsMeasuredAgainWhenItsCaptionFontOrResolutionChanges) {
  SizedLabelForm* form = CreateAt(96, "1234");
  const SimWindow& window = sim.LastWindow();
  EXPECT_EQ(form->sized->BoundsRect(), (backend::Rect{10, 10, 40, 12}));

  form->sized->SetCaption("123456789012");
  EXPECT_EQ(form->sized->BoundsRect(), (backend::Rect{10, 10, 60, 12}));
  EXPECT_EQ(window.Invalidations().back(), (backend::Rect{10, 10, 60, 12}));

  // The caption of twelve characters is measured again with the doubled font: 12 * 10 = 120
  // pixels, more than the scaled box of 80.
  ChangeDpi(192);
  EXPECT_EQ(form->sized->BoundsRect(), (backend::Rect{20, 20, 120, 24}));
  EXPECT_THAT(PaintedTextBoxes(),
              ElementsAre(backend::Rect{20, 20, 120, 24}, backend::Rect{20, 80, 80, 24},
                          backend::Rect{20, 140, 80, 24}));

  // Five characters take 50 pixels at this scale, so the scaled box of 80 is the lower limit that
  // the label returns to. The repaint covers the 120 pixels of the old caption.
  form->sized->SetCaption("12345");
  EXPECT_EQ(form->sized->BoundsRect(), (backend::Rect{20, 20, 80, 24}));
  EXPECT_EQ(window.Invalidations().back(), (backend::Rect{20, 20, 120, 24}));

  // A plain assignment to the font, with no setter that could trigger a measurement, yet the next
  // BoundsRect has to reflect it: 5 * 20 = 100 pixels.
  form->sized->Font.pixelHeight = 20;
  EXPECT_EQ(form->sized->BoundsRect(), (backend::Rect{20, 20, 100, 24})) << "40-pixel font";

  // Back at 96 DPI the font is 20 pixels high, so the five characters take 5 * 10 = 50, still more
  // than the 40 laid out.
  ChangeDpi(96);
  EXPECT_EQ(form->sized->BoundsRect(), (backend::Rect{10, 10, 50, 12}));
}

TEST_F(SizedLabelTest, MouseOverTheGrownPartReachesTheSizedLabel) {
  SizedLabelForm* form = CreateAt(192, "1234567890");
  std::vector<std::string> log;
  const auto logAs = [&log](const std::string& name) {
    return [&log, name](TObject*, TShiftState, int x, int y) {
      log.push_back(name + " " + std::to_string(x) + "," + std::to_string(y));
    };
  };
  form->back->OnMouseMove = logAs("back");
  form->sized->OnMouseMove = logAs("sized");
  form->fixed->OnMouseMove = logAs("fixed");
  form->centred->OnMouseMove = logAs("centred");
  form->sized->OnClick = [&log](TObject*) { log.push_back("click sized"); };
  sim.MouseMoveAt(0, 119, 30, 0);  // the sized box, 100 wide, ends at 119
  sim.MouseMoveAt(0, 120, 30, 0);
  sim.MouseMoveAt(0, 119, 90, 0);  // beside the fixed box, which ends at 99
  sim.MouseMoveAt(0, 10, 150, 0);  // the centred box, grown from 20..99 to 10..109
  sim.MouseMoveAt(0, 9, 150, 0);
  sim.MouseMoveAt(0, 109, 150, 0);
  sim.MouseMoveAt(0, 110, 150, 0);
  // Both points lie to the right of x = 99, where the laid-out box would end, so the click shows
  // that the press and the release are tested against the grown box too.
  sim.MouseDownAt(0, backend::MouseButton::left, 110, 25, backend::leftButton);
  sim.MouseUpAt(0, backend::MouseButton::left, 115, 40, 0);
  application.ProcessMessages();
  EXPECT_THAT(log, ElementsAre("sized 99,10", "back 120,30", "back 119,90", "centred 0,10",
                               "back 9,150", "centred 99,10", "back 110,150", "click sized"));
}

// --- Accessible tree ---

TEST_F(FormLayerTest, AccessibleTreeHoldsTheElementsWithARoleInCreationOrder) {
  application.SetTitle("Probe title");
  ProbeForm* form = CreateProbe();
  backend::WindowEvents& events = sim.LastWindow().Events();
  // A snapshot: changes to the form do not appear in it, which is why the tree is fetched again
  // further down.
  backend::AccessibleTree tree = events.Accessible();
  EXPECT_EQ(tree.name, "Probe title") << "the application's title, not the window text";
  // The shape is missing because it has no role to begin with. The hidden label is listed, marked
  // as hidden, so the numbers of the children do not shift when an element is shown or hidden.
  EXPECT_THAT(AccessibleTexts(tree),
              ElementsAre("staticText 'label'", "progressBar '' value='0 of 100'",
                          "staticText 'after'", "staticText 'hidden' hidden"));
  ASSERT_EQ(tree.children.size(), 4u);
  EXPECT_EQ(tree.children[1].box, (backend::Rect{40, 15, 30, 10}));

  // With a role the shape enters the tree at its place by creation, in front of the others, and
  // moves their numbers up by one.
  form->back->AccessibleRole = backend::AccessibleRole::graphic;
  form->back->AccessibleName = "Back";
  // A given name takes the place of the caption as the accessible name. "after" has none and goes
  // on using its caption, while its new role adds the action and makes it focusable.
  form->label->AccessibleName = "Named";
  form->after->AccessibleRole = backend::AccessibleRole::pushButton;
  tree = events.Accessible();
  EXPECT_THAT(
      AccessibleTexts(tree),
      ElementsAre("graphic 'Back'", "staticText 'Named'", "progressBar '' value='0 of 100'",
                  "pushButton 'after' action='Press' focusable", "staticText 'hidden' hidden"));
}

// A reader of numbers gets the bar's place within its range; only the bar has one.
TEST_F(FormLayerTest, AccessibleRangeIsTheBarsPositionWithinItsMaximum) {
  ProbeForm* form = CreateProbe();
  backend::WindowEvents& events = sim.LastWindow().Events();
  // An uneven maximum and position, so that a range given in percent or with the two swapped would
  // not pass.
  form->bar->SetMax(17);
  form->bar->SetPosition(5);
  const backend::AccessibleTree tree = events.Accessible();
  ASSERT_EQ(tree.children.size(), 4u);
  ASSERT_TRUE(tree.children[1].range.has_value());
  EXPECT_EQ(tree.children[1].range->minimum, 0);
  EXPECT_EQ(tree.children[1].range->maximum, 17);
  EXPECT_EQ(tree.children[1].range->current, 5);
  EXPECT_FALSE(tree.children[0].range.has_value()) << "a label has no range";
}

TEST_F(FormLayerTest, AccessibleChangesNameTheElementThatChangedOnlyWhenItChanged) {
  ProbeForm* form = CreateProbe();
  const SimWindow& window = sim.LastWindow();
  EXPECT_THAT(window.AccessibleChanges(), IsEmpty())
      << "the layout's values come before the window";
  struct Case {
    const char* name;
    std::function<void()> change;
    std::vector<std::string> announced;
  };
  // The cases run on one form and build on each other: the bar is at 5 when "same place" is tried,
  // and at 100 when the maximum drops to 50, which moves it and is therefore announced. A position
  // of 500 is held at 100, so 200 afterwards changes nothing.
  const Case cases[] = {
      {"same caption", [&] { form->label->SetCaption("label"); }, {}},
      {"new caption", [&] { form->label->SetCaption("new"); }, {"name 0"}},
      {"shown", [&] { form->hidden->SetVisible(true); }, {"shown 3"}},
      {"shown again", [&] { form->hidden->SetVisible(true); }, {}},
      {"hidden", [&] { form->after->SetVisible(false); }, {"hidden 2"}},
      {"bar moved", [&] { form->bar->SetPosition(5); }, {"value 1"}},
      {"bar at the same place", [&] { form->bar->SetPosition(5); }, {}},
      {"bar beyond its end", [&] { form->bar->SetPosition(500); }, {"value 1"}},
      {"bar still at its end", [&] { form->bar->SetPosition(200); }, {}},
      {"same maximum", [&] { form->bar->SetMax(100); }, {}},
      {"maximum below the position", [&] { form->bar->SetMax(50); }, {"value 1"}},
      {"element without a role", [&] { form->back->SetVisible(false); }, {}},
      {"caption under a given name",
       [&] {
         // The name has to be set before the caption: from then on the caption no longer shows in
         // the accessible name, so changing it has nothing to announce.
         form->label->AccessibleName = "Named";
         form->label->SetCaption("other");
       },
       {}},
      {"focus", [&] { form->FocusControl(form->after); }, {"focus 2"}},
      {"focus again", [&] { form->FocusControl(form->after); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The window keeps the changes of all cases in one list. The length before the change marks
    // where this case's own entries begin.
    const std::size_t before = window.AccessibleChanges().size();
    c.change();
    const std::vector<AccessibleChangeRecord> changes(
        window.AccessibleChanges().begin() + static_cast<long>(before),
        window.AccessibleChanges().end());
    EXPECT_EQ(AccessibleChangeTexts(changes), c.announced);
  }
  // The state after the whole table. "after" was hidden before it got the focus, so it is reported
  // as both hidden and focused.
  EXPECT_THAT(AccessibleTexts(window.Events().Accessible()),
              ElementsAre("staticText 'Named'", "progressBar '' value='50 of 50'",
                          "staticText 'after' hidden focused", "staticText 'hidden'"));
  EXPECT_EQ(form->FocusedControl(), form->after);
}

TEST_F(FormLayerTest, AccessibleHitIsTheElementThatTheMouseWouldReach) {
  CreateProbe();
  backend::WindowEvents& events = sim.LastWindow().Events();
  struct Case {
    int x, y;
    std::optional<std::size_t> child;
  };
  // The number is the element's place among the accessible children. The shape has no role and so
  // no number, which leaves a point that reaches only the shape without an answer. The hidden
  // label is passed over as it is for the mouse.
  const Case cases[] = {
      {15, 15, 0},             // the label
      {45, 18, 1},             // the bar over the label
      {67, 22, 1},             // the bar over the label created after it
      {80, 25, 2},             // that label beside the bar
      {5, 70, std::nullopt},   // only the shape, which carries no meaning
      {70, 50, std::nullopt},  // the hidden label over the shape
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    EXPECT_EQ(events.AccessibleChildAt(c.x, c.y), c.child);
  }
}

TEST_F(FormLayerTest, AccessibleDefaultActionClicksAShownPushButtonOnly) {
  ProbeForm* form = CreateProbe();
  std::vector<std::string> clicks;
  form->label->AccessibleRole = backend::AccessibleRole::pushButton;
  form->label->OnClick = [&](TObject*) { clicks.push_back("label"); };
  form->after->OnClick = [&](TObject*) { clicks.push_back("after"); };
  backend::WindowEvents& events = sim.LastWindow().Events();
  // Child 0 is the label, which the role above has turned into a button, so this call brings the
  // one click expected.
  events.AccessibleDefaultAction(0);
  events.AccessibleDefaultAction(2);  // static text has no default action
  events.AccessibleDefaultAction(4);  // no such element
  // The label keeps its number while it is hidden, so the next call still addresses it and must do
  // nothing because of its state.
  form->label->SetVisible(false);
  events.AccessibleDefaultAction(0);
  EXPECT_THAT(clicks, ElementsAre("label"));
}

}  // namespace
