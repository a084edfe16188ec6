// TForm1: the round installer window. Its layout, the one-shot run trigger, dragging, the close
// glyph, the window outline, and the view that the extraction run drives.
#include "app/foMain.h"

#include "extract/folders.h"

TForm1* Form1 = nullptr;

namespace {

constexpr TColor kRingColour = backend::Rgb(105, 106, 103);
constexpr TColor kDiscColour = backend::Rgb(233, 211, 23);
constexpr TColor kOutlineColour = backend::Rgb(0, 0, 0);
constexpr int kWindowSize = 360;
// The least contrast of normal text against what it stands on that WCAG 2 accepts.
constexpr double kLeastTextContrast = 4.5;

const backend::Font kTitleFont{"Tahoma", 19, clWindowText};

// Marks the run as in progress for as long as it lasts, also when a failure leaves it.
class RunInProgress {
 public:
  explicit RunInProgress(bool& flag) : flag_(flag) { flag_ = true; }
  ~RunInProgress() { flag_ = false; }
  RunInProgress(const RunInProgress&) = delete;
  RunInProgress& operator=(const RunInProgress&) = delete;

 private:
  bool& flag_;
};

}  // namespace

// The stored layout: the window, then the elements in creation order, each later one above the
// earlier ones. Attaching Timer1's handler arms it.
TForm1::TForm1() {
  ClientWidth = kWindowSize;
  ClientHeight = kWindowSize;
  Color = kRingColour;
  Caption = "Form1";
  Font = {"Tahoma", 11, clWindowText};
  OnCreate = [this](TObject* Sender) { FormCreate(Sender); };
  OnActivate = [this](TObject* Sender) { FormActivate(Sender); };
  OnKeyDown = [this](TObject* Sender, backend::Key Key) { FormKeyDown(Sender, Key); };
  const TMouseMoveEvent dragHandler = [this](TObject* Sender, TShiftState Shift, int X, int Y) {
    Shape1MouseMove(Sender, Shift, X, Y);
  };

  Shape1 = Create<TShape>({20, 20, 320, 320});
  Shape1->BrushColor = kDiscColour;
  Shape1->PenColor = kOutlineColour;
  Shape1->OnMouseMove = dragHandler;

  Label1 = Create<TLabel>({173, 39, 16, 16});
  Label1->Font = {"Marlett", 16, clWindowText};
  Label1->AutoSize = true;
  Label1->SetCaption("r");
  Label1->OnClick = [this](TObject* Sender) { Label1Click(Sender); };
  // The glyph is Marlett's cross, a letter in that font: a reader says what it does instead.
  Label1->AccessibleRole = backend::AccessibleRole::pushButton;
  Label1->AccessibleName = "Close";

  lblINfo = Create<TLabel>({101, 136, 153, 13});
  lblINfo->Alignment = taCenter;
  lblINfo->SetCaption("Extracting sounds and skins");

  lblFinished = Create<TLabel>({65, 155, 229, 13});
  lblFinished->AutoSize = true;
  lblFinished->SetCaption("Skins and Sound Effects are now ready for use!");
  lblFinished->SetVisible(false);

  Image1 = Create<TImage>({115, 204, 142, 111});
  Image1->LoadBitmapResource("LOGO");
  Image1->LoadBitmapResource2x("LOGO2X");
  Image1->AccessibleName = "Quorvel logo";

  lblQor = Create<TLabel>({0, 70, 360, 23});
  lblQor->Font = kTitleFont;
  lblQor->Alignment = taCenter;
  lblQor->SetCaption("Quorvel");
  lblQor->OnMouseMove = dragHandler;

  Label2 = Create<TLabel>({0, 99, 360, 23});
  Label2->Font = kTitleFont;
  Label2->Alignment = taCenter;
  Label2->SetCaption("Orvantide");
  Label2->OnMouseMove = dragHandler;

  lblCount = Create<TLabel>({300, 174, 21, 13});
  lblCount->SetCaption("0");

  lblEveryUser = Create<TLabel>({84, 174, 173, 13});
  lblEveryUser->Alignment = taCenter;
  lblEveryUser->SetCaption("(This file must be run once per user)");
  lblEveryUser->SetVisible(false);

  ProgressBar1 = Create<TProgressBar>({65, 174, 229, 17});

  Timer1 = CreateTimer();
  Timer1->SetOnTimer([this](TObject* Sender) { Timer1Timer(Sender); });

  // After the trigger is armed: asking for the colour scheme is the program's first call to the
  // window system, which loads it.
  TakeSchemeColoursWhereGoldFails();
}

// Defined here, out of line: inline, the destructor and its thunks in main.cpp and here are one
// function that GCC 12's link-time optimisation on Windows defines twice.
TForm1::~TForm1() = default;

void TForm1::FormCreate(TObject*) {
  PrepareFolders();
}

// The gate: only while the run has counted nothing may an activation arm the trigger again.
void TForm1::FormActivate(TObject*) {
  if (ProgressBar1->Position() == 0) {
    Timer1->SetEnabled(true);
  }
}

// Escape closes the window as Alt+F4 does, so a run in progress still finishes first. Enter and
// Space close it as the glyph does, but only once there is nothing left to wait for.
void TForm1::FormKeyDown(TObject*, backend::Key Key) {
  if (Key == backend::Key::escape) {
    Close();
  } else if (RunHasReturned()) {
    Label1Click(Label1);
  }
}

// Only Timer1Timer disables Timer1, and only the gate enables it again: disabled and out of the
// run, the run has been and has returned, finished or stopped by a failure.
bool TForm1::RunHasReturned() const {
  return !Timer1->Enabled() && !runInProgress_;
}

// A run pumps messages, so a tick can reach this inside a run (when the first activation came
// while the run wrote its first entry). A second run inside the first would interleave with it,
// so such a tick is dropped and leaves Timer1 disabled.
void TForm1::Timer1Timer(TObject*) {
  Timer1->SetEnabled(false);
  if (runInProgress_) {
    return;
  }
  const RunInProgress run(runInProgress_);
  ExtractAll();
}

void TForm1::Label1Click(TObject*) {
  Application->Terminate();
}

// Dragging with the left button moves the window as its title bar would, until the release.
void TForm1::Shape1MouseMove(TObject*, TShiftState Shift, int, int) {
  if (Shift.Contains(ssLeft)) {
    ReleaseCapture();
    BeginWindowMove();
  }
}

void TForm1::PrepareFolders() {
  const DestinationFolders folders = ::PrepareFolders(Application->System());
  SkinsDir = folders.SkinsDir;
  SoundsDir = folders.SoundsDir;
}

// Once the finished display shows, the focus goes to the glyph, so that a reader says where the
// window closes.
void TForm1::ExtractAll() {
  ::ExtractAll(*this, Application->System(), SkinsDir, SoundsDir);
  FocusControl(Label1);
}

void TForm1::ExtractResource(const std::string& ResourceName, const std::string& ResourceType,
                             const std::string& Destination) {
  ::ExtractResource(*this, Application->System(), ResourceName, ResourceType, Destination);
}

void TForm1::CreateWnd() {
  TForm::CreateWnd();
  ApplyOutline();
}

// The window takes the new size first, then the outline that fills it.
void TForm1::DpiChanged(int dpi, const backend::Rect& suggested) {
  TForm::DpiChanged(dpi, suggested);
  ApplyOutline();
}

// The circle that fills the window at its current scale. Once SetWindowRgn has taken the region,
// the window system owns it and deletes it with the window (or when a new region replaces it).
// Should it refuse the region, the region is left alone as well: the program deletes no region at
// any point.
void TForm1::ApplyOutline() {
  RegionHandle = CreateEllipticRgn(0, 0, Scaled(kWindowSize), Scaled(kWindowSize));
  if (RegionHandle != 0) {
    SetWindowRgn(RegionHandle, true);
  }
}

// The texts are drawn in the scheme's window-text colour. Where the user asked for high contrast,
// or where that colour would not stand out on gold, the disc, the ring and the outline take the
// scheme's own colours, which the scheme makes to go with its text; the logo stays as it is.
void TForm1::TakeSchemeColoursWhereGoldFails() {
  if (Application->Backend().HighContrast() ||
      ContrastRatio(ColorToRGB(clWindowText), kDiscColour) < kLeastTextContrast) {
    Color = clBtnFace;
    Shape1->BrushColor = clWindow;
    Shape1->PenColor = clWindowText;
  }
}

void TForm1::DoClose(TCloseAction& Action) {
  Action = caFree;
}

void TForm1::SetBarMaximum(int maximum) {
  ProgressBar1->SetMax(maximum);
}

void TForm1::SetBarPosition(int position) {
  ProgressBar1->SetPosition(position);
}

int TForm1::BarPosition() const {
  return ProgressBar1->Position();
}

void TForm1::SetCaption(RunElement label, const std::string& caption) {
  if (TLabel* target = LabelOf(label)) {
    target->SetCaption(caption);
  }
}

void TForm1::SetVisible(RunElement element, bool visible) {
  ElementOf(element)->SetVisible(visible);
}

void TForm1::ProcessMessages() {
  Application->ProcessMessages();
}

TControl* TForm1::ElementOf(RunElement element) const {
  if (element == RunElement::ProgressBar1) {
    return ProgressBar1;
  }
  return LabelOf(element);
}

// The progress bar has no caption.
TLabel* TForm1::LabelOf(RunElement label) const {
  switch (label) {
    case RunElement::lblCount:
      return lblCount;
    case RunElement::lblINfo:
      return lblINfo;
    case RunElement::lblEveryUser:
      return lblEveryUser;
    case RunElement::lblFinished:
      return lblFinished;
    case RunElement::ProgressBar1:
      break;
  }
  return nullptr;
}
