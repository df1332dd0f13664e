#pragma once
// Fixed-capacity text: holds at most N characters (N <= 255) and keeps the first N
// characters of anything longer that is assigned or appended to it, the way a
// counted string of that capacity does.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

template <std::size_t N>
class Text {
  static_assert(N >= 1 && N <= 255, "a text holds 1 to 255 characters");

 public:
  static constexpr std::size_t Capacity = N;

  Text() = default;
  Text(std::string_view s) { Assign(s); }             // NOLINT: implicit by design
  Text(const char* s) { Assign(std::string_view(s)); }  // NOLINT
  Text(const std::string& s) { Assign(std::string_view(s)); }  // NOLINT
  template <std::size_t M>
  Text(const Text<M>& other) { Assign(other.View()); }  // NOLINT

  Text& operator=(std::string_view s) { Assign(s); return *this; }
  Text& operator=(const char* s) { Assign(std::string_view(s)); return *this; }
  Text& operator=(const std::string& s) { Assign(std::string_view(s)); return *this; }
  template <std::size_t M>
  Text& operator=(const Text<M>& other) { Assign(other.View()); return *this; }

  // Appends as much of s as still fits.
  Text& operator+=(std::string_view s) {
    std::size_t room = N - length_;
    std::size_t n = std::min(room, s.size());
    std::copy_n(s.data(), n, chars_ + length_);
    length_ = static_cast<std::uint8_t>(length_ + n);
    return *this;
  }
  Text& operator+=(char c) { return *this += std::string_view(&c, 1); }
  template <std::size_t M>
  Text& operator+=(const Text<M>& other) { return *this += other.View(); }

  std::string_view View() const { return std::string_view(chars_, length_); }
  std::string Str() const { return std::string(View()); }
  operator std::string_view() const { return View(); }  // NOLINT

  std::size_t Length() const { return length_; }
  bool Empty() const { return length_ == 0; }
  void Clear() { length_ = 0; }

  // 0-based access; callers stay below Length().
  char& operator[](std::size_t i) { return chars_[i]; }
  char operator[](std::size_t i) const { return chars_[i]; }

  friend bool operator==(const Text& a, const Text& b) { return a.View() == b.View(); }
  friend bool operator==(const Text& a, std::string_view b) { return a.View() == b; }

 private:
  void Assign(std::string_view s) {
    std::size_t n = std::min(N, s.size());
    std::copy_n(s.data(), n, chars_);
    length_ = static_cast<std::uint8_t>(n);
  }

  std::uint8_t length_ = 0;
  char chars_[N] = {};
};

// Concatenation yields an ordinary string; assigning it to a Text applies the capacity.
template <std::size_t N>
std::string operator+(const Text<N>& a, std::string_view b) {
  std::string s(a.View());
  s += b;
  return s;
}
template <std::size_t N>
std::string operator+(std::string_view a, const Text<N>& b) {
  std::string s(a);
  s += b.View();
  return s;
}
template <std::size_t N, std::size_t M>
std::string operator+(const Text<N>& a, const Text<M>& b) {
  std::string s(a.View());
  s += b.View();
  return s;
}

// The texts the programs pass around: a DOS 8.3 name, a path, a screen line, a password.
using NameText = Text<12>;
using PathText = Text<200>;
using LineText = Text<60>;
using PasswordText = Text<50>;
