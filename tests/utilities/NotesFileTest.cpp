// The notes file's path repair and its lines.
#include "utilities/NotesFile.h"
#include "UtilityScopes.h"

#include <gtest/gtest.h>

namespace {

TEST(NotesFile, ADoubledSeparatorIsMadeSingleAtItsFirstPlace) {
    // Only the first // is made single and later ones stay; a doubled backslash is left as it is.
    EXPECT_EQ(RepairNotesPath("//RovovAvi.nte"), "/RovovAvi.nte");
    EXPECT_EQ(RepairNotesPath("/home/a//RovovAvi.nte"), "/home/a/RovovAvi.nte");
    EXPECT_EQ(RepairNotesPath("/a//b//RovovAvi.nte"), "/a/b//RovovAvi.nte");
    EXPECT_EQ(RepairNotesPath("/home/a/RovovAvi.nte"), "/home/a/RovovAvi.nte");
    EXPECT_EQ(RepairNotesPath("C:\\\\RovovAvi.nte"), "C:\\\\RovovAvi.nte");
}

TEST(NotesFile, LinesEndWithAnyLineEnd) {
    struct TCase {
        QByteArray Contents;
        QStringList Lines;
    };
    const TCase Cases[] = {
        {"", {}},
        {"\r\n", {""}},
        {"un\r\ndeux\r\n", {"un", "deux"}},
        {"un\r\ndeux", {"un", "deux"}},
        {"un\ndeux\n", {"un", "deux"}},
        {"un\rdeux\r", {"un", "deux"}},
        {"un\r\n\r\ntrois\r\n", {"un", "", "trois"}},
        {"un\r\n\r\n", {"un", ""}},
        {"caf\xc3\xa9\r\n", {"café"}},
        {"caf\xe9\r\n", {"café"}}, // an older 8-bit file
    };
    // Lines split on CR LF, LF or CR alone; a final line end adds no empty line, but an empty line
    // before it is kept. Bytes that are not valid UTF-8 are read as 8-bit text, so é survives
    // either way.
    for (const TCase& Case : Cases)
        EXPECT_EQ(NotesLines(Case.Contents), Case.Lines) << Case.Contents.toStdString();
}

TEST(NotesFile, EachLineIsWrittenWithCarriageReturnAndLineFeed) {
    // Every line, the last included, ends in CR LF and is encoded in UTF-8, and an empty list
    // gives no bytes. A trailing empty line survives the round trip because it has its own CR LF.
    EXPECT_EQ(NotesContents({}), QByteArray());
    EXPECT_EQ(NotesContents({"un", "", "café"}), QByteArray("un\r\n\r\ncaf\xc3\xa9\r\n"));
    const QStringList Lines = {"un", "", "trois", ""};
    EXPECT_EQ(NotesLines(NotesContents(Lines)), Lines);
}

} // namespace
