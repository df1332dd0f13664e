#pragma once
// Inside the platform: the two ways the screen is shown and keys come in (the user's
// terminal, or the headless twin driven by a key script), behind one small interface.
// video, keyboard and console talk only to the current Backend.

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/busy.h"
#include "platform/keyboard.h"

namespace platform {

// The tone a BEL (07h) written to the console sounds, as the BIOS beep.
constexpr int BellHertz = 896;
constexpr int BellMilliseconds = 250;

class Backend {
 public:
  virtual ~Backend() = default;

  // True when the display shows colours (the equipment byte reports a colour adapter).
  virtual bool Colour() const = 0;

  // Shows the video buffer and cursor now (only what changed).
  virtual void Present() = 0;
  // The window scroll moved the buffer's rows `top` to `bottom` (1-based) by `lines`,
  // up when positive: a terminal may show it by scrolling its own rows.
  virtual void Scrolled(int /*top*/, int /*bottom*/, int /*lines*/, std::uint8_t /*fillAttribute*/) {}

  // The keyboard: true when a key is typed and not yet read; the next key, waiting
  // for it (the screen is shown first when nothing is waiting).
  virtual bool KeyWaiting() = 0;
  virtual keyboard::KeyPair ReadKey() = 0;

  virtual void Tone(int hertz, int milliseconds) = 0;
  // Long work goes on (a file read or written, a directory searched): the screen is
  // shown when it was last shown a while ago, so that the user sees how it goes.
  virtual void Busy() {}
  virtual void Sleep(int milliseconds) = 0;

  // The program ends: restore the terminal, or write the final screen dump. Called
  // once; the backend is not used afterwards.
  virtual void Finish() = 0;

  // A child program runs between Suspend and Resume; after Resume the backend is in
  // line mode until EnterFullScreen.
  virtual void Suspend() {}
  virtual void Resume() {}
  virtual void EnterFullScreen() {}
  virtual bool LineMode() const { return false; }
  // In line mode: what the console writes, shown as plain text (CR, LF, BS kept).
  virtual void LineText(std::string_view) {}
};

// Makes `backend` the current one and puts video, keyboard and console in their
// start state (blank screen in 07h, cursor 1,1 shown, whole-screen window, attribute
// 07h, no previous line). Tests call it to start afresh.
void Install(std::unique_ptr<Backend> backend);
// The current backend; never null once Install ran.
Backend& Current();
bool Installed();
// Ends the program's use of the backend (Finish once) and removes it.
void Uninstall();

}  // namespace platform

// Start-state resets of the pieces, called by Install.
namespace video {
void Reset(bool colour);
}
namespace console {
void Reset();
}
