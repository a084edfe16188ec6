// The form library: application object, timer, form with its elements, painting order, mouse
// routing and capture, the close sequence and the error box, over any back end.
#include "platform/forms.h"

#include <algorithm>

#include "platform/bitmaps.h"
#include "platform/failure.h"

TApplication* Application = nullptr;

namespace {

// Rounds towards minus infinity, so that a window larger than the screen is placed as the
// formula says rather than one pixel off.
int HalfRoundedDown(int value) {
  return value >= 0 ? value / 2 : (value - 1) / 2;
}

int CentredClamped(int screenStart, int screenSize, int windowSize, int desktopEdge) {
  return std::max(screenStart + HalfRoundedDown(screenSize - windowSize), desktopEdge);
}

// A message that does not already end in a stop mark (or a character sorting before ".") gets a
// full stop. Messages are UTF-8 (on Linux a path's own bytes may stand in them), where every byte
// of a character beyond ASCII sorts after ".", as its first byte does: the last byte decides.
std::string ErrorBoxText(const std::string& message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') {
    return message + ".";
  }
  return message;
}

}  // namespace

int ScaleToDpi(int value, int dpi) {
  constexpr long long kDesignedDpi = 96;
  const long long product = static_cast<long long>(value) * dpi;
  const long long half = product >= 0 ? kDesignedDpi / 2 : -kDesignedDpi / 2;
  return static_cast<int>((product + half) / kDesignedDpi);
}

backend::Rect ScaleToDpi(const backend::Rect& box, int dpi) {
  return {ScaleToDpi(box.left, dpi), ScaleToDpi(box.top, dpi), ScaleToDpi(box.width, dpi),
          ScaleToDpi(box.height, dpi)};
}

TColor ColorToRGB(TColor color) {
  backend::Backend& system = Application->Backend();
  switch (color) {
    case clWindow:
      return system.WindowColour();
    case clWindowText:
      return system.WindowTextColour();
    case clBtnFace:
      return system.ButtonFaceColour();
  }
  return color;
}

namespace {

// x to the power 2.4 for x in (0, 1]: x squared times the fifth root of x squared. The root is
// found by Newton's method from 1, whose steps fall towards it from above until rounding stops
// them, to the last bit or so of a double; a general power function costs the Windows program
// 3 KB for this one use.
double PowerTwoPointFour(double x) {
  const double square = x * x;
  double root = 1.0;
  for (;;) {
    const double fourth = root * root * root * root;
    const double next = root - (fourth * root - square) / (5.0 * fourth);
    if (next >= root) {
      return square * root;
    }
    root = next;
  }
}

// An sRGB channel's value in linear light, from 0 to 1.
double LinearChannel(unsigned value) {
  const double share = value / 255.0;
  return share <= 0.04045 ? share / 12.92 : PowerTwoPointFour((share + 0.055) / 1.055);
}

double RelativeLuminance(TColor color) {
  return 0.2126 * LinearChannel(backend::RedOf(color)) +
         0.7152 * LinearChannel(backend::GreenOf(color)) +
         0.0722 * LinearChannel(backend::BlueOf(color));
}

}  // namespace

double ContrastRatio(TColor first, TColor second) {
  const double a = RelativeLuminance(first), b = RelativeLuminance(second);
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

bool TShiftState::Contains(TShiftStateFlag flag) const {
  static constexpr unsigned kBackendFlag[] = {backend::shiftKey,    backend::altKey,
                                              backend::ctrlKey,     backend::leftButton,
                                              backend::rightButton, backend::middleButton};
  return (flags_ & kBackendFlag[flag]) != 0;
}

// --- Elements ---

TControl::TControl(TForm& owner, const backend::Rect& bounds)
    : owner_(owner), designedBounds_(bounds) {}

// Scaled from the designed box every time, so that changes of resolution never add up rounding.
backend::Rect TControl::BoundsRect() const {
  return ScaleToDpi(designedBounds_, owner_.Dpi());
}

void TControl::SetVisible(bool visible) {
  if (visible == visible_) {
    return;
  }
  visible_ = visible;
  Invalidate();
  VisibilityChanged();
  AccessibleChanged(visible ? backend::AccessibleChange::shown : backend::AccessibleChange::hidden);
}

// A push button is pressed as its default action, which does what a click does.
backend::AccessibleElement TControl::Accessible() const {
  backend::AccessibleElement element;
  element.role = AccessibleRole.value_or(backend::AccessibleRole::staticText);
  element.name = AccessibleName.empty() ? AccessibleText() : AccessibleName;
  element.value = AccessibleValue();
  element.range = AccessibleRange();
  element.visible = visible_;
  element.focusable = element.role == backend::AccessibleRole::pushButton;
  element.focused = owner_.focused_ == this;
  if (element.role == backend::AccessibleRole::pushButton) {
    element.defaultAction = "Press";
  }
  element.box = BoundsRect();
  return element;
}

void TControl::AccessibleChanged(backend::AccessibleChange change) const {
  owner_.AccessibleChanged(*this, change);
}

void TControl::Invalidate() {
  Invalidate(BoundsRect());
}

void TControl::Invalidate(const backend::Rect& box) {
  if (owner_.window_) {
    owner_.window_->Invalidate(box);
  }
}

std::optional<int> TControl::TextWidth(const std::string& text, const backend::Font& font) const {
  if (!owner_.window_) {
    return std::nullopt;
  }
  return owner_.window_->TextWidth(text, font);
}

void TShape::Paint(backend::Canvas& canvas) const {
  canvas.Ellipse(BoundsRect(), ColorToRGB(BrushColor), ColorToRGB(PenColor));
}

TLabel::TLabel(TForm& owner, const backend::Rect& bounds)
    : TControl(owner, bounds), Font(owner.Font) {
  AccessibleRole = backend::AccessibleRole::staticText;
}

// A centred caption wider than its box widens the box by the same amount on both sides (the odd
// pixel on the right, as the canvas centres), so that no end of it is clipped; one that fits
// leaves the box as laid out.
backend::Rect TLabel::BoundsRect() const {
  backend::Rect box = TControl::BoundsRect();
  if (AutoSize || Alignment == taCenter) {
    const int width = std::max(box.width, CaptionWidth());
    if (Alignment == taCenter) {
      box.left -= (width - box.width) / 2;
    }
    box.width = width;
  }
  return box;
}

// The old and the new box share their top and height, so the span of both holds the text that
// was drawn and the text to draw.
void TLabel::SetCaption(const std::string& caption) {
  if (caption == caption_) {
    return;
  }
  const backend::Rect previous = BoundsRect();
  caption_ = caption;
  Invalidate(backend::Span(previous, BoundsRect()));
  if (AccessibleName.empty()) {
    AccessibleChanged(backend::AccessibleChange::name);
  }
}

void TLabel::Paint(backend::Canvas& canvas) const {
  backend::Font font = ScaledFont();
  font.colour = ColorToRGB(font.colour);
  canvas.Text(BoundsRect(), caption_, font,
              Alignment == taCenter ? backend::TextAlign::centre : backend::TextAlign::left);
}

backend::Font TLabel::ScaledFont() const {
  backend::Font scaled = Font;
  scaled.pixelHeight = Owner().Scaled(Font.pixelHeight);
  return scaled;
}

// Without a window there is nothing to measure with, and the box keeps its scaled width.
int TLabel::CaptionWidth() const {
  const backend::Font font = ScaledFont();
  if (!measured_ || measured_->caption != caption_ || measured_->font != font) {
    const std::optional<int> width = TextWidth(caption_, font);
    if (!width) {
      return 0;
    }
    measured_ = Measurement{caption_, font, *width};
  }
  return measured_->width;
}

namespace {

backend::Bitmap24 BitmapResource(const std::string& name) {
  const std::unique_ptr<PayloadResource> resource = Application->System().FindBitmapResource(name);
  return resource ? DecodeBitmap24(resource->Bytes()) : backend::Bitmap24{};
}

}  // namespace

TImage::TImage(TForm& owner, const backend::Rect& bounds) : TControl(owner, bounds) {
  AccessibleRole = backend::AccessibleRole::graphic;
}

void TImage::LoadBitmapResource(const std::string& name) {
  Picture = BitmapResource(name);
}

void TImage::LoadBitmapResource2x(const std::string& name) {
  Picture2x = BitmapResource(name);
}

const backend::Bitmap24& TImage::PictureForDpi() const {
  constexpr int kPicture2xAboveDpi = 144;
  return Owner().Dpi() > kPicture2xAboveDpi && !HasNoPixels(Picture2x) ? Picture2x : Picture;
}

void TImage::Paint(backend::Canvas& canvas) const {
  const backend::Bitmap24& picture = PictureForDpi();
  const backend::Rect box = BoundsRect();
  if (HasNoPixels(picture)) {
    return;
  }
  if (picture.width == box.width && picture.height == box.height) {
    canvas.Picture(box.left, box.top, picture);
  } else {
    canvas.Picture(box.left, box.top, ScaledTo(picture, box));
  }
}

// Scaled once for a resolution, not at every paint that reaches the image; a new picture or a
// new resolution scales it again.
const backend::Bitmap24& TImage::ScaledTo(const backend::Bitmap24& picture,
                                          const backend::Rect& box) const {
  const backend::Bitmap24& cached = scaled_.picture;
  if (cached.width != box.width || cached.height != box.height ||
      scaled_.source.width != picture.width || scaled_.source.height != picture.height ||
      scaled_.source.bgr != picture.bgr) {
    scaled_ = {picture, ScaleSmoothly(picture, box.width, box.height)};
  }
  return scaled_.picture;
}

TProgressBar::TProgressBar(TForm& owner, const backend::Rect& bounds) : TControl(owner, bounds) {
  AccessibleRole = backend::AccessibleRole::progressBar;
}

TProgressBar::~TProgressBar() = default;

// A new maximum changes what the bar stands at out of it, even where the position stays.
void TProgressBar::SetMax(int maximum) {
  const std::string before = AccessibleValue();
  max_ = maximum;
  if (native_) {
    native_->SetRange(0, max_);
  }
  MoveTo(position_);
  if (AccessibleValue() != before) {
    AccessibleChanged(backend::AccessibleChange::value);
  }
}

void TProgressBar::SetPosition(int position) {
  const int before = position_;
  MoveTo(position);
  if (position_ != before) {
    AccessibleChanged(backend::AccessibleChange::value);
  }
}

void TProgressBar::MoveTo(int position) {
  position_ = std::max(0, std::min(position, max_));
  if (native_) {
    native_->SetPosition(position_);
  }
}

std::string TProgressBar::AccessibleValue() const {
  return std::to_string(position_) + " of " + std::to_string(max_);
}

std::optional<backend::AccessibleRange> TProgressBar::AccessibleRange() const {
  return backend::AccessibleRange{0, max_, position_};
}

void TProgressBar::WindowCreated(backend::NativeWindow& window) {
  native_ = window.CreateProgressBar(BoundsRect());
  native_->SetRange(0, max_);
  native_->SetPosition(position_);
  native_->SetVisible(Visible());
}

void TProgressBar::ScaleChanged() {
  if (native_) {
    native_->SetBounds(BoundsRect());
  }
}

void TProgressBar::VisibilityChanged() {
  if (native_) {
    native_->SetVisible(Visible());
  }
}

// --- Timer ---

TTimer::TTimer() = default;

TTimer::~TTimer() {
  if (timerId_ != 0) {
    Application->Backend().StopTimer(timerId_);
  }
}

void TTimer::SetInterval(unsigned interval) {
  if (interval == interval_) {
    return;
  }
  interval_ = interval;
  Rearm();
}

void TTimer::SetEnabled(bool enabled) {
  if (enabled == enabled_) {
    return;
  }
  enabled_ = enabled;
  Rearm();
}

void TTimer::SetOnTimer(TNotifyEvent handler) {
  onTimer_ = std::move(handler);
  Rearm();
}

// Stopping and starting again gives the full interval from now.
void TTimer::Rearm() {
  backend::Backend& backend = Application->Backend();
  if (timerId_ != 0) {
    backend.StopTimer(timerId_);
    timerId_ = 0;
  }
  if (interval_ == 0 || !enabled_ || !onTimer_) {
    return;
  }
  timerId_ = backend.StartTimer(interval_, *this);
  if (timerId_ == 0) {
    throw Failure("Not enough timers available");
  }
}

void TTimer::Tick() {
  Application->Guarded([this] { onTimer_(this); });
}

// --- Form ---

TForm::TForm() = default;

// The elements' native controls go before the window that holds them.
TForm::~TForm() {
  timers_.clear();
  elements_.clear();
  window_.reset();
}

TTimer* TForm::CreateTimer() {
  timers_.push_back(std::make_unique<TTimer>());
  return timers_.back().get();
}

// The window is made hidden, already at its first place: centred on the primary screen, but
// never left of or above the desktop.
void TForm::CreateWnd() {
  backend::Backend& backend = Application->Backend();
  const backend::ScreenArea screen = backend.PrimaryScreen();
  dpi_ = screen.dpi;
  backend::WindowParams params;
  params.clientWidth = Scaled(ClientWidth);
  params.clientHeight = Scaled(ClientHeight);
  params.left = CentredClamped(screen.left, screen.width, params.clientWidth, screen.desktopLeft);
  params.top = CentredClamped(screen.top, screen.height, params.clientHeight, screen.desktopTop);
  params.background = ColorToRGB(Color);
  params.text = Caption;
  window_ = backend.CreateWindow(params, *this);
  for (const auto& element : elements_) {
    element->WindowCreated(*window_);
  }
}

void TForm::DoClose(TCloseAction&) {}

backend::RegionHandle TForm::CreateEllipticRgn(int left, int top, int right, int bottom) {
  return Application->Backend().CreateEllipticRegion(left, top, right, bottom);
}

bool TForm::SetWindowRgn(backend::RegionHandle region, bool redraw) {
  return window_->SetRegion(region, redraw);
}

void TForm::ReleaseCapture() {
  ForgetPress();
  window_->ReleaseCapture();
}

// The system's move swallows the button's release, so the press ends here and no click follows.
void TForm::BeginWindowMove() {
  window_->MoveWithPointer();
  ForgetPress();
}

void TForm::DpiChanged(int dpi, const backend::Rect& suggested) {
  dpi_ = dpi;
  window_->SetBounds(suggested);
  for (const auto& element : elements_) {
    element->ScaleChanged();
  }
  window_->Invalidate({0, 0, Scaled(ClientWidth), Scaled(ClientHeight)});
}

void TForm::FocusControl(TControl* control) {
  if (control == focused_) {
    return;
  }
  focused_ = control;
  if (control != nullptr) {
    AccessibleChanged(*control, backend::AccessibleChange::focus);
  }
}

void TForm::HandleNeeded() {
  if (!window_) {
    CreateWnd();
  }
}

void TForm::ShowAsStarted() {
  window_->ShowAsStarted();
}

// Later elements lie above earlier ones, and the child windows (progress bars) above them all.
TControl* TForm::TopmostAt(int x, int y) const {
  TControl* topmost = nullptr;
  for (const auto& element : elements_) {
    if (!element->Visible() || !element->BoundsRect().Contains(x, y)) {
      continue;
    }
    if (topmost == nullptr || element->IsChildWindow() || !topmost->IsChildWindow()) {
      topmost = element.get();
    }
  }
  return topmost;
}

// Nothing asks whether the form may close, so it may.
void TForm::Close() {
  TCloseAction action = caHide;
  DoClose(action);
  if (action != caNone && Application->MainForm() == this) {
    Application->Terminate();
  }
}

void TForm::ForgetPress() {
  heldButton_.reset();
  captured_ = nullptr;
}

// Each element draws within its box, so one whose box lies outside the dirty box has nothing to
// draw there: the logo, the disc's other texts and the titles stay out of a counter's step.
void TForm::Paint(backend::Canvas& canvas, const backend::Rect& dirty) {
  Application->Guarded([&] {
    for (const auto& element : elements_) {
      if (element->Visible() && !backend::Overlap(element->BoundsRect(), dirty).Empty()) {
        element->Paint(canvas);
      }
    }
  });
}

// The first button pressed takes the mouse for the element under the pointer until it is
// released; a second button meanwhile changes nothing.
void TForm::MouseDown(backend::MouseButton button, int x, int y, unsigned) {
  if (heldButton_) {
    return;
  }
  heldButton_ = button;
  captured_ = TopmostAt(x, y);
  window_->CaptureMouse();
}

// A click is a left press and its release inside the box of the element that got the press.
void TForm::MouseUp(backend::MouseButton button, int x, int y, unsigned) {
  if (heldButton_ != button) {
    return;
  }
  TControl* pressed = captured_;
  ForgetPress();
  window_->ReleaseCapture();
  if (button == backend::MouseButton::left && pressed != nullptr &&
      pressed->BoundsRect().Contains(x, y) && pressed->OnClick) {
    Application->Guarded([&] { pressed->OnClick(pressed); });
  }
}

void TForm::MouseMove(int x, int y, unsigned shift) {
  TControl* target = heldButton_ ? captured_ : TopmostAt(x, y);
  if (target == nullptr || !target->OnMouseMove) {
    return;
  }
  const backend::Rect& box = target->BoundsRect();
  Application->Guarded(
      [&] { target->OnMouseMove(target, TShiftState(shift), x - box.left, y - box.top); });
}

// The program has one window, so only the first focus is an activation of the program.
void TForm::FocusEntered() {
  if (activated_) {
    return;
  }
  activated_ = true;
  if (OnActivate) {
    Application->Guarded([this] { OnActivate(this); });
  }
}

void TForm::KeyDown(backend::Key key) {
  if (OnKeyDown) {
    Application->Guarded([&] { OnKeyDown(this, key); });
  }
}

void TForm::CloseRequested() {
  Application->Guarded([this] { Close(); });
}

// The window is named by the application's title, which says what it is; its window text is
// shown nowhere.
backend::AccessibleTree TForm::Accessible() {
  backend::AccessibleTree tree{Application->Title(), {}};
  for (const TControl* element : AccessibleElements()) {
    tree.children.push_back(element->Accessible());
  }
  return tree;
}

// The element that would get the mouse there; one without meaning (the disc) leaves the window
// itself hit.
std::optional<std::size_t> TForm::AccessibleChildAt(int x, int y) {
  const std::vector<TControl*> elements = AccessibleElements();
  const auto hit = std::find(elements.begin(), elements.end(), TopmostAt(x, y));
  if (hit == elements.end()) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(hit - elements.begin());
}

// Only a shown push button is pressed, as only a shown element takes a click.
void TForm::AccessibleDefaultAction(std::size_t child) {
  const std::vector<TControl*> elements = AccessibleElements();
  if (child >= elements.size()) {
    return;
  }
  TControl* element = elements[child];
  if (element->Accessible().role == backend::AccessibleRole::pushButton && element->Visible() &&
      element->OnClick) {
    Application->Guarded([&] { element->OnClick(element); });
  }
}

std::vector<TControl*> TForm::AccessibleElements() const {
  std::vector<TControl*> meaningful;
  for (const auto& element : elements_) {
    if (element->AccessibleRole) {
      meaningful.push_back(element.get());
    }
  }
  return meaningful;
}

// Nobody can read the tree before the window exists, so nobody is told of changes before then.
void TForm::AccessibleChanged(const TControl& element, backend::AccessibleChange change) {
  if (!window_) {
    return;
  }
  const std::vector<TControl*> elements = AccessibleElements();
  const auto changed = std::find(elements.begin(), elements.end(), &element);
  if (changed != elements.end()) {
    window_->AccessibleChanged(static_cast<std::size_t>(changed - elements.begin()), change);
  }
}

// --- Application ---

TApplication::TApplication(backend::Backend& backend, SystemServices& system)
    : backend_(backend), system_(system) {
  Application = this;
}

// The forms, and with them their timers, go while the application that they use still exists.
TApplication::~TApplication() {
  mainForm_ = nullptr;
  forms_.clear();
  Application = nullptr;
}

// No start-up hook is registered in this library.
void TApplication::Initialize() {}

void TApplication::SetTitle(const std::string& title) {
  title_ = title;
  backend_.SetApplicationTitle(title);
}

void TApplication::SetIcon(const std::string& resourceName) {
  backend_.SetApplicationIcon(resourceName);
}

// The system window is made here, not in the form's constructor, because CreateWnd is virtual.
void TApplication::AdoptForm(std::unique_ptr<TForm> form) {
  TForm& created = *form;
  forms_.push_back(std::move(form));
  if (created.OnCreate) {
    Guarded([&] { created.OnCreate(&created); });
  }
  created.HandleNeeded();
  if (mainForm_ == nullptr) {
    mainForm_ = &created;
  }
}

void TApplication::Run() {
  if (mainForm_ != nullptr) {
    mainForm_->ShowAsStarted();
  }
  do {
    backend_.WaitAndDispatch(*this);
  } while (!terminated_);
}

void TApplication::ProcessMessages() {
  backend_.DispatchPending(*this);
}

void TApplication::Terminate() {
  backend_.PostQuit();
}

void TApplication::QuitReceived() {
  terminated_ = true;
}

void TApplication::ShowException(const std::exception& failure) {
  backend_.ShowErrorBox(title_, ErrorBoxText(failure.what()),
                        mainForm_ != nullptr ? mainForm_->Handle() : nullptr);
}

void TApplication::Guarded(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& failure) {
    ShowException(failure);
  }
}

int ShowFatalError(backend::Backend& backend, const std::exception& failure) {
  backend.ShowErrorBox("Application Error", failure.what(), nullptr);
  return 1;
}
