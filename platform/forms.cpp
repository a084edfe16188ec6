// The form library: application object, timer, form with its elements, painting order, mouse
// routing and capture, the close sequence and the error box, over any back end.
#include "platform/forms.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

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

bool IsChildWindow(const TControl& element) {
  return dynamic_cast<const TProgressBar*>(&element) != nullptr;
}

// The last character's first byte: a double-byte character is judged by its lead byte, and a
// trail byte can only be told from a lead byte by walking from the start.
unsigned char LastCharacterLeadByte(const std::string& text, SystemServices& system) {
  std::size_t last = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    last = i;
    if (system.IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) {
      ++i;
    }
  }
  return static_cast<unsigned char>(text[last]);
}

// A message that does not already end in a stop mark (or a character sorting before ".") gets a
// full stop.
std::string ErrorBoxText(const std::string& message, SystemServices& system) {
  if (!message.empty() && LastCharacterLeadByte(message, system) > '.') {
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

// The scheme's window text is the one system colour that the program draws with.
TColor ColorToRGB(TColor color) {
  return color == clWindowText ? Application->Backend().WindowTextColour() : color;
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
  canvas.Ellipse(BoundsRect(), BrushColor, PenColor);
}

TLabel::TLabel(TForm& owner, const backend::Rect& bounds)
    : TControl(owner, bounds), Font(owner.Font) {}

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
  backend::Rect box = BoundsRect();
  const int right = std::max(box.left + box.width, previous.left + previous.width);
  box.left = std::min(box.left, previous.left);
  box.width = right - box.left;
  Invalidate(box);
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

bool IsEmpty(const backend::Bitmap24& picture) {
  return picture.width <= 0 || picture.height <= 0;
}

}  // namespace

void TImage::LoadBitmapResource(const std::string& name) {
  Picture = BitmapResource(name);
}

void TImage::LoadBitmapResource2x(const std::string& name) {
  Picture2x = BitmapResource(name);
}

const backend::Bitmap24& TImage::PictureForDpi() const {
  constexpr int kPicture2xAboveDpi = 144;
  return Owner().Dpi() > kPicture2xAboveDpi && !IsEmpty(Picture2x) ? Picture2x : Picture;
}

void TImage::Paint(backend::Canvas& canvas) const {
  const backend::Bitmap24& picture = PictureForDpi();
  const backend::Rect box = BoundsRect();
  if (IsEmpty(picture)) {
    return;
  }
  if (picture.width == box.width && picture.height == box.height) {
    canvas.Picture(box.left, box.top, picture);
  } else {
    canvas.Picture(box.left, box.top, ScaleSmoothly(picture, box.width, box.height));
  }
}

namespace {

std::uint32_t LittleEndian(std::span<const unsigned char> bytes, std::size_t offset,
                           std::size_t size) {
  std::uint32_t value = 0;
  for (std::size_t i = size; i > 0; --i) {
    value = value << 8 | bytes[offset + i - 1];
  }
  return value;
}

}  // namespace

// The info header gives its own size, the width, the height (positive: rows stored bottom-up),
// the bit count and the compression (0: none). Each stored row is padded to 4 bytes.
backend::Bitmap24 DecodeBitmap24(std::span<const unsigned char> dib) {
  constexpr std::size_t kInfoHeaderSize = 40;
  if (dib.size() < kInfoHeaderSize) {
    return {};
  }
  const std::size_t headerSize = LittleEndian(dib, 0, 4);
  const auto width = static_cast<std::int32_t>(LittleEndian(dib, 4, 4));
  const auto height = static_cast<std::int32_t>(LittleEndian(dib, 8, 4));
  const std::uint32_t bitCount = LittleEndian(dib, 14, 2);
  const std::uint32_t compression = LittleEndian(dib, 16, 4);
  if (headerSize < kInfoHeaderSize || width <= 0 || height <= 0 || bitCount != 24 ||
      compression != 0) {
    return {};
  }
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
  const std::size_t storedRowBytes = (rowBytes + 3) / 4 * 4;
  if (dib.size() < headerSize + storedRowBytes * static_cast<std::size_t>(height)) {
    return {};
  }
  backend::Bitmap24 picture{width, height, {}};
  picture.bgr.reserve(rowBytes * static_cast<std::size_t>(height));
  for (std::int32_t row = height - 1; row >= 0; --row) {
    const auto stored =
        dib.subspan(headerSize + storedRowBytes * static_cast<std::size_t>(row), rowBytes);
    picture.bgr.insert(picture.bgr.end(), stored.begin(), stored.end());
  }
  return picture;
}

namespace {

// The source pixels that one pixel of a resampled row or column covers, and by how much. Scaled
// by the new size, source pixel i spans [i * newSize, (i + 1) * newSize) and new pixel j spans
// [j * oldSize, (j + 1) * oldSize): the overlaps are whole numbers and add up to oldSize.
struct Coverage {
  int first = 0;
  std::vector<long long> weights;
};

std::vector<Coverage> CoverageOfAxis(int oldSize, int newSize) {
  std::vector<Coverage> axis(static_cast<std::size_t>(newSize));
  for (int j = 0; j < newSize; ++j) {
    const long long start = static_cast<long long>(j) * oldSize;
    const long long end = start + oldSize;
    Coverage& coverage = axis[static_cast<std::size_t>(j)];
    coverage.first = static_cast<int>(start / newSize);
    for (long long i = coverage.first; i * newSize < end; ++i) {
      coverage.weights.push_back(std::min(end, (i + 1) * newSize) - std::max(start, i * newSize));
    }
  }
  return axis;
}

}  // namespace

backend::Bitmap24 ScaleSmoothly(const backend::Bitmap24& picture, int width, int height) {
  if (IsEmpty(picture) || width <= 0 || height <= 0) {
    return {};
  }
  const std::vector<Coverage> columns = CoverageOfAxis(picture.width, width);
  const std::vector<Coverage> rows = CoverageOfAxis(picture.height, height);
  const long long total = static_cast<long long>(picture.width) * picture.height;
  backend::Bitmap24 scaled{width, height, {}};
  scaled.bgr.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  for (const Coverage& row : rows) {
    for (const Coverage& column : columns) {
      long long sums[3] = {0, 0, 0};
      for (std::size_t dy = 0; dy < row.weights.size(); ++dy) {
        for (std::size_t dx = 0; dx < column.weights.size(); ++dx) {
          const std::size_t at =
              (static_cast<std::size_t>(row.first + static_cast<int>(dy)) * picture.width +
               static_cast<std::size_t>(column.first) + dx) *
              3;
          const long long weight = row.weights[dy] * column.weights[dx];
          for (std::size_t channel = 0; channel < 3; ++channel) {
            sums[channel] += weight * picture.bgr[at + channel];
          }
        }
      }
      for (const long long sum : sums) {
        scaled.bgr.push_back(static_cast<std::uint8_t>((sum + total / 2) / total));
      }
    }
  }
  return scaled;
}

TProgressBar::TProgressBar(TForm& owner, const backend::Rect& bounds) : TControl(owner, bounds) {}

TProgressBar::~TProgressBar() = default;

void TProgressBar::SetMax(int maximum) {
  max_ = maximum;
  if (native_) {
    native_->SetRange(0, max_);
  }
  SetPosition(position_);
}

void TProgressBar::SetPosition(int position) {
  position_ = std::max(0, std::min(position, max_));
  if (native_) {
    native_->SetPosition(position_);
  }
}

void TProgressBar::Attach(std::unique_ptr<backend::NativeProgressBar> native) {
  native_ = std::move(native);
  native_->SetRange(0, max_);
  native_->SetPosition(position_);
  native_->SetVisible(Visible());
}

void TProgressBar::FollowScale() {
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
    throw std::runtime_error("Not enough timers available");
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
  params.background = Color;
  params.text = Caption;
  window_ = backend.CreateWindow(params, *this);
  for (const auto& element : elements_) {
    if (auto* bar = dynamic_cast<TProgressBar*>(element.get())) {
      bar->Attach(window_->CreateProgressBar(bar->BoundsRect()));
    }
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
    if (auto* bar = dynamic_cast<TProgressBar*>(element.get())) {
      bar->FollowScale();
    }
  }
  window_->Invalidate({0, 0, Scaled(ClientWidth), Scaled(ClientHeight)});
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
    if (topmost == nullptr || IsChildWindow(*element) || !IsChildWindow(*topmost)) {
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

void TForm::Paint(backend::Canvas& canvas) {
  Application->Guarded([&] {
    for (const auto& element : elements_) {
      if (element->Visible()) {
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

void TForm::CloseRequested() {
  Application->Guarded([this] { Close(); });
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
  backend_.ShowErrorBox(title_, ErrorBoxText(failure.what(), system_),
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
