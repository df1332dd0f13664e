/*
 * Passes on to the platform's own resets, video before console.
 */
#include "screen_reset.h"

#include "platform/backend/backend.h"

void ResetVideo(bool colour) { video::Reset(colour); }

void ResetScreen(bool colour) {
  video::Reset(colour);
  console::Reset();
}
