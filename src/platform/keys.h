#pragma once
// The keys as the BIOS key queue holds them: the character of a plain key and the scan
// code of a key that has none (its character is 0, the scan code follows).

#include <cstdint>

namespace key {
constexpr char Backspace = 0x08;
constexpr char Tab = 0x09;
constexpr char CtrlEnter = 0x0A;
constexpr char Enter = 0x0D;
constexpr char CtrlZ = 0x1A;
constexpr char Esc = 0x1B;
}  // namespace key

namespace scancode {
// The scan codes of the plain keys above.
constexpr std::uint8_t Esc = 0x01;
constexpr std::uint8_t Backspace = 0x0E;
constexpr std::uint8_t Tab = 0x0F;  // also Shift-Tab, with character 0
constexpr std::uint8_t Enter = 0x1C;
constexpr std::uint8_t Space = 0x39;

// Extended keys.
constexpr std::uint8_t F1 = 0x3B;
constexpr std::uint8_t F2 = 0x3C;
constexpr std::uint8_t F3 = 0x3D;
constexpr std::uint8_t F4 = 0x3E;
constexpr std::uint8_t F5 = 0x3F;
constexpr std::uint8_t F6 = 0x40;
constexpr std::uint8_t F10 = 0x44;
constexpr std::uint8_t Home = 0x47;
constexpr std::uint8_t Up = 0x48;
constexpr std::uint8_t PgUp = 0x49;
constexpr std::uint8_t Left = 0x4B;
constexpr std::uint8_t Right = 0x4D;
constexpr std::uint8_t End = 0x4F;
constexpr std::uint8_t Down = 0x50;
constexpr std::uint8_t PgDn = 0x51;
constexpr std::uint8_t Ins = 0x52;
constexpr std::uint8_t Del = 0x53;
constexpr std::uint8_t CtrlLeft = 0x73;
constexpr std::uint8_t CtrlRight = 0x74;
constexpr std::uint8_t CtrlEnd = 0x75;
constexpr std::uint8_t CtrlPgDn = 0x76;
constexpr std::uint8_t CtrlHome = 0x77;
constexpr std::uint8_t CtrlPgUp = 0x84;
constexpr std::uint8_t F11 = 0x85;
constexpr std::uint8_t F12 = 0x86;
constexpr std::uint8_t CtrlUp = 0x8D;
constexpr std::uint8_t CtrlDown = 0x91;
}  // namespace scancode
