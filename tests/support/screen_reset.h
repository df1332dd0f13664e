#pragma once
// The video buffer (and the console) in their start state, without a backend: for
// tests above the platform that draw into the buffer and read it back.

// The buffer blank in 07h, the cursor at the start, the equipment byte of a colour or
// a monochrome adapter.
void ResetVideo(bool colour);
// ResetVideo, and the console's whole-screen window, attribute 07h and no previous line.
void ResetScreen(bool colour = true);
