/*
 * Runs MatchesMask over a table of name and mask pairs, one parameterised test per pair. The rows
 * cover "*" and "*.*" on names with and without dots, a final ".*" that may match nothing, case
 * folding that includes accented letters, "?" as exactly one character, a "*" in the middle that
 * must backtrack, and the empty mask. Names and masks are written in UTF-8 and turned into QString
 * before matching.
 */
#include "platform/Masks.h"

#include <gtest/gtest.h>
#include <ostream>

namespace {

// One row: the name, the mask, and whether MatchesMask must accept the pair.
struct TMaskCase {
    const char* Name;
    const char* Mask;
    bool Matches;
};

// gtest finds this printer by argument-dependent lookup, so a failing row shows as "name" ~ "mask"
// instead of raw bytes.
void PrintTo(const TMaskCase& Case, std::ostream* Out) {
    *Out << '"' << Case.Name << "\" ~ \"" << Case.Mask << '"';
}

class MasksTest : public testing::TestWithParam<TMaskCase> {};

TEST_P(MasksTest, MatchesLikeTheOriginalEnumeration) {
    const TMaskCase& Case = GetParam();
    // Decoding from UTF-8 makes "é" a single QString character, which the "aéc" against "a?c" row
    // relies on.
    EXPECT_EQ(MatchesMask(QString::fromUtf8(Case.Name), QString::fromUtf8(Case.Mask)), Case.Matches)
        << Case.Name << " against " << Case.Mask;
}

// Worked rows: "a.txt.bak" fails "*.txt" because the dot is literal and the name must end right
// after "txt"; "aXXbYYb" passes "a*b" because "*" first stops at the first "b" and then extends to
// the last one.
INSTANTIATE_TEST_SUITE_P(Cases, MasksTest,
                         testing::Values(
                             // "*.*" and "*" take every name, with or without a dot.
                             TMaskCase{"README", "*.*", true}, TMaskCase{"a.txt", "*.*", true},
                             TMaskCase{".profile", "*.*", true}, TMaskCase{"..", "*.*", true},
                             TMaskCase{"README", "*", true}, TMaskCase{"a.b.c", "*", true},
                             // A final ".*" may match nothing; elsewhere the dot is literal.
                             TMaskCase{"README", "read*.*", true}, TMaskCase{"a.txt", "a.txt.*", true},
                             TMaskCase{"README", "*.txt", false}, TMaskCase{"a.txt.bak", "*.txt", false},
                             TMaskCase{"a.b.txt", "*.txt", true}, TMaskCase{"atxt", "*.txt", false},
                             // Case is ignored, accented letters included.
                             TMaskCase{"a.TXT", "*.txt", true}, TMaskCase{"ÉTÉ.Doc", "été.*", true},
                             // "?" is exactly one character, a multi-byte one too.
                             TMaskCase{"a", "?", true}, TMaskCase{"ab", "?", false},
                             TMaskCase{"", "?", false}, TMaskCase{"abc", "a?c", true},
                             TMaskCase{"ac", "a?c", false}, TMaskCase{"aéc", "a?c", true},
                             TMaskCase{"x.c", "?.?", true}, TMaskCase{"xy.c", "?.?", false},
                             // "*" in the middle backtracks.
                             TMaskCase{"aXXbYYb", "a*b", true}, TMaskCase{"aXXbc", "a*b", false},
                             TMaskCase{"ab", "a*b", true}, TMaskCase{"report-2001.log", "re*20??.*", true},
                             // An empty mask matches everything.
                             TMaskCase{"anything", "", true}, TMaskCase{"", "", true}));

} // namespace
