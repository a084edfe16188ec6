// The extraction run: writes every sound and skin of the manifest while the window shows progress.
#pragma once

#include <string>

#include "platform/system.h"

// The parts of the window that the run changes.
enum class RunElement { ProgressBar1, lblCount, lblINfo, lblEveryUser, lblFinished };

// What the run needs of the window; the installer window implements it.
class ExtractionView {
 public:
  virtual ~ExtractionView() = default;
  virtual void SetBarMaximum(int maximum) = 0;
  // The bar holds its position within 0 and its maximum.
  virtual void SetBarPosition(int position) = 0;
  virtual int BarPosition() const = 0;
  virtual void SetCaption(RunElement label, const std::string& caption) = 0;
  virtual void SetVisible(RunElement element, bool visible) = 0;
  // Handles every window message already queued, then returns.
  virtual void ProcessMessages() = 0;
};

void ExtractAll(ExtractionView& view, SystemServices& system, const std::string& SkinsDir,
                const std::string& SoundsDir);
void ExtractResource(ExtractionView& view, SystemServices& system, const std::string& ResourceName,
                     const std::string& ResourceType, const std::string& Destination);
