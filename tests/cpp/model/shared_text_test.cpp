#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "model/shared_text.h"

namespace vossik {
namespace {

// Copies outlive the text they were made from, whatever order owners go in:
// the sanitizer build turns a lost or doubled release into a failure here.
TEST(SharedText, CopiesOutliveTheOriginal) {
    std::vector<SharedText> copies;
    {
        std::string source = "apps/web/src/components/Button.tsx";
        SharedText original(source);
        source.assign(source.size(), 'x');  // the text owns its bytes
        copies.assign(3, original);
        SharedText moved(std::move(original));
        EXPECT_TRUE(original.empty());
        copies.push_back(moved);
        copies[1] = moved;
        copies[1] = copies[1];
    }
    for (const SharedText& copy : copies) EXPECT_EQ(copy.view(), "apps/web/src/components/Button.tsx");
    copies[0] = SharedText("other");
    copies[2] = std::move(copies[3]);
    copies.pop_back();
    EXPECT_EQ(copies[0], "other");
    EXPECT_EQ(copies[1], copies[2]);
}

// Slices keep the whole allocation alive, and compare by their bytes alone.
TEST(SharedText, SlicesOutliveTheTextTheyWereCutFrom) {
    SharedText whole = SharedText::written(9, [](char* out) { std::copy_n("abcdefghi", 9, out); });
    SharedText middle = whole.unshared_slice(3, 3);
    const SharedText none = whole.unshared_slice(9, 0);
    whole = SharedText();
    EXPECT_EQ(middle, "def");
    EXPECT_TRUE(none.empty());
    const SharedText end = middle.unshared_slice(1, 2);
    middle = SharedText();
    EXPECT_EQ(end, "ef");
    EXPECT_EQ(end, SharedText("ef"));
    EXPECT_LT(end, SharedText("eg"));
}

// Slices cut without atomic steps count as owners all the same: the
// sanitizer build fails on a lost count (use after free) or an extra one
// (leak).
TEST(SharedText, UnsharedSlicesOwnLikeSlices) {
    std::vector<SharedText> parts;
    {
        const SharedText whole = SharedText::written(9, [](char* out) { std::copy_n("abcdefghi", 9, out); });
        for (std::size_t at = 0; at < 9; at += 3) parts.push_back(whole.unshared_slice(at, 3));
        parts.push_back(parts[1].unshared_slice(1, 2));
        EXPECT_TRUE(whole.unshared_slice(4, 0).empty());
    }
    const SharedText copy = parts[3];
    parts.erase(parts.begin(), parts.begin() + 2);
    EXPECT_EQ(parts[0], "ghi");
    EXPECT_EQ(copy, "ef");
}

// Texts of up to 15 bytes lie in the object; one byte more is allocated.
// Copies, moves, assignments and swaps between the two forms keep every
// text intact (the sanitizer build checks the counts of the shared ones).
TEST(SharedText, ShortTextsLieInlineAndMixWithSharedOnes) {
    const std::string fifteen = "123456789012345";
    const std::string sixteen = fifteen + "6";
    std::vector<SharedText> texts{SharedText(fifteen), SharedText(sixteen), SharedText("a"), SharedText()};
    EXPECT_EQ(texts[0], fifteen);
    EXPECT_EQ(texts[0].size(), 15U);
    EXPECT_EQ(texts[1], sixteen);
    EXPECT_EQ(texts[1].size(), 16U);
    SharedText copy = texts[0];
    SharedText moved = std::move(copy);
    EXPECT_TRUE(copy.empty());
    EXPECT_EQ(moved, fifteen);
    texts[2] = texts[1];  // inline becomes shared
    texts[1] = moved;     // shared becomes inline
    texts[3] = std::move(texts[2]);
    texts[0].swap(texts[3]);
    texts[3] = texts[3];
    texts[0] = std::move(texts[0]);
    EXPECT_EQ(texts[0], sixteen);
    EXPECT_EQ(texts[1], fifteen);
    EXPECT_TRUE(texts[2].empty());
    EXPECT_EQ(texts[3], fifteen);
    EXPECT_LT(texts[3], texts[0]);
    EXPECT_EQ(texts[3].unshared_slice(10, 5), "12345");
    EXPECT_EQ(texts[0] + "!", sixteen + "!");
}

// A borrowed text holds no reference, so it neither keeps its allocation nor
// lets go of it; every copy of one owns a reference again, whichever way it
// is made, and outlives the owner. The sanitizer build fails on a borrowed
// text that releases (double free) or a copy that does not retain (use after
// free).
TEST(SharedText, BorrowedTextsLeanOnTheirOwnerAndCopiesOwnAgain) {
    std::vector<SharedText> copies;
    SharedText kept_by_move;
    {
        const SharedText whole =
            SharedText::written(20, [](char* out) { std::copy_n("abcdefghijklmnopqrst", 20, out); });
        SharedText owner = whole.unshared_slice(0, 20);
        const SharedText borrowed = owner.borrowed_slice(2, 16);
        SharedText moved = owner.borrowed();
        EXPECT_EQ(borrowed, "cdefghijklmnopqr");
        EXPECT_EQ(borrowed.size(), 16U);
        EXPECT_TRUE(owner.borrowed_slice(5, 0).empty());
        copies.push_back(borrowed);
        copies.emplace_back();
        copies[1] = borrowed;
        const SharedText twice_borrowed = moved.borrowed_slice(1, 3);
        copies.push_back(twice_borrowed);
        kept_by_move = std::move(owner);  // the owner may move; what borrows from it stays valid
        EXPECT_EQ(borrowed, "cdefghijklmnopqr");
    }
    EXPECT_EQ(copies[0], "cdefghijklmnopqr");
    EXPECT_EQ(copies[1], copies[0]);
    EXPECT_EQ(copies[2], "bcd");
    kept_by_move = SharedText();
    EXPECT_EQ(copies[0], "cdefghijklmnopqr");

    // A text that lies inline has no allocation to lean on: a borrowed slice
    // of it is a copy of its own.
    SharedText short_text("abcdef");
    const SharedText part = short_text.borrowed_slice(1, 3);
    short_text = SharedText();
    EXPECT_EQ(part, "bcd");
}

TEST(SharedText, EmptyTextsHoldNothingAndEqualEachOther) {
    const SharedText made;
    const SharedText from_empty{std::string()};
    EXPECT_TRUE(made.empty());
    EXPECT_EQ(made, from_empty);
    EXPECT_EQ(made.size(), 0U);
    EXPECT_EQ(made, "");
    EXPECT_EQ(made.str(), "");
}

// Every kind of operand orders as the bytes do, either side of the operator;
// a byte above 0x7F sorts after ASCII, as unsigned bytes.
TEST(SharedText, ComparesBytewiseWithEveryTextType) {
    const SharedText a("a/b");
    const SharedText b("a\xC3\xA9");
    const std::string b_string = "a\xC3\xA9";
    EXPECT_LT(a, b);
    EXPECT_LT(a, b_string);
    EXPECT_LT(a, "a\xC3\xA9");
    EXPECT_LT(a, std::string_view("a0"));
    EXPECT_GT(b, "a/b");
    EXPECT_TRUE("a/b" < b);
    EXPECT_TRUE(b_string == b);
    EXPECT_TRUE(std::string_view("a/b") == a);
    EXPECT_NE(a, "a/b/");
    EXPECT_EQ(a + "/c", "a/b/c");
    EXPECT_EQ(std::string("x:") + a, "x:a/b");
}

}  // namespace
}  // namespace vossik
