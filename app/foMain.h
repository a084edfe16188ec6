// TForm1: the installer window, its layout, handlers and overridden steps, and the view that the
// extraction run drives.
#pragma once

#include <string>

#include "extract/run.h"
#include "platform/forms.h"

// The window passes itself to the global ExtractAll as its view, so the run reaches the bar and
// labels through the private overrides below.
class TForm1 : public TForm, public ExtractionView {
 public:
  TForm1();
  ~TForm1() override;

  TShape* Shape1;
  TLabel* Label1;
  TLabel* lblINfo;
  TLabel* lblFinished;
  TImage* Image1;
  TLabel* lblQor;
  TLabel* Label2;
  TLabel* lblCount;
  TLabel* lblEveryUser;
  TProgressBar* ProgressBar1;
  TTimer* Timer1;

  // FormCreate fills both through PrepareFolders and ExtractAll passes them on, so the creation
  // event must come before Timer1's first tick.
  std::string SkinsDir;
  std::string SoundsDir;
  backend::RegionHandle RegionHandle = 0;

  void FormCreate(TObject* Sender);
  void FormActivate(TObject* Sender);
  void FormKeyDown(TObject* Sender, backend::Key Key);
  void Timer1Timer(TObject* Sender);
  void Label1Click(TObject* Sender);
  void Shape1MouseMove(TObject* Sender, TShiftState Shift, int X, int Y);

  void PrepareFolders();
  void ExtractAll();
  void ExtractResource(const std::string& ResourceName, const std::string& ResourceType,
                       const std::string& Destination);

 protected:
  void CreateWnd() override;
  void DoClose(TCloseAction& Action) override;
  void DpiChanged(int dpi, const backend::Rect& suggested) override;

 private:
  void ApplyOutline();
  // Overwrites colours set earlier and needs Shape1 to exist, so the constructor calls it last.
  void TakeSchemeColoursWhereGoldFails();
  bool RunHasReturned() const;
  void SetBarMaximum(int maximum) override;
  void SetBarPosition(int position) override;
  int BarPosition() const override;
  void SetCaption(RunElement label, const std::string& caption) override;
  void SetVisible(RunElement element, bool visible) override;
  void ProcessMessages() override;

  // Gives a control for each RunElement that LabelOf lists, so SetVisible needs no null check;
  // SetCaption does, for the bar.
  TControl* ElementOf(RunElement element) const;
  TLabel* LabelOf(RunElement label) const;

  // Timer1 is already disabled while a run lasts, so RunHasReturned needs this flag to tell a run
  // under way from one that has ended.
  bool runInProgress_ = false;
};

// The installer window; created by the application at start-up.
extern TForm1* Form1;
