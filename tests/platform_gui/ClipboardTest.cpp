/*
 * Puts text with a line break and accented letters on the clipboard, reads it back unchanged, and
 * does the same with an empty string.
 */
#include "platform/gui/Clipboard.h"

#include <gtest/gtest.h>

namespace {

TEST(ClipboardTest, TextGoesInAndComesBack) {
    SetClipboardText("> RETR été.txt\n< 226 Transfer complete");
    EXPECT_EQ(ClipboardText(), "> RETR été.txt\n< 226 Transfer complete");
    SetClipboardText("");
    EXPECT_EQ(ClipboardText(), "");
}

} // namespace
