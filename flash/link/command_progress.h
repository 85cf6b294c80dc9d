// The progress window of the running command: created for one command, destroyed when it
// ends; every part of the link shows its state through it.
#pragma once

#include <memory>
#include <string>

#include "flash/link/user_interface.h"

namespace flash {

class CommandProgress {
 public:
  explicit CommandProgress(UserInterface& ui) : ui_(ui) {}

  // Creates the window (destroying one left from before) with its title. False when it
  // cannot be created.
  [[nodiscard]] bool Create(const std::string& title);
  void Destroy() { window_.reset(); }
  // The window, or nullptr between commands.
  ProgressWindow* Window() { return window_.get(); }
  ProgressWindow* operator->() { return window_.get(); }
  explicit operator bool() const { return window_ != nullptr; }

  // A step's status text from the string table, after "Full Operation - " inside Full Operation.
  void ShowStatusText(int id, bool fullOperation);
  // Waits for the user's press of the window's button; nothing without a window.
  void WaitForAcknowledgement();

 private:
  UserInterface& ui_;
  std::unique_ptr<ProgressWindow> window_;
};

}  // namespace flash
