// A small form library in the shape the installer is written against: the application object with
// its message loop, pump and error box, a timer, and a form whose elements are created in order by
// a layout function, painted in creation order and given the mouse by routing and capture.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/system.h"

using TColor = backend::Colour;

// A colour with its top byte set names a colour of the system's scheme, looked up when drawn.
constexpr TColor clSystemColor = 0xFF000000;
// The scheme's colours of windows' background (COLOR_WINDOW), window text (COLOR_WINDOWTEXT) and
// buttons' faces (COLOR_BTNFACE).
constexpr TColor clWindow = clSystemColor | 5;
constexpr TColor clWindowText = clSystemColor | 8;
constexpr TColor clBtnFace = clSystemColor | 15;

// The colour that the value stands for: the scheme's for a system colour, itself for any RGB
// value.
TColor ColorToRGB(TColor color);

// The contrast ratio of two RGB colours as WCAG 2 defines it, from 1 (the same) to 21 (black and
// white).
double ContrastRatio(TColor first, TColor second);

enum TShiftStateFlag { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle };

// The modifier keys and mouse buttons held during a mouse event.
class TShiftState {
 public:
  explicit TShiftState(unsigned backendFlags = 0) : flags_(backendFlags) {}
  bool Contains(TShiftStateFlag flag) const;

 private:
  unsigned flags_;
};

enum TCloseAction { caNone, caHide, caFree, caMinimize };
enum TAlignment { taLeftJustify, taCenter };

class TObject {
 public:
  virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
using TKeyEvent = std::function<void(TObject* Sender, backend::Key Key)>;

class TForm;

// The layout is given for 96 pixels per inch. A layout value at dpi pixels per inch is
// value * dpi / 96, rounded to the nearest integer with halves away from zero, as Windows' MulDiv
// rounds; a box scales each of its four values so.
int ScaleToDpi(int value, int dpi);
backend::Rect ScaleToDpi(const backend::Rect& box, int dpi);

// A drawn element of a form. It takes the mouse over its whole box while it is shown.
class TControl : public TObject {
 public:
  TControl(TForm& owner, const backend::Rect& bounds);

  // The box in client pixels at the form's current resolution.
  virtual backend::Rect BoundsRect() const;
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);

  TMouseMoveEvent OnMouseMove;
  TNotifyEvent OnClick;

  // What the element is to a screen reader; an element without a role carries no meaning and is
  // left out of the form's accessible tree. A name given here stands for what the element shows
  // (a symbol, a picture); without one a label is named by its caption.
  std::optional<backend::AccessibleRole> AccessibleRole;
  std::string AccessibleName;
  backend::AccessibleElement Accessible() const;

  virtual void Paint(backend::Canvas& canvas) const = 0;

 protected:
  void Invalidate();
  void Invalidate(const backend::Rect& box);
  // The width of the text in one line in the font, measured by the form's window; none while the
  // form has no window.
  std::optional<int> TextWidth(const std::string& text, const backend::Font& font) const;
  // Called after Visible changed, for elements that are system windows of their own.
  virtual void VisibilityChanged() {}
  const TForm& Owner() const { return owner_; }
  // Tells the form's window that the element changed so, when the element is in the tree.
  void AccessibleChanged(backend::AccessibleChange change) const;

 private:
  friend class TForm;

  // For elements that are system windows of their own (child windows): such an element lies
  // above every drawn one, makes its control once the form's window exists and moves it when the
  // form takes another resolution.
  virtual bool IsChildWindow() const { return false; }
  virtual void WindowCreated(backend::NativeWindow&) {}
  virtual void ScaleChanged() {}
  // What the element shows as text, and what it stands at, for a screen reader.
  virtual std::string AccessibleText() const { return {}; }
  virtual std::string AccessibleValue() const { return {}; }
  virtual std::optional<backend::AccessibleRange> AccessibleRange() const { return {}; }

  TForm& owner_;
  backend::Rect designedBounds_;  // at 96 pixels per inch
  bool visible_ = true;
};

// A circle inscribed in its box: filled with BrushColor, outlined 1 pixel wide in PenColor.
class TShape : public TControl {
 public:
  using TControl::TControl;
  TColor BrushColor = backend::Rgb(255, 255, 255);
  TColor PenColor = backend::Rgb(0, 0, 0);
  void Paint(backend::Canvas& canvas) const override;
};

// One line of transparent text at the top of its box, clipped to it. Takes the form's font; its
// pixel height is the one at 96 pixels per inch. Where its caption in its scaled font is wider
// than its scaled box, a label sized to its text (AutoSize) grows to the right, and a centred one
// grows on both sides about its centre; top and height stay as laid out.
class TLabel : public TControl {
 public:
  TLabel(TForm& owner, const backend::Rect& bounds);
  backend::Rect BoundsRect() const override;
  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  backend::Font Font;
  TAlignment Alignment = taLeftJustify;
  bool AutoSize = false;
  void Paint(backend::Canvas& canvas) const override;

 private:
  // A caption's width in a font, as last measured.
  struct Measurement {
    std::string caption;
    backend::Font font;
    int width = 0;
  };

  backend::Font ScaledFont() const;
  int CaptionWidth() const;
  std::string AccessibleText() const override { return caption_; }

  std::string caption_;
  // Measured again only when the caption or the scaled font differs, which a change of
  // resolution brings.
  mutable std::optional<Measurement> measured_;
};

// A picture drawn opaque in its box, scaled smoothly where its size differs from the box's; an
// empty one draws nothing. Above 150 % (144 pixels per inch) the picture at twice the size is
// drawn instead, when there is one.
class TImage : public TControl {
 public:
  TImage(TForm& owner, const backend::Rect& bounds);
  backend::Bitmap24 Picture;
  backend::Bitmap24 Picture2x;
  // Take the picture from the program's bitmap resource of that name; none leaves it empty.
  void LoadBitmapResource(const std::string& name);
  void LoadBitmapResource2x(const std::string& name);
  void Paint(backend::Canvas& canvas) const override;

 private:
  // A picture scaled to the box, with the picture that it was scaled from.
  struct Scaled {
    backend::Bitmap24 source, picture;
  };

  const backend::Bitmap24& PictureForDpi() const;
  const backend::Bitmap24& ScaledTo(const backend::Bitmap24& picture,
                                    const backend::Rect& box) const;

  mutable Scaled scaled_;
};

// A horizontal progress bar, a child window of the form above every drawn element. Its position
// always lies within its minimum (0) and maximum.
class TProgressBar : public TControl {
 public:
  TProgressBar(TForm& owner, const backend::Rect& bounds);
  ~TProgressBar() override;
  int Max() const { return max_; }
  void SetMax(int maximum);
  int Position() const { return position_; }
  void SetPosition(int position);
  void Paint(backend::Canvas&) const override {}

 private:
  bool IsChildWindow() const override { return true; }
  void WindowCreated(backend::NativeWindow& window) override;
  void ScaleChanged() override;
  void VisibilityChanged() override;
  // The position out of the maximum.
  std::string AccessibleValue() const override;
  std::optional<backend::AccessibleRange> AccessibleRange() const override;
  // Holds the position within the range and passes it to the control.
  void MoveTo(int position);
  int max_ = 100;
  int position_ = 0;
  std::unique_ptr<backend::NativeProgressBar> native_;
};

// A timer that calls OnTimer every Interval milliseconds while Enabled. Changing Enabled or
// Interval, or attaching OnTimer, stops it and starts it again with the full interval; giving a
// property the value it has changes nothing.
class TTimer : public TObject, private backend::TimerEvents {
 public:
  TTimer();
  ~TTimer() override;
  unsigned Interval() const { return interval_; }
  void SetInterval(unsigned interval);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  void SetOnTimer(TNotifyEvent handler);

 private:
  void Tick() override;
  void Rearm();
  unsigned interval_ = 1000;
  bool enabled_ = true;
  TNotifyEvent onTimer_;
  int timerId_ = 0;
};

// A top-level window without frame whose elements the layout function creates in order.
class TForm : public TObject, private backend::WindowEvents {
 public:
  TForm();
  ~TForm() override;

  // Properties that the layout sets before the system window is created, for 96 pixels per inch.
  int ClientWidth = 0;
  int ClientHeight = 0;
  TColor Color = backend::Rgb(240, 240, 240);
  std::string Caption;  // the window text
  backend::Font Font{"Tahoma", 11, clWindowText};

  TNotifyEvent OnCreate;
  TNotifyEvent OnActivate;
  TKeyEvent OnKeyDown;

  // Creates the next element of the layout; elements are painted in this order.
  template <class Element>
  Element* Create(const backend::Rect& bounds) {
    auto element = std::make_unique<Element>(*this, bounds);
    Element* raw = element.get();
    elements_.push_back(std::move(element));
    return raw;
  }
  TTimer* CreateTimer();

  // The resolution that the window is laid out for: the primary screen's when the window is
  // created, then that of the display that it was moved to.
  int Dpi() const { return dpi_; }
  // A layout value at that resolution.
  int Scaled(int value) const { return ScaleToDpi(value, dpi_); }

  // The close sequence, as a close request of the system starts it.
  void Close();

  // Gives the element the focus as a screen reader sees it; a reader then tells where it is.
  void FocusControl(TControl* control);
  TControl* FocusedControl() const { return focused_; }

 protected:
  // The window-creation step: makes the system window. Overrides call it first.
  virtual void CreateWnd();
  // The close step: the close sequence passes caHide and acts on what it gets back.
  virtual void DoClose(TCloseAction& Action);

  backend::RegionHandle CreateEllipticRgn(int left, int top, int right, int bottom);
  bool SetWindowRgn(backend::RegionHandle region, bool redraw);
  void ReleaseCapture();
  // The system's own move of the window with the pointer, as a press on a title bar starts it;
  // returns when the mouse button is released.
  void BeginWindowMove();
  // The window came to a display of another resolution: the layout is scaled anew from its values
  // at 96 pixels per inch, and the window takes the suggested rectangle.
  void DpiChanged(int dpi, const backend::Rect& suggested) override;

 private:
  friend class TApplication;
  friend class TControl;

  void HandleNeeded();
  void ShowAsStarted();
  backend::NativeWindow* Handle() const { return window_.get(); }
  TControl* TopmostAt(int x, int y) const;
  void ForgetPress();

  void Paint(backend::Canvas& canvas, const backend::Rect& dirty) override;
  void MouseDown(backend::MouseButton button, int x, int y, unsigned shift) override;
  void MouseUp(backend::MouseButton button, int x, int y, unsigned shift) override;
  void MouseMove(int x, int y, unsigned shift) override;
  void FocusEntered() override;
  void KeyDown(backend::Key key) override;
  void CloseRequested() override;
  backend::AccessibleTree Accessible() override;
  std::optional<std::size_t> AccessibleChildAt(int x, int y) override;
  void AccessibleDefaultAction(std::size_t child) override;

  // The elements that carry meaning, in creation order: the accessible tree's children.
  std::vector<TControl*> AccessibleElements() const;
  void AccessibleChanged(const TControl& element, backend::AccessibleChange change);

  std::vector<std::unique_ptr<TControl>> elements_;
  std::vector<std::unique_ptr<TTimer>> timers_;
  std::unique_ptr<backend::NativeWindow> window_;
  // The button held since the press, while the press lasts; the element under the pointer then
  // (none: the window itself) has the mouse until that button is released.
  std::optional<backend::MouseButton> heldButton_;
  TControl* captured_ = nullptr;
  TControl* focused_ = nullptr;
  bool activated_ = false;
  int dpi_ = 96;
};

// The application object: title, forms, message loop, pump, terminate and the error box.
class TApplication : private backend::LoopEvents {
 public:
  TApplication(backend::Backend& backend, SystemServices& system);
  ~TApplication() override;

  void Initialize();
  const std::string& Title() const { return title_; }
  void SetTitle(const std::string& title);
  // The program's icon resource, which its windows show in the taskbar and the window switcher.
  void SetIcon(const std::string& resourceName);

  // Constructs the form (its layout), raises OnCreate, creates its system window; the first form
  // so created becomes the main form.
  template <class Form>
  void CreateForm(Form*& reference) {
    auto form = std::make_unique<Form>();
    reference = form.get();
    AdoptForm(std::move(form));
  }

  void Run();
  void ProcessMessages();
  void Terminate();
  bool Terminated() const { return terminated_; }

  // Shows the failure's message in the error box.
  void ShowException(const std::exception& failure);
  // Runs a handler; a failure that escapes it goes to the error box.
  void Guarded(const std::function<void()>& handler);

  backend::Backend& Backend() const { return backend_; }
  SystemServices& System() const { return system_; }
  TForm* MainForm() const { return mainForm_; }

 private:
  void AdoptForm(std::unique_ptr<TForm> form);
  void QuitReceived() override;

  backend::Backend& backend_;
  SystemServices& system_;
  std::string title_;
  std::vector<std::unique_ptr<TForm>> forms_;
  TForm* mainForm_ = nullptr;
  bool terminated_ = false;
};

// The one application object; set while a TApplication exists.
extern TApplication* Application;

// Shows a failure that escaped the program's start-up in the platform's fatal-error box, with the
// caption "Application Error"; returns the exit code that the program then ends with, 1.
int ShowFatalError(backend::Backend& backend, const std::exception& failure);
