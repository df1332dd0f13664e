#include "platform/text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <type_traits>

namespace {

template <typename T, typename Added>
concept Appendable = requires(T t, Added added) {
  t += added;
};

// Implicit only where nothing can be cut: a text of no greater capacity, a literal that
// fits. Everything else says how it fits.
static_assert(std::is_convertible_v<Text<5>, Text<12>>);
static_assert(std::is_convertible_v<Text<12>, Text<12>>);
static_assert(!std::is_constructible_v<Text<5>, Text<12>>);
static_assert(std::is_convertible_v<const char (&)[6], Text<5>>);  // "ABCDE"
static_assert(!std::is_constructible_v<Text<5>, const char (&)[7]>);
static_assert(!std::is_constructible_v<Text<5>, std::string_view>);
static_assert(!std::is_constructible_v<Text<5>, const char*>);
static_assert(!std::is_constructible_v<Text<5>, std::string>);
static_assert(!std::is_assignable_v<Text<5>&, std::string_view>);
static_assert(!std::is_assignable_v<Text<5>&, Text<12>>);
static_assert(std::is_assignable_v<Text<12>&, Text<5>>);
static_assert(!Appendable<Text<5>, std::string_view>);
static_assert(!Appendable<Text<5>, char>);
static_assert(!Appendable<Text<12>, Text<5>>);
// A view never cuts.
static_assert(std::is_convertible_v<Text<5>, std::string_view>);

// What a literal holds, known at compile time.
static_assert(Text<5>("ABC").Length() == 3);
static_assert(Text<5>("").Empty());
static_assert(Text<5>::Cut("ABCDEFG") == "ABCDE");
static_assert(Text<5>("ABC") == Text<12>("ABC"));
static_assert(!(Text<5>("ABC") == Text<12>("ABCD")));

TEST(Text, CutKeepsTheFirstCharactersWholeKeepsAllOrNothing) {
  struct Case {
    std::string_view held;      // the text before
    std::string_view given;     // assigned or appended
    std::string_view cut;       // Cut(given)
    std::string_view appended;  // held, then AppendCut(given)
    bool whole;                 // given fits as it is
    bool appendedWhole;         // held and given fit together
  };
  const Case cases[] = {
      {"", "", "", "", true, true},
      {"", "ABC", "ABC", "ABC", true, true},
      {"", "ABCDE", "ABCDE", "ABCDE", true, true},
      {"", "ABCDEF", "ABCDE", "ABCDE", false, false},
      {"AB", "CDE", "CDE", "ABCDE", true, true},
      {"AB", "CDEF", "CDEF", "ABCDE", true, false},
      {"ABCDE", "X", "X", "ABCDE", true, false},
  };
  for (const auto& c : cases) {
    const std::string label = "'" + std::string(c.held) + "' with '" + std::string(c.given) + "'";
    const Text<5> held = Text<5>::Whole(c.held).value();
    EXPECT_EQ(Text<5>::Cut(c.given).View(), c.cut) << label;
    Text<5> cut = held;
    EXPECT_EQ(cut.AppendCut(c.given).View(), c.appended) << label;

    // Whole, or the text as it was: never a part.
    EXPECT_EQ(Text<5>::Whole(c.given).has_value(), c.whole) << label;
    Text<5> assigned = held;
    EXPECT_EQ(assigned.AssignWhole(c.given), c.whole) << label;
    EXPECT_EQ(assigned.View(), c.whole ? c.given : c.held) << label;
    Text<5> appended = held;
    EXPECT_EQ(appended.AppendWhole(c.given), c.appendedWhole) << label;
    EXPECT_EQ(appended.View(), c.appendedWhole ? c.appended : c.held) << label;
  }
}

TEST(Text, CharactersOneAtATimeAndKeepFirst) {
  Text<3> t;
  EXPECT_TRUE(t.AppendWhole('A'));
  t.AppendCut('B').AppendCut('C').AppendCut('D');
  EXPECT_EQ(t.View(), "ABC");
  EXPECT_FALSE(t.AppendWhole('E'));
  EXPECT_EQ(t.View(), "ABC");
  t.KeepFirst(5);
  EXPECT_EQ(t.View(), "ABC");
  t.KeepFirst(1);
  EXPECT_EQ(t.View(), "A");
}

TEST(Text, CopiesIntoALargerCapacityWhole) {
  const Text<12> name = "README.TXT";
  PathText path = name;
  EXPECT_EQ(path.View(), "README.TXT");
  EXPECT_TRUE(path.AppendWhole("\\SUB"));
  EXPECT_EQ(path.View(), "README.TXT\\SUB");
}

}  // namespace
