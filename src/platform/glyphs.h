#pragma once
// The code page 437 characters the programs draw frames, bars and shades with, by
// name, and the pieces of a box frame.

namespace glyph {

// Single lines.
constexpr char Horizontal = '\xC4';   // ─
constexpr char Vertical = '\xB3';     // │
constexpr char TopLeft = '\xDA';      // ┌
constexpr char TopRight = '\xBF';     // ┐
constexpr char BottomLeft = '\xC0';   // └
constexpr char BottomRight = '\xD9';  // ┘
constexpr char TeeRight = '\xC3';     // ├
constexpr char TeeLeft = '\xB4';      // ┤

// Double lines.
constexpr char DoubleHorizontal = '\xCD';   // ═
constexpr char DoubleVertical = '\xBA';     // ║
constexpr char DoubleTopLeft = '\xC9';      // ╔
constexpr char DoubleTopRight = '\xBB';     // ╗
constexpr char DoubleBottomLeft = '\xC8';   // ╚
constexpr char DoubleBottomRight = '\xBC';  // ╝
constexpr char DoubleTeeLeft = '\xB9';      // ╣
constexpr char DoubleTeeRight = '\xCC';     // ╠
constexpr char DoubleTeeDown = '\xCB';      // ╦

// Double verticals meeting single horizontals.
constexpr char DownDoubleTopLeft = '\xD6';    // ╓
constexpr char DownDoubleTopRight = '\xB7';   // ╖
constexpr char DownDoubleTee = '\xD2';        // ╥
constexpr char UpDoubleBottomLeft = '\xD3';   // ╙
constexpr char UpDoubleBottomRight = '\xBD';  // ╜
constexpr char UpDoubleTee = '\xD0';          // ╨

// Shades and blocks.
constexpr char LightShade = '\xB0';      // ░
constexpr char MediumShade = '\xB1';     // ▒
constexpr char DarkShade = '\xB2';       // ▓
constexpr char UpperHalfBlock = '\xDF';  // ▀

// The pieces of a box: its corners, the lines of its top and bottom, and its sides.
struct BoxStyle {
  char topLeft, top, topRight;
  char side;
  char bottomLeft, bottom, bottomRight;
};
constexpr BoxStyle SingleBox{TopLeft, Horizontal, TopRight, Vertical, BottomLeft, Horizontal, BottomRight};
constexpr BoxStyle DoubleBox{DoubleTopLeft,    DoubleHorizontal, DoubleTopRight,   DoubleVertical,
                             DoubleBottomLeft, DoubleHorizontal, DoubleBottomRight};

}  // namespace glyph
