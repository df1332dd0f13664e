#pragma once
// Fixed-capacity text: holds at most N characters (N <= 255), the way a counted string
// of that capacity does. Nothing is cut without saying so: a text converts implicitly
// only from what always fits (a smaller text, a literal short enough); anything else is
// either cut on purpose (Cut, AppendCut: what is only shown) or taken whole or not at
// all (Whole, AssignWhole, AppendWhole: a name cut short is another file's name).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

template <std::size_t N>
class Text {
  static_assert(N >= 1 && N <= 255, "a text holds 1 to 255 characters");

 public:
  static constexpr std::size_t Capacity = N;

  constexpr Text() = default;
  // A literal that fits (as a C string: up to its first NUL); a longer one does not
  // compile.
  template <std::size_t L>
  requires(L - 1 <= N) consteval Text(const char (&literal)[L]) {  // NOLINT: implicit, nothing can be cut
    std::string_view s(literal, L - 1);
    Put(s.substr(0, s.find('\0')));
  }
  // A text of no greater capacity.
  template <std::size_t M>
  requires(M <= N) constexpr Text(const Text<M>& other) {  // NOLINT: implicit, nothing can be cut
    Put(other.View());
  }

  // The first N characters of s: for what is only shown.
  [[nodiscard]] static constexpr Text Cut(std::string_view s) {
    Text t;
    t.Put(s.substr(0, std::min(N, s.size())));
    return t;
  }
  // The whole of s, or nothing when it does not fit.
  [[nodiscard]] static constexpr std::optional<Text> Whole(std::string_view s) {
    if (s.size() > N) return std::nullopt;
    Text t;
    t.Put(s);
    return t;
  }

  // The whole of s, true; or false with the text unchanged when s does not fit.
  [[nodiscard]] constexpr bool AssignWhole(std::string_view s) {
    if (s.size() > N) return false;
    Put(s);
    return true;
  }
  // s added whole, true; or false with the text unchanged when it does not fit.
  [[nodiscard]] constexpr bool AppendWhole(std::string_view s) {
    if (s.size() > N - length_) return false;
    Append(s);
    return true;
  }
  [[nodiscard]] constexpr bool AppendWhole(char c) { return AppendWhole(std::string_view(&c, 1)); }
  // Adds as much of s as still fits: for what is only shown.
  constexpr Text& AppendCut(std::string_view s) {
    Append(s.substr(0, std::min(N - length_, s.size())));
    return *this;
  }
  constexpr Text& AppendCut(char c) { return AppendCut(std::string_view(&c, 1)); }
  // Drops all but the first n characters, when it has more.
  constexpr void KeepFirst(std::size_t n) { length_ = static_cast<std::uint8_t>(std::min<std::size_t>(n, length_)); }

  constexpr std::string_view View() const { return std::string_view(chars_, length_); }
  std::string Str() const { return std::string(View()); }
  constexpr operator std::string_view() const { return View(); }  // NOLINT: a view never cuts

  constexpr std::size_t Length() const { return length_; }
  constexpr bool Empty() const { return length_ == 0; }
  constexpr void Clear() { length_ = 0; }

  // 0-based access; callers stay below Length().
  constexpr char& operator[](std::size_t i) { return chars_[i]; }
  constexpr char operator[](std::size_t i) const { return chars_[i]; }

  // Against any text or anything a view is made of (a literal included).
  template <std::size_t M>
  friend constexpr bool operator==(const Text& a, const Text<M>& b) {
    return a.View() == b.View();
  }
  friend constexpr bool operator==(const Text& a, std::string_view b) { return a.View() == b; }

 private:
  // Callers have made sure that s fits.
  constexpr void Put(std::string_view s) {
    std::copy_n(s.data(), s.size(), chars_);
    length_ = static_cast<std::uint8_t>(s.size());
  }
  constexpr void Append(std::string_view s) {
    std::copy_n(s.data(), s.size(), chars_ + length_);
    length_ = static_cast<std::uint8_t>(length_ + s.size());
  }

  std::uint8_t length_ = 0;
  char chars_[N] = {};
};

// Concatenation yields an ordinary string; making a text of it says how it fits.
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
