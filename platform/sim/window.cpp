// SimWindow: records of the window's requests, its progress controls and the drawn-ops canvas.
#include "platform/sim/window.h"

#include <utility>

#include "platform/sim/backend.h"

namespace {

class SimCanvas final : public backend::Canvas {
 public:
  void Ellipse(const backend::Rect& box, backend::Colour fill, backend::Colour outline) override {
    DrawnOp op;
    op.kind = DrawnOp::Kind::ellipse;
    op.box = box;
    op.fill = fill;
    op.outline = outline;
    ops.push_back(op);
  }

  void Text(const backend::Rect& box, const std::string& text, const backend::Font& font,
            backend::TextAlign align) override {
    DrawnOp op;
    op.kind = DrawnOp::Kind::text;
    op.box = box;
    op.text = text;
    op.font = font;
    op.align = align;
    ops.push_back(op);
  }

  void Picture(int left, int top, const backend::Bitmap24& picture) override {
    DrawnOp op;
    op.kind = DrawnOp::Kind::picture;
    op.box = {left, top, picture.width, picture.height};
    op.picture = picture;
    ops.push_back(op);
  }

  std::vector<DrawnOp> ops;
};

// Keeps what it was told in a state that the window keeps too.
class SimProgressBar final : public backend::NativeProgressBar {
 public:
  explicit SimProgressBar(std::shared_ptr<SimProgressState> state) : state_(std::move(state)) {}
  void SetRange(int minimum, int maximum) override {
    state_->minimum = minimum;
    state_->maximum = maximum;
  }
  void SetPosition(int position) override { state_->position = position; }
  void SetVisible(bool visible) override { state_->visible = visible; }
  void SetBounds(const backend::Rect& box) override { state_->box = box; }

 private:
  std::shared_ptr<SimProgressState> state_;
};

}  // namespace

SimWindow::SimWindow(SimBackend& owner, const backend::WindowParams& params,
                     backend::WindowEvents& events)
    : owner_(owner),
      events_(events),
      created_(params),
      bounds_{params.left, params.top, params.clientWidth, params.clientHeight} {}

SimWindow::~SimWindow() {
  owner_.WindowGone(*this);
}

bool SimWindow::SetRegion(backend::RegionHandle region, bool redraw) {
  regions_.push_back({region, redraw});
  return true;
}

void SimWindow::SetBounds(const backend::Rect& screenRect) {
  bounds_ = screenRect;
}

void SimWindow::ShowAsStarted() {
  shown_ = true;
  owner_.WindowShown();
}

void SimWindow::Invalidate(const backend::Rect& box) {
  invalidations_.push_back(box);
  dirty_ = backend::Span(dirty_, box);
}

int SimWindow::TextWidth(const std::string& text, const backend::Font& font) {
  return static_cast<int>(text.size()) * font.pixelHeight * owner_.textAdvancePercent_ / 100;
}

void SimWindow::CaptureMouse() {
  mouseCaptured_ = true;
}

void SimWindow::ReleaseCapture() {
  mouseCaptured_ = false;
}

// The window follows the pointer's scripted travel; the button is up when this returns.
void SimWindow::MoveWithPointer() {
  ++windowMoves_;
  owner_.TakePointerInputOfWindowMove();
  bounds_.left += owner_.pointerTravel_.first;
  bounds_.top += owner_.pointerTravel_.second;
}

std::unique_ptr<backend::NativeProgressBar> SimWindow::CreateProgressBar(const backend::Rect& box) {
  auto state = std::make_shared<SimProgressState>();
  state->box = box;
  progressBars_.push_back(state);
  return std::make_unique<SimProgressBar>(state);
}

void SimWindow::AccessibleChanged(std::size_t child, backend::AccessibleChange change) {
  accessibleChanges_.push_back({child, change});
}

std::vector<DrawnOp> SimWindow::Paint() {
  dirty_ = {0, 0, bounds_.width, bounds_.height};
  return PaintInvalidated().ops;
}

// The box is kept within the window, as a window system clips its update region to the client
// area.
SimPaint SimWindow::PaintInvalidated() {
  SimPaint paint{backend::Overlap(dirty_, {0, 0, bounds_.width, bounds_.height}), {}};
  dirty_ = {};
  if (!paint.box.Empty()) {
    SimCanvas canvas;
    events_.Paint(canvas, paint.box);
    paint.ops = std::move(canvas.ops);
  }
  return paint;
}

std::vector<std::string> SimWindow::PaintedTexts() {
  std::vector<std::string> texts;
  for (const DrawnOp& op : Paint()) {
    if (op.kind == DrawnOp::Kind::text) {
      texts.push_back(op.text);
    }
  }
  return texts;
}
